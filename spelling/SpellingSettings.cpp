// SPDX-License-Identifier: MIT
#include "SpellingSettings.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace SpellingSettings {

namespace {

const QString FileName = QStringLiteral("settings.conf");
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

QByteArray toText(const Settings &settings)
{
    QByteArray text;
    text += "check-spelling=" + QByteArray(settings.checkSpelling ? "true" : "false") + '\n';
    if (!settings.language.isEmpty())
        text += "spelling-language=" + settings.language.toUtf8() + '\n';
    for (const QString &line : settings.otherLines)
        text += line.toUtf8() + '\n';
    return text;
}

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
                      equals < 0 ? QStringView() : trimmed.sliced(equals + 1).trimmed(), trimmed});
    }
    return lines;
}

std::optional<bool> boolValue(QStringView value)
{
    if (value == u"true" || value == u"on" || value == u"1")
        return true;
    if (value == u"false" || value == u"off" || value == u"0")
        return false;
    return std::nullopt;
}

Settings fromText(const QByteArray &text)
{
    Settings settings;
    QString decoded;
    for (const Line &line : linesOf(text, decoded)) {
        if (line.key == u"check-spelling")
            settings.checkSpelling = boolValue(line.value).value_or(settings.checkSpelling);
        else if (line.key == u"spelling-language")
            settings.language = line.value.toString();
        else
            settings.otherLines.append(line.text.toString());
    }
    return settings;
}

Settings read(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QFile file(settingsFile(folder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestFile)
        return {};
    return fromText(file.read(LargestFile));
}

std::optional<QString> write(const QString &folder, const Settings &settings)
{
    return writeFile(folder, FileName, toText(settings));
}

std::optional<QString> writeFile(const QString &folder, const QString &fileName, const QByteArray &text)
{
    if (folder.isEmpty())
        return QStringLiteral("there is no home folder of this user to keep settings in");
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

    QSaveFile file(folder + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.fileName() + QStringLiteral(": ") + file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size() || !file.commit())
        return file.fileName() + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

} // namespace SpellingSettings
