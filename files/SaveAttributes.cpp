// SPDX-License-Identifier: MIT
// What a file has besides its bytes, and what a save gives the new file or gives back after
// writing: owner, group, permissions, extended attributes, inode flags, set-id bits and the file
// capability.
#include "SaveSupport.h"

#include <algorithm>
#include <cerrno>

#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

namespace ArticleFile::Saving {

namespace {

// The set-id bits that writing a file clears: set-user-ID always, set-group-ID when it goes with
// the group's execute bit (without it, the bit marks a file for mandatory locking, which stays).
mode_t bitsClearedByWriting(mode_t mode)
{
    return (mode & S_ISUID) | ((mode & S_ISGID) && (mode & S_IXGRP) ? S_ISGID : 0);
}

// The names of a file's extended attributes (access control lists among them), or nothing when
// they cannot be read; a file system without them has none.
std::optional<std::vector<QByteArray>> attributeNames(int fd)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<QByteArray>{}) : std::nullopt;
        QByteArray names(size, Qt::Uninitialized);
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got < 0 && errno == ERANGE)
            continue; // one was added meanwhile
        if (got < 0)
            return std::nullopt;
        std::vector<QByteArray> result;
        for (const QByteArray &name : names.first(got).split('\0')) {
            if (!name.isEmpty())
                result.push_back(name);
        }
        return result;
    }
    return std::nullopt;
}

// Gives the new file every extended attribute of the old one and no other; false when one of
// them cannot be read or given (a `security.` or `trusted.` attribute needs privilege).
bool copyAttributes(int oldFd, int fd)
{
    const auto oldNames = attributeNames(oldFd);
    if (!oldNames)
        return false;
    for (const QByteArray &name : *oldNames) {
        const std::optional<QByteArray> value = attributeValue(oldFd, name.constData());
        if (!value || ::fsetxattr(fd, name.constData(), value->constData(), size_t(value->size()), 0) != 0)
            return false;
    }
    // The folder's default access list, or a label of the system's, gave the new file some of its own.
    const auto newNames = attributeNames(fd);
    if (!newNames)
        return false;
    for (const QByteArray &name : *newNames) {
        if (std::find(oldNames->begin(), oldNames->end(), name) == oldNames->end() &&
            ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    return true;
}

// The inode flags that chattr sets on a file and that a new file does not get from the old one
// (no dump, no access times, synchronous writes, no copy on write and the like). Append-only and
// immutable files are not saved at all; the flags that the file system keeps for itself (extents,
// inline data, encryption, verity) are not the user's.
constexpr int CarriedInodeFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                                  FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_DAX_FL;

// Whether the process holds that capability, as root does.
bool hasCapability(int capability)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

} // namespace

// One extended attribute's value, or nothing when the file has none of that name or it cannot be read.
std::optional<QByteArray> attributeValue(int fd, const char *name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return std::nullopt;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(fd, name, value.data(), size_t(value.size()));
        if (got >= 0)
            return value.first(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// A file's inode flags, or 0 on a file system that has none.
int inodeFlags(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// What writing clears, put back: the set-id bits and the file capability. Errno on failure.
int giveBackWhatWritingClears(int fd, const SaveTarget &target)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0)
        return errno;
    if ((now.st_mode & 07777) != (target.old.st_mode & 07777) && ::fchmod(fd, target.old.st_mode & 07777) != 0)
        return errno;
    if (target.capability) {
        const std::optional<QByteArray> present = attributeValue(fd, CapabilityAttribute);
        if (present != target.capability && ::fsetxattr(fd, CapabilityAttribute, target.capability->constData(),
                                                        size_t(target.capability->size()), 0) != 0)
            return errno;
    }
    return 0;
}

// Whether the written file, once flushed, has what it must: the old mode and capability.
std::optional<QString> whatWasNotKept(int fd, const SaveTarget &target)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0 || (now.st_mode & 07777) != (target.old.st_mode & 07777))
        return QStringLiteral("permissions");
    if (target.capability && attributeValue(fd, CapabilityAttribute) != target.capability)
        return QStringLiteral("file capability");
    return std::nullopt;
}

// Gives the new file the old one's owner, group, permissions, extended attributes and inode
// flags; false when it cannot have all of them (only the superuser can give a file to another
// owner, and anyone only a group they belong to), or when any of those steps fails.
bool keepEverything(int fd, const SaveTarget &target)
{
    const struct stat &old = target.old;
    struct stat current = {};
    if (::fstat(fd, &current) != 0)
        return false;
    if ((current.st_uid != old.st_uid || current.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // Set after the owner, which would clear a set-id bit; the access list after the mode, which
    // it sets again from its own entries.
    if (::fchmod(fd, old.st_mode & 07777) != 0 || !copyAttributes(target.oldFd, fd))
        return false;
    // Set while the file is empty, as some of them (no copy on write) must be.
    const int newFlags = inodeFlags(fd);
    if ((newFlags & CarriedInodeFlags) != (target.oldFlags & CarriedInodeFlags)) {
        int flags = (newFlags & ~CarriedInodeFlags) | (target.oldFlags & CarriedInodeFlags);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0 ||
            (inodeFlags(fd) & CarriedInodeFlags) != (target.oldFlags & CarriedInodeFlags))
            return false;
    }
    if (::fstat(fd, &current) != 0)
        return false;
    return current.st_uid == old.st_uid && current.st_gid == old.st_gid &&
           (current.st_mode & 07777) == (old.st_mode & 07777);
}

// Refuses a save in place that would lose what the saver cannot give back after writing: the
// set-id bits (only the owner may set them again) and a file capability (only an administrator).
std::optional<FileError> checkWhatWritingClears(const SaveTarget &target)
{
    const mode_t cleared = bitsClearedByWriting(target.old.st_mode);
    if (cleared && target.old.st_uid != ::geteuid() && !hasCapability(CAP_FOWNER))
        return setIdBitsWouldGo(target.fileName, cleared);
    if (target.capability && !hasCapability(CAP_SETFCAP))
        return capabilityWouldGo(target.fileName);
    return std::nullopt;
}

} // namespace ArticleFile::Saving
