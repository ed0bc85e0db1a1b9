// SPDX-License-Identifier: MIT
// The copies of old texts that saves in place cut short left behind: what each records, whether
// its file is whole again, finding them for the start and Open, and removing them.
#include "SaveSupport.h"

#include <QList>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

namespace ArticleFile {

namespace Saving {

namespace {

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

} // namespace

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

} // namespace Saving

using namespace Saving;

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

} // namespace ArticleFile
