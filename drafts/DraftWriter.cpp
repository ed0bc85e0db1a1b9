// SPDX-License-Identifier: MIT
// The drafts of one document written from a thread of their own.
#include "DraftWriter.h"

#include "ArticleFileSystem.h"
#include "CodePage.h"
#include "DraftFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace DraftJournal {

using ArticleFile::systemReason;
using namespace Files;

// Writer ------------------------------------------------------------------------------------------

struct Writer::Command {
    enum class Kind { Begin, Append, Save, Discard, Release, Resume, RemoveTaken };
    explicit Command(Kind kind) : kind(kind) {}
    Kind kind;
    QString fileName;
    QByteArray bytes;
    QString baseText;
    QList<Edit> edits;
    TakenDraft taken;
    // For Save and Resume: whether it was done.
    std::promise<bool> done;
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

std::future<bool> Writer::enqueue(std::unique_ptr<Command> command)
{
    std::future<bool> done = command->done.get_future();
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(command));
    m_wake.notify_one();
    return done;
}

void Writer::begin(const QString &fileName, const QByteArray &baseBytes, const QString &baseText)
{
    auto command = std::make_unique<Command>(Command::Kind::Begin);
    command->fileName = fileName;
    command->bytes = baseBytes;
    command->baseText = baseText;
    enqueue(std::move(command));
}

void Writer::append(QList<Edit> edits)
{
    auto command = std::make_unique<Command>(Command::Kind::Append);
    command->edits = std::move(edits);
    enqueue(std::move(command));
}

std::future<bool> Writer::recordSave(QByteArray savedBytes, QList<Edit> undone)
{
    auto command = std::make_unique<Command>(Command::Kind::Save);
    command->bytes = std::move(savedBytes);
    command->edits = std::move(undone);
    return enqueue(std::move(command));
}

void Writer::discard()
{
    enqueue(std::make_unique<Command>(Command::Kind::Discard));
}

void Writer::release()
{
    enqueue(std::make_unique<Command>(Command::Kind::Release));
}

std::future<bool> Writer::resume(const QString &fileName)
{
    auto command = std::make_unique<Command>(Command::Kind::Resume);
    command->fileName = fileName;
    return enqueue(std::move(command));
}

void Writer::removeTaken(TakenDraft draft)
{
    auto command = std::make_unique<Command>(Command::Kind::RemoveTaken);
    command->taken = std::move(draft);
    enqueue(std::move(command));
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

void Writer::setRecoveryHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_recoveryHandler = std::move(handler);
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
        if (m_fd >= 0)
            replaceReleased(m_header.fileName);
        break;
    }
    case Command::Kind::Release:
        if (m_fd >= 0 && m_unwritten.isEmpty() && !m_header.fileName.isEmpty())
            m_released.insert(m_header.fileName, draftName());
        closeDraft(false);
        break;
    case Command::Kind::Resume:
        closeDraft(false);
        command.done.set_value(resumeReleased(command.fileName));
        break;
    case Command::Kind::Append:
        appendEdits(command.edits);
        break;
    case Command::Kind::Save:
        command.done.set_value(appendSave(command.bytes, command.edits));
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

// The released draft of this file goes once this one, which holds its text, says so on disk; one
// that another copy of the program took meanwhile is that copy's.
void Writer::replaceReleased(const QString &fileName)
{
    const QString name = m_released.take(fileName);
    if (name.isEmpty() || !writeRecords(encodeReplaced(name)))
        return;
    const QString journal = pathIn(m_folder, name + QStringLiteral(".draft"));
    const int fd = ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removeFile(journal);
        removeFile(pathIn(m_folder, name + QStringLiteral(".base")));
        m_disk->syncFolder(m_folder);
    }
    ::close(fd);
}

bool Writer::resumeReleased(const QString &fileName)
{
    const QString name = m_released.take(fileName);
    if (name.isEmpty())
        return false;
    const QString journalPath = pathIn(m_folder, name + QStringLiteral(".draft"));
    const int fd = ::open(QFile::encodeName(journalPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray bytes = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? readAll(fd) : QByteArray();
    const Journal journal = parseJournal(bytes);
    if (!journal.header || journal.damaged || journal.header->fileName != fileName) {
        ::close(fd);
        return false;
    }
    // The draft of the document shown is the latest one again, the one a start without a file
    // takes: later than the one just let go of, even within the clock's granularity, and by a
    // whole millisecond, which is what drafts are ordered by.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    for (const QFileInfo &other : QDir(m_folder).entryInfoList({QStringLiteral("*.draft")}, QDir::Files)) {
        struct stat status {
        };
        if (other.fileName() != name + QStringLiteral(".draft") &&
            ::stat(QFile::encodeName(other.filePath()).constData(), &status) == 0 &&
            (status.st_mtim.tv_sec > times[1].tv_sec ||
             (status.st_mtim.tv_sec == times[1].tv_sec &&
              status.st_mtim.tv_nsec / 1'000'000 >= times[1].tv_nsec / 1'000'000))) {
            times[1] = status.st_mtim;
            times[1].tv_nsec += 1'000'000;
            if (times[1].tv_nsec >= 1'000'000'000) {
                times[1].tv_nsec -= 1'000'000'000;
                ++times[1].tv_sec;
            }
        }
    }
    ::futimens(fd, times);
    m_fd = fd;
    m_journalPath = journalPath;
    m_basePath = journal.header->baseSize > 0 ? pathIn(m_folder, name + QStringLiteral(".base")) : QString();
    m_header = *journal.header;
    m_journalSize = bytes.size();
    m_compactedSize = 0;
    m_editCount = journal.edits.size();
    std::lock_guard lock(m_mutex);
    m_name = name;
    return true;
}

// Drafts are told apart by when they were last written, to the millisecond, and the file system
// may keep a coarser time (a few milliseconds): each write of this writer is stamped later than
// the one before it, so that the draft last written in this run (of whichever document) is the
// latest. Never earlier than the time the system gave it, which is coarser than this clock.
void Writer::stamp()
{
    struct timespec now {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    qint64 ms = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    struct stat status {
    };
    if (::fstat(m_fd, &status) == 0)
        ms = std::max(ms, qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000);
    ms = std::max(ms, m_lastStampMs + 1);
    m_lastStampMs = ms;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1'000'000}};
    ::futimens(m_fd, times);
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
    if (!std::exchange(m_failing, false))
        return;
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_recoveryHandler;
    }
    if (handler)
        handler();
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

namespace {
// Runs the work on a thread of its own below the normal priority, and waits for it. The copy of a
// large file and its checksum take some hundred milliseconds of processor time, which the first
// key after a load would otherwise share on a busy machine or a single processor: the main thread
// now goes first. (A thread's own priority, once lowered, cannot be raised again without
// privileges, hence the thread of its own.) Not the lowest priority, so that a loaded machine
// still gives the copy its turn soon and the records that wait for it follow.
template <typename Work>
void atLowerPriority(Work work)
{
    std::thread helper([&work] {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        work();
    });
    helper.join();
}
} // namespace

bool Writer::beginDraft()
{
    if (const std::optional<QString> refused = checkFolder(m_folder, true)) {
        fail(*refused);
        return false;
    }
    const QString name = randomName();
    const QString base = pathIn(m_folder, name + QStringLiteral(".base"));
    int baseFd = -1;
    QByteArray hash;
    bool baseWritten = true;
    int baseError = 0;
    // Locked until its journal is there, so that a start meanwhile does not take it for the
    // leftover of a killed write.
    const QString baseTemporary = pathIn(m_folder, QStringLiteral(".") + name + QStringLiteral(".base"));
    atLowerPriority([&] {
        hash = baseHash(m_pendingBase);
        if (m_pendingBase.isEmpty())
            return;
        baseFd = createLocked(baseTemporary);
        baseWritten = baseFd >= 0 && writeAll(*m_disk, baseFd, m_pendingBase) && m_disk->fdatasync(baseFd) == 0 &&
                      m_disk->rename(QFile::encodeName(baseTemporary).constData(),
                                     QFile::encodeName(base).constData()) == 0;
        baseError = errno;
    });
    m_header = Header{m_pendingFileName, QDateTime::currentMSecsSinceEpoch(), m_pendingBase.size(), hash};
    if (!baseWritten) {
        if (baseFd >= 0)
            ::close(baseFd);
        removeFile(baseTemporary);
        fail(systemReason(baseError));
        return false;
    }
    const QString temporary = pathIn(m_folder, QStringLiteral(".") + name + QStringLiteral(".draft"));
    const QString journal = pathIn(m_folder, name + QStringLiteral(".draft"));
    const int fd = createLocked(temporary);
    const QByteArray start = journalStart() + encodeHeader(m_header);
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
    stamp();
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
    stamp();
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

bool Writer::appendSave(const QByteArray &bytes, const QList<Edit> &undone)
{
    if (m_fd < 0 && !m_pendingBegin)
        return true; // no draft: nothing to tell
    // Saved with steps undone: the saved text is the journal's with those undone, and the journal
    // goes back to its own text after the save, as the ranges that the undo changed.
    QList<Edit> forward;
    QList<Edit> backward;
    if (!undone.isEmpty()) {
        const std::optional<QString> text = journalText();
        const std::optional<QList<Edit>> ranges = text ? changedRanges(*text, {}, undone) : std::nullopt;
        // Not recorded then: a start finds the file neither the base nor a save, and brings the
        // journal's text back whole over it, as one step that Ctrl+Z takes back.
        if (!ranges)
            return false;
        forward = *ranges;
        backward = reversedRanges(*text, forward);
    }
    for (const Edit &edit : std::as_const(forward))
        m_unwritten += encodeEdit(edit);
    m_unwrittenEdits += forward.size();
    m_unwritten += encodeSave({m_editCount + m_unwrittenEdits, bytes.size(), baseHash(bytes)});
    for (const Edit &edit : std::as_const(backward))
        m_unwritten += encodeEdit(edit);
    m_unwrittenEdits += backward.size();
    if (!ensureDraft() || !writeRecords(m_unwritten))
        return false;
    m_editCount += m_unwrittenEdits;
    m_unwritten.clear();
    m_unwrittenEdits = 0;
    return true;
}

// The text that the journal holds with what is still to be written: its base copy (or the bytes
// still to be copied) with every edit applied. Read again, as compaction does, rather than held.
std::optional<QString> Writer::journalText()
{
    std::optional<QByteArray> baseBytes;
    if (m_pendingBegin)
        baseBytes = m_pendingBase;
    else
        baseBytes = m_basePath.isEmpty() ? QByteArray() : readFile(m_basePath);
    if (!baseBytes)
        return std::nullopt;
    // A draft whose files are still to be made has no journal yet: its records all wait.
    QByteArray records = m_fd >= 0 ? readAll(m_fd) : journalStart() + encodeHeader(Header{});
    if (m_fd >= 0)
        records.truncate(qsizetype(m_journalSize)); // the records written whole, as writeRecords() knows them
    records += m_unwritten;
    const Journal journal = parseJournal(records);
    records = QByteArray();
    if (!journal.header || journal.damaged)
        return std::nullopt;
    const QString base = textForBytes(*baseBytes);
    baseBytes.reset();
    return replay(base, journal.edits);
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
    QByteArray compacted = journalStart() + encodeHeader(*journal.header);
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
    stamp();
    m_journalSize = compacted.size();
    m_compactedSize = compacted.size();
    m_editCount = before->size() + after->size();
    std::lock_guard lock(m_mutex);
    m_written += compacted.size();
}

} // namespace DraftJournal
