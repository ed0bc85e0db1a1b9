// SPDX-License-Identifier: MIT
#include "DraftJournal.h"

#include "ArticleFileSystem.h"
#include "CodePage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <variant>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DraftJournal {

using ArticleFile::systemReason;

namespace {

const QByteArray Magic = QByteArrayLiteral("VelloraDraft1\n");
constexpr char HeaderRecord = 'H';
constexpr char EditRecord = 'E';
// Each record starts with two little-endian quint32 values: the payload length at offset 0 and its
// crc32 at offset 4. The payload begins at offset 8.
constexpr qsizetype RecordPrefix = 8; // payload length, then its checksum
constexpr qsizetype HashSize = 32;

quint32 crc32(QByteArrayView bytes)
{
    // The table holds what eight shift steps do to each byte value, so the loop below takes one
    // lookup per byte. It is built once, on the first call.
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

// Numbers are stored little-endian whatever the machine, so a journal reads the same everywhere. A
// change of type T at a call changes the file format, and get must then match.
template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Does no bounds check: the caller must know that sizeof(T) bytes lie at `at`. parseJournal
// compares sizes before each call.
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

// Writes everything or fails with errno set.
bool writeAll(int fd, QByteArrayView bytes)
{
    // A write may take only part of the bytes, so the loop goes on from what was done. An
    // interrupted call (EINTR) is repeated and does not count as a failure.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Flushing a file does not flush its name. A rename is sure to outlast a power cut only once the
// folder itself has been flushed.
bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return bytes;
    // The size comes from fstat, but the result is cut to what was really read, so a file that
    // shrinks or a read error gives a shorter array and no stale bytes. pread leaves the
    // descriptor's write position alone.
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

QString randomName()
{
    // Padding keeps each name at 16 hex digits: the number 0x1f becomes fourteen zeros and "1f".
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

// Creates a new file for this user alone, locked, under a hidden name; -1 with errno set otherwise.
int createLocked(const QString &path)
{
    // O_EXCL makes the call fail when the name exists, so a file that is already there is neither
    // opened nor emptied.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close and unlink may change errno, so the reason for the failed lock is kept aside and
        // put back for the caller.
        const int error = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

QByteArray journalStart()
{
    return Magic;
}

// The payload is the tag (1 byte), createdMs (8), baseSize (8), the hash (32) and then the file
// name in UTF-8 up to the end. The name therefore starts at offset 49 and needs no length of its
// own.
QByteArray encodeHeader(const Header &header)
{
    QByteArray payload(1, HeaderRecord);
    put<qint64>(payload, header.createdMs);
    put<qint64>(payload, header.baseSize);
    QByteArray hash = header.baseHash;
    // The hash field has a fixed width, because parseJournal finds the file name by offset. A
    // shorter hash, such as that of a default Header, is filled up with zero bytes.
    hash.resize(HashSize, '\0');
    payload.append(hash);
    payload.append(header.fileName.toUtf8());
    return record(payload);
}

// The payload is the tag (1 byte), position (4), removed (4) and two bytes per UTF-16 unit.
// Inserting "ab" gives 9 + 4 = 13 bytes, and 21 with the record prefix. The size is odd for any
// text, which parseJournal checks.
QByteArray encodeEdit(const Edit &edit)
{
    QByteArray payload;
    payload.reserve(9 + edit.inserted.size() * 2);
    payload.append(EditRecord);
    put<qint32>(payload, edit.position);
    put<qint32>(payload, edit.removed);
    for (const QChar character : edit.inserted)
        put<quint16>(payload, character.unicode());
    return record(payload);
}

Journal parseJournal(QByteArrayView bytes)
{
    Journal journal;
    // Without the magic start the result has no header, which callers take to mean that this is no
    // journal.
    if (!bytes.startsWith(Magic))
        return journal;
    qsizetype at = Magic.size();
    while (bytes.size() - at >= RecordPrefix) {
        const quint32 length = get<quint32>(bytes, at);
        // A zero length is refused so that payload[0] below exists. The length is compared with
        // what is left after the prefix, so a torn last record stops the loop before anything is
        // read past the end.
        if (length == 0 || qsizetype(length) > bytes.size() - at - RecordPrefix)
            break;
        const QByteArrayView payload = bytes.sliced(at + RecordPrefix, length);
        if (crc32(payload) != get<quint32>(bytes, at + 4))
            break;
        at += RecordPrefix + length;
        // The header has to come before any edit, and a second header ends the reading just as an
        // unknown tag does. Edits are positions in the text below them and mean nothing without
        // the header that names that base.
        if (payload[0] == HeaderRecord && !journal.header && payload.size() >= 17 + HashSize) {
            Header header;
            header.createdMs = get<qint64>(payload, 1);
            header.baseSize = get<qint64>(payload, 9);
            header.baseHash = payload.sliced(17, HashSize).toByteArray();
            header.fileName = QString::fromUtf8(payload.sliced(17 + HashSize));
            journal.header = header;
        } else if (payload[0] == EditRecord && journal.header && payload.size() >= 9 && payload.size() % 2 == 1) {
            Edit edit;
            edit.position = get<qint32>(payload, 1);
            edit.removed = get<qint32>(payload, 5);
            const qsizetype characters = (payload.size() - 9) / 2;
            edit.inserted.resize(characters);
            for (qsizetype i = 0; i < characters; ++i)
                edit.inserted[i] = QChar(get<quint16>(payload, 9 + 2 * i));
            journal.edits.append(edit);
        } else {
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
    // A byte yields at most one UTF-16 unit, so the input size is enough room and the text is cut
    // to what was written. The bytes "a", CR, LF, "b" take 4 places here and leave 3 units.
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype written = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const uchar byte = data[at];
        if (byte == '\r' || byte == '\n') {
            out[written++] = QChar::ParagraphSeparator;
            // Only an LF right after a CR is swallowed. CR CR LF gives two separators, and so does
            // LF CR.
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
        // position is checked first, so that length - position cannot be negative, and no sum of
        // two ints is needed that could overflow. With length 10, position 8 and removed 3 the
        // edit fails, since 3 > 2.
        if (edit.position < 0 || edit.removed < 0 || edit.position > length || edit.removed > length - edit.position)
            return false;
        length += edit.inserted.size() - edit.removed;
    }
    return true;
}

// The text as pieces of the base and of the inserted texts, so that an edit costs the number of
// pieces, not a move of the rest of a text of some megabytes; the text is put together once.
std::optional<QString> replay(QString text, const QList<Edit> &edits)
{
    // A piece points into `text` or into an edit's `inserted` and owns nothing, so both must stay
    // unchanged until the result is put together. No piece is empty, which gives every boundary a
    // single index.
    struct Piece {
        const QString *source;
        qsizetype start;
        qsizetype length;
    };
    std::vector<Piece> pieces;
    if (!text.isEmpty())
        pieces.push_back({&text, 0, text.size()});
    qsizetype total = text.size();
    // Splits the pieces so that one starts at `at`, and gives its index.
    const auto splitAt = [&pieces](qsizetype at) {
        std::size_t index = 0;
        for (; index < pieces.size(); ++index) {
            if (at == 0)
                return index;
            if (at < pieces[index].length) {
                Piece &piece = pieces[index];
                // The rest is worked out before the insert, because inserting may move the
                // vector's contents and leave `piece` dangling.
                const Piece rest{piece.source, piece.start + at, piece.length - at};
                piece.length = at;
                pieces.insert(pieces.begin() + std::ptrdiff_t(index) + 1, rest);
                return index + 1;
            }
            at -= pieces[index].length;
        }
        // Reached when `at` is the end of the text: the index is then one past the last piece,
        // which suits both an append and an erase up to the end.
        return index;
    };
    for (const Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0 || edit.position > total || edit.removed > total - edit.position)
            return std::nullopt;
        // Take "abcdef" with position 2, removed 3 and inserted "X". The first split gives "ab"
        // and "cdef" and index 1, the second splits off "f" and gives index 2. Piece 1 is erased
        // and "X" put there, which leaves "abXf". The second split cannot disturb `first`, as it
        // never lies before it.
        const std::size_t first = splitAt(edit.position);
        const std::size_t end = splitAt(edit.position + edit.removed);
        pieces.erase(pieces.begin() + std::ptrdiff_t(first), pieces.begin() + std::ptrdiff_t(end));
        if (!edit.inserted.isEmpty())
            pieces.insert(pieces.begin() + std::ptrdiff_t(first), Piece{&edit.inserted, 0, edit.inserted.size()});
        total += edit.inserted.size() - edit.removed;
    }
    QString result;
    result.reserve(total);
    for (const Piece &piece : pieces)
        result += QStringView(*piece.source).sliced(piece.start, piece.length);
    return result;
}

Edit differenceEdit(QStringView from, QStringView to)
{
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype start = 0;
    while (start < shorter && from[start] == to[start])
        ++start;
    qsizetype end = 0;
    // The common end may not reach into the common start. From "aaa" to "aaaa" start is 3, so end
    // stays 0 and the edit inserts one "a" at 3. Without the limit, end would be 3 and the removed
    // count -3.
    while (end < shorter - start && from[from.size() - 1 - end] == to[to.size() - 1 - end])
        ++end;
    return {int(start), int(from.size() - start - end), to.sliced(start, to.size() - start - end).toString()};
}

QByteArray baseHash(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QString> checkFolder(const QString &folder, bool create)
{
    if (folder.isEmpty())
        return QStringLiteral("there is no home folder");
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {
    };
    // lstat looks at the name itself, so a symbolic link fails the folder test below even when it
    // leads to a folder.
    if (::lstat(path.constData(), &status) != 0) {
        if (errno != ENOENT || !create)
            return folder + QStringLiteral(": ") + systemReason(errno);
        // Never in a home of another user's (root with that user's HOME), which would lock them out.
        if (const std::optional<QString> refused = ArticleFile::makeOwnFolder(folder))
            return folder + QStringLiteral(": ") + *refused;
        // Reads the status again, because the checks below must judge the folder that has just
        // been made.
        if (::lstat(path.constData(), &status) != 0)
            return folder + QStringLiteral(": ") + systemReason(errno);
    }
    // Drafts hold the author's unsaved text: a folder that others could read, or that someone
    // else could have put there, is not used.
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to another user");
    // Any permission bit for the group or for others is enough to refuse: 0700 passes, 0750 does
    // not.
    if ((status.st_mode & 077) != 0)
        return folder + QStringLiteral(" can be read by other users");
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return folder + QStringLiteral(": ") + systemReason(errno);
    return std::nullopt;
}

// Taken drafts ------------------------------------------------------------------------------------

TakenDraft::TakenDraft(TakenDraft &&other) noexcept
    : header(std::move(other.header)), edits(std::move(other.edits)), baseBytes(std::move(other.baseBytes)),
      modifiedMs(other.modifiedMs), m_fd(std::exchange(other.m_fd, -1)), m_journalPath(std::move(other.m_journalPath)),
      m_basePath(std::move(other.m_basePath))
{
}

// The descriptor held so far is closed, which gives up its lock but leaves that draft's files on
// disk. The source is left with -1, so that only one object closes the descriptor taken over.
TakenDraft &TakenDraft::operator=(TakenDraft &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        header = std::move(other.header);
        edits = std::move(other.edits);
        baseBytes = std::move(other.baseBytes);
        modifiedMs = other.modifiedMs;
        m_fd = std::exchange(other.m_fd, -1);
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

// Has no value when an edit does not fit the text that the ones before it leave.
std::optional<QString> TakenDraft::text() const
{
    return replay(textForBytes(baseBytes), edits);
}

void TakenDraft::remove()
{
    if (m_fd < 0)
        return;
    // Unlinked while still locked, so that no other program takes it meanwhile.
    ::unlink(QFile::encodeName(m_journalPath).constData());
    // The journal goes before its base. A crash in between leaves a base alone, which takeDraft
    // never lists, rather than a journal whose base is missing.
    if (!m_basePath.isEmpty())
        ::unlink(QFile::encodeName(m_basePath).constData());
    ::close(m_fd);
    m_fd = -1;
}

std::optional<TakenDraft> takeDraft(const QString &folder, const std::function<bool(const Header &)> &wanted)
{
    if (folder.isEmpty() || checkFolder(folder, false))
        return std::nullopt;
    // Hidden names are not listed, so the temporary files, whose names start with a dot, are
    // passed over until their rename.
    QFileInfoList journals = QDir(folder).entryInfoList({QStringLiteral("*.draft")}, QDir::Files);
    std::sort(journals.begin(), journals.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    for (const QFileInfo &info : journals) {
        const QByteArray path = QFile::encodeName(info.filePath());
        const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        TakenDraft draft;
        // The draft owns the descriptor from here on, so every `continue` below closes it and
        // gives up the lock through the destructor.
        draft.m_fd = fd;
        draft.m_journalPath = info.filePath();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue; // another program holds it
        // Rewritten and replaced since it was opened: the name now stands for another file.
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev || opened.st_uid != ::geteuid())
            continue;
        Journal journal = parseJournal(readAll(fd));
        if (!journal.header || !wanted(*journal.header))
            continue;
        draft.header = *journal.header;
        draft.edits = std::move(journal.edits);
        draft.modifiedMs = qint64(opened.st_mtim.tv_sec) * 1000 + opened.st_mtim.tv_nsec / 1'000'000;
        // A size of 0 means that the draft began on an empty base, for which no base file is
        // written.
        if (draft.header.baseSize > 0) {
            draft.m_basePath = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".base");
            const int baseFd =
                ::open(QFile::encodeName(draft.m_basePath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (baseFd < 0)
                continue;
            draft.baseBytes = readAll(baseFd);
            ::close(baseFd);
            // The copy must match the header exactly, since edits replayed over other bytes would
            // land in the wrong places.
            if (draft.baseBytes.size() != draft.header.baseSize || baseHash(draft.baseBytes) != draft.header.baseHash)
                continue;
        }
        return draft;
    }
    return std::nullopt;
}

// Writer ------------------------------------------------------------------------------------------

struct Writer::Command {
    // The initialisers in begin, append, discard and removeTaken go by position, so a field added
    // or moved here must be changed in all four. Each kind fills only the fields it needs.
    enum class Kind { Begin, Append, Discard, RemoveTaken };
    Kind kind;
    QString fileName;
    QByteArray baseBytes;
    QString baseText;
    QList<Edit> edits;
    TakenDraft taken;
};

Writer::Writer(QString folder) : m_folder(std::move(folder)), m_thread([this] { run(); }) {}

Writer::~Writer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that the thread cannot miss it between testing its condition and
        // going to sleep. run still empties the queue before it returns, and only after the join
        // may this thread touch the draft's own fields.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    closeDraft(false);
}

void Writer::begin(const QString &fileName, const QByteArray &baseBytes, const QString &baseText)
{
    auto command = std::make_unique<Command>(Command{Command::Kind::Begin, fileName, baseBytes, baseText, {}, {}});
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::append(QList<Edit> edits)
{
    auto command = std::make_unique<Command>(Command{Command::Kind::Append, {}, {}, {}, std::move(edits), {}});
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::discard()
{
    auto command = std::make_unique<Command>(Command{Command::Kind::Discard, {}, {}, {}, {}, {}});
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::removeTaken(TakenDraft draft)
{
    // The draft's lock travels with the command, so no other program can take the draft while it
    // waits in the queue.
    auto command = std::make_unique<Command>(Command{Command::Kind::RemoveTaken, {}, {}, {}, {}, std::move(draft)});
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
}

void Writer::wait()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, as the last command may still be running. A failure handler
    // must not call this: it runs inside a command, so m_busy would never become false.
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
        // The mutex is released while the disk works, so that begin and append return at once.
        // m_busy tells wait that a command is still under way.
        lock.unlock();
        perform(*command);
        // Freed before the lock is taken again, so that large base bytes are released outside the
        // mutex and wait returns only after the command is gone.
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
    case Command::Kind::Begin:
        beginDraft(command);
        break;
    case Command::Kind::Append:
        appendEdits(command.edits);
        break;
    case Command::Kind::Discard:
        closeDraft(true);
        break;
    case Command::Kind::RemoveTaken:
        command.taken.remove();
        break;
    }
}

void Writer::fail(const QString &reason)
{
    // Stops further appends until the next begin or discard. A failed write may leave half a
    // record at the end, and parseJournal would not reach anything written after it.
    m_failed = true;
    std::function<void(const QString &)> handler;
    {
        // The handler is copied out and called without the mutex, so it may itself call append or
        // discard, which lock it.
        std::lock_guard lock(m_mutex);
        handler = m_failureHandler;
    }
    if (handler)
        handler(reason);
}

void Writer::closeDraft(bool remove)
{
    if (m_fd >= 0) {
        if (remove) {
            ::unlink(QFile::encodeName(m_journalPath).constData());
            if (!m_basePath.isEmpty())
                ::unlink(QFile::encodeName(m_basePath).constData());
        }
        ::close(m_fd);
    }
    m_fd = -1;
    m_journalPath.clear();
    m_basePath.clear();
    m_baseBytes = QByteArray();
    m_journalSize = 0;
    m_failed = false;
}

void Writer::beginDraft(Command &command)
{
    // The draft before stays until this one is whole on disk: a crash in between keeps one of them.
    const int formerFd = std::exchange(m_fd, -1);
    const QString formerJournal = m_journalPath;
    const QString formerBase = m_basePath;
    const auto dropFormer = [&] {
        if (formerFd < 0)
            return;
        ::unlink(QFile::encodeName(formerJournal).constData());
        if (!formerBase.isEmpty())
            ::unlink(QFile::encodeName(formerBase).constData());
        ::close(formerFd);
    };
    m_journalPath.clear();
    m_basePath.clear();
    m_failed = false;
    m_journalSize = 0;
    m_compactedSize = 0;

    if (const std::optional<QString> refused = checkFolder(m_folder, true)) {
        dropFormer();
        fail(*refused);
        return;
    }
    m_baseBytes = command.baseBytes;
    if (m_baseBytes.isEmpty() && !command.baseText.isEmpty())
        m_baseBytes = ArticleFile::encodeArticleText(command.baseText).bytes;
    m_header = Header{command.fileName, QDateTime::currentMSecsSinceEpoch(), m_baseBytes.size(), baseHash(m_baseBytes)};

    const QString name = randomName();
    // The base is put in place before the journal, so that a journal visible under its final name
    // already has its base. It is flushed under a hidden name first, so the final name does not
    // appear on half-written bytes.
    if (!m_baseBytes.isEmpty()) {
        const QString temporary = m_folder + QStringLiteral("/.") + name + QStringLiteral(".base");
        const QString base = m_folder + QLatin1Char('/') + name + QStringLiteral(".base");
        const int fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && writeAll(fd, m_baseBytes) && ::fdatasync(fd) == 0;
        // Kept before close, which may change errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!written || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(base).constData()) != 0) {
            ::unlink(QFile::encodeName(temporary).constData());
            dropFormer();
            fail(systemReason(written ? errno : error));
            return;
        }
        m_basePath = base;
    }
    const QString temporary = m_folder + QStringLiteral("/.") + name + QStringLiteral(".draft");
    const QString journal = m_folder + QLatin1Char('/') + name + QStringLiteral(".draft");
    // Locked while its name is still hidden. The lock belongs to the open file and survives the
    // rename, so takeDraft in another program finds the journal held from the moment it can see
    // it.
    const int fd = createLocked(temporary);
    const QByteArray start = Magic + encodeHeader(m_header);
    const bool written =
        fd >= 0 && writeAll(fd, start) && ::fdatasync(fd) == 0 &&
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(journal).constData()) == 0;
    const int error = errno;
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        if (!m_basePath.isEmpty())
            ::unlink(QFile::encodeName(m_basePath).constData());
        m_basePath.clear();
        dropFormer();
        fail(systemReason(error));
        return;
    }
    syncFolder(m_folder);
    m_fd = fd;
    m_journalPath = journal;
    m_journalSize = start.size();
    {
        std::lock_guard lock(m_mutex);
        m_written += start.size();
    }
    dropFormer();
}

void Writer::appendEdits(const QList<Edit> &edits)
{
    if (m_fd < 0 || m_failed || edits.isEmpty())
        return;
    // The edits of one call are gathered into one buffer, so they cost a single flush together.
    QByteArray records;
    for (const Edit &edit : edits)
        records += encodeEdit(edit);
    if (::lseek(m_fd, 0, SEEK_END) < 0 || !writeAll(m_fd, records) || ::fdatasync(m_fd) != 0) {
        fail(systemReason(errno));
        return;
    }
    m_journalSize += records.size();
    {
        std::lock_guard lock(m_mutex);
        m_written += records.size();
    }
    // The second term keeps a large edit from being rewritten at every append. After a compaction
    // to 5 MiB the next one comes past 20 MiB; after one to 100 KiB it comes past
    // m_compactionSize, 4 MiB unless set otherwise.
    if (m_journalSize > std::max(m_compactionSize, 4 * m_compactedSize))
        compact();
}

// The journal is rewritten as the header and the one edit that all of its edits amount to, under a
// new name that then replaces it; until the rename the old journal stands whole.
void Writer::compact()
{
    // The edits are not kept in memory but read back from the journal, which is complete because
    // the flush came before this call.
    const Journal journal = parseJournal(readAll(m_fd));
    const QString base = textForBytes(m_baseBytes);
    const std::optional<QString> text = replay(base, journal.edits);
    if (!journal.header || !text)
        return;
    // The new edit is measured against the same base, so the header and the base file stay valid
    // as they are.
    const QByteArray compacted = Magic + encodeHeader(*journal.header) + encodeEdit(differenceEdit(base, *text));
    const QString temporary = m_folder + QStringLiteral("/.") + randomName() + QStringLiteral(".draft");
    const int fd = createLocked(temporary);
    if (fd < 0 || !writeAll(fd, compacted) || ::fdatasync(fd) != 0 ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_journalPath).constData()) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(QFile::encodeName(temporary).constData());
        // The journal as it is still holds everything; it is tried again after the next edits.
        m_compactedSize = m_journalSize;
        return;
    }
    syncFolder(m_folder);
    ::close(m_fd);
    // The new file was locked before it took the journal's name, so closing the old descriptor
    // leaves no moment in which the draft is free.
    m_fd = fd;
    m_journalSize = compacted.size();
    m_compactedSize = compacted.size();
}

} // namespace DraftJournal
