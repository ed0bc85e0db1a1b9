// SPDX-License-Identifier: MIT
// The messages of a save that fails or succeeds only in part, each with the file's name and, where
// the system gave one, its reason.
#include "SaveSupport.h"

namespace ArticleFile::Saving {

namespace {

// Expects a mask holding nothing but set-id bits. The comparisons are for equality, not single-bit
// tests, so a whole mode such as 04755 would match neither case and be given the plural wording;
// so would zero.
QString setIdBitsNamed(mode_t bits)
{
    // With both bits set the value is 06000, equal to neither constant, which leaves the last
    // branch.
    return bits == S_ISUID   ? QStringLiteral("set-user-ID bit")
           : bits == S_ISGID ? QStringLiteral("set-group-ID bit")
                             : QStringLiteral("set-user-ID and set-group-ID bits");
}

} // namespace

// Gives no system reason, because some callers have none: walkToFile() also returns this for a
// name that ends in a folder and for a chain of more than 40 links, where no call need have
// failed.
FileError cannotCreate(const QString &fileName)
{
    return {FileError::Kind::CannotCreate, QStringLiteral("Cannot create file %1").arg(fileName)};
}

// `error` is an errno value. With `existed` true the message promises an untouched file, so once
// overwriting has begun this may be used only after the old text is back, as writeInPlace() does;
// otherwise writeFailedCopyKept() applies.
FileError writeFailed(const QString &fileName, int error, bool existed)
{
    const QString outcome =
        existed ? QStringLiteral("the file on disk is unchanged") : QStringLiteral("no file was written");
    // Were the arg() calls chained, a file named "a%2.txt" would have the reason put into its
    // name.
    return {FileError::Kind::WriteFailed,
            QStringLiteral("Cannot write file %1 (%2); %3").arg(fileName, systemReason(error), outcome)};
}

// The write in place failed part way and the old text could not be put back either.
FileError writeFailedCopyKept(const QString &fileName, int error, const QString &copy)
{
    // `copy` is shown as given, so it should already be a full path, and the copy must be left on
    // disk: writeInPlace() returns this without calling backup.remove().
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

// Regular files, folders and links have no case of their own and would be called "a special file",
// so the caller has to sort them out first.
FileError notPlainFile(const QString &fileName, mode_t mode)
{
    // These macros look at the file type alone, so a pipe of any permissions is still named as a
    // pipe.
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
    return {
        FileError::Kind::CannotCreate,
        QStringLiteral("Cannot save file %1: a folder has taken the file's place; nothing was written").arg(fileName)};
}

FileError linkNotFollowed(const QString &fileName, const QByteArray &folder)
{
    return {FileError::Kind::LinkNotFollowed,
            QStringLiteral("Cannot save file %1: it is a symbolic link in the shared folder %2 that belongs neither "
                           "to you nor to the folder's owner, and such a link is not followed; nothing was written")
                .arg(fileName, absolutePath(folder))};
}

// `link` and `folder` have the same type, so swapping them would compile and merely misinform;
// walkToFile() passes the link's own path first, then the folder holding it.
FileError folderLinkNotFollowed(const QString &fileName, const QByteArray &link, const QByteArray &folder)
{
    return {FileError::Kind::LinkNotFollowed,
            QStringLiteral("Cannot save file %1: the folder %2 on its path is a symbolic link in the shared folder %3 "
                           "that belongs neither to you nor to the folder's owner, and such a link is not followed; "
                           "nothing was written")
                .arg(fileName, absolutePath(link), absolutePath(folder))};
}

// Fits only before the first byte goes out, since it says that nothing was written; writeInPlace()
// compares device and inode right after opening for that reason.
FileError changedWhileSaved(const QString &fileName)
{
    return {FileError::Kind::ChangedWhileSaved,
            QStringLiteral("Cannot save file %1: another file took its place while it was being saved; nothing was "
                           "written")
                .arg(fileName)};
}

// Takes the reason as text rather than as an errno value, because openPrivateStateFolder()
// explains its failure in words.
FileError cannotKeepCopy(const QString &fileName, const QString &why)
{
    return {FileError::Kind::CannotKeepCopy,
            QStringLiteral("Cannot save file %1: it has to be written in place, and a copy of its old text could not "
                           "be made first (%2); the file on disk is unchanged")
                .arg(fileName, why)};
}

// Unlike the refusals, this reports a save whose new text was written; only its lasting through a
// power cut is in doubt.
FileError notFlushed(const QString &fileName, int error)
{
    return {FileError::Kind::NotFlushed,
            QStringLiteral("Saved file %1, but the system could not confirm that the change is on disk (%2); the "
                           "save may not survive a power cut")
                .arg(fileName, systemReason(error))};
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

// `what` has to read on after "its". checkWrittenInPlace() passes EPERM when giving back reported
// no error yet something is still missing, so the reason never describes error 0 there.
FileError savedButAltered(const QString &fileName, const QString &what, int error)
{
    return {FileError::Kind::SavedButAltered, QStringLiteral("Saved file %1, but its %2 could not be given back (%3)")
                                                  .arg(fileName, what, systemReason(error))};
}

} // namespace ArticleFile::Saving
