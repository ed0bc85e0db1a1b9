// SPDX-License-Identifier: MIT
// The plain steps of a save: whole writes and copies, flushing a folder, the locked temporary
// files and tidying up those that killed saves left, and the program's own state folder.
#include "SaveSupport.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

namespace ArticleFile::Saving {

namespace {

constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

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

// Makes what was written in the folder durable. A folder that may be written but not read cannot
// be opened to be flushed; flushing the whole file system, through a file in it, does it then.
int flushFolder(int folderFd, bool folderReadable, int fileInIt)
{
    if (folderReadable)
        return ::fsync(folderFd) == 0 ? 0 : errno;
    return ::syncfs(fileInIt) == 0 ? 0 : errno;
}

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

// Creates the folder and those missing above it, each for its user alone, only inside folders of
// the user's own: not in a shared sticky one (/tmp) either, where anyone may have made the name
// first and a cleaner removes what is kept; nothing, or why not.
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
    if (parentStatus.st_uid != ::geteuid())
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

// The private state folder when it is there; it is never made for a look.
Descriptor existingStateFolder()
{
    const QByteArray path = QFile::encodeName(privateStateFolder());
    return Descriptor(path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

} // namespace ArticleFile::Saving
