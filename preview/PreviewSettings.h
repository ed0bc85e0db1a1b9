// SPDX-License-Identifier: MIT
// Whether the preview is shown and how wide it is, kept between runs as keys of the program's
// settings file (SettingsFile) among those that other parts of the program own. Plain functions.
#pragma once

#include "SettingsFile.h"

#include <QByteArray>

namespace Preview {

struct PaneSettings {
    bool shown = false;
    // The pane's width in pixels as the author last left it; 0 until then.
    int width = 0;

    friend bool operator==(const PaneSettings &, const PaneSettings &) = default;
};

// The pane's settings in the file; the defaults for what it does not say or says wrongly.
PaneSettings paneSettings(const SettingsFile::Contents &contents);
// The lines that keep the pane's settings.
QList<SettingsFile::Change> paneChanges(const PaneSettings &settings);
// The text with the pane's settings in place of those it held, every other line as it was.
QByteArray withPaneSettings(const QByteArray &text, const PaneSettings &settings);

} // namespace Preview
