// SPDX-License-Identifier: MIT
// What the article check costs in the program, against the same build with the check off, on
// articles of 1, 10 and 50 MB that are mostly well formed, with a problem every few hundred lines:
// the first screen and the whole load, the first whole reading on its thread and the longest
// pause of the event loop meanwhile, a key painted (with its problems and matching tags right in
// that paint), the list and the count after a key, F8 near the end, the memory, and the processor
// while idle. Each size and mode runs in a process of its own, so that neither meets the other's
// memory.
//
//   bench_check [MB...]              (default 1 10 50)
//   bench_check --one FILE on|off    one process's figures, as key=value
//
// Without a display it runs on the offscreen platform.
#include "BenchSupport.h"
#include "CheckControl.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProblemsPanel.h"
#include "ProgramWindows.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using Bench::openWith;
using Bench::PaintWatcher;

namespace {

// Lines of prose with well-formed pairs; every 400th line a problem (a closing tag that closes
// nothing, or a colour of five digits), and one among the last lines.
QByteArray article(qint64 size)
{
    QByteArray text;
    text.reserve(size + 200);
    text += "<article title=\"Bench\" author=\"Me\" scheme=base>\r\n";
    int line = 0;
    while (text.size() < size - 100) {
        ++line;
        text += "<b>Line</b> " + QByteArray::number(line) +
                " of the <font col=FFFFFF>article</font>, with <i>prose</i> and more prose to read.";
        if (line % 400 == 0)
            text += (line / 400) % 2 ? " stray</u>" : " <font col=12345>x</font>";
        text += "\r\n";
    }
    text += "near the end</u>\r\nlast line\r\n";
    return text;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The longest time between two rounds of the event loop while it runs.
class PauseMeter : public QObject
{
public:
    PauseMeter()
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &PauseMeter::tick);
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return m_longest; }

private:
    void tick()
    {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

int measureOne(int argc, char **argv)
{
    Bench::Application app(argc, argv);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const bool on = QByteArray(argv[3]) == "on";
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    MainWindow *const window = windows.mainWindow();
    EditBuffer *const area = window->textArea;
    CheckControl *const check = window->articleCheck();
    check->check().setEnabled(on);
    if (on)
        check->setListShown(true);
    openWith(window, file);
    {
        PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }

    QElapsedTimer clock;
    clock.start();
    double shown = 0;
    double longestPause = 0;
    {
        PauseMeter pauses;
        {
            PaintWatcher watcher(area->viewport(), clock);
            window->document()->open();
            shown = watcher.waitForPaint();
        }
        while (window->document()->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        {
            PaintWatcher watcher(area->viewport());
            area->viewport()->update();
            watcher.waitForPaint();
        }
        longestPause = pauses.longestMs();
    }
    const double loaded = double(clock.nsecsElapsed()) / 1e6;
    double read = 0;
    double readingPause = 0;
    if (on) {
        PauseMeter pauses;
        while (!check->check().isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        read = double(clock.nsecsElapsed()) / 1e6 - loaded;
        readingPause = pauses.longestMs();
    }

    // Keys in the middle of the article, each before the "<b>" that begins its line: the caret
    // then stands at that tag, whose partner is to be marked in the same paint.
    const QTextBlock middle = area->document()->findBlockByNumber(area->document()->blockCount() / 2);
    QTextCursor cursor(middle);
    area->setTextCursor(cursor);
    area->ensureCursorVisible();
    QTest::qWait(50);
    std::vector<double> keys;
    bool marksRight = true;
    for (int i = 0; i < 11; ++i) {
        cursor = QTextCursor(middle);
        cursor.setPosition(middle.position() + int(middle.text().indexOf(QLatin1String("<b>"))));
        area->setTextCursor(cursor);
        QCoreApplication::processEvents();
        PaintWatcher watcher(area->viewport());
        QTest::keyClick(area, Qt::Key_X);
        keys.push_back(watcher.waitForPaint());
        if (on) {
            const std::optional<Structure::PairMatch> &match = check->underlines().match();
            marksRight = marksRight && check->check().isReady() && match && match->partner &&
                         match->tag.line == middle.blockNumber() &&
                         match->tag.column == area->textCursor().positionInBlock();
        }
    }
    std::sort(keys.begin(), keys.end());

    // A closing tag that closes nothing, typed: the count and the list follow.
    double listed = 0;
    if (on) {
        cursor.movePosition(QTextCursor::EndOfBlock);
        area->setTextCursor(cursor);
        const QString before = check->countButton()->text();
        QElapsedTimer listClock;
        listClock.start();
        area->insertPlainText(QStringLiteral("</i>"));
        while (check->countButton()->text() == before && listClock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        listed = double(listClock.nsecsElapsed()) / 1e6;
    }

    // F8 from a few lines before the end.
    double next = 0;
    if (on) {
        const QTextBlock nearEnd = area->document()->findBlockByNumber(area->document()->blockCount() - 5);
        area->setTextCursor(QTextCursor(nearEnd));
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            area->setTextCursor(QTextCursor(nearEnd));
            QElapsedTimer f8;
            f8.start();
            window->runCommand(MenuTable::Command::NextProblem);
            times.push_back(double(f8.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        next = times[times.size() / 2];
    }

    // Idle: nothing to do, nothing done.
    QTest::qWait(500);
    const qint64 resident = Bench::memoryFigure("VmRSS");
    const qint64 peak = Bench::memoryFigure("VmHWM");
    const double cpuBefore = cpuMs();
    QTest::qWait(3000);
    const double idle = cpuMs() - cpuBefore;

    std::printf("shown=%.2f loaded=%.1f loadpause=%.1f read=%.1f readpause=%.1f key=%.2f keymax=%.2f marks=%d "
                "listed=%.1f next=%.3f rss=%lld peak=%lld idle=%.1f problems=%d\n",
                shown, loaded, longestPause, read, readingPause, keys[keys.size() / 2], keys.back(), marksRight ? 1 : 0,
                listed, next, static_cast<long long>(resident), static_cast<long long>(peak), idle,
                on ? int(check->check().structure().problems().size()) : 0);
    return 0;
}

QHash<QString, double> figuresOf(const QByteArray &output)
{
    QHash<QString, double> figures;
    for (const QByteArray &pair : output.trimmed().split(' ')) {
        const QList<QByteArray> parts = pair.split('=');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--one")
        return measureOne(argc, argv);
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.append(QByteArray(argv[i]).toInt());
    if (sizes.isEmpty())
        sizes = {1, 10, 50};
    QTemporaryDir folder;
    std::printf("%5s %4s %9s %9s %9s %9s %9s %8s %8s %5s %9s %8s %8s %7s %8s\n", "MB", "mode", "shown ms", "loaded ms",
                "pause ms", "read ms", "rpause ms", "key ms", "keymax", "marks", "list ms", "F8 ms", "RSS MB",
                "idle ms", "problems");
    for (const int megabytes : sizes) {
        const QString file = folder.filePath(QStringLiteral("article-%1.txt").arg(megabytes));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(article(qint64(megabytes) * 1000 * 1000)) < 0)
            return 1;
        out.close();
        for (const char *mode : {"off", "on"}) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--one"), file, QString::fromLatin1(mode)});
            child.waitForFinished(600000);
            const QHash<QString, double> f = figuresOf(child.readAllStandardOutput());
            std::printf("%5d %4s %9.2f %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %5.0f %9.1f %8.3f %8.1f %7.1f %8.0f\n",
                        megabytes, mode, f.value("shown"), f.value("loaded"), f.value("loadpause"), f.value("read"),
                        f.value("readpause"), f.value("key"), f.value("keymax"), f.value("marks"), f.value("listed"),
                        f.value("next"), f.value("rss") / 1e6, f.value("idle"), f.value("problems"));
            std::fflush(stdout);
        }
    }
    return 0;
}
