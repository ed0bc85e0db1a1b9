// SPDX-License-Identifier: MIT
// The program's settings file, $XDG_CONFIG_HOME/vellora-dtp/settings.conf (~/.config/vellora-dtp
// by default), of "key=value" lines that several parts of the program share, each owning some keys:
// reading what a key says, one way for every owner, and writing some keys while every other line
// stays as it was, only when that changes what the file says. Qt Core only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace SettingsFile {

// The folder for the file, from the values of XDG_CONFIG_HOME and HOME: empty when there is none
// that is the user's own (no home, a relative one, or a home that belongs to someone else, as a
// program started with another user's environment would have).
QString settingsFolder(const QString &xdgConfigHome, const QString &home);
// The same from this process's environment.
QString settingsFolder();
// The file in the folder, and its name.
QString settingsFile(const QString &folder);
QString fileName();

// A choice that is on or off: "true", "on", "1" or "false", "off", "0"; nothing for another value.
std::optional<bool> boolValue(QStringView value);

// What a file's text says, key by key: each line that says something is "key=value", with the
// blanks around either dropped (a line without "=" is all key).
class Contents
{
public:
    Contents() = default;
    explicit Contents(const QByteArray &text);

    // The values of the key's lines, first to last.
    QStringList values(QStringView key) const;
    // The value of the key's last line; nothing when no line has the key.
    std::optional<QString> value(QStringView key) const;
    // What the last of the key's lines that says on or off says.
    std::optional<bool> flag(QStringView key) const;

private:
    QList<std::pair<QString, QString>> m_lines;
};

// What the file in the folder says; nothing when there is no folder or no file, or it cannot be read.
Contents read(const QString &folder);

// A key's line to be written, or with no value, its lines to be taken out.
struct Change {
    QString key;
    std::optional<QString> value;
};
// Where the keys that a write sets stand among the others' lines.
enum class Place { Start, End };
// A choice set on or off, as "true" or "false".
QList<Change> flagChange(const QString &key, bool on);

// Whether the text says what the changes would write already: one line for each key set, with its
// value, and none for a key taken out.
bool saysAlready(const QByteArray &text, const QList<Change> &changes);
// The text with every line of the changes' keys taken out and the lines of those set put together
// at the place, in the changes' order; every other line stays byte for byte.
QByteArray withChanges(const QByteArray &text, const QList<Change> &changes, Place place = Place::End);

// Reads the file again (another copy of the program may have written other keys meanwhile) and
// writes the changes into it when they change what it says, as writeFile() does. A file that is
// there but cannot be read is left alone rather than written over. The reason on failure, the file
// as it was.
std::optional<QString> write(const QString &folder, const QList<Change> &changes, Place place = Place::End);

// Writes a file of the program's settings into the folder, making the folder (0700, whatever the
// umask) and the folders above it that are missing. The file is replaced whole or not at all,
// through a temporary file renamed into place; a file that was there keeps its mode, a new one is
// for the user alone. The reason on failure.
std::optional<QString> writeFile(const QString &folder, const QString &fileName, const QByteArray &text);

} // namespace SettingsFile
