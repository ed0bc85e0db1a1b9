// SPDX-License-Identifier: MIT
// What finding, replacing and counting words cost, on articles of 1, 10 and 50 MB.
//
//   bench_find [ROUNDS]        (default 3 rounds; medians are printed)
//
// For each article it prints, in ms:
//   next     Find Next from the start to a word near the end, until it is selected
//   none     Find Next of a word that does not occur, until the bar says so
//   block    the longest the event loop was kept from a key during those two searches (looked at
//            every millisecond)
//   key/find a key typed in the middle with the find bar open and its matches marked, until painted
//   load     File > Open until the whole article is in; words: until its words are counted too
//   shown    File > Open until its start is painted (the words are counted meanwhile)
//   key/wc   a key typed in the middle until painted, and until the word count has caught up
// and for the 50 MB article, Replace All of a word with 100,000 matches and its undo, each until
// painted. The articles are written by bench_files --generate, which must stand beside this
// program. Without a display it runs on the offscreen platform.
#include "BenchArticles.h"
#include "BenchSupport.h"
#include "Document.h"
#include "DocumentWordCount.h"
#include "EditBuffer.h"
#include "FindBar.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "StatusIndicators.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Bench::median;
using Bench::msSince;
using Bench::openWith;
using Bench::PaintWatcher;

// The longest time between two turns of the event loop while it runs, as a key would wait. It
// looks every millisecond rather than spinning the loop, which would take a processor from the
// work the program does on its other threads, as no user's idle window does.
class LoopWatch
{
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, msSince(m_clock));
            m_clock.start();
        });
        m_clock.start();
        m_timer.start();
    }
    double longest() const { return std::max(m_longest, msSince(m_clock)); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

struct Figures {
    std::vector<double> next, none, block, keyFind, load, words, shown, keyPaint, keyCounted, replaceAll, undo;
};

// The generated article with "zeppelin" near its end, and "price" kept 100,000 times at most
// (the others become "prize").
QByteArray prepared(QByteArray bytes)
{
    qsizetype kept = 0;
    for (qsizetype at = bytes.indexOf("price"); at >= 0; at = bytes.indexOf("price", at + 5)) {
        if (++kept > 100000)
            bytes[at + 3] = 'z';
    }
    const qsizetype nearEnd = bytes.lastIndexOf("\r\n", bytes.size() * 98 / 100);
    bytes.insert(nearEnd, " zeppelin");
    return bytes;
}

struct Session {
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    MainWindow *window = windows.mainWindow();
    EditBuffer *area = window->textArea;
    FindBar *bar = nullptr;

    explicit Session(const QString &file)
    {
        openWith(window, file);
        PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }

    void settle(int ms = 300)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    void paint()
    {
        PaintWatcher watcher(area->viewport());
        area->viewport()->update();
        watcher.waitForPaint();
    }

    void caretAt(double share)
    {
        QTextCursor cursor(area->document());
        cursor.setPosition(int((area->document()->characterCount() - 1) * share));
        area->setTextCursor(cursor);
        area->centerCursor();
        paint();
    }

    void setPattern(const QString &pattern)
    {
        bar->findChild<QLineEdit *>(QStringLiteral("FindText"))->setText(pattern);
    }

    // Find Next from the start; ms until it ends, and the longest wait of the event loop.
    std::pair<double, double> findNextFromStart(const QString &pattern)
    {
        setPattern(pattern);
        caretAt(0);
        QElapsedTimer clock;
        clock.start();
        LoopWatch watch;
        bar->findNext();
        const auto info = bar->findChild<QLabel *>(QStringLiteral("MatchInfo"));
        while (!area->textCursor().hasSelection() && info->text() != QStringLiteral("No matches"))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return {msSince(clock), watch.longest()};
    }

    double typeAndPaint()
    {
        PaintWatcher watcher(area->viewport());
        QTest::keyClick(area, Qt::Key_A);
        return watcher.waitForPaint();
    }
};

bool measure(const QString &file, bool replace, Figures &figures)
{
    Session session(file);
    // Open, until shown, whole, and counted.
    QElapsedTimer clock;
    clock.start();
    {
        PaintWatcher watcher(session.area->viewport());
        session.window->document()->open();
        figures.shown.push_back(watcher.waitForPaint());
    }
    while (session.window->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    figures.load.push_back(msSince(clock));
    const DocumentWordCount &count = session.window->statusIndicators()->wordCount();
    while (!count.isCounted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    figures.words.push_back(msSince(clock));
    if (session.window->document()->fileName() != file)
        return false;

    // A key with the word count shown.
    session.caretAt(0.5);
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer keyClock;
        keyClock.start();
        figures.keyPaint.push_back(session.typeAndPaint());
        while (!count.isCounted())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        figures.keyCounted.push_back(msSince(keyClock));
    }

    session.window->runCommand(MenuTable::Command::Find);
    session.bar = session.window->findBar();
    const auto [next, nextBlock] = session.findNextFromStart(QStringLiteral("zeppelin"));
    const auto [none, noneBlock] = session.findNextFromStart(QStringLiteral("qwertyuiop"));
    figures.next.push_back(next);
    figures.none.push_back(none);
    figures.block.push_back(std::max(nextBlock, noneBlock));

    // A key with the bar open and many matches marked on the screen.
    session.setPattern(QStringLiteral("the"));
    session.bar->findNext();
    session.bar->finishSearching();
    session.caretAt(0.5);
    session.area->setFocus();
    session.settle();
    for (int i = 0; i < 5; ++i)
        figures.keyFind.push_back(session.typeAndPaint());

    if (replace) {
        session.window->runCommand(MenuTable::Command::Replace);
        session.setPattern(QStringLiteral("price"));
        session.bar->findChild<QLineEdit *>(QStringLiteral("ReplaceText"))->setText(QStringLiteral("cost"));
        session.caretAt(0);
        session.settle();
        QElapsedTimer replaceClock;
        replaceClock.start();
        session.bar->replaceAll();
        session.paint();
        figures.replaceAll.push_back(msSince(replaceClock));
        const QString message = session.window->statusBar()->currentMessage();
        if (message != QStringLiteral("Replaced 100,000 matches")) {
            std::fprintf(stderr, "Replace All said: %s\n", qPrintable(message));
            return false;
        }
        session.settle();
        QElapsedTimer undoClock;
        undoClock.start();
        session.area->undo();
        session.paint();
        figures.undo.push_back(msSince(undoClock));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const Bench::Application app(argc, argv);
    const int rounds = Bench::rounds(argc, argv, 3);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString generator = Bench::articleGenerator();
    std::printf("platform: %s; medians of %d rounds; times in ms\n", qPrintable(QGuiApplication::platformName()),
                rounds);
    std::printf("%-6s %8s %8s %8s %9s %8s %8s %8s %8s %9s %11s %8s\n", "MB", "next", "none", "block", "key/find",
                "load", "words", "shown", "key/wc", "counted", "replaceAll", "undo");
    for (const int megabytes : {1, 10, 50}) {
        const QString file = folder.filePath(QStringLiteral("%1.txt").arg(megabytes));
        if (QProcess::execute(generator, {QStringLiteral("--generate"), file, QString::number(megabytes)}) != 0) {
            std::fprintf(stderr, "could not generate the article with %s\n", qPrintable(generator));
            return 1;
        }
        QFile article(file);
        if (!article.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = prepared(article.readAll());
        article.close();
        if (!article.open(QIODevice::WriteOnly | QIODevice::Truncate) || article.write(bytes) != bytes.size())
            return 1;
        article.close();
        Figures figures;
        for (int round = 0; round < rounds; ++round) {
            if (!measure(file, megabytes == 50, figures)) {
                std::fprintf(stderr, "the %d MB round failed\n", megabytes);
                return 1;
            }
        }
        std::printf("%-6d %8.1f %8.1f %8.1f %9.2f %8.1f %8.1f %8.1f %8.2f %9.2f %11.1f %8.1f\n", megabytes,
                    median(figures.next), median(figures.none), median(figures.block), median(figures.keyFind),
                    median(figures.load), median(figures.words), median(figures.shown), median(figures.keyPaint),
                    median(figures.keyCounted), median(figures.replaceAll), median(figures.undo));
        std::fflush(stdout);
    }
    return 0;
}
