// SPDX-License-Identifier: MIT
// Following the name that a save was given to the folder that holds the file, a folder at a time,
// with the shared-folder rule for every link on the way.
#include "SaveSupport.h"

#include <QList>

#include <climits>
#include <deque>

#include <fcntl.h>

namespace ArticleFile::Saving {

namespace {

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

} // namespace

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
                walked.refused =
                    last ? linkNotFollowed(fileName, walked.folderPath)
                         : folderLinkNotFollowed(fileName, childPath(walked.folderPath, part), walked.folderPath);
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

} // namespace ArticleFile::Saving
