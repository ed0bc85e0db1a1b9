// SPDX-License-Identifier: MIT
#include "ArticleFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <unistd.h>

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

// The byte for a UTF-16 unit, or -1. Most text is ASCII or Latin-1, so those need no search.
inline int byteForUnit(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < int(HighControlRange.size()); ++i) {
        if (HighControlRange[i] == unit)
            return 0x80 + i;
    }
    return -1;
}

// Where the character at `index` stands, counting a CR LF pair, a lone CR and a lone LF as one
// line break each and a surrogate pair as one character.
UnencodableCharacter locate(QStringView text, qsizetype index)
{
    UnencodableCharacter where;
    where.line = 1;
    where.column = 1;
    for (qsizetype i = 0; i < index; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == CR || unit == LF) {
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

// A relative name that starts with ':' would name one of Qt's built-in resources.
QString pathForIo(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + fileName : fileName;
}

FileError cannotOpen(const QString &fileName)
{
    return {FileError::Kind::CannotOpen, QStringLiteral("Cannot open file %1").arg(fileName)};
}

FileError cannotCreate(const QString &fileName)
{
    return {FileError::Kind::CannotCreate, QStringLiteral("Cannot create file %1").arg(fileName)};
}

FileError writeFailed(const QString &fileName, const QString &reason, bool existed)
{
    const QString outcome =
        existed ? QStringLiteral("the file on disk is unchanged") : QStringLiteral("no file was written");
    return {FileError::Kind::WriteFailed,
            QStringLiteral("Cannot write file %1 (%2); %3").arg(fileName, reason, outcome)};
}

} // namespace

QChar characterForByte(uchar byte)
{
    return QChar(DecodeTable[byte]);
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
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
            else
                ++loneBreaks;
        } else if (data[i] == '\n') {
            ++loneBreaks;
        }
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

    qsizetype loneBreaks = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == CR) {
            if (i + 1 < size && data[i + 1] == LF)
                ++i;
            else
                ++loneBreaks;
        } else if (data[i] == LF) {
            ++loneBreaks;
        }
    }

    EncodeResult result;
    result.bytes = QByteArray(size + loneBreaks, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(result.bytes.data());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        if (unit == CR || unit == LF) {
            *out++ = '\r';
            *out++ = '\n';
            if (unit == CR && i + 1 < size && data[i + 1] == LF)
                ++i;
            continue;
        }
        const int byte = byteForUnit(unit);
        if (byte < 0) {
            result.bytes.clear();
            result.unencodable = locate(text, i);
            return result;
        }
        *out++ = uchar(byte);
    }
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

LoadResult loadArticleFile(const QString &fileName)
{
    LoadResult result;
    if (fileName.isEmpty()) {
        result.error = cannotOpen(fileName);
        return result;
    }
    const QString path = pathForIo(fileName);
    // A folder, a device or a pipe is not an article; a pipe would also block the open itself.
    if (!QFileInfo(path).isFile()) {
        result.error = cannotOpen(fileName);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.error = cannotOpen(fileName);
        return result;
    }

    const auto tooLarge = [&] {
        result.error = FileError{FileError::Kind::TooLarge,
                                 QStringLiteral("Cannot open file %1: it is larger than %2 MB, the most that the "
                                                "editor takes")
                                     .arg(fileName)
                                     .arg(MaximumFileSize / (1024 * 1024))};
        return result;
    };
    if (file.size() > MaximumFileSize)
        return tooLarge();

    // Read what the size promises in one piece (the spare byte shows the end without a second
    // allocation), then whatever the file grew by meanwhile.
    QByteArray bytes(file.size() + 1, Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > MaximumFileSize)
                return tooLarge();
            bytes.resize(bytes.size() + 64 * 1024);
        }
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            result.error = FileError{FileError::Kind::ReadFailed,
                                     QStringLiteral("Cannot read file %1 (%2); the document was left as it was")
                                         .arg(fileName, file.errorString())};
            return result;
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > MaximumFileSize)
        return tooLarge();
    bytes.truncate(filled);

    result.text = decodeArticleBytes(bytes);
    return result;
}

std::optional<FileError> saveArticleFile(const QString &fileName, QStringView text)
{
    const EncodeResult encoded = encodeArticleText(text);
    if (encoded.unencodable) {
        const UnencodableCharacter &where = *encoded.unencodable;
        return FileError{FileError::Kind::Unencodable,
                         QStringLiteral("Cannot save file %1: the character %2 in line %3, column %4 is not in the "
                                        "Windows-1252 code page of article files; nothing was written")
                             .arg(fileName, describeCharacter(where.character))
                             .arg(where.line)
                             .arg(where.column)};
    }
    if (fileName.isEmpty())
        return cannotCreate(fileName);

    const QString path = pathForIo(fileName);
    const QFileInfo existing(path);
    if (existing.isDir())
        return cannotCreate(fileName);
    const bool existed = existing.exists();

    // QSaveFile writes a new file beside the old one and renames it over the old one only on
    // commit; it also gives the new file the old one's permissions.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotCreate(fileName);
    if (existed && (existing.ownerId() != ::geteuid() || existing.groupId() != ::getegid())) {
        // Only the superuser can give the file back to its owner; anyone else makes it theirs,
        // as every editor that saves by replacing does.
        [[maybe_unused]] const int ignored = ::fchown(file.handle(), existing.ownerId(), existing.groupId());
    }

    if (file.write(encoded.bytes) != encoded.bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return writeFailed(fileName, reason, existed);
    }
    // The rename must not reach the disk before the data does, or a crash could leave an empty file.
    if (::fdatasync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(::strerror(errno));
        file.cancelWriting();
        return writeFailed(fileName, reason, existed);
    }
    if (!file.commit())
        return writeFailed(fileName, file.errorString(), existed);
    return std::nullopt;
}

QString bareFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace ArticleFile
