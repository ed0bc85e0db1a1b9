// SPDX-License-Identifier: MIT
// The usual save: a new file beside the old one that replaces it in one rename once it is
// complete and on disk; and a new file in an append-only folder, written under its own name.
#include "SaveSupport.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>

namespace ArticleFile::Saving {

namespace {

// Whether the name still stands for the file that was checked (or for nothing, when there was none).
bool stillTheSame(const SaveTarget &target)
{
    struct stat now = {};
    if (::fstatat(target.folderFd, target.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return !target.existed && errno == ENOENT;
    return target.existed && S_ISREG(now.st_mode) && sameFile(now, target.old);
}

} // namespace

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

// A new file in an append-only folder, which lets a temporary be neither renamed nor removed: the
// file is written under its own name. Should the write fail, it stays, emptied.
std::optional<FileError> writeNewFileDirectly(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved)
{
    Descriptor file(
        ::openat(target.folderFd, target.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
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

} // namespace ArticleFile::Saving
