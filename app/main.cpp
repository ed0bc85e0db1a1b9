// SPDX-License-Identifier: MIT
// Program entry: the fixed set of windows, the main window maximised, then the event loop until
// the main window closes. Whichever way the program ends short of a crash, the draft of unsaved
// text is on disk first; nothing asks.
#include "ArticleFileSystem.h"
#include "CommandLine.h"
#include "Document.h"
#include "DocumentDrafts.h"
#include "ExitSignals.h"
#include "MainWindow.h"
#include "ProgramWindows.h"

#include <QApplication>

#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Laying out a paragraph of some megabytes takes and gives back tens of megabytes at once.
    // glibc's own threshold rises with every large block freed, so that the next ones come from the
    // heap, where what is freed stays with the process and the peak grows by the file's size; with
    // a fixed threshold each block of 4 MB or more is mapped and returned whole. Smaller thresholds
    // cost loading time in page faults.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
#endif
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
    DocumentDrafts *const drafts = windows.mainWindow()->drafts();
    drafts->keep(ArticleFile::privateStateFolder());
    windows.mainWindow()->document()->lookForLeftoverCopies();
    // A logout may end the program without closing its windows once this has been answered.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, drafts, [drafts] { drafts->flush(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, drafts, [drafts] { drafts->flush(); });
    const ExitSignals exitSignals([drafts] {
        drafts->flush();
        // Modal boxes and dialogs end their own event loops first.
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    windows.showMain();
    return QApplication::exec();
}
