// SPDX-License-Identifier: MIT
// Program entry: the fixed set of windows, the main window maximised, then the event loop until
// the main window closes.
#include "CommandLine.h"
#include "ProgramWindows.h"

#include <QApplication>

#include <vector>

int main(int argc, char *argv[])
{
    // Qt sees only the arguments before "--", so that it cannot take a file named "-reverse" for
    // its own option. Both stay valid for as long as the application.
    int qtArgc = CommandLine::optionsEnd(argc, argv);
    std::vector<char *> qtArgv(argv, argv + qtArgc);
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());
    // No display name: Qt would append it to every window caption on X11.
    QApplication::setApplicationName(QStringLiteral("vellora-dtp"));
    QApplication::setDesktopFileName(QStringLiteral("vellora-dtp"));

    ProgramWindows windows(CommandLine::startupArguments(QApplication::arguments(), argc, argv));
    windows.showMain();
    return QApplication::exec();
}
