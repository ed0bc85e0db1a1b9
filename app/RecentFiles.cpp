// SPDX-License-Identifier: MIT
#include "RecentFiles.h"

#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RecentFiles {

namespace {

// Ten paths, however long, stay far below it; a larger file is not this program's.
constexpr qint64 LargestFile = 64 * 1024;

QString absoluteName(const QString &fileName)
{
    // A relative name is completed from the current directory, then "." and ".." are folded: with
    // /home/a current, "x/../b.txt" becomes "/home/a/b.txt".
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

} // namespace

QString listFileName()
{
    return QStringLiteral("recent-files");
}

QStringList withFile(QStringList list, const QString &fileName)
{
    const QString name = absoluteName(fileName);
    // Taking out the old entry before prepending moves a known file to the front instead of
    // listing it twice; an eleventh name pushes out the last.
    list.removeAll(name);
    list.prepend(name);
    while (list.size() > MostFiles)
        list.removeLast();
    return list;
}

QByteArray toText(const QStringList &list)
{
    QByteArray text;
    for (const QString &name : list) {
        if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')))
            continue;
        text += QFile::encodeName(name) + '\n';
    }
    return text;
}

QStringList fromText(const QByteArray &text)
{
    QStringList list;
    for (const QByteArray &line : text.split('\n')) {
        // toText() ends each name with a newline, so the split yields an empty last piece.
        if (line.isEmpty())
            continue;
        const QString name = QFile::decodeName(line);
        // Written by hand or by a later version: only absolute names mean one file.
        if (name.startsWith(QLatin1Char('/')) && !list.contains(name) && list.size() < MostFiles)
            list.append(name);
    }
    return list;
}

QString menuCaption(qsizetype index, const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // A single & would mark an access key in the menu and vanish from the name.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Index 0 gives "&1"; index 9 gives (9 + 1) % 10, so "&0". The name goes in last, so that a
    // "%1" within it is not taken for a placeholder.
    return QStringLiteral("&%1 %2").arg((index + 1) % 10).arg(name);
}

} // namespace RecentFiles

RecentFileList::RecentFileList(const QString &folder) : m_folder(folder) {}

QStringList RecentFileList::files() const
{
    if (m_folder.isEmpty())
        return {};
    QFile file(m_folder + QLatin1Char('/') + RecentFiles::listFileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() > RecentFiles::LargestFile)
        return {};
    // The read is capped too, in case the file grows after its size was checked.
    return RecentFiles::fromText(file.read(RecentFiles::LargestFile));
}

std::optional<QString> RecentFileList::add(const QString &fileName)
{
    const QStringList before = files();
    return write(before, RecentFiles::withFile(before, fileName));
}

std::optional<QString> RecentFileList::remove(const QString &fileName)
{
    QStringList after = files();
    const QStringList before = after;
    // The name is compared as it stands, unlike in add(), so it must be spelled as files() returns
    // it.
    after.removeAll(fileName);
    return write(before, after);
}

std::optional<QString> RecentFileList::clear()
{
    return write(files(), {});
}

std::optional<QString> RecentFileList::write(const QStringList &before, const QStringList &after)
{
    // Without a folder the caller gets the same empty result as after a successful write.
    if (after == before || m_folder.isEmpty())
        return std::nullopt;
    return SettingsFile::writeFile(m_folder, RecentFiles::listFileName(), RecentFiles::toText(after));
}
