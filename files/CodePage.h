// SPDX-License-Identifier: MIT
// The one fixed 8-bit code page of article files: bytes <-> text, the CR LF rule, and the first
// character that the code page cannot hold. Nothing here touches a file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace ArticleFile {

// Articles are Windows-1252 as the WHATWG encoding standard defines it: the five bytes that the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control characters
// of the same number, so every byte value has exactly one character and comes back unchanged.
QChar characterForByte(uchar byte);
// The same for every byte at once, indexed by the byte, for loops over many bytes.
const std::array<char16_t, 256> &charactersOfBytes();
// The byte of a character, or nothing when the code page has no place for it.
std::optional<uchar> byteForCharacter(char32_t character);

// Every byte becomes its character; a CR LF pair stays, and a lone CR or a lone LF becomes CR LF.
QString decodeArticleBytes(QByteArrayView bytes);

// A character that the code page cannot hold, and where it stands (1-based; a column counts
// characters, so a character outside the Basic Multilingual Plane counts once). The offset is
// where it starts in the encoded text, in UTF-16 units from 0, for putting the caret on it.
struct UnencodableCharacter {
    char32_t character = 0;
    qsizetype line = 0;
    qsizetype column = 0;
    qsizetype offset = 0;
};

// The text as the bytes of a file, every line break written as CR LF and nothing added; or the
// first character that the code page cannot hold, in which case nothing is encoded. Line breaks
// are CR LF, a lone CR, a lone LF, and the Unicode line and paragraph separators (U+2028, U+2029),
// which the text area shows as line breaks and uses between its own paragraphs.
struct EncodeResult {
    QByteArray bytes;
    std::optional<UnencodableCharacter> unencodable;
};
EncodeResult encodeArticleText(QStringView text);

// How a character is named in messages: "X" (U+0058), or the code alone when it shows nothing.
QString describeCharacter(char32_t character);

} // namespace ArticleFile
