// SPDX-License-Identifier: MIT
// The file operations that the drafts' journal, its folder and its writer share.
#include "DraftFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DraftJournal::Files {

// A failure can leave the first part of the bytes in the file, so markOvertaken notes the old end
// first and cuts back to it.
bool writeAll(Disk &disk, int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = disk.write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of zero bytes sets no errno and would keep this loop turning, so it counts as an
        // I/O error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads from offset 0 with pread, so the descriptor's own position stays put. An error gives fewer
// bytes or none, not a failure.
QByteArray readAll(int fd)
{
    QByteArray bytes;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return bytes;
    bytes.resize(qsizetype(status.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // Drops the unfilled tail if the file shrank after fstat or a read failed.
    bytes.truncate(done);
    return bytes;
}

std::optional<QByteArray> readFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // A short read still returns a value here, so callers compare size and checksum.
    QByteArray bytes = readAll(fd);
    ::close(fd);
    return bytes;
}

QString randomName()
{
    // Padded to a fixed width: 0x2a gives 000000000000002a.
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

QString pathIn(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

int createLocked(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close and unlink may overwrite the errno that flock set.
        const int error = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        errno = error;
        return -1;
    }
    return fd;
}

void truncateTo(int fd, qint64 size)
{
    while (::ftruncate(fd, off_t(size)) != 0 && errno == EINTR) {
    }
}

void removeFile(const QString &path)
{
    // TakenDraft::remove passes an empty base path when the draft's baseSize is 0.
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
}

} // namespace DraftJournal::Files
