// SPDX-License-Identifier: MIT
#include "Utf8Check.h"

#include <QByteArray>
#include <QStringList>

namespace ArticleFile {

namespace {

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF", 3);

// Every CR LF made U+2029, in one pass (QString::replace() takes seconds on a large text when
// the replacement is shorter).
QString withParagraphSeparators(const QString &text)
{
    QString separated(text.size(), Qt::Uninitialized);
    QChar *out = separated.data();
    const QChar *in = text.constData();
    const QChar *const end = in + text.size();
    while (in < end) {
        if (*in == QLatin1Char('\r') && in + 1 < end && in[1] == QLatin1Char('\n')) {
            *out++ = QChar::ParagraphSeparator;
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    separated.truncate(out - separated.constData());
    return separated;
}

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
    QString text = QString::fromUtf8(bytes.sliced(markLength));
    encoded.bytes = QByteArray();

    // A character is placed as the text shows it before the conversion, one character a byte,
    // since that is what the author sees when looking for it. The place is followed from one
    // listed character to the next, so the whole text is walked at most once more.
    struct Place {
        qsizetype index = 0; // in the converted text, before its line breaks become U+2029
        qsizetype byte = 0;
        qsizetype line = 1;
        qsizetype lineStart = 0; // the byte where the line starts
    } place{0, markLength, 1, 0};
    const auto advanceTo = [&](qsizetype index) {
        for (; place.index < index; ++place.index) {
            const QChar unit = text.at(place.index);
            if (unit.isLowSurrogate())
                continue; // counted with its high half
            if (unit == QLatin1Char('\n') && place.index > 0 && text.at(place.index - 1) == QLatin1Char('\r')) {
                ++place.byte;
                ++place.line;
                place.lineStart = place.byte;
                continue;
            }
            place.byte += unit.isHighSurrogate() ? 4 : utf8Length(unit.unicode());
        }
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text.at(at).unicode();
        // Nearly every character of an article is below U+0080 or in Latin-1's upper half, which
        // the code page holds as they are.
        if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100))
            continue;
        char32_t character = unit;
        if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            character = QChar::surrogateToUcs4(unit, text.at(at + 1).unicode());
        if (byteForCharacter(character))
            continue;
        if (conversion.unencodable.size() < MostUnencodableListed) {
            advanceTo(at);
            conversion.unencodable.append(
                {character, place.line, place.byte - place.lineStart + 1, place.byte - (place.line - 1)});
        }
        ++conversion.unencodableCount;
        if (character > 0xFFFF)
            ++at;
    }
    if (conversion.unencodableCount > 0) {
        conversion.outcome = Utf8Conversion::Outcome::Unencodable;
        return conversion;
    }
    // The encoding wrote every line break as CR LF; the text area takes U+2029 between lines.
    conversion.outcome = Utf8Conversion::Outcome::Converted;
    conversion.text = withParagraphSeparators(text);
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
