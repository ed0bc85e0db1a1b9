// SPDX-License-Identifier: MIT
// File > Open Recent's list: the articles last opened or saved, newest first, kept in a small file
// of its own beside the settings file. Every change reads the file again first, so that what
// another copy of the program added meanwhile stays, and writes it only when the list changed.
// No widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace RecentFiles {

inline constexpr qsizetype MostFiles = 10;
// The file's name in the settings folder.
QString listFileName();

// The list with the file first, each file once, at most MostFiles; names are made absolute and
// clean (never resolved: the link that was opened is what the list shows).
QStringList withFile(QStringList list, const QString &fileName);
// The file's text for the list, one name a line in the file system's own encoding, and back; a
// name that cannot stand on one line is left out.
QByteArray toText(const QStringList &list);
QStringList fromText(const QByteArray &text);

// The menu item's caption for the file at that place of the list: its access key (1 to 9, then 0
// for the tenth), then the file's bare name.
QString menuCaption(qsizetype index, const QString &fileName);

} // namespace RecentFiles

class RecentFileList
{
public:
    // An empty folder keeps nothing: the list stays empty.
    explicit RecentFileList(const QString &folder);

    // The list as the file holds it now.
    QStringList files() const;
    // Each changes the list as the file holds it now; nothing is written when nothing changes.
    // The reason when the file could not be written.
    std::optional<QString> add(const QString &fileName);
    std::optional<QString> remove(const QString &fileName);
    std::optional<QString> clear();

private:
    std::optional<QString> write(const QStringList &before, const QStringList &after);

    const QString m_folder;
};
