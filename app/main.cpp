// SPDX-License-Identifier: MIT
// Program entry: the fixed set of windows, the main window maximised, then the event loop until
// the main window closes.
#include "ProgramWindows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // No display name: Qt would append it to every window caption on X11.
    QApplication::setApplicationName(QStringLiteral("vellora-dtp"));
    QApplication::setDesktopFileName(QStringLiteral("vellora-dtp"));

    ProgramWindows windows(QApplication::arguments());
    windows.showMain();
    return QApplication::exec();
}
