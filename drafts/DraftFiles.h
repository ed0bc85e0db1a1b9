// SPDX-License-Identifier: MIT
// The few file operations that the drafts' journal, its folder and its writer share: whole writes
// through the (possibly faulty) disk, whole reads, locked new files, hidden temporary names.
#pragma once

#include "DraftDisk.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace DraftJournal::Files {

// Writes everything through the disk, or fails with errno set.
bool writeAll(Disk &disk, int fd, QByteArrayView bytes);
QByteArray readAll(int fd);
// The file's bytes, not following a link; nothing when it cannot be opened.
std::optional<QByteArray> readFile(const QString &path);
QString randomName();
QString pathIn(const QString &folder, const QString &name);
// Creates a new file for this user alone, locked; -1 with errno set otherwise.
int createLocked(const QString &path);
// The journal cut back to its whole records; when even that fails, the next write goes over the rest.
void truncateTo(int fd, qint64 size);
void removeFile(const QString &path);

} // namespace DraftJournal::Files
