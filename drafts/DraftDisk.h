// SPDX-License-Identifier: MIT
// What the drafts ask of the system: the calls of their writing, which tests make fail (a full
// disk, a flush that fails), and which folder may hold drafts at all.
#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace DraftJournal {

// What the journal's writing asks of the system, so that tests can make a disk full or a flush fail.
class Disk
{
public:
    virtual ~Disk() = default;
    // Each returns as the system call does, with errno set on failure.
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int fdatasync(int fd);
    virtual int rename(const char *from, const char *to);
    // The folder's entries made durable.
    virtual int syncFolder(const QString &folder);
};

// Makes sure the folder exists (with `create`, together with its missing parents, each for this
// user alone whatever the umask) and belongs to this user alone (0700, not a link); the reason
// when it cannot be used.
std::optional<QString> checkFolder(const QString &folder, bool create);

} // namespace DraftJournal
