// SPDX-License-Identifier: MIT
// What the View menu costs on a 50 MB article: the line numbers and the caret's line shown, against
// the same build with both off, in turns; and what Zoom In and Zoom Out cost there.
//
//   bench_view [ROUNDS]   (default 5 rounds of each, on and off taken in turns)
//
// For each setting it prints the medians of:
//   key      a key typed in the middle of the article until it is painted
//   line     Down from line to line (the caret's line moves) until it is painted
//   page     Page Down until the next screen is painted
//   zoom     Ctrl++, Ctrl+-, Ctrl+- and Ctrl++ until the text is painted in its new size
//   pause    the longest the event loop went without turning, from the zoom's key until a quarter
//            of a second after its paint: the zoom's own work and anything it left for later
//   settled  after one Ctrl++ more, the longest the event loop went without turning from its paint
//            until the size has settled and the line numbers' strip may have taken its width
// The article is written by bench_files --generate, which must stand beside this program. Without
// a display it runs on the offscreen platform.
#include "BenchSupport.h"
#include "Document.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

using Bench::openWith;
using Bench::PaintWatcher;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    std::vector<double> key, line, page, zoom, pause, settled;
};

// The longest time between two turns of the event loop while it lives: a timer due at every turn
// notes how long it was kept waiting.
class PauseWatcher : public QObject
{
public:
    PauseWatcher()
    {
        m_clock.start();
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &PauseWatcher::turned);
        m_timer.start();
    }
    // Counts from now, the work that the caller starts next included.
    void restart()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return double(qMax(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }

private:
    void turned()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Session {
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    EditBuffer *area = windows.mainWindow()->textArea;

    Session(const QString &file, bool on)
    {
        area->setLineNumbersShown(on);
        area->setCurrentLineHighlighted(on);
        openWith(windows.mainWindow(), file);
        {
            PaintWatcher watcher(area->viewport());
            windows.showMain();
            watcher.waitForPaint();
        }
        windows.mainWindow()->document()->open();
        while (windows.mainWindow()->document()->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTextCursor middle(area->document());
        middle.setPosition(area->document()->characterCount() / 2);
        area->setTextCursor(middle);
        area->centerCursor();
        PaintWatcher watcher(area->viewport());
        area->viewport()->update();
        watcher.waitForPaint();
    }

    double typeAndPaint(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        PaintWatcher watcher(area->viewport());
        QTest::keyClick(area, Qt::Key(key), modifiers);
        return watcher.waitForPaint();
    }

    void zoom(int key, Qt::KeyboardModifiers modifiers, Figures &figures)
    {
        PauseWatcher pauses;
        idleFor(50);
        pauses.restart();
        figures.zoom.push_back(typeAndPaint(key, modifiers));
        idleFor(250);
        figures.pause.push_back(pauses.longestMs());
    }
};

bool measure(const QString &file, bool on, bool resized, Figures &figures)
{
    Session session(file, on);
    if (session.windows.mainWindow()->document()->fileName() != file)
        return false;
    if (resized) {
        // Qt keeps a layout object for every line once it has laid the whole text out at a new
        // width, as any change of the window's width or the preview's opening does; a change of the
        // font then goes over all of them.
        MainWindow *window = session.windows.mainWindow();
        PaintWatcher watcher(session.area->viewport());
        window->resize(window->width() - 20, window->height());
        watcher.waitForPaint();
        idleFor(100);
    }
    for (int i = 0; i < 5; ++i)
        figures.key.push_back(session.typeAndPaint(Qt::Key_A));
    for (int i = 0; i < 5; ++i)
        figures.line.push_back(session.typeAndPaint(Qt::Key_Down));
    for (int i = 0; i < 5; ++i)
        figures.page.push_back(session.typeAndPaint(Qt::Key_PageDown));
    const qreal before = session.area->textPointSize();
    session.zoom(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, figures);
    if (session.area->textPointSize() <= before)
        return false;
    session.zoom(Qt::Key_Minus, Qt::ControlModifier, figures);
    session.zoom(Qt::Key_Minus, Qt::ControlModifier, figures);
    session.zoom(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, figures);
    // One step more that the strip's width cannot stay at: the pause until it has settled.
    session.typeAndPaint(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    PauseWatcher pauses;
    pauses.restart();
    idleFor(EditBuffer::ZoomSettling + 250);
    figures.settled.push_back(pauses.longestMs());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const Bench::Application app(argc, argv);
    const int rounds = Bench::rounds(argc, argv, 5);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The sizes tried are no choice of the user's to keep.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    const QString file = folder.filePath(QStringLiteral("50_MB.txt"));
    if (QProcess::execute(Bench::articleGenerator(), {QStringLiteral("--generate"), file, QStringLiteral("50")}) != 0) {
        std::fprintf(stderr, "could not generate the article with %s\n", qPrintable(Bench::articleGenerator()));
        return 1;
    }
    Figures on;
    Figures off;
    Figures onResized;
    for (int round = 0; round < rounds; ++round) {
        for (const bool shown : {round % 2 == 0, round % 2 != 0}) {
            if (!measure(file, shown, false, shown ? on : off)) {
                std::fprintf(stderr, "a round failed\n");
                return 1;
            }
        }
        if (!measure(file, true, true, onResized)) {
            std::fprintf(stderr, "a round failed\n");
            return 1;
        }
    }
    std::printf("platform: %s; 50 MB article; medians of %d rounds, line numbers and the caret's line on and off "
                "in turns, and on* (on, the window's width changed once before); times in ms\n",
                qPrintable(QGuiApplication::platformName()), rounds);
    std::printf("%-4s %8s %8s %8s %8s %8s %8s %8s\n", "", "key", "line", "page", "zoom", "pause", "worst", "settled");
    for (const auto &[name, figures] :
         {std::pair<const char *, const Figures &>{"on", on}, std::pair<const char *, const Figures &>{"off", off},
          std::pair<const char *, const Figures &>{"on*", onResized}}) {
        std::printf("%-4s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", name, median(figures.key), median(figures.line),
                    median(figures.page), median(figures.zoom), median(figures.pause),
                    *std::max_element(figures.pause.begin(), figures.pause.end()), median(figures.settled));
    }
    return 0;
}
