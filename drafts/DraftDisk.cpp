// SPDX-License-Identifier: MIT
// The system calls of the drafts' writing, as they are when no test stands in for them.
#include "DraftDisk.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace DraftJournal {

ssize_t Disk::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

int Disk::fdatasync(int fd)
{
    return ::fdatasync(fd);
}

int Disk::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int Disk::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

} // namespace DraftJournal
