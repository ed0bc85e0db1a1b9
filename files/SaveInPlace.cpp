// SPDX-License-Identifier: MIT
// The save that writes the old file itself, where a new file could not be given all that the old
// one has: a copy of the old text first, the new bytes over the old ones, the copy gone once the
// new text is on disk; and the file that may be written but not read, whose room is reserved first.
#include "SaveSupport.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>

namespace ArticleFile::Saving {

namespace {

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

} // namespace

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

} // namespace ArticleFile::Saving
