// SPDX-License-Identifier: MIT
#include "SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

const QString FileName = QStringLiteral("settings.conf");
const QString NoFolder = QStringLiteral("there is no home folder of this user to keep settings in");
// Far more than every owner's keys: a larger file is not one the program wrote.
constexpr qint64 LargestFile = 64 * 1024;

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool ownedByUser(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_uid == ::geteuid();
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Creates the folder and the missing ones above it, each for the user alone.
std::optional<QString> makeFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {
    };
    if (::lstat(path.constData(), &status) == 0)
        return std::nullopt;
    if (errno != ENOENT)
        return folder + QStringLiteral(": ") + reason(errno);
    const QString parent = parentOf(folder);
    if (parent == folder)
        return folder + QStringLiteral(": ") + reason(ENOENT);
    if (const std::optional<QString> failed = makeFolder(parent))
        return failed;
    // The umask may take bits from mkdir's mode, never add them; the mode is set again so that a
    // strict umask cannot leave the folder unusable either.
    if ((::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) || ::chmod(path.constData(), 0700) != 0)
        return folder + QStringLiteral(": ") + reason(errno);
    return std::nullopt;
}

// The nearest folder at or above the path that exists.
QString existingAncestor(QString path)
{
    struct stat status {
    };
    while (::lstat(QFile::encodeName(path).constData(), &status) != 0 && path != QStringLiteral("/"))
        path = parentOf(path);
    return path;
}

// One line of a file that says something.
struct Line {
    QStringView key;
    QStringView value;
};

// The lines of a file's text, decoded into `decoded`, which they point into.
QList<Line> linesOf(const QByteArray &text, QString &decoded)
{
    decoded = QString::fromUtf8(text);
    QList<Line> lines;
    for (const QStringView line : QStringView(decoded).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        lines.append({equals < 0 ? trimmed : trimmed.left(equals).trimmed(),
                      equals < 0 ? QStringView() : trimmed.sliced(equals + 1).trimmed()});
    }
    return lines;
}

// The key of one line of the file as it is on disk, as linesOf() reads it.
QString keyOf(const QByteArray &line)
{
    const QString trimmed = QString::fromUtf8(line).trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    return equals < 0 ? trimmed : trimmed.left(equals).trimmed();
}

bool breaksALine(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A change that the file could not hold as one line of that key.
std::optional<QString> faultIn(const QList<Change> &changes)
{
    for (const Change &change : changes) {
        const QString &key = change.key;
        if (key.trimmed() != key || key.isEmpty() || key.contains(QLatin1Char('=')) || breaksALine(key))
            return QStringLiteral("\"%1\" cannot be a key of the settings file").arg(key);
        if (change.value && breaksALine(*change.value))
            return QStringLiteral("the value of %1 cannot be kept in one line of the settings file").arg(key);
    }
    return std::nullopt;
}

// The file's text for a write: nothing when there is no file yet; the reason when one is there
// that cannot be read, which a write would lose.
std::optional<QString> readForWrite(const QString &path, QByteArray &text)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": ") + file.errorString() + QStringLiteral("; it was left as it was");
    if (file.size() > LargestFile)
        return path + QStringLiteral(" is larger than a settings file; it was left as it was");
    text = file.read(LargestFile);
    if (file.error() != QFileDevice::NoError)
        return path + QStringLiteral(": ") + file.errorString() + QStringLiteral("; it was left as it was");
    return std::nullopt;
}

} // namespace

QString settingsFolder(const QString &xdgConfigHome, const QString &home)
{
    // A relative value would name a different folder from every working folder; desktops ignore it.
    if (xdgConfigHome.startsWith(QLatin1Char('/')))
        return xdgConfigHome + QStringLiteral("/vellora-dtp");
    if (!home.startsWith(QLatin1Char('/')) || home == QStringLiteral("/") || !ownedByUser(home))
        return {};
    return home + QStringLiteral("/.config/vellora-dtp");
}

QString settingsFolder()
{
    return settingsFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME"));
}

QString settingsFile(const QString &folder)
{
    return folder + QLatin1Char('/') + FileName;
}

QString fileName()
{
    return FileName;
}

std::optional<bool> boolValue(QStringView value)
{
    if (value == u"true" || value == u"on" || value == u"1")
        return true;
    if (value == u"false" || value == u"off" || value == u"0")
        return false;
    return std::nullopt;
}

Contents::Contents(const QByteArray &text)
{
    QString decoded;
    for (const Line &line : linesOf(text, decoded))
        m_lines.append({line.key.toString(), line.value.toString()});
}

QStringList Contents::values(QStringView key) const
{
    QStringList found;
    for (const auto &[lineKey, value] : m_lines) {
        if (lineKey == key)
            found.append(value);
    }
    return found;
}

std::optional<QString> Contents::value(QStringView key) const
{
    const QStringList found = values(key);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found.last());
}

std::optional<bool> Contents::flag(QStringView key) const
{
    std::optional<bool> on;
    for (const QString &value : values(key)) {
        if (const std::optional<bool> said = boolValue(value))
            on = said;
    }
    return on;
}

Contents read(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QFile file(settingsFile(folder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestFile)
        return {};
    return Contents(file.read(LargestFile));
}

QList<Change> flagChange(const QString &key, bool on)
{
    return {{key, on ? QStringLiteral("true") : QStringLiteral("false")}};
}

bool saysAlready(const QByteArray &text, const QList<Change> &changes)
{
    const Contents contents(text);
    return std::all_of(changes.cbegin(), changes.cend(), [&contents](const Change &change) {
        const QStringList values = contents.values(change.key);
        return change.value ? values == QStringList{*change.value} : values.isEmpty();
    });
}

QByteArray withChanges(const QByteArray &text, const QList<Change> &changes, Place place)
{
    QByteArray written;
    for (const Change &change : changes) {
        if (change.value)
            written += change.key.toUtf8() + '=' + change.value->toUtf8() + '\n';
    }
    QByteArray kept;
    QList<QByteArray> lines = text.split('\n');
    // The split of a text that ends its last line has an empty piece after it, which is no line.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray &line : std::as_const(lines)) {
        const QString key = keyOf(line);
        const bool changed =
            std::any_of(changes.cbegin(), changes.cend(), [&key](const Change &change) { return change.key == key; });
        if (!changed)
            kept += line + '\n';
    }
    return place == Place::Start ? written + kept : kept + written;
}

std::optional<QString> write(const QString &folder, const QList<Change> &changes, Place place)
{
    if (folder.isEmpty())
        return NoFolder;
    if (const std::optional<QString> fault = faultIn(changes))
        return fault;
    QByteArray text;
    if (const std::optional<QString> unreadable = readForWrite(settingsFile(folder), text))
        return unreadable;
    if (saysAlready(text, changes))
        return std::nullopt;
    return writeFile(folder, FileName, withChanges(text, changes, place));
}

std::optional<QString> writeFile(const QString &folder, const QString &fileName, const QByteArray &text)
{
    if (folder.isEmpty())
        return NoFolder;
    // Whoever runs the program with another user's environment (sudo keeping HOME) must not leave
    // files of theirs in that user's home.
    const QString ancestor = existingAncestor(folder);
    if (ancestor != folder && !ownedByUser(ancestor))
        return ancestor + QStringLiteral(" belongs to another user");
    if (const std::optional<QString> failed = makeFolder(folder))
        return failed;
    struct stat status {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return folder + QStringLiteral(": ") + reason(errno);
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to another user");
    if ((status.st_mode & 022) != 0)
        return folder + QStringLiteral(" can be changed by other users");

    const QString path = folder + QLatin1Char('/') + fileName;
    const bool isNew = !QFileInfo::exists(path);
    // The temporary file takes the mode of the file that it replaces.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.fileName() + QStringLiteral(": ") + file.errorString();
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size() || !file.commit())
        return file.fileName() + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

} // namespace SettingsFile
