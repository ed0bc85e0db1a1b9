// SPDX-License-Identifier: MIT
// Articles written as UTF-8 by another program: telling them from the 8-bit articles that they
// look like once decoded, and reading their text again as UTF-8. Plain functions of bytes and text.
#pragma once

#include "CodePage.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace ArticleFile {

// True when the bytes decode as valid UTF-8 and hold at least one character of two or more bytes:
// no 8-bit article with accents is valid UTF-8 by chance except in rare pairs of bytes, and plain
// ASCII reads the same either way. Reads each byte at most once, and mostly far fewer.
bool looksLikeUtf8(QByteArrayView bytes);

// The text as the code page shows it (lines separated as the text area holds them, U+2029 or any
// line break), read again as UTF-8: the bytes it came from decoded as UTF-8, without the byte
// order mark at the start, whose only purpose was to say so.
struct Utf8Conversion {
    enum class Outcome {
        Converted,   // text holds the converted text, lines separated by U+2029
        NotUtf8,     // the text's bytes are not UTF-8 (any more): nothing to convert
        Unencodable, // the converted text holds characters that the code page has no place for
    };
    Outcome outcome = Outcome::NotUtf8;
    QString text;
    // Every character of the converted text that the code page cannot hold, in order, up to
    // MostUnencodableListed; unencodableCount counts all of them. Each stands where the text
    // shows it before the conversion: the line, and the column and offset of the first of the
    // utf8Length() characters that its bytes show as.
    QList<UnencodableCharacter> unencodable;
    qsizetype unencodableCount = 0;
};
inline constexpr qsizetype MostUnencodableListed = 20;
// How many bytes UTF-8 takes for the character.
qsizetype utf8Length(char32_t character);
Utf8Conversion convertFromUtf8(QStringView shownText);

// What the author is told when the conversion changed nothing, and why.
QString conversionRefusal(const Utf8Conversion &conversion);

} // namespace ArticleFile
