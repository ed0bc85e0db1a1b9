// SPDX-License-Identifier: MIT
// The spelling choices kept between runs: "Check Spelling" on or off and the language, as two keys
// of the program's settings file (SettingsFile), written only when the user changes one of them.
// No widgets.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace SpellingSettings {

struct Settings {
    bool checkSpelling = true;
    // Empty until the user chose one.
    QString language;

    friend bool operator==(const Settings &, const Settings &) = default;
};

// The settings in the folder; the defaults for what the file does not say, or when there is no
// file or it cannot be read.
Settings read(const QString &folder);
// Writes the settings into the file, every other line kept; the reason on failure.
std::optional<QString> write(const QString &folder, const Settings &settings);

// The settings in a file's text, and the text with the settings written into it.
Settings fromText(const QByteArray &text);
QByteArray toText(const Settings &settings, const QByteArray &text = {});

} // namespace SpellingSettings
