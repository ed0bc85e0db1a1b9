// SPDX-License-Identifier: MIT
#include "ArticleFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ArticleFile {

namespace {

// A relative name that starts with ':' would name one of Qt's built-in resources.
QString pathForIo(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + fileName : fileName;
}

QString absolutePath(const QByteArray &path)
{
    return QFileInfo(QFile::decodeName(path)).absoluteFilePath();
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

FileError linkNotFollowed(const QString &fileName, const QByteArray &folder)
{
    return {FileError::Kind::LinkNotFollowed,
            QStringLiteral("Cannot save file %1: it is a symbolic link in the shared folder %2 that belongs neither "
                           "to you nor to the folder's owner, and such a link is not followed; nothing was written")
                .arg(fileName, absolutePath(folder))};
}

FileError changedWhileSaved(const QString &fileName)
{
    return {FileError::Kind::ChangedWhileSaved,
            QStringLiteral("Cannot save file %1: another file took its place while it was being saved; nothing was "
                           "written")
                .arg(fileName)};
}

FileError cannotKeepCopy(const QString &fileName, int error)
{
    return {FileError::Kind::CannotKeepCopy,
            QStringLiteral("Cannot save file %1: it has to be written in place, and a copy of its old text could not "
                           "be made first (%2); the file on disk is unchanged")
                .arg(fileName, systemReason(error))};
}

FileError notFlushed(const QString &fileName, int error)
{
    return {FileError::Kind::NotFlushed,
            QStringLiteral("Saved file %1, but the system could not confirm that the change is on disk (%2); the "
                           "save may not survive a power cut")
                .arg(fileName, systemReason(error))};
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

// Where a save's name leads once symbolic links are followed, or why it must not be followed;
// and what was found there (a link still, when they form a loop).
struct ResolvedName {
    QByteArray path;
    std::optional<FileError> refused;
    bool exists = false;
    struct stat status = {};
};

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// A save replaces the file that a symbolic link names, not the link; a dangling link names the
// file that the save creates. In a sticky folder that everyone may write in, anyone can plant a
// link where another user will save, pointing at a file of that user's: such a link is followed
// only when it belongs to the saver or to the folder's owner (the kernel's protected_symlinks rule,
// which is off on some machines, and which the links followed here by hand would go around).
// Links in the folders on the way are the system's business.
ResolvedName followLinks(const QString &fileName, QByteArray path)
{
    ResolvedName resolved;
    for (int hops = 0; hops < 40; ++hops) {
        resolved.path = path;
        resolved.exists = ::lstat(path.constData(), &resolved.status) == 0;
        if (!resolved.exists || !S_ISLNK(resolved.status.st_mode))
            return resolved;
        const QByteArray folder = folderOf(path);
        struct stat folderStatus = {};
        if (::stat(folder.constData(), &folderStatus) != 0)
            return resolved; // creating the file fails and says so
        const bool sharedSticky = (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
        if (sharedSticky && resolved.status.st_uid != ::geteuid() && resolved.status.st_uid != folderStatus.st_uid) {
            resolved.refused = linkNotFollowed(fileName, folder);
            return resolved;
        }
        QByteArray link(qMax<qsizetype>(resolved.status.st_size, PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (length < 0 || length >= link.size())
            return resolved;
        link.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        path = link.startsWith('/') || slash < 0 ? link : path.left(slash + 1) + link;
    }
    return resolved; // a loop of links: creating the file fails and says so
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

// A short name of fixed length, so that it fits the folder whatever the length of the file's name.
constexpr char TemporaryPrefix[] = ".vellora-";
constexpr int TemporaryLetters = 8;
constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

QByteArray randomLetters()
{
    QByteArray letters;
    for (int i = 0; i < TemporaryLetters; ++i)
        letters.append(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return letters;
}

QByteArray temporaryName()
{
    return TemporaryPrefix + randomLetters();
}

// The copy of the old text kept while a file is written in place. Its name is not one of a
// temporary's, so that it is never taken for a stale one: after a crash it is all that is left of
// the old text.
QByteArray backupName()
{
    return QByteArray(TemporaryPrefix) + "backup-" + randomLetters();
}

bool isTemporaryName(const char *name)
{
    const qsizetype prefix = qsizetype(sizeof TemporaryPrefix - 1);
    if (std::strncmp(name, TemporaryPrefix, size_t(prefix)) != 0 ||
        std::strlen(name) != size_t(prefix + TemporaryLetters))
        return false;
    return std::all_of(name + prefix, name + prefix + TemporaryLetters,
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// A save that is killed leaves its temporary file behind. Each save holds a lock on its own until
// the temporary has replaced the file, so one that nobody holds is left over and goes.
void removeStaleTemporaries(int folderFd)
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
        if (!isTemporaryName(entry->d_name))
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
std::optional<std::vector<QByteArray>> attributeNames(const std::function<ssize_t(char *, size_t)> &list)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<QByteArray>{}) : std::nullopt;
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = list(names.data(), size_t(names.size()));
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

// Gives the new file every extended attribute of the old one and no other; false when one of
// them cannot be read or given (a `security.` or `trusted.` attribute needs privilege).
bool copyAttributes(const QByteArray &oldPath, int fd)
{
    const auto oldNames =
        attributeNames([&](char *names, size_t size) { return ::llistxattr(oldPath.constData(), names, size); });
    if (!oldNames)
        return false;
    for (const QByteArray &name : *oldNames) {
        QByteArray value;
        ssize_t got = -1;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const ssize_t size = ::lgetxattr(oldPath.constData(), name.constData(), nullptr, 0);
            if (size < 0)
                return false;
            value.resize(size);
            got = ::lgetxattr(oldPath.constData(), name.constData(), value.data(), size_t(value.size()));
            if (got >= 0 || errno != ERANGE)
                break;
        }
        if (got < 0 || ::fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    // The folder's default access list, or a label of the system's, gave the new file some of its own.
    const auto newNames = attributeNames([&](char *names, size_t size) { return ::flistxattr(fd, names, size); });
    if (!newNames)
        return false;
    for (const QByteArray &name : *newNames) {
        if (std::find(oldNames->begin(), oldNames->end(), name) == oldNames->end() &&
            ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    return true;
}

// Gives the new file the old one's owner, group, permissions and extended attributes; false
// when it cannot have all of them (only the superuser can give a file to another owner, and
// anyone only a group they belong to), or when any of those steps fails.
bool keepEverything(int fd, const struct stat &old, const QByteArray &oldPath)
{
    struct stat current = {};
    if (::fstat(fd, &current) != 0)
        return false;
    if ((current.st_uid != old.st_uid || current.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // Set after the owner, which would clear a set-id bit; the access list after the mode, which
    // it sets again from its own entries.
    if (::fchmod(fd, old.st_mode & 07777) != 0 || !copyAttributes(oldPath, fd))
        return false;
    if (::fstat(fd, &current) != 0)
        return false;
    return current.st_uid == old.st_uid && current.st_gid == old.st_gid &&
           (current.st_mode & 07777) == (old.st_mode & 07777);
}

// Creates the folder with its parents, each new one for its user alone.
bool makePrivateFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return true;
    if (errno != ENOENT)
        return false;
    const QByteArray parent = folderOf(path);
    if (parent == path || !makePrivateFolder(parent))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

// The saver's own state folder, opened; it must be the saver's, since the copy it takes holds
// someone's text (the copy itself is readable by the saver alone).
int openPrivateStateFolder()
{
    const QByteArray path = QFile::encodeName(privateStateFolder());
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    if (!makePrivateFolder(path))
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Everything a save needs to know about where it writes.
struct SaveTarget {
    QString fileName; // as the user named it, for messages
    QByteArray folder;
    QByteArray name;
    int folderFd = -1;
    bool folderReadable = false;
    bool existed = false;
    struct stat old = {};
    QByteArray path() const { return folder == "/" ? "/" + name : folder + '/' + name; }
};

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
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName();
        fd = ::openat(target.folderFd, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                      target.existed ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (target.existed && (errno == EACCES || errno == EPERM || errno == EROFS))
                return {true, std::nullopt};
            const int error = errno;
            return {false, target.existed ? cannotCreateTemporary(target.fileName, target.folder, error)
                                          : cannotCreate(target.fileName)};
        }
        // Held until the rename, so that another save sees that this one is not left over. A save
        // that tidies up may have taken the name in between: then try another.
        struct stat opened = {};
        struct stat named = {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
            ::fstatat(target.folderFd, temporary.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(opened, named)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return {false, target.existed ? cannotCreateTemporary(target.fileName, target.folder, EEXIST)
                                      : cannotCreate(target.fileName)};

    const auto discard = [&](std::optional<FileError> error) {
        ::unlinkat(target.folderFd, temporary.constData(), 0);
        ::close(fd);
        return RenameOutcome{!error, std::move(error)};
    };
    if (target.existed && !keepEverything(fd, target.old, target.path()))
        return discard(std::nullopt);
    if (const int error = writeAllAt(fd, bytes.constData(), bytes.size(), 0))
        return discard(writeFailed(target.fileName, error, target.existed));
    // The rename must not reach the disk before the data does, or a crash could leave an empty file.
    if (::fsync(fd) != 0)
        return discard(writeFailed(target.fileName, errno, target.existed));
    // Whatever the checks above looked at must be what is replaced.
    if (!stillTheSame(target))
        return discard(changedWhileSaved(target.fileName));
    int renamed = -1;
    if (!target.existed) {
        renamed = ::renameat2(target.folderFd, temporary.constData(), target.folderFd, target.name.constData(),
                              RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST)
            return discard(changedWhileSaved(target.fileName));
    }
    if (renamed != 0 && (target.existed || errno == EINVAL || errno == ENOSYS))
        renamed = ::renameat(target.folderFd, temporary.constData(), target.folderFd, target.name.constData());
    if (renamed != 0)
        return discard(writeFailed(target.fileName, errno, target.existed));
    struct stat written = {};
    if (saved && ::fstat(fd, &written) == 0)
        *saved = identityOf(written);
    // The data is on disk already; what closing could report has been reported by fsync().
    ::close(fd);
    if (target.folderReadable && ::fsync(target.folderFd) != 0)
        return {false, notFlushed(target.fileName, errno)};
    return {};
}

// Where the copy of the old text went.
struct Backup {
    int folderFd = -1; // the file's folder, or the private state folder (owned)
    bool ownsFolder = false;
    QByteArray name;
    QString shownPath;
    void remove() const { ::unlinkat(folderFd, name.constData(), 0); }
    ~Backup()
    {
        if (ownsFolder)
            ::close(folderFd);
    }
};

// A complete copy of the old text, on disk before the file is touched: beside the file, or in
// the private state folder when the file's folder takes no new file.
std::optional<FileError> keepCopy(const SaveTarget &target, int fd, qint64 size, Backup &backup)
{
    backup.folderFd = target.folderFd;
    int copy = -1;
    for (int attempt = 0; attempt < 100 && copy < 0; ++attempt) {
        backup.name = backupName();
        copy = ::openat(backup.folderFd, backup.name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (copy < 0 && errno != EEXIST)
            break;
    }
    QByteArray folder = target.folder;
    if (copy < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        backup.folderFd = openPrivateStateFolder();
        if (backup.folderFd < 0)
            return cannotKeepCopy(target.fileName, errno);
        backup.ownsFolder = true;
        folder = QFile::encodeName(privateStateFolder());
        for (int attempt = 0; attempt < 100 && copy < 0; ++attempt) {
            backup.name = backupName();
            copy = ::openat(backup.folderFd, backup.name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (copy < 0 && errno != EEXIST)
                break;
        }
    }
    if (copy < 0)
        return cannotKeepCopy(target.fileName, errno);
    backup.shownPath = absolutePath(folder) + QLatin1Char('/') + QFile::decodeName(backup.name);
    int error = copyBytes(fd, copy, size);
    if (!error && ::fsync(copy) != 0)
        error = errno;
    // The copy must still be there after a crash that comes while the file is half written.
    if (!error && ::fsync(backup.folderFd) != 0 && errno != EBADF)
        error = errno;
    ::close(copy);
    if (error) {
        backup.remove();
        return cannotKeepCopy(target.fileName, error);
    }
    return std::nullopt;
}

// A file that the saver may write but not read (a colleague's 0620 file in a shared group folder)
// can only keep its owner by taking the new bytes itself, and its old text cannot be copied aside
// first. The room for the new text is reserved before anything is overwritten, so that a full disk
// refuses the save whole instead of leaving it half written; the author's text stays in the window.
std::optional<FileError> writeUnreadableInPlace(const SaveTarget &target, int fd, const QByteArray &bytes,
                                                FileIdentity *saved)
{
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(std::max<qsizetype>(bytes.size(), 1))) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return writeFailed(target.fileName, errno, true);
    int error = writeAllAt(fd, bytes.constData(), bytes.size(), 0);
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error)
        return {FileError{FileError::Kind::WriteFailed,
                          QStringLiteral("Cannot write file %1 (%2); you may not read the file, so its former text "
                                         "could not be kept, and it may be incomplete")
                              .arg(target.fileName, systemReason(error))}};
    struct stat written = {};
    if (saved && ::fstat(fd, &written) == 0)
        *saved = identityOf(written);
    return std::nullopt;
}

// Where a new file could not be given all that the old one has: the same file takes the new bytes,
// after its old text was copied aside. Should writing fail, the old text is put back; should that
// fail too, the message says where the copy is.
std::optional<FileError> writeInPlace(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved)
{
    int fd = ::openat(target.folderFd, target.name.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    const bool readable = fd >= 0 || errno != EACCES;
    if (!readable)
        fd = ::openat(target.folderFd, target.name.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            return changedWhileSaved(target.fileName);
        return writeFailed(target.fileName, errno, target.existed);
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0)
        return writeFailed(target.fileName, errno, true);
    if (!sameFile(opened, target.old))
        return changedWhileSaved(target.fileName);
    if (!readable)
        return writeUnreadableInPlace(target, fd, bytes, saved);

    Backup backup;
    if (std::optional<FileError> failed = keepCopy(target, fd, qint64(opened.st_size), backup))
        return failed;
    int error = writeAllAt(fd, bytes.constData(), bytes.size(), 0);
    if (!error && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (error) {
        // Putting the old text back needs no more room than it had.
        const int copy = ::openat(backup.folderFd, backup.name.constData(), O_RDONLY | O_CLOEXEC);
        const bool restored = copy >= 0 && copyBytes(copy, fd, qint64(opened.st_size)) == 0 &&
                              ::ftruncate(fd, opened.st_size) == 0 && ::fsync(fd) == 0;
        if (copy >= 0)
            ::close(copy);
        if (!restored)
            return writeFailedCopyKept(target.fileName, error, backup.shownPath);
        backup.remove();
        return writeFailed(target.fileName, error, true);
    }
    backup.remove();
    struct stat written = {};
    if (saved && ::fstat(fd, &written) == 0)
        *saved = identityOf(written);
    return std::nullopt;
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
    if (m_fileName.isEmpty()) {
        m_error = cannotOpen(m_fileName);
        return false;
    }
    const QString path = pathForIo(m_fileName);
    // A folder, a device or a pipe is not an article; a pipe would also block the open itself.
    if (!QFileInfo(path).isFile()) {
        m_error = cannotOpen(m_fileName);
        return false;
    }
    m_file.setFileName(path);
    struct stat status = {};
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || ::fstat(m_file.handle(), &status) != 0) {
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

std::optional<FileError> saveArticleFile(const QString &fileName, QStringView text, FileIdentity *saved)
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

    const ResolvedName resolved = followLinks(fileName, QFile::encodeName(fileName));
    if (resolved.refused)
        return resolved.refused;
    SaveTarget target;
    target.fileName = fileName;
    target.folder = folderOf(resolved.path);
    target.name = resolved.path.mid(resolved.path.lastIndexOf('/') + 1);
    const bool existedBefore = resolved.exists;
    const struct stat &before = resolved.status;
    if (existedBefore && S_ISLNK(before.st_mode))
        return cannotCreate(fileName); // a loop of links, or one that cannot be read
    if (existedBefore && ::faccessat(AT_FDCWD, resolved.path.constData(), W_OK, AT_EACCESS) != 0)
        return cannotCreate(fileName); // read-only, or immutable
    if (target.name.isEmpty())
        return cannotCreate(fileName);

    // The folder is opened for reading when it may be, so that the rename can be flushed too.
    target.folderFd = ::open(target.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    target.folderReadable = target.folderFd >= 0;
    if (!target.folderReadable)
        target.folderFd = ::open(target.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (target.folderFd < 0)
        return existedBefore ? cannotCreateTemporary(fileName, target.folder, errno) : cannotCreate(fileName);
    const auto closeFolder = qScopeGuard([&target] { ::close(target.folderFd); });

    // From here on the file is reached through its folder, and never through a link.
    target.existed = ::fstatat(target.folderFd, target.name.constData(), &target.old, AT_SYMLINK_NOFOLLOW) == 0;
    if (target.existed != existedBefore || (target.existed && !sameFile(target.old, before)))
        return changedWhileSaved(fileName);
    if (target.existed && !S_ISREG(target.old.st_mode))
        return notPlainFile(fileName, target.old.st_mode);
    const long nameMax = ::fpathconf(target.folderFd, _PC_NAME_MAX);
    if (!target.existed && nameMax > 0 && target.name.size() > nameMax)
        return cannotCreate(fileName);

    if (target.folderReadable)
        removeStaleTemporaries(target.folderFd);
    // A second name of the file would keep the old text if the first were given a new file.
    if (!target.existed || target.old.st_nlink == 1) {
        const RenameOutcome outcome = replaceByRename(target, encoded.bytes, saved);
        if (!outcome.writeInPlace)
            return outcome.error;
    }
    return writeInPlace(target, encoded.bytes, saved);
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
