// SPDX-License-Identifier: MIT
#include "CodePage.h"

#include <QSysInfo>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ArticleFile {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> HighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> makeDecodeTable()
{
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = byte >= 0x80 && byte < 0xA0 ? HighControlRange[byte - 0x80] : char16_t(byte);
    return table;
}

constexpr std::array<char16_t, 256> DecodeTable = makeDecodeTable();

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';

// Eight bytes or four UTF-16 units at a time: most of an article needs no look of its own, and
// skipping it a word at a time keeps loading and saving at memory speed.
constexpr quint64 EveryByte = 0x0101010101010101ULL;
constexpr quint64 EveryUnit = 0x0001000100010001ULL;

inline quint64 loadWord(const void *from)
{
    quint64 word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

inline bool hasZeroByte(quint64 word)
{
    return ((word - EveryByte) & ~word & (EveryByte * 0x80)) != 0;
}

inline bool hasZeroUnit(quint64 word)
{
    return ((word - EveryUnit) & ~word & (EveryUnit * 0x8000)) != 0;
}

// Whether one of eight bytes is a CR, an LF or one of 0x80 to 0x9F.
inline bool bytesNeedLook(quint64 word)
{
    return hasZeroByte(word ^ (EveryByte * '\r')) || hasZeroByte(word ^ (EveryByte * '\n')) ||
           hasZeroByte((word & (EveryByte * 0xE0)) ^ (EveryByte * 0x80));
}

// Whether four units are anything but ASCII other than CR and LF.
inline bool unitsNeedLook(quint64 word)
{
    return (word & (EveryUnit * 0xFF80)) != 0 || hasZeroUnit(word ^ (EveryUnit * '\r')) ||
           hasZeroUnit(word ^ (EveryUnit * '\n'));
}

// Where the bytes from `i` on stop being ones that need no look of their own.
inline qsizetype skipPlainBytes(const uchar *data, qsizetype i, qsizetype size)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i topBits = _mm_set1_epi8(char(0xE0));
    const __m128i highControl = _mm_set1_epi8(char(0x80));
    while (i + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i look = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                          _mm_cmpeq_epi8(_mm_and_si128(bytes, topBits), highControl));
        if (_mm_movemask_epi8(look) != 0)
            break;
        i += 16;
    }
#endif
    while (i + 8 <= size && !bytesNeedLook(loadWord(data + i)))
        i += 8;
    return i;
}

// Writes the ASCII units other than CR and LF from `i` on as bytes; returns where it stopped.
inline qsizetype copyPlainUnits(const char16_t *data, qsizetype i, qsizetype size, uchar *&out)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    const __m128i aboveAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (i + 8 <= size) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, aboveAscii), zero);
        const __m128i lineBreak = _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf));
        if (_mm_movemask_epi8(_mm_andnot_si128(lineBreak, ascii)) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
        out += 8;
        i += 8;
    }
#endif
    while (QSysInfo::ByteOrder == QSysInfo::LittleEndian && i + 4 <= size) {
        const quint64 units = loadWord(data + i);
        if (unitsNeedLook(units))
            break;
        out[0] = uchar(units);
        out[1] = uchar(units >> 16);
        out[2] = uchar(units >> 32);
        out[3] = uchar(units >> 48);
        out += 4;
        i += 4;
    }
    return i;
}

// What each UTF-16 unit becomes: its byte, or one of these.
enum : qint16 { Unencodable = -1, CarriageReturn = -2, OtherLineBreak = -3 };

// One look-up per character keeps encoding at memory speed; the table is 128 KB.
const std::array<qint16, 0x10000> &encodeTable()
{
    static const std::array<qint16, 0x10000> table = [] {
        std::array<qint16, 0x10000> built;
        built.fill(Unencodable);
        for (int byte = 0; byte < 256; ++byte)
            built[DecodeTable[byte]] = qint16(byte);
        built[CR] = CarriageReturn;
        built[LF] = OtherLineBreak;
        // The text area shows these as line breaks, and its own paragraph separator is one.
        built[0x2028] = OtherLineBreak;
        built[0x2029] = OtherLineBreak;
        return built;
    }();
    return table;
}

// The byte for a UTF-16 unit, or -1.
inline int byteForUnit(char16_t unit)
{
    if (unit == CR || unit == LF)
        return unit;
    const qint16 value = encodeTable()[unit];
    return value >= 0 ? value : -1;
}

// Where the character at `index` stands, counting a CR LF pair, a lone CR and a lone LF as one
// line break each and a surrogate pair as one character.
UnencodableCharacter locate(QStringView text, qsizetype index)
{
    UnencodableCharacter where;
    where.line = 1;
    where.column = 1;
    where.offset = index;
    for (qsizetype i = 0; i < index; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == CR || unit == LF || unit == 0x2028 || unit == 0x2029) {
            if (unit == CR && i + 1 < index && text[i + 1] == LF)
                ++i;
            ++where.line;
            where.column = 1;
        } else if (!(QChar::isLowSurrogate(unit) && i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))) {
            ++where.column;
        }
    }
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode()))
        where.character = QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    else
        where.character = unit;
    return where;
}

} // namespace

QChar characterForByte(uchar byte)
{
    return QChar(DecodeTable[byte]);
}

const std::array<char16_t, 256> &charactersOfBytes()
{
    return DecodeTable;
}

std::optional<uchar> byteForCharacter(char32_t character)
{
    if (character > 0xFFFF)
        return std::nullopt;
    const int byte = byteForUnit(char16_t(character));
    if (byte < 0)
        return std::nullopt;
    return uchar(byte);
}

QString decodeArticleBytes(QByteArrayView bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();

    // Each lone CR or LF grows by one character; count them first so the text is allocated once.
    qsizetype loneBreaks = 0;
    bool highControlRange = false;
    for (qsizetype i = 0; i < size; ++i) {
        i = skipPlainBytes(data, i, size);
        if (i == size)
            break;
        const uchar byte = data[i];
        if (byte == '\r') {
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
            else
                ++loneBreaks;
        } else if (byte == '\n') {
            ++loneBreaks;
        }
        highControlRange |= byte >= 0x80 && byte < 0xA0;
    }

    if (loneBreaks == 0) {
        // The common case, a file with CR LF breaks: Qt's fast Latin-1 conversion is right for all
        // but the bytes 0x80 to 0x9F.
        QString text = QString::fromLatin1(bytes.data(), size);
        if (highControlRange) {
            auto *out = reinterpret_cast<char16_t *>(text.data());
            for (qsizetype i = 0; i < size; ++i) {
                i = skipPlainBytes(data, i, size);
                if (i < size && data[i] >= 0x80 && data[i] < 0xA0)
                    out[i] = DecodeTable[data[i]];
            }
        }
        return text;
    }

    QString text(size + loneBreaks, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const uchar byte = data[i];
        if (byte == '\r' || byte == '\n') {
            *out++ = CR;
            *out++ = LF;
            if (byte == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            *out++ = DecodeTable[byte];
        }
    }
    return text;
}

EncodeResult encodeArticleText(QStringView text)
{
    const auto *data = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype size = text.size();
    const std::array<qint16, 0x10000> &table = encodeTable();

    // Room for every character to be a lone line break; the pages never written cost nothing.
    EncodeResult result;
    result.bytes = QByteArray(size * 2, Qt::Uninitialized);
    auto *const begin = reinterpret_cast<uchar *>(result.bytes.data());
    uchar *out = begin;
    for (qsizetype i = 0; i < size; ++i) {
        i = copyPlainUnits(data, i, size, out);
        if (i == size)
            break;
        const qint16 value = table[data[i]];
        if (value >= 0) {
            *out++ = uchar(value);
            continue;
        }
        if (value == Unencodable) {
            result.bytes.clear();
            result.unencodable = locate(text, i);
            return result;
        }
        *out++ = '\r';
        *out++ = '\n';
        if (value == CarriageReturn && i + 1 < size && data[i + 1] == LF)
            ++i;
    }
    result.bytes.truncate(out - begin);
    return result;
}

QString describeCharacter(char32_t character)
{
    const QString code = QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    const bool isSurrogate = character >= 0xD800 && character <= 0xDFFF;
    if (isSurrogate || !QChar::isPrint(character) || QChar::isSpace(character))
        return code;
    return QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&character, 1), code);
}

} // namespace ArticleFile
