// SPDX-License-Identifier: MIT
// Whether the preview is shown and how wide it is, kept between runs as lines of the program's
// settings file among those that other parts of the program own. Plain functions of those lines.
#pragma once

#include <QStringList>

namespace Preview {

struct PaneSettings {
    bool shown = false;
    // The pane's width in pixels as the author last left it; 0 until then.
    int width = 0;

    friend bool operator==(const PaneSettings &, const PaneSettings &) = default;
};

// The pane's settings among the lines; the defaults for what they do not say or say wrongly.
PaneSettings paneSettings(const QStringList &lines);
// The lines with the pane's settings in place of those they held, every other line as it was.
QStringList withPaneSettings(const QStringList &lines, const PaneSettings &settings);

} // namespace Preview
