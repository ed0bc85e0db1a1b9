// SPDX-License-Identifier: MIT
// The spelling choices kept between runs: "Check Spelling" on or off and the language, in one
// small file, $XDG_CONFIG_HOME/vellora-dtp/settings.conf (~/.config/vellora-dtp by default), which
// is written only when the user changes one of them. No widgets.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace SpellingSettings {

struct Settings {
    bool checkSpelling = true;
    // Empty until the user chose one.
    QString language;
    // Lines of the file that this version does not know, written back as they were.
    QStringList otherLines;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// The folder for the file, from the values of XDG_CONFIG_HOME and HOME: empty when there is none
// that is the user's own (no home, a relative one, or a home that belongs to someone else, as a
// program started with another user's environment would have).
QString settingsFolder(const QString &xdgConfigHome, const QString &home);
// The same from this process's environment.
QString settingsFolder();
QString settingsFile(const QString &folder);

// The settings in the folder; the defaults for what the file does not say, or when there is no
// file or it cannot be read.
Settings read(const QString &folder);
// Writes the settings to the file, making the folder (0700, whatever the umask) and the folders
// above it that are missing; the file is replaced whole or not at all. The reason on failure.
std::optional<QString> write(const QString &folder, const Settings &settings);
// Writes another file of the program's settings into the folder, in the same safe way.
std::optional<QString> writeFile(const QString &folder, const QString &fileName, const QByteArray &text);

// One line of the file that says something: "key=value", with the blanks around either dropped
// (a line without "=" is all key); `text` is the line as it is kept when nobody knows the key.
struct Line {
    QStringView key;
    QStringView value;
    QStringView text;
};
// The lines of a file's text, decoded into `decoded`, which they point into.
QList<Line> linesOf(const QByteArray &text, QString &decoded);
// A choice that is on or off: "true", "on", "1" or "false", "off", "0"; nothing for another value.
std::optional<bool> boolValue(QStringView value);

// The file's text for the settings, and the settings in a file's text.
QByteArray toText(const Settings &settings);
Settings fromText(const QByteArray &text);

} // namespace SpellingSettings
