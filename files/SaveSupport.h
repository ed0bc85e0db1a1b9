// SPDX-License-Identifier: MIT
// What the parts of the safe save share: a descriptor that closes itself, where a save writes and
// what it found there, the messages of its failures, and the steps that one part takes from
// another. For the file layer alone; the rest of the program uses ArticleFileSystem.h.
#pragma once

#include "ArticleFileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace ArticleFile::Saving {

inline QString absolutePath(const QByteArray &path)
{
    return QDir::cleanPath(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
}

inline qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

inline FileIdentity identityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino, qint64(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

inline bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

inline QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

inline QByteArray childPath(const QByteArray &folder, const QByteArray &name)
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

// The failures of a save (SaveMessages.cpp). Every message takes its pieces in one arg() call: a
// '%' followed by digits in a file name is part of the name, and a second call would take it for
// a place of its own.
FileError cannotCreate(const QString &fileName);
FileError writeFailed(const QString &fileName, int error, bool existed);
FileError writeFailedCopyKept(const QString &fileName, int error, const QString &copy);
FileError cannotCreateTemporary(const QString &fileName, const QByteArray &folder, int error);
FileError notPlainFile(const QString &fileName, mode_t mode);
FileError folderInTheWay(const QString &fileName);
FileError linkNotFollowed(const QString &fileName, const QByteArray &folder);
FileError folderLinkNotFollowed(const QString &fileName, const QByteArray &link, const QByteArray &folder);
FileError changedWhileSaved(const QString &fileName);
FileError cannotKeepCopy(const QString &fileName, const QString &why);
FileError notFlushed(const QString &fileName, int error);
FileError setIdBitsWouldGo(const QString &fileName, mode_t bits);
FileError capabilityWouldGo(const QString &fileName);
FileError savedButAltered(const QString &fileName, const QString &what, int error);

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

// Follows the name a step at a time, every link on the way by hand (SavePath.cpp).
WalkedName walkToFile(const QString &fileName);

// Whole writes and copies, temporaries and the program's own folders (SaveFiles.cpp).
int writeAllAt(int fd, const char *data, qsizetype left, off_t offset);
int copyBytes(int from, int to, qint64 size);
int flushFolder(int folderFd, bool folderReadable, int fileInIt);
// A short name of fixed length, so that it fits the folder whatever the length of the file's name.
constexpr char TemporaryPrefix[] = ".vellora-";
constexpr char BackupPrefix[] = ".vellora-backup-";
constexpr int TemporaryLetters = 8;
// On a copy of an old text: the file it was taken from and the size that the new text gives it.
constexpr char CopyRecordAttribute[] = "user.vellora-dtp.copy-of";
QByteArray randomLetters();
bool isNameWithLetters(const char *name, const char *prefix);
Descriptor createLockedTemporary(int folderFd, mode_t mode, QByteArray &name);
void removeStaleTemporaries(int folderFd, std::vector<QByteArray> *copies);
std::optional<QString> makeOwnFolders(const QByteArray &path);
Descriptor openPrivateStateFolder(QString &why);
Descriptor existingStateFolder();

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
    int oldFd = -1;   // the file that was checked, opened for reading (or writing, when it may not be read)
    int oldFlags = 0; // its inode flags
    std::optional<QByteArray> capability;
    QByteArray path() const { return childPath(folder, name); }
};

// What a file has besides its bytes (SaveAttributes.cpp).
constexpr char CapabilityAttribute[] = "security.capability";
std::optional<QByteArray> attributeValue(int fd, const char *name);
int inodeFlags(int fd);
int giveBackWhatWritingClears(int fd, const SaveTarget &target);
std::optional<QString> whatWasNotKept(int fd, const SaveTarget &target);
bool keepEverything(int fd, const SaveTarget &target);
std::optional<FileError> checkWhatWritingClears(const SaveTarget &target);

// The two ways of writing the file (SaveByRename.cpp and SaveInPlace.cpp).
struct RenameOutcome {
    bool writeInPlace = false; // the new file could not be given all that the old one has
    std::optional<FileError> error;
};
RenameOutcome replaceByRename(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved);
std::optional<FileError> writeNewFileDirectly(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved);
std::optional<FileError> writeInPlace(const SaveTarget &target, const QByteArray &bytes, FileIdentity *saved);

// After a save has written the file whole, the copies that killed saves left of it go
// (LeftoverCopies.cpp).
void removeCopiesOfSavedFile(const SaveTarget &target, const std::vector<QByteArray> &besideIt);

} // namespace ArticleFile::Saving
