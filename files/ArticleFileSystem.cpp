// SPDX-License-Identifier: MIT
#include "ArticleFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ArticleFile {

namespace {

QString absolutePath(const QByteArray &path)
{
    return QDir::cleanPath(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
}

// Every message takes its pieces in one arg() call: a '%' followed by digits in a file name is
// part of the name, and a second call would take it for a place of its own.
FileError cannotOpen(const QString &fileName)
{
    return {FileError::Kind::CannotOpen, QStringLiteral("Cannot open file %1").arg(fileName)};
}

FileError tooLarge(const QString &fileName)
{
    return {FileError::Kind::TooLarge,
            QStringLiteral("Cannot open file %1: it is larger than %2 MB, the most that the editor takes")
                .arg(fileName, QString::number(MaximumFileSize / (1024 * 1024)))};
}

FileError changedWhileRead(const QString &fileName)
{
    return {FileError::Kind::ChangedWhileRead,
            QStringLiteral("Cannot open file %1: another program was writing it while it was read; the document was "
                           "left as it was")
                .arg(fileName)};
}

FileError cannotCreate(const QString &fileName)
{
    return {FileError::Kind::CannotCreate, QStringLiteral("Cannot create file %1").arg(fileName)};
}

FileError writeFailed(const QString &fileName, int error, bool existed)
{
    const QString outcome =
        existed ? QStringLiteral("the file on disk is unchanged") : QStringLiteral("no file was written");
    return {FileError::Kind::WriteFailed,
            QStringLiteral("Cannot write file %1 (%2); %3").arg(fileName, systemReason(error), outcome)};
}

// The write in place failed part way and the old text could not be put back either.
FileError writeFailedCopyKept(const QString &fileName, int error, const QString &copy)
{
    return {FileError::Kind::WriteFailed, QStringLiteral("Cannot write file %1 (%2); its former text is kept in %3")
                                              .arg(fileName, systemReason(error), copy)};
}

// The file exists and may be written, but the crash-safe save needs a new file beside it.
FileError cannotCreateTemporary(const QString &fileName, const QByteArray &folder, int error)
{
    return {FileError::Kind::CannotCreate,
            QStringLiteral("Cannot save file %1: cannot create a temporary file in the folder %2 (%3); the file on "
                           "disk is unchanged")
                .arg(fileName, absolutePath(folder), systemReason(error))};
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

FileError folderInTheWay(const QString &fileName)
{
    return {FileError::Kind::CannotCreate,
            QStringLiteral("Cannot save file %1: a folder has taken the file's place; nothing was written")
                .arg(fileName)};
}

FileError linkNotFollowed(const QString &fileName, const QByteArray &folder)
{
    return {FileError::Kind::LinkNotFollowed,
            QStringLiteral("Cannot save file %1: it is a symbolic link in the shared folder %2 that belongs neither "
                           "to you nor to the folder's owner, and such a link is not followed; nothing was written")
                .arg(fileName, absolutePath(folder))};
}

FileError folderLinkNotFollowed(const QString &fileName, const QByteArray &link, const QByteArray &folder)
{
    return {FileError::Kind::LinkNotFollowed,
            QStringLiteral("Cannot save file %1: the folder %2 on its path is a symbolic link in the shared folder %3 "
                           "that belongs neither to you nor to the folder's owner, and such a link is not followed; "
                           "nothing was written")
                .arg(fileName, absolutePath(link), absolutePath(folder))};
}

FileError changedWhileSaved(const QString &fileName)
{
    return {FileError::Kind::ChangedWhileSaved,
            QStringLiteral("Cannot save file %1: another file took its place while it was being saved; nothing was "
                           "written")
                .arg(fileName)};
}

FileError cannotKeepCopy(const QString &fileName, const QString &why)
{
    return {FileError::Kind::CannotKeepCopy,
            QStringLiteral("Cannot save file %1: it has to be written in place, and a copy of its old text could not "
                           "be made first (%2); the file on disk is unchanged")
                .arg(fileName, why)};
}

FileError notFlushed(const QString &fileName, int error)
{
    return {FileError::Kind::NotFlushed,
            QStringLiteral("Saved file %1, but the system could not confirm that the change is on disk (%2); the "
                           "save may not survive a power cut")
                .arg(fileName, systemReason(error))};
}

// The set-id bits that writing a file clears: set-user-ID always, set-group-ID when it goes with
// the group's execute bit (without it, the bit marks a file for mandatory locking, which stays).
mode_t bitsClearedByWriting(mode_t mode)
{
    return (mode & S_ISUID) | ((mode & S_ISGID) && (mode & S_IXGRP) ? S_ISGID : 0);
}

QString setIdBitsNamed(mode_t bits)
{
    return bits == S_ISUID   ? QStringLiteral("set-user-ID bit")
           : bits == S_ISGID ? QStringLiteral("set-group-ID bit")
                             : QStringLiteral("set-user-ID and set-group-ID bits");
}

FileError setIdBitsWouldGo(const QString &fileName, mode_t bits)
{
    return {FileError::Kind::WouldAlterFile,
            QStringLiteral("Cannot save file %1: writing it clears its %2, which only its owner may set again; "
                           "nothing was written")
                .arg(fileName, setIdBitsNamed(bits))};
}

FileError capabilityWouldGo(const QString &fileName)
{
    return {FileError::Kind::WouldAlterFile,
            QStringLiteral("Cannot save file %1: writing it takes away its file capability (security.capability), "
                           "which only an administrator may give back; nothing was written")
                .arg(fileName)};
}

FileError savedButAltered(const QString &fileName, const QString &what, int error)
{
    return {FileError::Kind::SavedButAltered, QStringLiteral("Saved file %1, but its %2 could not be given back (%3)")
                                                  .arg(fileName, what, systemReason(error))};
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity identityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino, qint64(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Closes a descriptor when it goes; -1 holds none.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Where a save's name leads: the folder (opened as a place, never followed through a link again)
// and the last name in it, which is not a link; or why the name must not be followed.
struct WalkedName {
    Descriptor folder;
    QByteArray folderPath; // for messages and for the record of a copy
    QByteArray name;
    bool exists = false;
    struct stat status = {};
    std::optional<FileError> refused;
};

// In a sticky folder that everyone may write in, anyone can plant a link where another user will
// save, pointing at a file or a folder of that user's: such a link is followed only when it
// belongs to the saver or to the folder's owner (the kernel's protected_symlinks rule, which is
// off on some machines, and which links followed by hand would go around anyway).
bool plantedLink(int folderFd, const struct stat &link)
{
    struct stat folder = {};
    if (::fstat(folderFd, &folder) != 0)
        return true;
    const bool sharedSticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return sharedSticky && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

// Follows the name a step at a time, every link on the way by hand, so that the shared-folder
// rule holds for each of them and no step is taken through a link that was swapped in after it
// was looked at. A save replaces the file that a link names, not the link; a dangling link names
// the file that the save creates.
WalkedName walkToFile(const QString &fileName)
{
    WalkedName walked;
    const QByteArray path = QFile::encodeName(fileName);
    std::deque<QByteArray> left;
    for (const QByteArray &part : path.split('/'))
        left.push_back(part);
    const bool absolute = path.startsWith('/');
    walked.folder.reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    walked.folderPath = absolute ? QByteArray("/") : QByteArray(".");
    if (!walked.folder.valid()) {
        walked.refused = cannotCreate(fileName);
        return walked;
    }
    int links = 0;
    while (!left.empty()) {
        const QByteArray part = left.front();
        left.pop_front();
        const bool last = left.empty();
        if (part.isEmpty() || part == "." || part == "..") {
            if (last) { // the name ends in a folder
                walked.refused = cannotCreate(fileName);
                return walked;
            }
            if (part == "..") {
                walked.folder.reset(::openat(walked.folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
                walked.folderPath = childPath(walked.folderPath, part);
                if (!walked.folder.valid()) {
                    walked.refused = cannotCreate(fileName);
                    return walked;
                }
            }
            continue;
        }
        Descriptor step(::openat(walked.folder.get(), part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status = {};
        if (!step.valid() || ::fstat(step.get(), &status) != 0) {
            if (last && errno == ENOENT) {
                walked.name = part; // a new file
                return walked;
            }
            walked.refused = cannotCreate(fileName);
            return walked;
        }
        if (S_ISLNK(status.st_mode)) {
            if (plantedLink(walked.folder.get(), status)) {
                walked.refused = last ? linkNotFollowed(fileName, walked.folderPath)
                                      : folderLinkNotFollowed(fileName, childPath(walked.folderPath, part),
                                                              walked.folderPath);
                return walked;
            }
            // Read from the link that was looked at, not from whatever the name holds by now.
            QByteArray target(qMax<qsizetype>(status.st_size, PATH_MAX) + 1, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(step.get(), "", target.data(), size_t(target.size()));
            if (length <= 0 || length >= target.size() || ++links > 40) {
                walked.refused = cannotCreate(fileName); // a loop of links, or one that cannot be read
                return walked;
            }
            target.truncate(length);
            const QList<QByteArray> parts = target.split('/');
            for (auto part = parts.rbegin(); part != parts.rend(); ++part)
                left.push_front(*part);
            if (target.startsWith('/')) {
                walked.folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                walked.folderPath = "/";
            }
            continue;
        }
        if (last) {
            walked.name = part;
            walked.exists = true;
            walked.status = status;
            return walked;
        }
        if (!S_ISDIR(status.st_mode)) {
            walked.refused = cannotCreate(fileName);
            return walked;
        }
        walked.folder = std::move(step);
        walked.folderPath = childPath(walked.folderPath, part);
    }
    walked.refused = cannotCreate(fileName);
    return walked;
}

// Writes all the bytes from that offset on, or returns the system's reason for stopping.
int writeAllAt(int fd, const char *data, qsizetype left, off_t offset)
{
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, data, size_t(qMin<qsizetype>(left, qsizetype(1) << 30)), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
        offset += written;
    }
    return 0;
}

// Copies the first `size` bytes of one file into another from the start, or returns the reason.
int copyBytes(int from, int to, qint64 size)
{
    std::vector<char> buffer(size_t(qMin<qint64>(size, 1024 * 1024)) + 1);
    off_t offset = 0;
    while (offset < size) {
        const ssize_t got =
            ::pread(from, buffer.data(), size_t(qMin<qint64>(qint64(buffer.size()), size - offset)), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return EIO; // shorter than it was a moment ago
        if (const int error = writeAllAt(to, buffer.data(), got, offset))
            return error;
        offset += got;
    }
    return 0;
}

// Whether two open files hold the same bytes.
bool sameBytes(int one, int other)
{
    struct stat first = {};
    struct stat second = {};
    if (::fstat(one, &first) != 0 || ::fstat(other, &second) != 0 || first.st_size != second.st_size)
        return false;
    std::vector<char> a(1024 * 1024);
    std::vector<char> b(a.size());
    for (off_t offset = 0; offset < first.st_size;) {
        const ssize_t got = ::pread(one, a.data(), a.size(), offset);
        if (got <= 0 || ::pread(other, b.data(), size_t(got), offset) != got ||
            std::memcmp(a.data(), b.data(), size_t(got)) != 0)
            return false;
        offset += got;
    }
    return true;
}

// Makes what was written in the folder durable. A folder that may be written but not read cannot
// be opened to be flushed; flushing the whole file system, through a file in it, does it then.
int flushFolder(int folderFd, bool folderReadable, int fileInIt)
{
    if (folderReadable)
        return ::fsync(folderFd) == 0 ? 0 : errno;
    return ::syncfs(fileInIt) == 0 ? 0 : errno;
}

// A short name of fixed length, so that it fits the folder whatever the length of the file's name.
constexpr char TemporaryPrefix[] = ".vellora-";
constexpr char BackupPrefix[] = ".vellora-backup-";
constexpr int TemporaryLetters = 8;
constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// On a copy of an old text: the file it was taken from and the size that the new text gives it.
constexpr char CopyRecordAttribute[] = "user.vellora-dtp.copy-of";

QByteArray randomLetters()
{
    QByteArray letters;
    for (int i = 0; i < TemporaryLetters; ++i)
        letters.append(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return letters;
}

bool isNameWithLetters(const char *name, const char *prefix)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0 || std::strlen(name) != length + TemporaryLetters)
        return false;
    return std::all_of(name + length, name + length + TemporaryLetters,
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A new file under a temporary name, locked so that another save sees that it is not left over.
// A save that tidies up may have taken the name between the creation and the lock: then another.
Descriptor createLockedTemporary(int folderFd, mode_t mode, QByteArray &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryPrefix + randomLetters();
        Descriptor fd(::openat(folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!fd.valid()) {
            if (errno == EEXIST)
                continue;
            return fd;
        }
        struct stat opened = {};
        struct stat named = {};
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &opened) == 0 &&
            ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            return fd;
    }
    errno = EEXIST;
    return Descriptor();
}

// A save that is killed leaves its temporary file behind. Each save holds a lock on its own until
// the temporary has replaced the file, so one that nobody holds is left over and goes. The copies
// of old texts found on the way are handed back: they go only once their file is whole.
void removeStaleTemporaries(int folderFd, std::vector<QByteArray> *copies)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *folder = ::fdopendir(listFd);
    if (!folder) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(folder)) {
        if (copies && isNameWithLetters(entry->d_name, BackupPrefix))
            copies->push_back(entry->d_name);
        if (!isNameWithLetters(entry->d_name, TemporaryPrefix))
            continue;
        const int fd = ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened = {};
        struct stat named = {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// The names of a file's extended attributes (access control lists among them), or nothing when
// they cannot be read; a file system without them has none.
std::optional<std::vector<QByteArray>> attributeNames(int fd)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<QByteArray>{}) : std::nullopt;
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // one was added meanwhile
        if (got < 0)
            return std::nullopt;
        std::vector<QByteArray> result;
        for (const QByteArray &name : names.first(got).split('\0')) {
            if (!name.isEmpty())
                result.push_back(name);
        }
        return result;
    }
    return std::nullopt;
}

// One extended attribute's value, or nothing when the file has none of that name or it cannot be read.
std::optional<QByteArray> attributeValue(int fd, const char *name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(value.size()));
        if (got >= 0)
            return value.first(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

constexpr char CapabilityAttribute[] = "security.capability";

// Gives the new file every extended attribute of the old one and no other; false when one of
// them cannot be read or given (a `security.` or `trusted.` attribute needs privilege).
bool copyAttributes(int oldFd, int fd)
{
    const auto oldNames = attributeNames(oldFd);
    if (!oldNames)
        return false;
    for (const QByteArray &name : *oldNames) {
        const std::optional<QByteArray> value = attributeValue(oldFd, name.constData());
        if (!value || ::fsetxattr(fd, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
    // The folder's default access list, or a label of the system's, gave the new file some of its own.
    const auto newNames = attributeNames(fd);
    if (!newNames)
        return false;
    for (const QByteArray &name : *newNames) {
        if (std::find(oldNames->begin(), oldNames->end(), name) == oldNames->end() &&
            ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    return true;
}

// The inode flags that chattr sets on a file and that a new file does not get from the old one
// (no dump, no access times, synchronous writes, no copy on write and the like). Append-only and
// immutable files are not saved at all; the flags that the file system keeps for itself (extents,
// inline data, encryption, verity) are not the user's.
constexpr int CarriedInodeFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                                  FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                                  FS_NOCOMP_FL | FS_DAX_FL;

// A file's inode flags, or 0 on a file system that has none.
int inodeFlags(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// Whether the process holds that capability, as root does.
bool hasCapability(int capability)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// Everything a save needs to know about where it writes.
struct SaveTarget {
    QString fileName; // as the user named it, for messages
    QByteArray folder;
    QByteArray name;
    int folderFd = -1;
    bool folderReadable = false;
    bool folderAppendOnly = false; // takes new files, but lets none be renamed or removed
    bool existed = false;
    struct stat old = {};
    int oldFd = -1;      // the file that was checked, opened for reading (or writing, when it may not be read)
    int oldFlags = 0;    // its inode flags
    std::optional<QByteArray> capability;
    QByteArray path() const { return childPath(folder, name); }
};

// What writing clears, put back: the set-id bits and the file capability. Errno on failure.
int giveBackWhatWritingClears(int fd, const SaveTarget &target)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0)
        return errno;
    if ((now.st_mode & 07777) != (target.old.st_mode & 07777) && ::fchmod(fd, target.old.st_mode & 07777) != 0)
        return errno;
    if (target.capability) {
        const std::optional<QByteArray> present = attributeValue(fd, CapabilityAttribute);
        if (present != target.capability &&
            ::fsetxattr(fd, CapabilityAttribute, target.capability->constData(), size_t(target.capability->size()),
                        0) != 0)
            return errno;
    }
    return 0;
}

// Whether the written file, once flushed, has what it must: the old mode and capability.
std::optional<QString> whatWasNotKept(int fd, const SaveTarget &target)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0 || (now.st_mode & 07777) != (target.old.st_mode & 07777))
        return QStringLiteral("permissions");
    if (target.capability && attributeValue(fd, CapabilityAttribute) != target.capability)
        return QStringLiteral("file capability");
    return std::nullopt;
}

// Gives the new file the old one's owner, group, permissions, extended attributes and inode
// flags; false when it cannot have all of them (only the superuser can give a file to another
// owner, and anyone only a group they belong to), or when any of those steps fails.
bool keepEverything(int fd, const SaveTarget &target)
{
    const struct stat &old = target.old;
    struct stat current = {};
    if (::fstat(fd, &current) != 0)
        return false;
    if ((current.st_uid != old.st_uid || current.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // Set after the owner, which would clear a set-id bit; the access list after the mode, which
    // it sets again from its own entries.
    if (::fchmod(fd, old.st_mode & 07777) != 0 || !copyAttributes(target.oldFd, fd))
        return false;
    // Set while the file is empty, as some of them (no copy on write) must be.
    const int newFlags = inodeFlags(fd);
    if ((newFlags & CarriedInodeFlags) != (target.oldFlags & CarriedInodeFlags)) {
        int flags = (newFlags & ~CarriedInodeFlags) | (target.oldFlags & CarriedInodeFlags);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0 ||
            (inodeFlags(fd) & CarriedInodeFlags) != (target.oldFlags & CarriedInodeFlags))
            return false;
    }
    if (::fstat(fd, &current) != 0)
        return false;
    return current.st_uid == old.st_uid && current.st_gid == old.st_gid &&
           (current.st_mode & 07777) == (old.st_mode & 07777);
}

// Creates the folder and those missing above it, each for its user alone, only inside folders of
// the user's own (or shared sticky ones); nothing, or why not.
std::optional<QString> makeOwnFolders(const QByteArray &path)
{
    struct stat status = {};
    if (::stat(path.constData(), &status) == 0)
        return std::nullopt; // what it is, the caller checks
    if (errno != ENOENT)
        return systemReason(errno);
    const QByteArray parent = folderOf(path);
    if (parent == path)
        return systemReason(ENOENT);
    if (const std::optional<QString> refused = makeOwnFolders(parent))
        return refused;
    struct stat parentStatus = {};
    if (::stat(parent.constData(), &parentStatus) != 0)
        return systemReason(errno);
    const bool sharedSticky = (parentStatus.st_mode & S_ISVTX) != 0 && (parentStatus.st_mode & S_IWOTH) != 0;
    if (parentStatus.st_uid != ::geteuid() && !sharedSticky)
        return absolutePath(parent) + QStringLiteral(" belongs to another user");
    if (::mkdir(path.constData(), 0700) != 0) {
        if (errno != EEXIST)
            return systemReason(errno);
        return std::nullopt;
    }
    // mkdir's mode is narrowed by the umask, which can take the owner's own rights too.
    if (::chmod(path.constData(), 0700) != 0)
        return systemReason(errno);
    return std::nullopt;
}

// The saver's own state folder, opened; it must be the saver's, since the copy it takes holds
// someone's text (the copy itself is readable by the saver alone). Otherwise why not.
Descriptor openPrivateStateFolder(QString &why)
{
    const QByteArray path = QFile::encodeName(privateStateFolder());
    if (path.isEmpty()) {
        why = QStringLiteral("there is no home folder");
        return Descriptor();
    }
    if (const std::optional<QString> refused = makeOwnFolders(path)) {
        why = *refused;
        return Descriptor();
    }
    Descriptor fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        why = systemReason(errno);
        return fd;
    }
    struct stat status = {};
    if (::fstat(fd.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        why = absolutePath(path) + QStringLiteral(" belongs to another user");
        return Descriptor();
    }
    return fd;
}

// Whether the name still stands for the file that was checked (or for nothing, when there was none).
bool stillTheSame(const SaveTarget &target)
{
    struct stat now = {};
    if (::fstatat(target.folderFd, target.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return !target.existed && errno == ENOENT;
    return target.existed && S_ISREG(now.st_mode) && sameFile(now, target.old);
}

struct RenameOutcome {
    bool writeInPlace = false; // the new file could not be given all that the old one has
    std::optional<FileError> error;
};

// The usual way: a new file beside the old one, which replaces it only once it is complete and on
// disk, so that a crash or a failure at any step leaves the old file or the complete new one.
RenameOutcome replaceByRename(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved)
{
    QByteArray temporary;
    Descriptor file = createLockedTemporary(target.folderFd, target.existed ? 0600 : 0666, temporary);
    if (!file.valid()) {
        const int error = errno;
        if (target.existed && (error == EACCES || error == EPERM || error == EROFS))
            return {true, std::nullopt};
        return {false, target.existed ? cannotCreateTemporary(target.fileName, target.folder, error)
                                      : cannotCreate(target.fileName)};
    }
    const int fd = file.get();
    const auto discard = [&](bool writeInPlace, std::optional<FileError> error) {
        ::unlinkat(target.folderFd, temporary.constData(), 0);
        return RenameOutcome{writeInPlace, std::move(error)};
    };
    if (target.existed && !keepEverything(fd, target))
        return discard(true, std::nullopt);
    if (const int error = writeAllAt(fd, bytes.constData(), bytes.size(), 0))
        return discard(false, writeFailed(target.fileName, error, target.existed));
    // Writing cleared the set-id bits and the capability that were given above.
    if (target.existed && giveBackWhatWritingClears(fd, target) != 0)
        return discard(true, std::nullopt);
    // The rename must not reach the disk before the data does, or a crash could leave an empty file.
    if (::fsync(fd) != 0)
        return discard(false, writeFailed(target.fileName, errno, target.existed));
    if (target.existed && whatWasNotKept(fd, target))
        return discard(true, std::nullopt);
    // Whatever the checks above looked at must be what is replaced.
    if (!stillTheSame(target))
        return discard(false, changedWhileSaved(target.fileName));
    int renamed = -1;
    if (!target.existed) {
        renamed = ::renameat2(target.folderFd, temporary.constData(), target.folderFd, target.name.constData(),
                              RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST)
            return discard(false, changedWhileSaved(target.fileName));
    }
    if (renamed != 0 && (target.existed || errno == EINVAL || errno == ENOSYS))
        renamed = ::renameat(target.folderFd, temporary.constData(), target.folderFd, target.name.constData());
    // A file that is a mount point of its own (a bind-mounted file) cannot be replaced, only written.
    if (renamed != 0 && target.existed && (errno == EBUSY || errno == EXDEV))
        return discard(true, std::nullopt);
    if (renamed != 0)
        return discard(false, writeFailed(target.fileName, errno, target.existed));
    struct stat written = {};
    if (saved && ::fstat(fd, &written) == 0)
        *saved = identityOf(written);
    // The data is on disk already; what closing could report has been reported by fsync().
    if (const int error = flushFolder(target.folderFd, target.folderReadable, fd))
        return {false, notFlushed(target.fileName, error)};
    return {};
}

// Where the copy of the old text went. It stays locked while the save runs, so that a look for
// copies left behind by killed saves passes it by.
struct Backup {
    Descriptor ownFolder; // the private state folder, when the copy went there
    int folderFd = -1;
    QByteArray name;
    Descriptor file;
    QString shownPath;
    void remove() const { ::unlinkat(folderFd, name.constData(), 0); }
};

// A complete copy of the old text, on disk before the file is touched: beside the file, or in the
// private state folder when the file's folder takes no new file or would not let it be removed.
// The copy is written under a temporary name and takes its own only once complete, so that a copy
// left by a kill always holds the whole old text; it records which file it is of, and the size
// that the new text gives the file, by which a later look tells whether the file is whole again.
std::optional<FileError> keepCopy(const SaveTarget &target, int fd, qint64 size, qint64 newSize, Backup &backup)
{
    QByteArray temporary;
    QByteArray folder = target.folder;
    backup.folderFd = target.folderFd;
    bool folderReadable = target.folderReadable;
    // A copy in an append-only folder could not be removed once the file is written.
    if (!target.folderAppendOnly) {
        backup.file = createLockedTemporary(backup.folderFd, 0600, temporary);
        if (!backup.file.valid() && errno != EACCES && errno != EPERM && errno != EROFS)
            return cannotKeepCopy(target.fileName, systemReason(errno));
    }
    if (!backup.file.valid()) {
        QString why;
        backup.ownFolder = openPrivateStateFolder(why);
        if (!backup.ownFolder.valid())
            return cannotKeepCopy(target.fileName, why);
        backup.folderFd = backup.ownFolder.get();
        folderReadable = true;
        folder = QFile::encodeName(privateStateFolder());
        backup.file = createLockedTemporary(backup.folderFd, 0600, temporary);
        if (!backup.file.valid())
            return cannotKeepCopy(target.fileName, systemReason(errno));
    }
    const QByteArray record = QByteArray::number(quint64(target.old.st_dev)) + ' ' +
                              QByteArray::number(quint64(target.old.st_ino)) + ' ' + QByteArray::number(newSize) +
                              '\n' + QFile::encodeName(absolutePath(target.path()));
    int error = copyBytes(fd, backup.file.get(), size);
    // Without the record (a file system without user attributes) the copy is still found, and kept.
    if (!error)
        ::fsetxattr(backup.file.get(), CopyRecordAttribute, record.constData(), size_t(record.size()), 0);
    if (!error && ::fsync(backup.file.get()) != 0)
        error = errno;
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
        backup.name = BackupPrefix + randomLetters();
        if (::renameat2(backup.folderFd, temporary.constData(), backup.folderFd, backup.name.constData(),
                        RENAME_NOREPLACE) == 0) {
            temporary.clear();
            break;
        }
        if (errno != EEXIST)
            error = errno;
    }
    // The copy must still be there after a crash that comes while the file is half written.
    if (!error && temporary.isEmpty())
        error = flushFolder(backup.folderFd, folderReadable, backup.file.get());
    if (error || !temporary.isEmpty()) {
        ::unlinkat(backup.folderFd, temporary.isEmpty() ? backup.name.constData() : temporary.constData(), 0);
        return cannotKeepCopy(target.fileName, systemReason(error ? error : EEXIST));
    }
    backup.shownPath = absolutePath(childPath(folder, backup.name));
    return std::nullopt;
}

// Refuses a save in place that would lose what the saver cannot give back after writing: the
// set-id bits (only the owner may set them again) and a file capability (only an administrator).
std::optional<FileError> checkWhatWritingClears(const SaveTarget &target)
{
    const mode_t cleared = bitsClearedByWriting(target.old.st_mode);
    if (cleared && target.old.st_uid != ::geteuid() && !hasCapability(CAP_FOWNER))
        return setIdBitsWouldGo(target.fileName, cleared);
    if (target.capability && !hasCapability(CAP_SETFCAP))
        return capabilityWouldGo(target.fileName);
    return std::nullopt;
}

// After a write in place, flushed with what was given back: the identity as written, and whether
// the set-id bits and the capability are what they were. `givingBack` is why giving them back failed.
std::optional<FileError> checkWrittenInPlace(const SaveTarget &target, int fd, int givingBack, FileIdentity *saved)
{
    struct stat written = {};
    if (saved && ::fstat(fd, &written) == 0)
        *saved = identityOf(written);
    if (const std::optional<QString> lost = whatWasNotKept(fd, target))
        return savedButAltered(target.fileName, *lost, givingBack ? givingBack : EPERM);
    return std::nullopt;
}

// Makes room for the new text in a file that may not be read, without touching its old text, so
// that a full disk refuses the save before anything is overwritten. Where the file system cannot
// reserve room (ext2, ext4 without extents, NFSv3), the part beyond the old end is written first
// and cut off again when it does not fit; the rest then only takes the place of old bytes. A file
// with holes would need room there too, which cannot be reserved: it is refused.
int reserveRoom(int fd, const QByteArray &bytes, qint64 oldSize)
{
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(std::max<qsizetype>(bytes.size(), 1))) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return errno;
    const qint64 overwritten = std::min<qint64>(oldSize, bytes.size());
    const off_t hole = ::lseek(fd, 0, SEEK_HOLE);
    if ((hole >= 0 && hole < overwritten) || qint64(status.st_blocks) * 512 < overwritten)
        return EOPNOTSUPP;
    if (bytes.size() <= oldSize)
        return 0;
    int error = writeAllAt(fd, bytes.constData() + oldSize, bytes.size() - oldSize, off_t(oldSize));
    if (!error && ::fsync(fd) != 0) // some file systems (NFS) only say at the flush that the room is not there
        error = errno;
    if (error)
        ::ftruncate(fd, off_t(oldSize));
    return error;
}

// A file that the saver may write but not read (a colleague's 0620 file in a shared group folder)
// can only keep its owner by taking the new bytes itself, and its old text cannot be copied aside
// first. The room for the new text is reserved before anything is overwritten; the author's text
// stays in the window.
std::optional<FileError> writeUnreadableInPlace(const SaveTarget &target, int fd, const QByteArray &bytes,
                                                FileIdentity *saved)
{
    if (const int error = reserveRoom(fd, bytes, qint64(target.old.st_size)))
        return writeFailed(target.fileName, error, true);
    int error = writeAllAt(fd, bytes.constData(), bytes.size(), 0);
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    // Writing cleared the set-id bits and the capability: back before the one flush.
    const int givingBack = error ? 0 : giveBackWhatWritingClears(fd, target);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error)
        return {FileError{FileError::Kind::WriteFailed,
                          QStringLiteral("Cannot write file %1 (%2); you may not read the file, so its former text "
                                         "could not be kept, and it may be incomplete")
                              .arg(target.fileName, systemReason(error))}};
    return checkWrittenInPlace(target, fd, givingBack, saved);
}

// Where a new file could not be given all that the old one has: the same file takes the new bytes,
// after its old text was copied aside. Should writing fail, the old text is put back; should that
// fail too, the message says where the copy is.
std::optional<FileError> writeInPlace(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved)
{
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor file(::openat(target.folderFd, target.name.constData(), O_RDWR | flags));
    const bool readable = file.valid() || errno != EACCES;
    if (!readable)
        file.reset(::openat(target.folderFd, target.name.constData(), O_WRONLY | flags));
    if (!file.valid()) {
        if (errno == ELOOP || errno == ENXIO) // a link, or a pipe that nobody reads, swapped in
            return changedWhileSaved(target.fileName);
        return writeFailed(target.fileName, errno, target.existed);
    }
    const int fd = file.get();
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0)
        return writeFailed(target.fileName, errno, true);
    if (!S_ISREG(opened.st_mode) || !sameFile(opened, target.old))
        return changedWhileSaved(target.fileName);
    if (std::optional<FileError> refused = checkWhatWritingClears(target))
        return refused;
    if (!readable)
        return writeUnreadableInPlace(target, fd, bytes, saved);

    Backup backup;
    if (std::optional<FileError> failed = keepCopy(target, fd, qint64(opened.st_size), bytes.size(), backup))
        return failed;
    // Written from the start over the old bytes, the file reaches its new size only once all of the
    // new text is in (one of the same size is first made a byte longer): a copy left by a kill tells
    // by the size whether its file is whole. Emptying it first would cost the disk's blocks anew.
    int error = 0;
    if (bytes.size() == opened.st_size && ::ftruncate(fd, opened.st_size + 1) != 0)
        error = errno;
    if (!error)
        error = writeAllAt(fd, bytes.constData(), bytes.size(), 0);
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    const int givingBack = error ? 0 : giveBackWhatWritingClears(fd, target);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error) {
        // Putting the old text back needs no more room than it had.
        const bool restored = copyBytes(backup.file.get(), fd, qint64(opened.st_size)) == 0 &&
                              ::ftruncate(fd, opened.st_size) == 0 && giveBackWhatWritingClears(fd, target) == 0 &&
                              ::fsync(fd) == 0;
        if (!restored)
            return writeFailedCopyKept(target.fileName, error, backup.shownPath);
        backup.remove();
        return writeFailed(target.fileName, error, true);
    }
    backup.remove();
    return checkWrittenInPlace(target, fd, givingBack, saved);
}

// A new file in an append-only folder, which lets a temporary be neither renamed nor removed: the
// file is written under its own name. Should the write fail, it stays, emptied.
std::optional<FileError> writeNewFileDirectly(const SaveTarget &target, const QByteArray &bytes,
                                              FileIdentity *saved)
{
    Descriptor file(::openat(target.folderFd, target.name.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid())
        return errno == EEXIST ? changedWhileSaved(target.fileName) : cannotCreate(target.fileName);
    int error = writeAllAt(file.get(), bytes.constData(), bytes.size(), 0);
    if (!error && ::fsync(file.get()) != 0)
        error = errno;
    if (error) {
        ::ftruncate(file.get(), 0);
        return FileError{FileError::Kind::WriteFailed,
                         QStringLiteral("Cannot write file %1 (%2); its folder lets no file be removed, so the file "
                                        "stays there empty")
                             .arg(target.fileName, systemReason(error))};
    }
    struct stat written = {};
    if (saved && ::fstat(file.get(), &written) == 0)
        *saved = identityOf(written);
    if (const int flushError = flushFolder(target.folderFd, target.folderReadable, file.get()))
        return notFlushed(target.fileName, flushError);
    return std::nullopt;
}

// What a copy of an old text says of itself.
struct CopyRecord {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 newSize = -1;
    QByteArray path;
};

std::optional<CopyRecord> copyRecord(int copyFd)
{
    const std::optional<QByteArray> value = attributeValue(copyFd, CopyRecordAttribute);
    if (!value)
        return std::nullopt;
    const qsizetype newline = value->indexOf('\n');
    const QList<QByteArray> numbers = value->first(qMax<qsizetype>(newline, 0)).split(' ');
    if (newline < 0 || numbers.size() != 3)
        return std::nullopt;
    CopyRecord record;
    bool ok[3] = {};
    record.device = dev_t(numbers[0].toULongLong(&ok[0]));
    record.inode = ino_t(numbers[1].toULongLong(&ok[1]));
    record.newSize = numbers[2].toLongLong(&ok[2]);
    record.path = value->mid(newline + 1);
    if (!ok[0] || !ok[1] || !ok[2] || !record.path.startsWith('/'))
        return std::nullopt;
    return record;
}

// Whether the file that a copy was taken from holds a complete text again: another file took its
// name (a save by rename is whole), it has the size that the new text gives it (which it gets only
// once all of it is in), or it holds the old text still.
bool fileIsWhole(const CopyRecord &record, int copyFd)
{
    struct stat status = {};
    if (::stat(record.path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false; // gone: the copy may be all that is left; and a device is not opened for a look
    Descriptor file(::open(record.path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (status.st_dev != record.device || status.st_ino != record.inode)
        return true;
    return qint64(status.st_size) == record.newSize || sameBytes(file.get(), copyFd);
}

// The copies of old texts in a folder that no running save holds, with what they record.
struct FoundCopy {
    QByteArray folder;
    QByteArray name;
    std::optional<CopyRecord> record;
};

std::vector<FoundCopy> copiesIn(int folderFd, const QByteArray &folder, const std::vector<QByteArray> *names = nullptr)
{
    std::vector<FoundCopy> found;
    std::vector<QByteArray> listed;
    if (!names) {
        Descriptor listFd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR *list = listFd.valid() ? ::fdopendir(listFd.get()) : nullptr;
        if (!list)
            return found;
        (void)listFd.release();
        while (const dirent *entry = ::readdir(list)) {
            if (isNameWithLetters(entry->d_name, BackupPrefix))
                listed.push_back(entry->d_name);
        }
        ::closedir(list);
        names = &listed;
    }
    for (const QByteArray &name : *names) {
        Descriptor copy(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status = {};
        if (!copy.valid() || ::fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            ::flock(copy.get(), LOCK_SH | LOCK_NB) != 0)
            continue;
        found.push_back({folder, name, copyRecord(copy.get())});
    }
    return found;
}

// Removes a copy that no running save holds, if it is still the one that was looked at.
bool removeCopy(int folderFd, const QByteArray &name, bool onlyIfWhole)
{
    Descriptor copy(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened = {};
    struct stat named = {};
    if (!copy.valid() || ::fstat(copy.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        ::flock(copy.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (onlyIfWhole) {
        const std::optional<CopyRecord> record = copyRecord(copy.get());
        if (!record || !fileIsWhole(*record, copy.get()))
            return false;
    }
    return ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named) &&
           ::unlinkat(folderFd, name.constData(), 0) == 0;
}

// The private state folder when it is there; it is never made for a look.
Descriptor existingStateFolder()
{
    const QByteArray path = QFile::encodeName(privateStateFolder());
    return Descriptor(path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// After a save has written the file whole, the copies that killed saves left of it go.
void removeCopiesOfSavedFile(const SaveTarget &target, const std::vector<QByteArray> &besideIt)
{
    const QByteArray path = QFile::encodeName(absolutePath(target.path()));
    for (const FoundCopy &copy : copiesIn(target.folderFd, target.folder, &besideIt)) {
        if (copy.record && copy.record->path == path)
            removeCopy(target.folderFd, copy.name, false);
    }
    const Descriptor state = existingStateFolder();
    if (!state.valid())
        return;
    for (const FoundCopy &copy : copiesIn(state.get(), QByteArray())) {
        if (copy.record && copy.record->path == path)
            removeCopy(state.get(), copy.name, false);
    }
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString &fileName)
{
    struct stat status = {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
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

ArticleReader::ArticleReader(const QString &fileName) : m_fileName(fileName)
{
    open();
}

bool ArticleReader::open()
{
    ++m_reads;
    m_file.close();
    m_filled = 0;
    m_atEnd = false;
    const QByteArray path = QFile::encodeName(m_fileName);
    struct stat status = {};
    // A folder, a device or a pipe is not an article; opening a device can do things of its own.
    if (m_fileName.isEmpty() || ::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_error = cannotOpen(m_fileName);
        return false;
    }
    // A pipe swapped in after that look would hold the open until someone wrote to it: it is
    // opened without waiting, and what was opened is looked at again.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0 && !m_file.isOpen())
            ::close(fd);
        m_error = cannotOpen(m_fileName);
        return false;
    }
    m_identity = identityOf(status);
    m_size = m_identity.size;
    if (m_size > MaximumFileSize) {
        m_error = tooLarge(m_fileName);
        return false;
    }
    // Room for what the size promises in one piece (the spare byte shows the end without a second
    // allocation); whatever the file grows by meanwhile is read too.
    m_bytes = QByteArray(m_size + 1, Qt::Uninitialized);
    return true;
}

// A file written meanwhile has another size, modification or change time, even when its size
// comes out the same.
bool ArticleReader::changedSinceOpened()
{
    struct stat status = {};
    return ::fstat(m_file.handle(), &status) != 0 || !(identityOf(status) == m_identity);
}

bool ArticleReader::read(qint64 count)
{
    if (m_error)
        return false;
    const bool wholeFromStart = m_filled == 0 && count < 0;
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
        if (got == 0) {
            m_atEnd = true;
            if (m_filled > MaximumFileSize) {
                m_error = tooLarge(m_fileName);
                return false;
            }
            if (changedSinceOpened()) {
                // Nothing of this read has been given out yet: read the file again as it is now.
                if (!wholeFromStart || m_reads >= MostReadsOfAChangingFile) {
                    m_error = changedWhileRead(m_fileName);
                    return false;
                }
                if (!open())
                    return false;
                continue;
            }
        }
        m_filled += got;
    }
    if (m_atEnd)
        m_file.close();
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

std::optional<FileError> checkDocumentFile(const QString &fileName)
{
    struct stat status = {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt; // gone: a save creates it again
    if (S_ISDIR(status.st_mode))
        return folderInTheWay(fileName);
    if (!S_ISREG(status.st_mode))
        return notPlainFile(fileName, status.st_mode);
    return std::nullopt;
}

FileError unencodableError(const QString &fileName, const UnencodableCharacter &where)
{
    return FileError{FileError::Kind::Unencodable,
                     QStringLiteral("Cannot save file %1: the character %2 in line %3, column %4 is not in the "
                                    "Windows-1252 code page of article files; nothing was written")
                         .arg(fileName, describeCharacter(where.character), QString::number(where.line),
                              QString::number(where.column))};
}

std::optional<FileError> saveArticleFile(const QString &fileName, QStringView text, FileIdentity *saved)
{
    const EncodeResult encoded = encodeArticleText(text);
    if (encoded.unencodable)
        return unencodableError(fileName, *encoded.unencodable);
    return saveArticleBytes(fileName, encoded.bytes, saved);
}

std::optional<FileError> saveArticleBytes(const QString &fileName, const QByteArray &bytes, FileIdentity *saved)
{
    if (std::optional<FileError> refused = checkSaveTarget(fileName))
        return refused;

    WalkedName walked = walkToFile(fileName);
    if (walked.refused)
        return walked.refused;
    SaveTarget target;
    target.fileName = fileName;
    target.folder = walked.folderPath;
    target.name = walked.name;
    // From here on the file is reached through its folder, and never through a link. The folder is
    // opened for reading when it may be, so that the rename can be flushed and leftovers tidied.
    Descriptor folder(::openat(walked.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    target.folderReadable = folder.valid();
    if (!target.folderReadable)
        folder = std::move(walked.folder);
    target.folderFd = folder.get();
    struct statx folderStatus = {};
    target.folderAppendOnly = ::statx(target.folderFd, "", AT_EMPTY_PATH, STATX_MODE, &folderStatus) == 0 &&
                              (folderStatus.stx_attributes & STATX_ATTR_APPEND) != 0;

    target.existed = ::fstatat(target.folderFd, target.name.constData(), &target.old, AT_SYMLINK_NOFOLLOW) == 0;
    if (target.existed != walked.exists || (target.existed && !sameFile(target.old, walked.status)))
        return changedWhileSaved(fileName);
    if (target.existed && !S_ISREG(target.old.st_mode))
        return notPlainFile(fileName, target.old.st_mode);
    const long nameMax = ::fpathconf(target.folderFd, _PC_NAME_MAX);
    if (!target.existed && nameMax > 0 && target.name.size() > nameMax)
        return cannotCreate(fileName);

    // The file's owner, mode, attributes, access list and flags are read through a descriptor of
    // the very file that was checked. It is opened without waiting: a pipe swapped in would hold
    // the open until someone wrote to it.
    Descriptor old;
    bool mountPoint = false;
    if (target.existed) {
        if (::faccessat(target.folderFd, target.name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return cannotCreate(fileName); // read-only, or immutable
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        old.reset(::openat(target.folderFd, target.name.constData(), O_RDONLY | flags));
        if (!old.valid() && errno == EACCES)
            old.reset(::openat(target.folderFd, target.name.constData(), O_WRONLY | flags));
        struct stat opened = {};
        if (!old.valid() && (errno == ELOOP || errno == ENXIO))
            return changedWhileSaved(fileName);
        if (!old.valid() || ::fstat(old.get(), &opened) != 0)
            return writeFailed(fileName, errno, true);
        if (!S_ISREG(opened.st_mode) || !sameFile(opened, target.old))
            return changedWhileSaved(fileName);
        target.old = opened;
        target.oldFd = old.get();
        target.oldFlags = inodeFlags(old.get());
        // Its text cannot be replaced, only added to.
        if (target.oldFlags & (FS_APPEND_FL | FS_IMMUTABLE_FL))
            return cannotCreate(fileName);
        target.capability = attributeValue(old.get(), CapabilityAttribute);
        // A file mounted on its name (a bind mount) cannot be replaced by a rename. Where the
        // system cannot say so, a rename that fails with EBUSY tells it all the same.
        struct statx status = {};
        mountPoint = ::statx(target.folderFd, target.name.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO, &status) == 0 &&
                     (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }

    std::vector<QByteArray> copiesBeside;
    if (target.folderReadable && !target.folderAppendOnly)
        removeStaleTemporaries(target.folderFd, &copiesBeside);
    std::optional<FileError> error;
    if (!target.existed && target.folderAppendOnly) {
        error = writeNewFileDirectly(target, bytes, saved);
    } else {
        // A second name of the file would keep the old text if the first were given a new file; a
        // mount point cannot be replaced, and an append-only folder lets no temporary go.
        bool inPlace = target.existed && (target.old.st_nlink > 1 || mountPoint || target.folderAppendOnly);
        if (!inPlace) {
            RenameOutcome outcome = replaceByRename(target, bytes, saved);
            inPlace = outcome.writeInPlace;
            error = std::move(outcome.error);
        }
        if (inPlace)
            error = writeInPlace(target, bytes, saved);
    }
    if (!error || error->textSaved())
        removeCopiesOfSavedFile(target, copiesBeside);
    return error;
}

std::vector<LeftoverCopy> findLeftoverCopies(const QString &fileOrFolder)
{
    std::vector<LeftoverCopy> leftovers;
    const auto add = [&](int folderFd, const QByteArray &folderPath, const QByteArray &onlyOf) {
        for (const FoundCopy &copy : copiesIn(folderFd, folderPath)) {
            if (!onlyOf.isEmpty() && (!copy.record || copy.record->path != onlyOf))
                continue;
            LeftoverCopy leftover;
            leftover.copyPath = absolutePath(childPath(folderPath, copy.name));
            if (copy.record) {
                leftover.fileName = QFile::decodeName(copy.record->path);
                Descriptor copyFd(::openat(folderFd, copy.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                leftover.fileWhole = copyFd.valid() && fileIsWhole(*copy.record, copyFd.get());
            }
            leftovers.push_back(leftover);
        }
    };
    struct stat status = {};
    const QByteArray path = QFile::encodeName(fileOrFolder);
    if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        Descriptor folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid())
            add(folder.get(), path, QByteArray());
        return leftovers;
    }
    // Where the file is once links are followed, as its copies record it.
    const WalkedName walked = walkToFile(fileOrFolder);
    if (walked.name.isEmpty())
        return leftovers;
    const QByteArray file = QFile::encodeName(absolutePath(childPath(walked.folderPath, walked.name)));
    Descriptor folder(::openat(walked.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        add(folder.get(), walked.folderPath, file);
    const Descriptor state = existingStateFolder();
    if (state.valid())
        add(state.get(), QFile::encodeName(privateStateFolder()), file);
    return leftovers;
}

bool removeLeftoverCopy(const LeftoverCopy &copy)
{
    const QByteArray path = QFile::encodeName(copy.copyPath);
    const Descriptor folder(::open(folderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && removeCopy(folder.get(), path.mid(path.lastIndexOf('/') + 1), true);
}

std::optional<QString> makeOwnFolder(const QString &folder)
{
    return makeOwnFolders(QFile::encodeName(folder));
}

QString privateStateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value would name a different folder from every working folder; desktops ignore it.
    if (!state.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        // Without a home there is nowhere private to write; the root folder is nobody's own.
        if (!home.startsWith(QLatin1Char('/')))
            return QString();
        state = home + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/vellora-dtp");
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString bareFileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace ArticleFile
