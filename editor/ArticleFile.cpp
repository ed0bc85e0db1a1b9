// SPDX-License-Identifier: MIT
#include "ArticleFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A relative name that starts with ':' would name one of Qt's built-in resources.
QString pathForIo(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + fileName : fileName;
}

// Every message takes its pieces in one arg() call: a '%' followed by digits in a file name is
// part of the name, and a second call would take it for a place of its own.
FileError cannotOpen(const QString &fileName)
{
    return {FileError::Kind::CannotOpen, QStringLiteral("Cannot open file %1").arg(fileName)};
}

FileError cannotCreate(const QString &fileName)
{
    return {FileError::Kind::CannotCreate, QStringLiteral("Cannot create file %1").arg(fileName)};
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FileError writeFailed(const QString &fileName, int error, bool existed)
{
    const QString outcome =
        existed ? QStringLiteral("the file on disk is unchanged") : QStringLiteral("no file was written");
    return {FileError::Kind::WriteFailed,
            QStringLiteral("Cannot write file %1 (%2); %3").arg(fileName, systemReason(error), outcome)};
}

// The file exists and may be written, but the crash-safe save needs a new file beside it.
FileError cannotCreateTemporary(const QString &fileName, const QByteArray &folder, int error)
{
    return {FileError::Kind::CannotCreate,
            QStringLiteral("Cannot save file %1: cannot create a temporary file in the folder %2 (%3); the file on "
                           "disk is unchanged")
                .arg(fileName, QFileInfo(QFile::decodeName(folder)).absoluteFilePath(), systemReason(error))};
}

FileError notPlainFile(const QString &fileName, mode_t mode)
{
    const QString what = S_ISFIFO(mode)   ? QStringLiteral("a named pipe")
                         : S_ISCHR(mode)  ? QStringLiteral("a character device")
                         : S_ISBLK(mode)  ? QStringLiteral("a block device")
                         : S_ISSOCK(mode) ? QStringLiteral("a socket")
                                          : QStringLiteral("a special file");
    return {FileError::Kind::NotPlainFile,
            QStringLiteral("Cannot save file %1: it is %2, not a plain file; nothing was written").arg(fileName, what)};
}

QString groupName(gid_t group)
{
    std::array<char, 4096> buffer{};
    struct group entry = {};
    struct group *found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(group);
}

FileError groupNotKept(const QString &fileName, gid_t group, int error)
{
    return {FileError::Kind::GroupNotKept,
            QStringLiteral("Cannot save file %1: the new file cannot be given the file's group %2 (%3), and the "
                           "group's access must not pass to another group; the file on disk is unchanged")
                .arg(fileName, groupName(group), systemReason(error))};
}

// A save replaces the file that a symbolic link names, not the link; a dangling link names the
// file that the save creates. Links in the folders on the way are the system's business.
QByteArray followLinks(QByteArray path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        QByteArray link(qMax<qsizetype>(status.st_size, PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (length < 0 || length >= link.size())
            return path;
        link.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        path = link.startsWith('/') || slash < 0 ? link : path.left(slash + 1) + link;
    }
    return path; // a loop of links: creating the file fails and says so
}

// Writes all the bytes, or returns the system's reason for stopping.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(qMin<qsizetype>(left, qsizetype(1) << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// Gives the new file the old one's owner, group and permissions where the saver may. Only the
// superuser can give a file to another owner; anyone may give it a group they belong to. When the
// group cannot be kept and its bits grant anything, the save is refused: copying the mode would
// hand the shared file to the saver's own group.
std::optional<FileError> keepOwnership(const QString &fileName, int fd, const struct stat &old)
{
    struct stat current = {};
    if (::fstat(fd, &current) != 0)
        return writeFailed(fileName, errno, true);
    if (current.st_uid != old.st_uid || current.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && current.st_gid != old.st_gid &&
            ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            const int error = errno;
            if ((old.st_mode & S_IRWXG) != 0)
                return groupNotKept(fileName, old.st_gid, error);
        }
    }
    // Set after the owner, which would clear a set-id bit; the new file never gets one.
    const mode_t mode = old.st_mode & 0777;
    if ((current.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        return writeFailed(fileName, errno, true);
    return std::nullopt;
}

// A short name of fixed length, so that it fits the folder whatever the length of the file's name.
QByteArray temporaryName()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(".vellora-");
    for (int i = 0; i < 8; ++i)
        name.append(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return name;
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

LoadResult loadArticleFile(const QString &fileName)
{
    ReadResult read = readArticleFile(fileName);
    if (read.error)
        return LoadResult{QString(), std::move(read.error)};
    return LoadResult{decodeArticleBytes(read.bytes), std::nullopt};
}

ReadResult readArticleFile(const QString &fileName)
{
    ArticleReader reader(fileName);
    ReadResult result;
    if (!reader.error())
        reader.read();
    if (reader.error())
        result.error = reader.error();
    else
        result.bytes = reader.takeBytes();
    return result;
}

namespace {
FileError tooLarge(const QString &fileName)
{
    return {FileError::Kind::TooLarge,
            QStringLiteral("Cannot open file %1: it is larger than %2 MB, the most that the editor takes")
                .arg(fileName, QString::number(MaximumFileSize / (1024 * 1024)))};
}
} // namespace

ArticleReader::ArticleReader(const QString &fileName) : m_fileName(fileName)
{
    if (fileName.isEmpty()) {
        m_error = cannotOpen(fileName);
        return;
    }
    const QString path = pathForIo(fileName);
    // A folder, a device or a pipe is not an article; a pipe would also block the open itself.
    if (!QFileInfo(path).isFile()) {
        m_error = cannotOpen(fileName);
        return;
    }
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_error = cannotOpen(fileName);
        return;
    }
    m_size = m_file.size();
    if (m_size > MaximumFileSize) {
        m_error = tooLarge(fileName);
        return;
    }
    // Room for what the size promises in one piece (the spare byte shows the end without a second
    // allocation); whatever the file grows by meanwhile is read too.
    m_bytes = QByteArray(m_size + 1, Qt::Uninitialized);
}

bool ArticleReader::read(qint64 count)
{
    if (m_error)
        return false;
    const qint64 stop = count < 0 ? std::numeric_limits<qint64>::max() : m_filled + count;
    while (!m_atEnd && m_filled < stop) {
        if (m_filled == m_bytes.size()) {
            if (m_bytes.size() > MaximumFileSize) {
                m_error = tooLarge(m_fileName);
                return false;
            }
            m_bytes.resize(m_bytes.size() + 64 * 1024);
        }
        const qint64 got = m_file.read(m_bytes.data() + m_filled, qMin(m_bytes.size(), stop) - m_filled);
        if (got < 0) {
            m_error = FileError{FileError::Kind::ReadFailed,
                                QStringLiteral("Cannot read file %1 (%2); the document was left as it was")
                                    .arg(m_fileName, m_file.errorString())};
            return false;
        }
        if (got == 0)
            m_atEnd = true;
        m_filled += got;
    }
    if (m_atEnd) {
        m_file.close();
        if (m_filled > MaximumFileSize) {
            m_error = tooLarge(m_fileName);
            return false;
        }
    }
    return true;
}

QByteArray ArticleReader::takeBytes()
{
    m_bytes.truncate(m_filled);
    m_filled = 0;
    return std::move(m_bytes);
}

std::optional<FileError> checkSaveTarget(const QString &fileName)
{
    if (fileName.isEmpty())
        return cannotCreate(fileName);
    struct stat status = {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt; // nothing there yet, or nothing that can be reached: creating it says which
    if (S_ISDIR(status.st_mode))
        return cannotCreate(fileName);
    if (!S_ISREG(status.st_mode))
        return notPlainFile(fileName, status.st_mode);
    return std::nullopt;
}

std::optional<FileError> saveArticleFile(const QString &fileName, QStringView text)
{
    const EncodeResult encoded = encodeArticleText(text);
    if (encoded.unencodable) {
        const UnencodableCharacter &where = *encoded.unencodable;
        return FileError{FileError::Kind::Unencodable,
                         QStringLiteral("Cannot save file %1: the character %2 in line %3, column %4 is not in the "
                                        "Windows-1252 code page of article files; nothing was written")
                             .arg(fileName, describeCharacter(where.character), QString::number(where.line),
                                  QString::number(where.column))};
    }
    if (std::optional<FileError> refused = checkSaveTarget(fileName))
        return refused;

    const QByteArray path = followLinks(QFile::encodeName(fileName));
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    struct stat old = {};
    const bool existed = ::stat(path.constData(), &old) == 0;
    if (existed && ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
        return cannotCreate(fileName); // read-only, or immutable
    if (name.isEmpty())
        return cannotCreate(fileName);

    // The new file goes beside the old one, and only replaces it once it is complete and on disk, so
    // that a crash or a failure at any step leaves the old file or the complete new one. The folder
    // is opened for reading when it may be, so that the rename can be flushed too.
    int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool folderReadable = folderFd >= 0;
    if (!folderReadable)
        folderFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return existed ? cannotCreateTemporary(fileName, folder, errno) : cannotCreate(fileName);
    const auto closeFolder = qScopeGuard([folderFd] { ::close(folderFd); });
    const long nameMax = ::fpathconf(folderFd, _PC_NAME_MAX);
    if (!existed && nameMax > 0 && name.size() > nameMax)
        return cannotCreate(fileName);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(folderFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return existed ? cannotCreateTemporary(fileName, folder, errno) : cannotCreate(fileName);

    const auto discard = [&](const FileError &error) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folderFd, temporary.constData(), 0);
        return error;
    };
    if (existed) {
        if (std::optional<FileError> refused = keepOwnership(fileName, fd, old))
            return discard(*refused);
    }
    if (const int error = writeAll(fd, encoded.bytes))
        return discard(writeFailed(fileName, error, existed));
    // The rename must not reach the disk before the data does, or a crash could leave an empty file.
    if (::fsync(fd) != 0)
        return discard(writeFailed(fileName, errno, existed));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return discard(writeFailed(fileName, errno, existed));
    if (::renameat(folderFd, temporary.constData(), folderFd, name.constData()) != 0)
        return discard(writeFailed(fileName, errno, existed));
    // The new file is in place either way; flushing the folder only makes the rename last.
    if (folderReadable)
        ::fsync(folderFd);
    return std::nullopt;
}

QString bareFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace ArticleFile
