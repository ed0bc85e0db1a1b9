// SPDX-License-Identifier: MIT
// The program's fixed set of windows: the main window and the thirteen dialogs, each created once
// in a fixed order and alive until the run ends.
#pragma once

#include <QStringList>

#include <memory>

class ChordFilter;

class ProgramWindows
{
public:
    // Creates the main window (which opens the start-up file named by the first argument), then
    // every dialog, hidden; sets the program-wide references and starts the chord dispatch.
    explicit ProgramWindows(const QStringList &arguments);
    ~ProgramWindows();

    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    // Shows the main window maximised with the text area focused.
    void showMain();

private:
    std::unique_ptr<ChordFilter> m_chordFilter;
};
