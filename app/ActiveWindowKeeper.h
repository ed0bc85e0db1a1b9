// SPDX-License-Identifier: MIT
// Keeps the window that the user worked in active across a command that asks through modal boxes
// (file dialogs, the overwrite question, the error box). When such a box closes, the window manager
// hands activation to the box's parent, the main window, and may raise it with the box; a chord
// typed in a dialog would leave that dialog buried under the main window.
#pragma once

#include <QPointer>
#include <QWidget>

class ActiveWindowKeeper
{
public:
    // Remembers the window that is active now.
    ActiveWindowKeeper();
    // Raises and activates the remembered window again if it is still shown and another one has
    // become active meanwhile.
    ~ActiveWindowKeeper();

    // The command has sent the user to another window (a refused save selects the character it
    // could not write in the main window's text area); that one is kept instead.
    void keep(QWidget *window) { m_window = window; }

    ActiveWindowKeeper(const ActiveWindowKeeper &) = delete;
    ActiveWindowKeeper &operator=(const ActiveWindowKeeper &) = delete;

private:
    QPointer<QWidget> m_window;
};
