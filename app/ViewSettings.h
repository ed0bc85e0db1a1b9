// SPDX-License-Identifier: MIT
// The View menu's choices kept between runs, as keys of the program's settings file
// (SettingsFile) among those of the other parts of the program. No widgets.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ViewSettings {

struct Settings {
    bool lineNumbers = true;
    bool highlightCurrentLine = true;
    bool wordWrap = true;
    // The text's size in points; none for the desktop's own.
    std::optional<qreal> textSize;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// The text with the settings written into it, every other line kept.
QByteArray toText(const Settings &settings, const QByteArray &text = {});
// A size outside the zoom's limits is brought within them; a value that is no number is ignored.
Settings fromText(const QByteArray &text);

// The settings in the folder (SettingsFile::settingsFolder()); the defaults when there is no
// folder or no file, or it cannot be read.
Settings read(const QString &folder);
// Writes the settings, the file replaced whole or not at all; the reason on failure.
std::optional<QString> write(const QString &folder, const Settings &settings);

// Reads the file again, makes the change and writes it, only when that changes what the file says:
// another copy of the program may have written other choices meanwhile. The reason on failure.
template <typename Change> std::optional<QString> update(const QString &folder, Change change)
{
    Settings settings = read(folder);
    const Settings before = settings;
    change(settings);
    if (settings == before || folder.isEmpty())
        return std::nullopt;
    return write(folder, settings);
}

} // namespace ViewSettings
