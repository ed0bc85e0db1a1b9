// SPDX-License-Identifier: MIT
// The safe save's entry: what it refuses before anything is written, where the file is, what it
// was, and which way it is written (SaveByRename.cpp, SaveInPlace.cpp); and the program's state
// folder. Reading is in ArticleReader.cpp, the copies of old texts in LeftoverCopies.cpp.
#include "SaveSupport.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>

namespace ArticleFile {

using namespace Saving;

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
