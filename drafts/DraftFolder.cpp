// SPDX-License-Identifier: MIT
// The drafts' folder as a start meets it: drafts taken, listed, waited for, and what a killed write
// left behind.
#include "DraftFolder.h"

#include "DraftFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace DraftJournal {

using namespace Files;

// Taken drafts ------------------------------------------------------------------------------------

TakenDraft::TakenDraft(TakenDraft &&other) noexcept
    : header(std::move(other.header)), edits(std::move(other.edits)), saves(std::move(other.saves)),
      replaces(std::move(other.replaces)), heldKeys(std::move(other.heldKeys)), baseBytes(std::move(other.baseBytes)),
      baseLength(other.baseLength), damaged(other.damaged), modifiedMs(other.modifiedMs),
      m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name)),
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
        heldKeys = std::move(other.heldKeys);
        baseBytes = std::move(other.baseBytes);
        baseLength = other.baseLength;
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

Recovery TakenDraft::recovery(const QByteArray &fileBytes) const
{
    Journal journal;
    journal.header = header;
    journal.edits = edits;
    journal.saves = saves;
    journal.heldKeys = heldKeys;
    journal.damaged = damaged;
    // A file that is still the draft's copy byte for byte has the checksum that the copy was
    // checked against when taken: a comparison instead of another pass of hashing.
    const auto fileHash = [this, &fileBytes] { return baseIs(fileBytes) ? header.baseHash : baseHash(fileBytes); };
    const qint64 fileSize = fileBytes.isNull() ? -1 : fileBytes.size();
    if (!baseBytes.isNull() || header.baseSize == 0)
        return planRecovery(journal, baseBytes, fileSize, fileHash);
    // Taken without its copy of the file, which is read again only if its text comes back whole.
    return planRecovery(
        journal, baseLength,
        [this]() -> std::optional<QString> {
            const std::optional<QByteArray> base = readBase();
            return base ? std::optional<QString>(textForBytes(*base)) : std::nullopt;
        },
        fileSize, fileHash);
}

namespace {
constexpr qint64 BasePart = 1 << 20;

// Reads the file a part at a time, each given to `part`; false when it cannot be read whole.
bool readInParts(const QString &path, const std::function<void(QByteArrayView)> &part)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer(BasePart, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), BasePart);
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        part(QByteArrayView(buffer.constData(), read));
    }
}
} // namespace

std::optional<QByteArray> TakenDraft::readBase() const
{
    if (!baseBytes.isNull() || header.baseSize == 0)
        return baseBytes;
    std::optional<QByteArray> bytes = readFile(m_basePath);
    if (!bytes || bytes->size() != header.baseSize || baseHash(*bytes) != header.baseHash)
        return std::nullopt;
    return bytes;
}

bool TakenDraft::baseIs(QByteArrayView bytes) const
{
    if (!baseBytes.isNull() || header.baseSize == 0)
        return baseBytes == bytes;
    if (bytes.size() != header.baseSize)
        return false;
    qsizetype at = 0;
    bool same = true;
    const bool read = readInParts(m_basePath, [&](QByteArrayView part) {
        same = same && at + part.size() <= bytes.size() && bytes.sliced(at, part.size()) == part;
        at += part.size();
    });
    return read && same && at == bytes.size();
}

int TakenDraft::duplicateJournal() const
{
    return m_fd < 0 ? -1 : ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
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

// Of a base copy, what a list of drafts reads to show how each text begins.
constexpr qint64 OpeningBytes = 4096;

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

// The file's bytes as the document would read them; null when there is no file to read.
QByteArray fileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    return bytes.isNull() ? QByteArray("") : bytes; // an empty file is there all the same
}

// Appends the record that a newer draft was brought back over this one, on disk before the newer
// one is used; should that fail, the older draft stays as it was.
void markOvertaken(const Candidate &candidate, const QString &newerName)
{
    Disk disk;
    const off_t end = ::lseek(candidate.fd, 0, SEEK_END);
    if (end < 0)
        return;
    if (!writeAll(disk, candidate.fd, encodeOvertaken(newerName)) || disk.fdatasync(candidate.fd) != 0)
        truncateTo(candidate.fd, end);
    // It keeps the time it was last written: drafts are told apart, and shown, by that.
    const struct timespec times[2] = {{0, UTIME_OMIT}, candidate.status.st_mtim};
    ::futimens(candidate.fd, times);
}

void removeCandidate(const QString &folder, Candidate &candidate)
{
    removeFile(candidate.journalPath);
    removeFile(basePathOf(folder, candidate.name));
    ::close(candidate.fd);
    candidate.fd = -1;
}

// A journal that holds no edit, whole: a run killed between a draft's header and its first edits
// left it, and it holds nothing that the file did not (one that is damaged may have held more).
bool holdsNoEdit(const Journal &journal)
{
    return journal.header && journal.edits.isEmpty() && journal.heldKeys.isEmpty() && !journal.damaged;
}

// The base copy checked against its header a part at a time: the length of its text (each CR LF
// one character, also when the parts split it), or nothing when it is missing, of another size or
// holds other bytes. `missing` says which. Unless `wholly`, only its size is checked, and that is
// what it gives.
std::optional<qsizetype> checkedBaseLength(const QString &path, const Header &header, bool *missing = nullptr,
                                           bool wholly = true)
{
    if (missing)
        *missing = false;
    if (header.baseSize == 0)
        return 0;
    struct stat status {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        if (missing)
            *missing = true;
        return std::nullopt;
    }
    if (status.st_size != header.baseSize)
        return std::nullopt;
    if (!wholly)
        return header.baseSize;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    qsizetype pairs = 0;
    bool endsInCr = false;
    const bool read = readInParts(path, [&](QByteArrayView part) {
        hash.addData(part);
        size += part.size();
        pairs += part.count("\r\n") + (endsInCr && part.front() == '\n' ? 1 : 0);
        endsInCr = part.back() == '\r';
    });
    if (!read || size != header.baseSize || hash.result() != header.baseHash)
        return std::nullopt;
    return size - pairs;
}

// The journal as a list shows it: one whose header does not check is read for what it holds all
// the same.
Journal listedJournal(const Candidate &candidate)
{
    return candidate.journal.header ? candidate.journal : salvageJournal(readAll(candidate.fd));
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
        // What a start removes, it does not list.
        if (holdsNoEdit(candidate.journal))
            continue;
        // The same checks as taking it makes, so that the list says what opening it would.
        const Journal journal = listedJournal(candidate);
        const bool headerDamaged = !candidate.journal.header;
        DraftInfo info;
        info.name = candidate.name;
        info.header = journal.header.value_or(Header{});
        info.modifiedMs = candidate.modifiedMs;
        info.replaces = journal.replaces;
        info.held = candidate.locked;
        info.overtaken = !candidate.journal.overtakenBy.isEmpty();
        info.damaged = journal.damaged;
        QList<Edit> edits = journal.edits;
        const QString basePath = basePathOf(m_path, candidate.name);
        if (headerDamaged) {
            // Which file it is of and its copy's checksum are not known for sure: shown, never
            // applied.
            info.openable = false;
            info.damage = QStringLiteral("the record that names its file is damaged");
        } else {
            // One that a running copy holds was checked when that copy took it, and cannot be
            // opened here: it is not read again for a list.
            bool missing = false;
            const std::optional<qsizetype> baseLength =
                checkedBaseLength(basePath, info.header, &missing, !candidate.locked);
            if (!baseLength) {
                info.damaged = true;
                info.openable = false;
                info.damage = missing ? QStringLiteral("its copy of the file as it was before the edits is missing")
                                      : QStringLiteral("its copy of the file as it was before the edits is damaged");
            } else if (!candidate.locked) {
                const qsizetype fitting = fittingEdits(*baseLength, edits);
                info.damaged = info.damaged || fitting < edits.size();
                edits = edits.first(fitting);
            }
            if (info.damaged && info.openable)
                info.damage = QStringLiteral("part of its record of edits is damaged");
        }
        if (info.openable || headerDamaged) {
            QByteArray baseStart;
            if (info.header.baseSize > 0) {
                QFile base(basePath);
                if (base.open(QIODevice::ReadOnly))
                    baseStart = base.read(OpeningBytes);
            }
            info.opening = openingText(baseStart, info.header.baseSize, edits);
        }
        drafts.append(info);
    }
    closeAll(candidates);
    return drafts;
}

std::optional<TakenDraft> Folder::take(const std::function<bool(const Header &)> &wanted, int patienceMs,
                                       QList<DraftInfo> *heldElsewhere, bool keepBase, bool overtakenToo) const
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
        // A journal without edits is never brought back, and would hide one with text in it.
        if (candidate.fd >= 0 && !candidate.locked &&
            (replaced.contains(candidate.name) || holdsNoEdit(candidate.journal)) && stillNamed(candidate)) {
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
        if (holdsNoEdit(candidate.journal)) {
            // One that its copy let go of only now, in the wait above.
            removeCandidate(m_path, candidate);
            removedAny = true;
            continue;
        }
        if (taken) {
            // An older draft of the same file: gone when the file holds all of it already;
            // otherwise it stays, to be found, and is not laid over the newer one.
            if (candidate.journal.header->fileName == taken->header.fileName &&
                !candidate.journal.header->fileName.isEmpty()) {
                TakenDraft older;
                older.header = *candidate.journal.header;
                older.edits = candidate.journal.edits;
                older.saves = candidate.journal.saves;
                older.heldKeys = candidate.journal.heldKeys;
                older.damaged = candidate.journal.damaged;
                if (older.header.baseSize > 0)
                    older.baseBytes = readFile(basePathOf(m_path, candidate.name)).value_or(QByteArray());
                // A damaged one may hold more than could be read: it stays.
                const Recovery recovery = older.baseBytes.size() == older.header.baseSize
                                              ? older.recovery(fileBytes(older.header.fileName))
                                              : Recovery{};
                if (recovery.outcome == Recovery::Outcome::Nothing && !recovery.damaged) {
                    removeCandidate(m_path, candidate);
                    removedAny = true;
                } else if (candidate.journal.overtakenBy.isEmpty()) {
                    // Once the newer text is saved, nothing else tells a start that this one is
                    // older than the file: it says so itself, before the newer one can go.
                    markOvertaken(candidate, taken->name());
                }
            }
            continue;
        }
        // Older than a text brought back after it, which the file may hold by now: only listed.
        if (!candidate.journal.overtakenBy.isEmpty() && !overtakenToo)
            continue;
        TakenDraft draft;
        const Header &header = *candidate.journal.header;
        if (header.baseSize > 0 && keepBase) {
            const std::optional<QByteArray> base = readFile(basePathOf(m_path, candidate.name));
            if (!base || base->size() != header.baseSize || baseHash(*base) != header.baseHash)
                continue; // left where it is: a damaged copy brings back nothing
            draft.baseBytes = *base;
            draft.baseLength = base->size() - base->count("\r\n");
            draft.m_basePath = basePathOf(m_path, candidate.name);
        } else if (header.baseSize > 0) {
            // The same checks a part at a time.
            const std::optional<qsizetype> baseLength = checkedBaseLength(basePathOf(m_path, candidate.name), header);
            if (!baseLength)
                continue;
            draft.baseLength = *baseLength;
            draft.m_basePath = basePathOf(m_path, candidate.name);
        }
        draft.header = header;
        draft.saves = candidate.journal.saves;
        draft.replaces = candidate.journal.replaces;
        draft.heldKeys = candidate.journal.heldKeys;
        draft.damaged = candidate.journal.damaged;
        // Only the edits that fit the text before them; the rest are not the draft's.
        const qsizetype fitting = fittingEdits(draft.baseLength, candidate.journal.edits);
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

bool Folder::hasDraftOf(const QString &fileName) const
{
    if (m_path.isEmpty() || fileName.isEmpty() || checkFolder(m_path, false))
        return false;
    std::vector<Candidate> candidates = readJournals(m_path);
    const bool found = std::any_of(candidates.begin(), candidates.end(), [&fileName](const Candidate &candidate) {
        return candidate.journal.header && candidate.journal.header->fileName == fileName &&
               !holdsNoEdit(candidate.journal);
    });
    closeAll(candidates);
    return found;
}

int Folder::lockJournalOf(const QString &fileName) const
{
    if (m_path.isEmpty() || fileName.isEmpty() || checkFolder(m_path, false))
        return -1;
    std::vector<Candidate> candidates = readJournals(m_path);
    int fd = -1;
    // The latest one of the file, as a take chooses, whichever way its copy of the file looks.
    for (Candidate &candidate : candidates) {
        if (!candidate.journal.header || candidate.journal.header->fileName != fileName ||
            holdsNoEdit(candidate.journal) || !candidate.journal.overtakenBy.isEmpty())
            continue;
        if (candidate.locked || candidate.journal.damaged || !stillNamed(candidate))
            break;
        // Read under its lock, which is kept: nothing was written to it since.
        if (candidate.journal.end < candidate.status.st_size && ::ftruncate(candidate.fd, candidate.journal.end) != 0)
            break;
        fd = std::exchange(candidate.fd, -1);
        break;
    }
    closeAll(candidates);
    return fd;
}

bool Folder::discard(const DraftInfo &draft) const
{
    if (m_path.isEmpty() || checkFolder(m_path, false))
        return false;
    std::vector<Candidate> candidates = readJournals(m_path);
    bool removed = false;
    for (Candidate &candidate : candidates) {
        // The very draft that was listed, locked here (no running copy holds it) and still there.
        // One whose header is damaged is known by what could be read of it, as it was listed.
        if (candidate.name != draft.name || candidate.locked ||
            listedJournal(candidate).header.value_or(Header{}) != draft.header || !stillNamed(candidate))
            continue;
        removeCandidate(m_path, candidate);
        removed = true;
    }
    closeAll(candidates);
    if (removed)
        Disk().syncFolder(m_path);
    return removed;
}

} // namespace DraftJournal
