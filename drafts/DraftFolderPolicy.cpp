// SPDX-License-Identifier: MIT
// Which folder may hold drafts: the author's own, and no one else's to read.
#include "DraftDisk.h"

#include "ArticleFileSystem.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace DraftJournal {

using ArticleFile::systemReason;

std::optional<QString> checkFolder(const QString &folder, bool create)
{
    if (folder.isEmpty())
        return QStringLiteral("there is no home folder");
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {
    };
    if (::lstat(path.constData(), &status) != 0) {
        if (errno != ENOENT || !create)
            return folder + QStringLiteral(": ") + systemReason(errno);
        // Never in a home of another user's (root with that user's HOME), which would lock them out.
        if (const std::optional<QString> refused = ArticleFile::makeOwnFolder(folder))
            return folder + QStringLiteral(": ") + *refused;
        if (::lstat(path.constData(), &status) != 0)
            return folder + QStringLiteral(": ") + systemReason(errno);
        // A umask may have taken the owner's own rights; the checks below want 0700 exactly.
        if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 0777) != 0700 &&
            ::chmod(path.constData(), 0700) == 0)
            status.st_mode = (status.st_mode & ~07777) | 0700;
    }
    // Drafts hold the author's unsaved text: a folder that others could read, or that someone
    // else could have put there, is not used.
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to another user");
    if ((status.st_mode & 077) != 0)
        return folder + QStringLiteral(" can be read by other users");
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return folder + QStringLiteral(": ") + systemReason(errno);
    return std::nullopt;
}

} // namespace DraftJournal
