// SPDX-License-Identifier: MIT
// What the colouring of the markup costs: the same build with colouring on and off, in turns, on
// articles of 1, 10 and 50 MB and one of 4 MB in a single line; or, with "spelling", what the
// spelling underlines cost: the colours on, spelling on and off.
//
//   bench_colouring [spelling] [ROUNDS]   (default 5 rounds of each, on and off taken in turns)
//
// For each article and each setting it prints the medians of:
//   shown    File > Open in a shown window until the start of the article is painted
//   whole    the same until all of it is in and painted
//   first    the first key typed after the load, at the start of the article, until it is painted
//   key      on the 50 MB article and the single line: a key typed in the middle until it is painted
//   page     on the same: Page Down until the next screen is painted
//   jump     on the same: the caret put far off, a fifth of the article at a time, until
//            the screen around it is painted
//   idle     the processor time used in the second after the load, while nobody touches it
//   peak     the peak resident memory (VmHWM) of a fresh process that opens it (one per setting)
// The articles are written by bench_files --generate, which must stand beside this program.
// Without a display it runs on the offscreen platform.
#include "BenchSupport.h"
#include "Document.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "MarkupColouring.h"
#include "ProgramWindows.h"
#include "Speller.h"
#include "SpellingControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Bench::openWith;
using Bench::PaintWatcher;

double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    std::vector<double> shown, whole, first, key, page, jump, idle;
    double peak = 0;
};

// Whether on and off is the colouring (spelling on with it), or spelling (the colours on).
bool spellingMode = false;

// A main window, shown, with colouring or spelling on or off, that opens the file when asked.
struct Session {
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    EditBuffer *area = windows.mainWindow()->textArea;

    Session(const QString &file, bool on)
    {
        area->markupColouring()->setEnabled(on || spellingMode);
        // Started now rather than after the first paint, so that no round meets it half way.
        SpellingControl *spelling = windows.mainWindow()->spelling();
        spelling->start();
        if (spellingMode && !spelling->speller()->isAvailable())
            std::fprintf(stderr, "spelling cannot be measured: %s\n",
                         qPrintable(spelling->speller()->unavailableReason()));
        spelling->setChecking(on || !spellingMode);
        openWith(windows.mainWindow(), file);
        PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }

    // Open until shown, and until whole; in ms.
    std::pair<double, double> open()
    {
        QElapsedTimer clock;
        clock.start();
        double shown = 0;
        {
            PaintWatcher watcher(area->viewport());
            windows.mainWindow()->document()->open();
            shown = watcher.waitForPaint();
        }
        while (windows.mainWindow()->document()->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The paint after the last part.
        PaintWatcher watcher(area->viewport());
        area->viewport()->update();
        watcher.waitForPaint();
        return {shown, double(clock.nsecsElapsed()) / 1e6};
    }

    double typeAndPaint(int key)
    {
        PaintWatcher watcher(area->viewport());
        QTest::keyClick(area, Qt::Key(key));
        return watcher.waitForPaint();
    }
};

bool measure(const QString &file, bool on, bool keys, Figures &figures)
{
    Session session(file, on);
    const auto [shown, whole] = session.open();
    figures.shown.push_back(shown);
    figures.whole.push_back(whole);
    if (session.windows.mainWindow()->document()->fileName() != file)
        return false;
    const double before = processorMs();
    idleFor(1000);
    figures.idle.push_back(processorMs() - before);
    figures.first.push_back(session.typeAndPaint(Qt::Key_A));
    if (keys) {
        QTextCursor middle(session.area->document());
        middle.setPosition(session.area->document()->characterCount() / 2);
        session.area->setTextCursor(middle);
        session.area->centerCursor();
        {
            PaintWatcher watcher(session.area->viewport());
            session.area->viewport()->update();
            watcher.waitForPaint();
        }
        for (int i = 0; i < 5; ++i)
            figures.key.push_back(session.typeAndPaint(Qt::Key_A));
        for (int i = 0; i < 5; ++i)
            figures.page.push_back(session.typeAndPaint(Qt::Key_PageDown));
        // Far across the article, where nothing was shown yet.
        for (const double share : {0.2, 0.4, 0.6, 0.8}) {
            QTextCursor far(session.area->document());
            far.setPosition(int(session.area->document()->characterCount() * share));
            PaintWatcher watcher(session.area->viewport());
            session.area->setTextCursor(far);
            session.area->centerCursor();
            figures.jump.push_back(watcher.waitForPaint());
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const Bench::Application app(argc, argv);

    // A child that only opens one file, for its memory peak.
    if (argc == 5 && qstrcmp(argv[1], "--peak") == 0) {
        spellingMode = qstrcmp(argv[4], "spelling") == 0;
        Session session(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "on") == 0);
        session.open();
        std::printf("%lld\n", Bench::memoryFigure("VmHWM"));
        return 0;
    }

    int argument = 1;
    spellingMode = argc > argument && qstrcmp(argv[argument], "spelling") == 0;
    if (spellingMode)
        ++argument;
    const int rounds = Bench::rounds(argc - argument + 1, argv + argument - 1, 5);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // Spelling on and off is no choice of the user's to keep.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    const QString generator = Bench::articleGenerator();
    struct Article {
        const char *name;
        QStringList generate;
        bool keys;
    };
    const Article articles[] = {
        {"1 MB", {QStringLiteral("1")}, false},
        {"10 MB", {QStringLiteral("10")}, false},
        {"50 MB", {QStringLiteral("50")}, true},
        {"4 MB, 1 line", {QStringLiteral("4"), QStringLiteral("1")}, true},
    };
    std::printf("platform: %s; medians of %d rounds, %s on and off in turns; times in ms\n",
                qPrintable(QGuiApplication::platformName()), rounds, spellingMode ? "spelling" : "colouring");
    std::printf("%-13s %-4s %8s %8s %8s %8s %8s %8s %8s %9s\n", "article", "", "shown", "whole", "first", "key", "page",
                "jump", "idle", "peak MB");
    for (const Article &article : articles) {
        const QString file = folder.filePath(
            QString::fromLatin1(article.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".txt"));
        if (QProcess::execute(generator, QStringList{QStringLiteral("--generate"), file} + article.generate) != 0) {
            std::fprintf(stderr, "could not generate %s with %s\n", article.name, qPrintable(generator));
            return 1;
        }
        Figures on;
        Figures off;
        for (int round = 0; round < rounds; ++round) {
            // Which goes first alternates, so that neither always meets a warm or a cold cache.
            for (const bool colouring : {round % 2 == 0, round % 2 != 0}) {
                if (!measure(file, colouring, article.keys, colouring ? on : off)) {
                    std::fprintf(stderr, "the %s round failed\n", article.name);
                    return 1;
                }
            }
        }
        for (const bool colouring : {true, false}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--peak"), file, colouring ? QStringLiteral("on") : QStringLiteral("off"),
                         spellingMode ? QStringLiteral("spelling") : QStringLiteral("colouring")});
            if (!child.waitForFinished(300000) || child.exitCode() != 0) {
                std::fprintf(stderr, "the memory round failed\n");
                return 1;
            }
            (colouring ? on : off).peak = child.readAllStandardOutput().trimmed().toDouble() / 1e6;
        }
        for (const bool colouring : {true, false}) {
            const Figures &figures = colouring ? on : off;
            std::printf("%-13s %-4s %8.1f %8.1f %8.2f %8.2f %8.2f %8.2f %8.1f %9.1f\n", colouring ? article.name : "",
                        colouring ? "on" : "off", median(figures.shown), median(figures.whole), median(figures.first),
                        median(figures.key), median(figures.page), median(figures.jump), median(figures.idle),
                        figures.peak);
        }
        std::fflush(stdout);
    }
    return 0;
}
