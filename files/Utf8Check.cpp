// SPDX-License-Identifier: MIT
#include "Utf8Check.h"

#include <QByteArray>
#include <QStringList>

namespace ArticleFile {

namespace {

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF", 3);

} // namespace

qsizetype utf8Length(char32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

bool looksLikeUtf8(QByteArrayView bytes)
{
    // An 8-bit article stops the first check at its first accent and the second at the byte
    // after it; only ASCII text and real UTF-8 are read to the end, and both by Qt's SIMD loops.
    return !QtPrivate::isAscii(QLatin1StringView(bytes)) && bytes.isValidUtf8();
}

Utf8Conversion convertFromUtf8(QStringView shownText)
{
    Utf8Conversion conversion;
    // Typed characters that the code page cannot hold were never bytes of the file.
    EncodeResult encoded = encodeArticleText(shownText);
    if (encoded.unencodable || !looksLikeUtf8(encoded.bytes))
        return conversion;
    QByteArrayView bytes(encoded.bytes);
    const qsizetype markLength = bytes.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    const QString decoded = QString::fromUtf8(bytes.sliced(markLength));
    encoded.bytes = QByteArray();

    // The encoding wrote every line break as CR LF; the text area takes U+2029 between lines. A
    // character is placed as the text shows it before the conversion, one character a byte, since
    // that is what the author sees when looking for it.
    QString text;
    text.reserve(decoded.size());
    qsizetype line = 1;
    qsizetype byte = markLength;
    qsizetype lineStart = 0;
    for (qsizetype at = 0; at < decoded.size(); ++at) {
        const QChar unit = decoded.at(at);
        if (unit == QLatin1Char('\r') && at + 1 < decoded.size() && decoded.at(at + 1) == QLatin1Char('\n')) {
            text += QChar::ParagraphSeparator;
            ++at;
            ++line;
            byte += 2;
            lineStart = byte;
            continue;
        }
        char32_t character = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && at + 1 < decoded.size() && decoded.at(at + 1).isLowSurrogate()) {
            character = QChar::surrogateToUcs4(unit, decoded.at(at + 1));
            length = 2;
        }
        if (!byteForCharacter(character)) {
            if (conversion.unencodable.size() < MostUnencodableListed)
                conversion.unencodable.append({character, line, byte - lineStart + 1, byte - (line - 1)});
            ++conversion.unencodableCount;
        }
        text += decoded.sliced(at, length);
        at += length - 1;
        byte += utf8Length(character);
    }
    if (conversion.unencodableCount > 0) {
        conversion.outcome = Utf8Conversion::Outcome::Unencodable;
        return conversion;
    }
    conversion.outcome = Utf8Conversion::Outcome::Converted;
    conversion.text = std::move(text);
    return conversion;
}

QString conversionRefusal(const Utf8Conversion &conversion)
{
    if (conversion.outcome == Utf8Conversion::Outcome::NotUtf8)
        return QStringLiteral("The text is not UTF-8 as it stands (an edit may have changed that), so there is "
                              "nothing to convert. Nothing was changed.");
    QStringList places;
    for (const UnencodableCharacter &character : conversion.unencodable) {
        places << QStringLiteral("%1 at line %2, column %3")
                      .arg(describeCharacter(character.character), QString::number(character.line),
                           QString::number(character.column));
    }
    QString message = QStringLiteral("Windows-1252 cannot hold these characters of the UTF-8 text: %1")
                          .arg(places.join(QStringLiteral("; ")));
    if (conversion.unencodableCount > conversion.unencodable.size())
        message += QStringLiteral("; and %1 more").arg(conversion.unencodableCount - conversion.unencodable.size());
    return message +
           QStringLiteral(". Nothing was changed: replace them where the text shows them now, then convert again.");
}

} // namespace ArticleFile
