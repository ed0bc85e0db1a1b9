// SPDX-License-Identifier: MIT
#include "DraftJournal.h"

#include "ArticleFileSystem.h"
#include "CodePage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace DraftJournal {

using ArticleFile::systemReason;

namespace {

// The first journals knew only edits; a program that knows no more than that must not take a
// journal with saves in it for one that ends before them.
const QByteArray FirstMagic = QByteArrayLiteral("VelloraDraft1\n");
const QByteArray Magic = QByteArrayLiteral("VelloraDraft2\n");
constexpr char HeaderRecord = 'H';
constexpr char EditRecord = 'E';     // the inserted text as UTF-16
constexpr char ByteEditRecord = 'C'; // the inserted text in the article's code page
constexpr char SaveRecord = 'S';
constexpr char ReplacedRecord = 'R';
constexpr qsizetype RecordPrefix = 8; // payload length, then its checksum
constexpr qsizetype HashSize = 32;
// The byte that stands for the text area's line break in a code-page record; the character LF
// itself never goes into one.
constexpr uchar LineBreakByte = '\n';

quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T get(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.data() + at);
}

QByteArray record(const QByteArray &payload)
{
    QByteArray out;
    out.reserve(RecordPrefix + payload.size());
    put<quint32>(out, quint32(payload.size()));
    put<quint32>(out, crc32(payload));
    out.append(payload);
    return out;
}

const std::array<char16_t, 256> &charactersOfBytes()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int byte = 0; byte < 256; ++byte)
            t[byte] = ArticleFile::characterForByte(uchar(byte)).unicode();
        t[LineBreakByte] = QChar::ParagraphSeparator;
        return t;
    }();
    return table;
}

// The text in the code page, one byte a character, when every character has a byte there.
std::optional<QByteArray> codePageBytes(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t character = text[i].unicode();
        if (character == QChar::ParagraphSeparator) {
            bytes[i] = char(LineBreakByte);
        } else if (character < 0x80 && character != LineBreakByte) {
            bytes[i] = char(character);
        } else if (const std::optional<uchar> byte = ArticleFile::byteForCharacter(character);
                   byte && *byte != LineBreakByte) {
            bytes[i] = char(*byte);
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// Writes everything through the disk, or fails with errno set.
bool writeAll(Disk &disk, int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = disk.write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return bytes;
    bytes.resize(qsizetype(status.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

std::optional<QByteArray> readFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes = readAll(fd);
    ::close(fd);
    return bytes;
}

QString randomName()
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

QString pathIn(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

// Creates a new file for this user alone, locked; -1 with errno set otherwise.
int createLocked(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        errno = error;
        return -1;
    }
    return fd;
}

// The journal cut back to its whole records; when even that fails, the next write goes over the rest.
void truncateTo(int fd, qint64 size)
{
    while (::ftruncate(fd, off_t(size)) != 0 && errno == EINTR) {
    }
}

void removeFile(const QString &path)
{
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

// The text as pieces of a source text and of the inserted texts, so that an edit costs the number
// of pieces, not a move of the rest of a text of some megabytes; the text is put together once.
struct Piece {
    const QString *source;
    qsizetype start;
    qsizetype length;
};

class PieceText
{
public:
    explicit PieceText(const QString &text)
    {
        if (!text.isEmpty())
            m_pieces.push_back({&text, 0, text.size()});
        m_size = text.size();
    }

    // The edit applied; false, and nothing changed, when it does not fit.
    bool apply(const Edit &edit)
    {
        if (edit.position < 0 || edit.removed < 0 || edit.position > m_size || edit.removed > m_size - edit.position)
            return false;
        const std::size_t first = splitAt(edit.position);
        const std::size_t end = splitAt(edit.position + edit.removed);
        m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(first), m_pieces.begin() + std::ptrdiff_t(end));
        if (!edit.inserted.isEmpty())
            m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(first), Piece{&edit.inserted, 0, edit.inserted.size()});
        m_size += edit.inserted.size() - edit.removed;
        return true;
    }

    QString text() const
    {
        QString result;
        result.reserve(m_size);
        for (const Piece &piece : m_pieces)
            result += QStringView(*piece.source).sliced(piece.start, piece.length);
        return result;
    }

    const std::vector<Piece> &pieces() const { return m_pieces; }
    qsizetype size() const { return m_size; }

private:
    // Splits the pieces so that one starts at `at`, and gives its index.
    std::size_t splitAt(qsizetype at)
    {
        std::size_t index = 0;
        for (; index < m_pieces.size(); ++index) {
            if (at == 0)
                return index;
            if (at < m_pieces[index].length) {
                Piece &piece = m_pieces[index];
                const Piece rest{piece.source, piece.start + at, piece.length - at};
                piece.length = at;
                m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(index) + 1, rest);
                return index + 1;
            }
            at -= m_pieces[index].length;
        }
        return index;
    }

    std::vector<Piece> m_pieces;
    qsizetype m_size = 0;
};

// The edits that turn the text of `from` into that of `to`, where `to` came of `from` by further
// edits: the pieces that `to` kept of `from` are found by their source, and everything between
// them is what changed.
QList<Edit> rangesBetween(const PieceText &from, const PieceText &to)
{
    struct Kept {
        qsizetype start;
        qsizetype length;
        qsizetype offset; // in the text of `from`
    };
    std::unordered_map<const QString *, std::vector<Kept>> bySource;
    qsizetype offset = 0;
    for (const Piece &piece : from.pieces()) {
        bySource[piece.source].push_back({piece.start, piece.length, offset});
        offset += piece.length;
    }
    for (auto &[source, kept] : bySource)
        std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.start < b.start; });
    const auto offsetInFrom = [&bySource](const Piece &piece) -> qsizetype {
        const auto found = bySource.find(piece.source);
        if (found == bySource.end())
            return -1;
        const std::vector<Kept> &kept = found->second;
        auto after = std::upper_bound(kept.begin(), kept.end(), piece.start,
                                      [](qsizetype start, const Kept &k) { return start < k.start; });
        if (after == kept.begin())
            return -1;
        const Kept &k = *(after - 1);
        if (piece.start + piece.length > k.start + k.length)
            return -1;
        return k.offset + piece.start - k.start;
    };

    QList<Edit> edits;
    qsizetype fromDone = 0; // characters of `from` accounted for
    qsizetype toDone = 0;
    bool open = false;
    qsizetype openAt = 0;
    qsizetype openFrom = 0;
    QString inserted;
    const auto close = [&](qsizetype fromEnd) {
        const qsizetype at = open ? openAt : toDone;
        const qsizetype removedFrom = open ? openFrom : fromDone;
        if (open || fromEnd > fromDone)
            edits.append({int(at), int(fromEnd - removedFrom), inserted});
        inserted.clear();
        open = false;
    };
    for (const Piece &piece : to.pieces()) {
        const qsizetype at = offsetInFrom(piece);
        if (at >= fromDone) {
            close(at);
            fromDone = at + piece.length;
        } else {
            if (!open) {
                open = true;
                openAt = toDone;
                openFrom = fromDone;
            }
            inserted += QStringView(*piece.source).sliced(piece.start, piece.length);
        }
        toDone += piece.length;
    }
    close(from.size());
    return edits;
}

} // namespace

QByteArray journalStart()
{
    return Magic;
}

QByteArray encodeHeader(const Header &header)
{
    QByteArray payload(1, HeaderRecord);
    put<qint64>(payload, header.createdMs);
    put<qint64>(payload, header.baseSize);
    QByteArray hash = header.baseHash;
    hash.resize(HashSize, '\0');
    payload.append(hash);
    payload.append(header.fileName.toUtf8());
    return record(payload);
}

QByteArray encodeEdit(const Edit &edit)
{
    QByteArray payload;
    const std::optional<QByteArray> bytes = codePageBytes(edit.inserted);
    payload.reserve(9 + (bytes ? bytes->size() : edit.inserted.size() * 2));
    payload.append(bytes ? ByteEditRecord : EditRecord);
    put<qint32>(payload, edit.position);
    put<qint32>(payload, edit.removed);
    if (bytes) {
        payload.append(*bytes);
    } else {
        for (const QChar character : edit.inserted)
            put<quint16>(payload, character.unicode());
    }
    return record(payload);
}

QByteArray encodeSave(const SavePoint &save)
{
    QByteArray payload(1, SaveRecord);
    put<quint64>(payload, quint64(save.edits));
    put<qint64>(payload, save.size);
    QByteArray hash = save.hash;
    hash.resize(HashSize, '\0');
    payload.append(hash);
    return record(payload);
}

QByteArray encodeReplaced(const QString &draftName)
{
    QByteArray payload(1, ReplacedRecord);
    payload.append(draftName.toUtf8());
    return record(payload);
}

Journal parseJournal(QByteArrayView bytes)
{
    Journal journal;
    const bool first = bytes.startsWith(FirstMagic);
    if (!first && !bytes.startsWith(Magic))
        return journal;
    qsizetype at = Magic.size();
    while (at < bytes.size()) {
        const qsizetype left = bytes.size() - at;
        // A crash while appending leaves the last record short: what came before it stands.
        if (left < RecordPrefix)
            break;
        const quint32 length = get<quint32>(bytes, at);
        if (qsizetype(length) > left - RecordPrefix)
            break;
        const QByteArrayView payload = bytes.sliced(at + RecordPrefix, length);
        if (length == 0 || crc32(payload) != get<quint32>(bytes, at + 4)) {
            // The last record may be half written, or a crash may have left the file longer
            // than what reached it (zeros); a record that others follow was damaged later.
            const QByteArrayView rest = bytes.sliced(at);
            journal.damaged = qsizetype(length) < left - RecordPrefix &&
                              !std::all_of(rest.begin(), rest.end(), [](char byte) { return byte == 0; });
            break;
        }
        at += RecordPrefix + length;
        const char kind = payload[0];
        bool understood = false;
        if (kind == HeaderRecord && !journal.header && payload.size() >= 17 + HashSize) {
            Header header;
            header.createdMs = get<qint64>(payload, 1);
            header.baseSize = get<qint64>(payload, 9);
            header.baseHash = payload.sliced(17, HashSize).toByteArray();
            header.fileName = QString::fromUtf8(payload.sliced(17 + HashSize));
            understood = header.baseSize >= 0;
            if (understood)
                journal.header = header;
        } else if (!journal.header) {
            understood = false;
        } else if (kind == EditRecord && payload.size() >= 9 && payload.size() % 2 == 1) {
            Edit edit;
            edit.position = get<qint32>(payload, 1);
            edit.removed = get<qint32>(payload, 5);
            const qsizetype characters = (payload.size() - 9) / 2;
            edit.inserted.resize(characters);
            for (qsizetype i = 0; i < characters; ++i)
                edit.inserted[i] = QChar(get<quint16>(payload, 9 + 2 * i));
            journal.edits.append(edit);
            understood = true;
        } else if (kind == ByteEditRecord && !first && payload.size() >= 9) {
            Edit edit;
            edit.position = get<qint32>(payload, 1);
            edit.removed = get<qint32>(payload, 5);
            const std::array<char16_t, 256> &characters = charactersOfBytes();
            edit.inserted.resize(payload.size() - 9);
            for (qsizetype i = 9; i < payload.size(); ++i)
                edit.inserted[i - 9] = QChar(characters[uchar(payload[i])]);
            journal.edits.append(edit);
            understood = true;
        } else if (kind == SaveRecord && !first && payload.size() == 17 + HashSize) {
            SavePoint save;
            save.edits = qsizetype(get<quint64>(payload, 1));
            save.size = get<qint64>(payload, 9);
            save.hash = payload.sliced(17, HashSize).toByteArray();
            // A save always follows the edits that it holds.
            understood = get<quint64>(payload, 1) == quint64(journal.edits.size()) && save.size >= 0;
            if (understood)
                journal.saves.append(save);
        } else if (kind == ReplacedRecord && !first && payload.size() > 1) {
            journal.replaces.append(QString::fromUtf8(payload.sliced(1)));
            understood = true;
        }
        if (!understood) {
            journal.damaged = true;
            break;
        }
    }
    return journal;
}

QString textForBytes(QByteArrayView articleBytes)
{
    // As decoding does, and in the same pass each line break (CR LF, a lone CR, a lone LF) becomes
    // the one U+2029 that the text area holds for it.
    static const std::array<char16_t, 256> characters = [] {
        std::array<char16_t, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            table[byte] = ArticleFile::characterForByte(uchar(byte)).unicode();
        return table;
    }();
    const auto *data = reinterpret_cast<const uchar *>(articleBytes.data());
    const qsizetype size = articleBytes.size();
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype written = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const uchar byte = data[at];
        if (byte == '\r' || byte == '\n') {
            out[written++] = QChar::ParagraphSeparator;
            if (byte == '\r' && at + 1 < size && data[at + 1] == '\n')
                ++at;
        } else {
            out[written++] = characters[byte];
        }
    }
    text.truncate(written);
    return text;
}

bool editsFit(qsizetype length, const QList<Edit> &edits)
{
    for (const Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0 || edit.position > length || edit.removed > length - edit.position)
            return false;
        length += edit.inserted.size() - edit.removed;
    }
    return true;
}

std::optional<QString> replay(QString text, const QList<Edit> &edits)
{
    PieceText pieces(text);
    for (const Edit &edit : edits) {
        if (!pieces.apply(edit))
            return std::nullopt;
    }
    return pieces.text();
}

Edit differenceEdit(QStringView from, QStringView to)
{
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype start = 0;
    while (start < shorter && from[start] == to[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && from[from.size() - 1 - end] == to[to.size() - 1 - end])
        ++end;
    return {int(start), int(from.size() - start - end), to.sliced(start, to.size() - start - end).toString()};
}

std::optional<QList<Edit>> changedRanges(const QString &text, const QList<Edit> &edits, const QList<Edit> &more)
{
    PieceText from(text);
    for (const Edit &edit : edits) {
        if (!from.apply(edit))
            return std::nullopt;
    }
    PieceText to = from;
    for (const Edit &edit : more) {
        if (!to.apply(edit))
            return std::nullopt;
    }
    return rangesBetween(from, to);
}

QByteArray baseHash(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

namespace {

// Creates the folder and the missing ones above it, each for this user alone: mkdir's mode is
// narrowed by the umask, and a umask can take the owner's own rights too.
bool makeFolders(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) == 0)
        return ::chmod(path.constData(), 0700) == 0;
    if (errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0 || !makeFolders(path.left(slash)))
        return false;
    if (::mkdir(path.constData(), 0700) == 0)
        return ::chmod(path.constData(), 0700) == 0;
    return errno == EEXIST;
}

} // namespace

std::optional<QString> checkFolder(const QString &folder, bool create)
{
    if (folder.isEmpty())
        return QStringLiteral("there is no home folder");
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {
    };
    if (::lstat(path.constData(), &status) != 0) {
        if (errno != ENOENT || !create)
            return folder + QStringLiteral(": ") + systemReason(errno);
        const QString parent = QFileInfo(folder).path();
        if (!makeFolders(QFile::encodeName(parent)))
            return QStringLiteral("cannot create ") + parent;
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return folder + QStringLiteral(": ") + systemReason(errno);
        if (::lstat(path.constData(), &status) != 0)
            return folder + QStringLiteral(": ") + systemReason(errno);
        // A umask may have taken the owner's own rights; the checks below want 0700 exactly.
        if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 0777) != 0700 &&
            ::chmod(path.constData(), 0700) == 0)
            status.st_mode = (status.st_mode & ~07777) | 0700;
    }
    // Drafts hold the author's unsaved text: a folder that others could read, or that someone
    // else could have put there, is not used.
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to another user");
    if ((status.st_mode & 077) != 0)
        return folder + QStringLiteral(" can be read by other users");
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return folder + QStringLiteral(": ") + systemReason(errno);
    return std::nullopt;
}

// Disk -------------------------------------------------------------------------------------------

ssize_t Disk::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

int Disk::fdatasync(int fd)
{
    return ::fdatasync(fd);
}

int Disk::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int Disk::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

// Recovery ---------------------------------------------------------------------------------------

Recovery planRecovery(const Journal &journal, const QByteArray &baseBytes, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash)
{
    Recovery recovery;
    recovery.damaged = journal.damaged;
    if (!journal.header || journal.header->baseSize != baseBytes.size())
        return recovery;
    const QString base = textForBytes(baseBytes);
    // Only edits that fit the text before them are the draft's; the rest cannot be trusted.
    QList<Edit> edits;
    {
        PieceText check(base);
        for (const Edit &edit : journal.edits) {
            if (!check.apply(edit)) {
                recovery.damaged = true;
                break;
            }
            edits.append(edit);
        }
    }
    // The latest point of the draft's history that the file on disk is: its base, or a save.
    std::optional<QByteArray> hash;
    const auto isFile = [&](qint64 size, const QByteArray &pointHash) {
        if (fileSize < 0 || size != fileSize)
            return false;
        if (!hash)
            hash = fileHash ? fileHash() : QByteArray();
        return *hash == pointHash;
    };
    qsizetype from = -1;
    for (qsizetype i = journal.saves.size() - 1; i >= 0 && from < 0; --i) {
        const SavePoint &save = journal.saves[i];
        if (save.edits <= edits.size() && isFile(save.size, save.hash))
            from = save.edits;
    }
    if (from < 0 && isFile(journal.header->baseSize, journal.header->baseHash))
        from = 0;
    if (from >= 0) {
        recovery.edits = edits.mid(from);
        recovery.outcome = recovery.edits.isEmpty() ? Recovery::Outcome::Nothing : Recovery::Outcome::OntoFile;
        return recovery;
    }
    recovery.text = replay(base, edits).value_or(QString());
    recovery.outcome = Recovery::Outcome::Whole;
    return recovery;
}

// Taken drafts ------------------------------------------------------------------------------------

TakenDraft::TakenDraft(TakenDraft &&other) noexcept
    : header(std::move(other.header)), edits(std::move(other.edits)), saves(std::move(other.saves)),
      replaces(std::move(other.replaces)), baseBytes(std::move(other.baseBytes)), damaged(other.damaged),
      modifiedMs(other.modifiedMs), m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name)),
      m_journalPath(std::move(other.m_journalPath)), m_basePath(std::move(other.m_basePath))
{
}

TakenDraft &TakenDraft::operator=(TakenDraft &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        header = std::move(other.header);
        edits = std::move(other.edits);
        saves = std::move(other.saves);
        replaces = std::move(other.replaces);
        baseBytes = std::move(other.baseBytes);
        damaged = other.damaged;
        modifiedMs = other.modifiedMs;
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
        m_journalPath = std::move(other.m_journalPath);
        m_basePath = std::move(other.m_basePath);
    }
    return *this;
}

TakenDraft::~TakenDraft()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QString> TakenDraft::text() const
{
    return replay(textForBytes(baseBytes), edits);
}

Recovery TakenDraft::recovery(const QString &fileName) const
{
    Journal journal;
    journal.header = header;
    journal.edits = edits;
    journal.saves = saves;
    journal.damaged = damaged;
    std::optional<QByteArray> bytes;
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    return planRecovery(journal, baseBytes, bytes ? bytes->size() : -1, [&bytes] { return baseHash(*bytes); });
}

void TakenDraft::remove()
{
    if (m_fd < 0)
        return;
    // Unlinked while still locked, so that no other program takes it meanwhile.
    removeFile(m_journalPath);
    removeFile(m_basePath);
    ::close(m_fd);
    m_fd = -1;
}

// The folder ---------------------------------------------------------------------------------------

namespace {

// Whether the copy of the program that holds this file's lock is ending, so that the lock goes in
// a moment: a process killed with a large text takes a while to give its memory back, and it
// holds its files until then. When that cannot be told, it is taken to be ending.
bool holderIsEnding(const struct stat &status)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return true;
    const QByteArray wanted = QByteArray::number(major(status.st_dev), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(minor(status.st_dev), 16).rightJustified(2, '0') + ':' +
                              QByteArray::number(quint64(status.st_ino));
    QList<qint64> holders;
    for (const QByteArray &line : locks.readAll().split('\n')) {
        if (line.contains("->"))
            continue; // a process waiting for the lock, not holding it
        const QList<QByteArray> fields = line.simplified().split(' ');
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (fields[i] == wanted)
                holders.append(fields[i - 1].toLongLong());
        }
    }
    if (holders.isEmpty())
        return true;
    for (const qint64 pid : holders) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone already
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
        constexpr quint64 Exiting = 0x4; // PF_EXITING: the process has begun to end
        const bool ending = fields.size() > 6 && (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x" ||
                                                  (fields[6].toULongLong() & Exiting) != 0);
        if (!ending)
            return false;
    }
    return true;
}

struct Candidate {
    QString name;
    QString journalPath;
    int fd = -1;
    bool locked = false;
    struct stat status {
    };
    Journal journal;
    qint64 modifiedMs = 0;
};

QString basePathOf(const QString &folder, const QString &name)
{
    return pathIn(folder, name + QStringLiteral(".base"));
}

std::vector<Candidate> readJournals(const QString &folder)
{
    std::vector<Candidate> candidates;
    const QFileInfoList journals = QDir(folder).entryInfoList({QStringLiteral("*.draft")}, QDir::Files);
    for (const QFileInfo &info : journals) {
        Candidate candidate;
        candidate.name = info.completeBaseName();
        candidate.journalPath = info.filePath();
        candidate.fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (candidate.fd < 0)
            continue;
        if (::fstat(candidate.fd, &candidate.status) != 0 || !S_ISREG(candidate.status.st_mode) ||
            candidate.status.st_uid != ::geteuid()) {
            ::close(candidate.fd);
            continue;
        }
        candidate.locked = ::flock(candidate.fd, LOCK_EX | LOCK_NB) != 0;
        candidate.journal = parseJournal(readAll(candidate.fd));
        candidate.modifiedMs =
            qint64(candidate.status.st_mtim.tv_sec) * 1000 + candidate.status.st_mtim.tv_nsec / 1'000'000;
        candidates.push_back(std::move(candidate));
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.modifiedMs > b.modifiedMs; });
    return candidates;
}

void closeAll(std::vector<Candidate> &candidates)
{
    for (Candidate &candidate : candidates) {
        if (candidate.fd >= 0)
            ::close(candidate.fd);
        candidate.fd = -1;
    }
}

// Whether the name still stands for the file that was opened: a journal rewritten since stands
// for another file now.
bool stillNamed(const Candidate &candidate)
{
    struct stat named {
    };
    return ::lstat(QFile::encodeName(candidate.journalPath).constData(), &named) == 0 &&
           named.st_ino == candidate.status.st_ino && named.st_dev == candidate.status.st_dev;
}

void removeCandidate(const QString &folder, Candidate &candidate)
{
    removeFile(candidate.journalPath);
    removeFile(basePathOf(folder, candidate.name));
    ::close(candidate.fd);
    candidate.fd = -1;
}

} // namespace

void Folder::removeLeftovers() const
{
    if (checkFolder(m_path, false))
        return;
    bool removed = false;
    const QDir folder(m_path);
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        const bool temporary = name.startsWith(QLatin1Char('.')) &&
                               (name.endsWith(QLatin1String(".base")) || name.endsWith(QLatin1String(".draft")));
        // A base copy is locked by its writer until its journal is there.
        const bool orphan = !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".base")) &&
                            !folder.exists(info.completeBaseName() + QStringLiteral(".draft"));
        if (!temporary && !orphan)
            continue;
        const QByteArray path = QFile::encodeName(info.filePath());
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat status {
        };
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            (temporary || !folder.exists(info.completeBaseName() + QStringLiteral(".draft")))) {
            removed = ::unlink(path.constData()) == 0 || removed;
        }
        ::close(fd);
    }
    if (removed)
        Disk().syncFolder(m_path);
}

QList<DraftInfo> Folder::list() const
{
    QList<DraftInfo> drafts;
    if (checkFolder(m_path, false))
        return drafts;
    std::vector<Candidate> candidates = readJournals(m_path);
    for (const Candidate &candidate : candidates) {
        if (!candidate.journal.header)
            continue;
        DraftInfo info;
        info.name = candidate.name;
        info.header = *candidate.journal.header;
        info.modifiedMs = candidate.modifiedMs;
        info.replaces = candidate.journal.replaces;
        info.held = candidate.locked;
        info.damaged = candidate.journal.damaged;
        if (info.header.baseSize > 0) {
            struct stat base {
            };
            info.damaged = info.damaged ||
                           ::lstat(QFile::encodeName(basePathOf(m_path, candidate.name)).constData(), &base) != 0 ||
                           base.st_size != info.header.baseSize;
        }
        drafts.append(info);
    }
    closeAll(candidates);
    return drafts;
}

std::optional<TakenDraft> Folder::take(const std::function<bool(const Header &)> &wanted, int patienceMs,
                                       QList<DraftInfo> *heldElsewhere) const
{
    if (m_path.isEmpty() || checkFolder(m_path, false))
        return std::nullopt;
    std::vector<Candidate> candidates = readJournals(m_path);
    const auto isWanted = [&wanted](const Candidate &candidate) {
        return candidate.journal.header && wanted(*candidate.journal.header);
    };

    // A draft whose text another one took over outlived a crash: it goes, and is never brought
    // back over the newer text.
    QStringList replaced;
    for (const Candidate &candidate : candidates)
        replaced += candidate.journal.replaces;
    bool removedAny = false;
    for (Candidate &candidate : candidates) {
        if (candidate.fd >= 0 && !candidate.locked && replaced.contains(candidate.name) && stillNamed(candidate)) {
            removeCandidate(m_path, candidate);
            removedAny = true;
        }
    }

    // A copy that was killed or is closing lets go of its drafts in a moment.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool waiting = false;
        for (Candidate &candidate : candidates) {
            if (candidate.fd < 0 || !candidate.locked || !isWanted(candidate))
                continue;
            candidate.locked = ::flock(candidate.fd, LOCK_EX | LOCK_NB) != 0;
            if (candidate.locked && holderIsEnding(candidate.status))
                waiting = true;
            if (!candidate.locked) {
                // What it holds may have changed while it was locked.
                candidate.journal = parseJournal(readAll(candidate.fd));
                struct stat status {
                };
                if (::fstat(candidate.fd, &status) == 0)
                    candidate.modifiedMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
            }
        }
        if (!waiting || waited.elapsed() >= patienceMs)
            break;
        QThread::msleep(50);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.modifiedMs > b.modifiedMs; });

    std::optional<TakenDraft> taken;
    for (Candidate &candidate : candidates) {
        if (candidate.fd < 0 || !isWanted(candidate))
            continue;
        if (candidate.locked) {
            if (heldElsewhere) {
                DraftInfo info;
                info.name = candidate.name;
                info.header = *candidate.journal.header;
                info.modifiedMs = candidate.modifiedMs;
                info.held = true;
                heldElsewhere->append(info);
            }
            continue;
        }
        if (!stillNamed(candidate))
            continue;
        if (taken) {
            // An older draft of the same file: gone when the file holds all of it already;
            // otherwise it stays, to be found, and is not laid over the newer one.
            if (candidate.journal.header->fileName == taken->header.fileName &&
                !candidate.journal.header->fileName.isEmpty()) {
                TakenDraft older;
                older.header = *candidate.journal.header;
                older.edits = candidate.journal.edits;
                older.saves = candidate.journal.saves;
                older.damaged = candidate.journal.damaged;
                if (older.header.baseSize > 0)
                    older.baseBytes = readFile(basePathOf(m_path, candidate.name)).value_or(QByteArray());
                if (older.baseBytes.size() == older.header.baseSize &&
                    older.recovery(older.header.fileName).outcome == Recovery::Outcome::Nothing) {
                    removeCandidate(m_path, candidate);
                    removedAny = true;
                }
            }
            continue;
        }
        TakenDraft draft;
        const Header &header = *candidate.journal.header;
        if (header.baseSize > 0) {
            const std::optional<QByteArray> base = readFile(basePathOf(m_path, candidate.name));
            if (!base || base->size() != header.baseSize || baseHash(*base) != header.baseHash)
                continue; // left where it is: a damaged copy brings back nothing
            draft.baseBytes = *base;
            draft.m_basePath = basePathOf(m_path, candidate.name);
        }
        draft.header = header;
        draft.saves = candidate.journal.saves;
        draft.replaces = candidate.journal.replaces;
        draft.damaged = candidate.journal.damaged;
        // Only the edits that fit the text before them; the rest are not the draft's.
        const qsizetype baseLength = draft.baseBytes.size() - draft.baseBytes.count("\r\n");
        qsizetype fitting = 0;
        for (qsizetype length = baseLength; fitting < candidate.journal.edits.size(); ++fitting) {
            const Edit &edit = candidate.journal.edits[fitting];
            if (edit.position < 0 || edit.removed < 0 || edit.position > length || edit.removed > length - edit.position)
                break;
            length += edit.inserted.size() - edit.removed;
        }
        draft.damaged = draft.damaged || fitting < candidate.journal.edits.size();
        draft.edits = candidate.journal.edits.first(fitting);
        draft.modifiedMs = candidate.modifiedMs;
        draft.m_name = candidate.name;
        draft.m_journalPath = candidate.journalPath;
        draft.m_fd = std::exchange(candidate.fd, -1);
        taken = std::move(draft);
    }
    closeAll(candidates);
    if (removedAny)
        Disk().syncFolder(m_path);
    return taken;
}

std::optional<TakenDraft> takeDraft(const QString &folder, const std::function<bool(const Header &)> &wanted)
{
    const Folder drafts(folder);
    drafts.removeLeftovers();
    return drafts.take(wanted);
}

// Writer ------------------------------------------------------------------------------------------

struct Writer::Command {
    enum class Kind { Begin, Append, Save, Discard, RemoveTaken };
    Kind kind = Kind::Append;
    QString fileName;
    QByteArray bytes;
    QString baseText;
    QList<Edit> edits;
    TakenDraft taken;
    std::promise<bool> saved;
};

Writer::Writer(QString folder, std::shared_ptr<Disk> disk)
    : m_folder(std::move(folder)), m_disk(disk ? std::move(disk) : std::make_shared<Disk>()),
      m_thread([this] { run(); })
{
}

Writer::~Writer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    closeDraft(false);
}

void Writer::begin(const QString &fileName, const QByteArray &baseBytes, const QString &baseText)
{
    auto command = std::make_unique<Command>();
    command->kind = Command::Kind::Begin;
    command->fileName = fileName;
    command->bytes = baseBytes;
    command->baseText = baseText;
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::append(QList<Edit> edits)
{
    auto command = std::make_unique<Command>();
    command->kind = Command::Kind::Append;
    command->edits = std::move(edits);
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

std::future<bool> Writer::recordSave(QByteArray savedBytes)
{
    auto command = std::make_unique<Command>();
    command->kind = Command::Kind::Save;
    command->bytes = std::move(savedBytes);
    std::future<bool> saved = command->saved.get_future();
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
    return saved;
}

void Writer::discard()
{
    auto command = std::make_unique<Command>();
    command->kind = Command::Kind::Discard;
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::removeTaken(TakenDraft draft)
{
    auto command = std::make_unique<Command>();
    command->kind = Command::Kind::RemoveTaken;
    command->taken = std::move(draft);
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void Writer::setFailureHandler(std::function<void(const QString &)> handler)
{
    std::lock_guard lock(m_mutex);
    m_failureHandler = std::move(handler);
}

qint64 Writer::journalBytesWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

QString Writer::draftName() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Writer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
            if (m_stopping)
                return;
            continue;
        }
        std::unique_ptr<Command> command = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        perform(*command);
        command.reset();
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void Writer::perform(Command &command)
{
    switch (command.kind) {
    case Command::Kind::Begin: {
        // The draft before stays until this one is whole on disk: a crash in between keeps one of
        // them, and a draft that cannot be begun (a full disk) takes nothing away.
        const int formerFd = std::exchange(m_fd, -1);
        const QString formerJournal = std::exchange(m_journalPath, QString());
        const QString formerBase = std::exchange(m_basePath, QString());
        m_unwritten.clear();
        m_unwrittenEdits = 0;
        {
            std::lock_guard lock(m_mutex);
            m_name.clear();
        }
        m_pendingBegin = true;
        m_pendingFileName = command.fileName;
        m_pendingBase = command.bytes;
        if (m_pendingBase.isEmpty() && !command.baseText.isEmpty())
            m_pendingBase = ArticleFile::encodeArticleText(command.baseText).bytes;
        if (beginDraft() && formerFd >= 0) {
            removeFile(formerJournal);
            removeFile(formerBase);
            m_disk->syncFolder(m_folder);
        }
        if (formerFd >= 0)
            ::close(formerFd);
        break;
    }
    case Command::Kind::Append:
        appendEdits(command.edits);
        break;
    case Command::Kind::Save:
        command.saved.set_value(appendSave(command.bytes));
        break;
    case Command::Kind::Discard:
        closeDraft(true);
        break;
    case Command::Kind::RemoveTaken:
        // Only once the text that the taken draft holds is on disk here, whole; the record says
        // so to a start that finds both after a crash.
        if (m_fd >= 0 && m_unwritten.isEmpty() && writeRecords(encodeReplaced(command.taken.name()))) {
            command.taken.remove();
            m_disk->syncFolder(m_folder);
        }
        break;
    }
}

void Writer::fail(const QString &reason)
{
    if (std::exchange(m_failing, true))
        return;
    std::function<void(const QString &)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_failureHandler;
    }
    if (handler)
        handler(reason);
}

void Writer::succeeded()
{
    m_failing = false;
}

void Writer::closeDraft(bool remove)
{
    if (m_fd >= 0) {
        if (remove) {
            removeFile(m_journalPath);
            removeFile(m_basePath);
            m_disk->syncFolder(m_folder);
        }
        ::close(m_fd);
    }
    m_fd = -1;
    m_journalPath.clear();
    m_basePath.clear();
    m_journalSize = 0;
    m_compactedSize = 0;
    m_editCount = 0;
    m_pendingBegin = false;
    m_pendingBase = QByteArray();
    m_unwritten.clear();
    m_unwrittenEdits = 0;
    std::lock_guard lock(m_mutex);
    m_name.clear();
}

bool Writer::beginDraft()
{
    if (const std::optional<QString> refused = checkFolder(m_folder, true)) {
        fail(*refused);
        return false;
    }
    m_header = Header{m_pendingFileName, QDateTime::currentMSecsSinceEpoch(), m_pendingBase.size(),
                      baseHash(m_pendingBase)};
    const QString name = randomName();
    const QString base = pathIn(m_folder, name + QStringLiteral(".base"));
    int baseFd = -1;
    if (!m_pendingBase.isEmpty()) {
        // Locked until its journal is there, so that a start meanwhile does not take it for the
        // leftover of a killed write.
        const QString temporary = pathIn(m_folder, QStringLiteral(".") + name + QStringLiteral(".base"));
        baseFd = createLocked(temporary);
        const bool written = baseFd >= 0 && writeAll(*m_disk, baseFd, m_pendingBase) &&
                             m_disk->fdatasync(baseFd) == 0 &&
                             m_disk->rename(QFile::encodeName(temporary).constData(),
                                            QFile::encodeName(base).constData()) == 0;
        if (!written) {
            const int error = errno;
            if (baseFd >= 0)
                ::close(baseFd);
            removeFile(temporary);
            fail(systemReason(error));
            return false;
        }
    }
    const QString temporary = pathIn(m_folder, QStringLiteral(".") + name + QStringLiteral(".draft"));
    const QString journal = pathIn(m_folder, name + QStringLiteral(".draft"));
    const int fd = createLocked(temporary);
    const QByteArray start = Magic + encodeHeader(m_header);
    const bool written = fd >= 0 && writeAll(*m_disk, fd, start) && m_disk->fdatasync(fd) == 0 &&
                         m_disk->rename(QFile::encodeName(temporary).constData(),
                                        QFile::encodeName(journal).constData()) == 0;
    const int error = errno;
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        removeFile(temporary);
        if (baseFd >= 0) {
            removeFile(base);
            ::close(baseFd);
        }
        fail(systemReason(error));
        return false;
    }
    const bool durable = m_disk->syncFolder(m_folder) == 0;
    const int folderError = errno;
    if (baseFd >= 0)
        ::close(baseFd);
    m_fd = fd;
    m_journalPath = journal;
    m_basePath = m_pendingBase.isEmpty() ? QString() : base;
    m_journalSize = start.size();
    m_compactedSize = 0;
    m_editCount = 0;
    m_pendingBegin = false;
    // The copy is on disk: the bytes as loaded are not held here any more.
    m_pendingBase = QByteArray();
    {
        std::lock_guard lock(m_mutex);
        m_written += start.size();
        m_name = name;
    }
    if (!durable) {
        fail(QStringLiteral("may not survive a power cut: ") + systemReason(folderError));
        return false;
    }
    succeeded();
    return true;
}

bool Writer::ensureDraft()
{
    if (m_fd >= 0)
        return true;
    if (!m_pendingBegin) {
        m_unwritten.clear(); // no draft to add them to
        m_unwrittenEdits = 0;
        return false;
    }
    return beginDraft() || m_fd >= 0;
}

bool Writer::writeRecords(const QByteArray &records)
{
    if (::lseek(m_fd, off_t(m_journalSize), SEEK_SET) < 0 || !writeAll(*m_disk, m_fd, records) ||
        m_disk->fdatasync(m_fd) != 0) {
        const int error = errno;
        // A record left half written would end the journal before the records that follow it;
        // should this fail too, the next write goes over it.
        truncateTo(m_fd, m_journalSize);
        fail(systemReason(error));
        return false;
    }
    m_journalSize += records.size();
    struct stat status {
    };
    if (::fstat(m_fd, &status) == 0 && status.st_size > m_journalSize)
        truncateTo(m_fd, m_journalSize); // what a failed write left beyond the records
    {
        std::lock_guard lock(m_mutex);
        m_written += records.size();
    }
    succeeded();
    return true;
}

void Writer::appendEdits(const QList<Edit> &edits)
{
    for (const Edit &edit : edits)
        m_unwritten += encodeEdit(edit);
    m_unwrittenEdits += edits.size();
    if (m_unwritten.isEmpty() || !ensureDraft() || !writeRecords(m_unwritten))
        return;
    m_editCount += m_unwrittenEdits;
    m_unwritten.clear();
    m_unwrittenEdits = 0;
    if (m_journalSize > std::max(m_compactionSize, 4 * m_compactedSize))
        compact();
}

bool Writer::appendSave(const QByteArray &bytes)
{
    if (m_fd < 0 && !m_pendingBegin)
        return true; // no draft: nothing to tell
    m_unwritten += encodeSave({m_editCount + m_unwrittenEdits, bytes.size(), baseHash(bytes)});
    if (!ensureDraft() || !writeRecords(m_unwritten))
        return false;
    m_editCount += m_unwrittenEdits;
    m_unwritten.clear();
    m_unwrittenEdits = 0;
    return true;
}

// The journal is rewritten as the header and the ranges that its edits changed (up to its last
// save, and after it), under a new name that then replaces it; until the rename the old journal
// stands whole. The base copy is read again for it rather than held all along.
void Writer::compact()
{
    const Journal journal = parseJournal(readAll(m_fd));
    std::optional<QByteArray> baseBytes = m_basePath.isEmpty() ? QByteArray() : readFile(m_basePath);
    const auto giveUp = [this] { m_compactedSize = m_journalSize; };
    if (!journal.header || journal.damaged || !baseBytes)
        return giveUp();
    const QString base = textForBytes(*baseBytes);
    baseBytes.reset();
    const qsizetype savedAt = journal.saves.isEmpty() ? 0 : journal.saves.last().edits;
    const std::optional<QList<Edit>> before = changedRanges(base, {}, journal.edits.first(savedAt));
    const std::optional<QList<Edit>> after = changedRanges(base, journal.edits.first(savedAt), journal.edits.mid(savedAt));
    if (!before || !after)
        return giveUp();
    QByteArray compacted = Magic + encodeHeader(*journal.header);
    for (const Edit &edit : *before)
        compacted += encodeEdit(edit);
    if (!journal.saves.isEmpty()) {
        SavePoint save = journal.saves.last();
        save.edits = before->size();
        compacted += encodeSave(save);
    }
    for (const Edit &edit : *after)
        compacted += encodeEdit(edit);
    for (const QString &name : journal.replaces)
        compacted += encodeReplaced(name);

    const QString temporary = pathIn(m_folder, QStringLiteral(".") + randomName() + QStringLiteral(".draft"));
    const int fd = createLocked(temporary);
    if (fd < 0 || !writeAll(*m_disk, fd, compacted) || m_disk->fdatasync(fd) != 0 ||
        m_disk->rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_journalPath).constData()) != 0) {
        if (fd >= 0)
            ::close(fd);
        removeFile(temporary);
        // The journal as it is still holds everything; it is tried again after the next edits.
        return giveUp();
    }
    m_disk->syncFolder(m_folder);
    ::close(m_fd);
    m_fd = fd;
    m_journalSize = compacted.size();
    m_compactedSize = compacted.size();
    m_editCount = before->size() + after->size();
    std::lock_guard lock(m_mutex);
    m_written += compacted.size();
}

} // namespace DraftJournal
