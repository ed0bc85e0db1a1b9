// SPDX-License-Identifier: MIT
// libFuzzer target for the code page of article files. For any bytes:
//  - decoding never crashes and gives each byte's character in the code page, with every CR LF
//    pair, lone CR and lone LF as CR LF;
//  - encoding that text gives the input bytes back with every line break made CR LF;
//  - the same bytes read as UTF-16 units encode either to their bytes (every kind of line break
//    as CR LF) or to the first character that the code page cannot hold, at its line and column.
// The expected results come from a plain reading of the rules, not from the code under test.
#include "CodePage.h"
#include "ReferenceModel.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_articlefile: %s\n", what);
    std::abort();
}

// The input with every line break made CR LF.
std::string withCrLf(const std::uint8_t *data, std::size_t size)
{
    return RefModel::ReferenceModel::withCrLfBreaks(std::string(reinterpret_cast<const char *>(data), size));
}

QString expectedText(const std::string &bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (const char byte : bytes)
        text.append(QChar(char16_t(RefModel::characterOfByte(static_cast<unsigned char>(byte)))));
    return text;
}

bool isBreak(char16_t unit)
{
    return unit == u'\r' || unit == u'\n' || unit == 0x2028 || unit == 0x2029;
}

void checkUnits(const char16_t *units, qsizetype count)
{
    const ArticleFile::EncodeResult result = ArticleFile::encodeArticleText(QStringView(units, count));
    std::string expected;
    qsizetype line = 1;
    qsizetype column = 1;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (isBreak(unit)) {
            expected += "\r\n";
            if (unit == u'\r' && i + 1 < count && units[i + 1] == u'\n')
                ++i;
            ++line;
            column = 1;
            continue;
        }
        const std::optional<unsigned char> byte = RefModel::byteOfCharacter(unit);
        if (!byte) {
            char32_t character = unit;
            if (QChar::isHighSurrogate(unit) && i + 1 < count && QChar::isLowSurrogate(units[i + 1]))
                character = QChar::surrogateToUcs4(unit, units[i + 1]);
            if (!result.unencodable || !result.bytes.isEmpty())
                fail("a character outside the code page was encoded");
            if (result.unencodable->character != character || result.unencodable->line != line ||
                result.unencodable->column != column)
                fail("the character that cannot be encoded is named wrongly or at the wrong place");
            // The message that names it must hold its code, whatever the character.
            if (!ArticleFile::describeCharacter(character).contains(QStringLiteral("U+")))
                fail("the character that cannot be encoded is not named by its code");
            return;
        }
        expected += char(*byte);
        // A low surrogate after a high one is part of the same character; both are unencodable, so
        // a column never has to count a pair here.
        ++column;
    }
    if (result.unencodable)
        fail("an encodable text was refused");
    if (result.bytes != QByteArray::fromStdString(expected))
        fail("UTF-16 units encoded wrongly");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = ArticleFile::decodeArticleBytes(QByteArrayView(data, qsizetype(size)));
    const std::string normalized = withCrLf(data, size);
    if (text != expectedText(normalized))
        fail("bytes decoded wrongly");

    const ArticleFile::EncodeResult encoded = ArticleFile::encodeArticleText(text);
    if (encoded.unencodable)
        fail("a decoded text could not be encoded");
    if (encoded.bytes != QByteArray::fromStdString(normalized))
        fail("bytes -> text -> bytes did not give the input with CR LF line breaks");

    // The same bytes as UTF-16 units, copied so that they are aligned.
    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    checkUnits(units.data(), qsizetype(units.size()));

    for (int byte = 0; byte < 256; byte += 37) {
        const QChar character = ArticleFile::characterForByte(uchar(byte));
        if (ArticleFile::byteForCharacter(character.unicode()) != uchar(byte))
            fail("a byte's character does not map back to the byte");
    }

    return 0;
}
