// SPDX-License-Identifier: MIT
// The program-wide chord dispatch: every key press in any window of the program is looked up in
// the menu table before the focused control sees it; a match runs its command and uses the key up.
#pragma once

#include <QObject>

class MainWindow;

class ChordFilter : public QObject
{
    Q_OBJECT

public:
    // Runs the commands on the main window, which outlives the filter.
    explicit ChordFilter(MainWindow *mainWindow) : m_mainWindow(mainWindow) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MainWindow *m_mainWindow;
};
