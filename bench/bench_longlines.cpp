// SPDX-License-Identifier: MIT
// What a very long line costs: one with no break opportunity at all (a minified or binary file),
// and one of words.
//
//   bench_longlines layout [KCHARS...]   one layout of a paragraph of that many thousand characters
//                                        (default 100 200 400 1000), of 'x' alone and of words, as
//                                        the text area lays it out and wrapping anywhere
//   bench_longlines open KIND MB         File > Open of one line of that many MB (KIND x: 'x' alone,
//                                        words: words and blanks) in a shown window: the time until
//                                        all of it is in and the event loop has been free for a
//                                        while, then a key typed in the middle of the line, until
//                                        painted and until free again (drafts kept, so a second
//                                        more, for their write); the resident memory (MB) once
//                                        loaded and after each key, and the peak
//
// Times in ms. Without a display it runs on the offscreen platform.
#include "BenchSupport.h"
#include "Document.h"
#include "DocumentDrafts.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>

namespace {

using Bench::openWith;
using Bench::PaintWatcher;

QByteArray lineOf(const QByteArray &kind, qsizetype size)
{
    if (kind == "x")
        return QByteArray(size, 'x');
    static const QByteArray words = "the magazine article viewer issue reader page colour <b>layout</b> table ";
    QByteArray line;
    line.reserve(size + words.size());
    while (line.size() < size)
        line += words;
    line.truncate(size);
    return line;
}

double layoutOnce(const QString &text, const QFont &font, QTextOption::WrapMode mode, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(mode);
    layout.setTextOption(option);
    QElapsedTimer timer;
    timer.start();
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    return double(timer.nsecsElapsed()) / 1e6;
}

int measureLayouts(const QList<int> &thousands)
{
    // The text area's font and about its width in a window on an 800 pixel wide screen.
    const EditBuffer area;
    const QFont font = area.document()->defaultFont();
    const qreal width = 760;
    std::printf("one layout, %s %dpt, %g px wide; ms\n", qPrintable(font.family()), font.pointSize(), width);
    std::printf("%10s %22s %22s %22s %22s\n", "chars", "x, word or anywhere", "x, anywhere", "words, word or anyw.",
                "words, anywhere");
    for (const int count : thousands) {
        std::printf("%9dk", count);
        for (const char *kind : {"x", "words"}) {
            const QString text = QString::fromLatin1(lineOf(kind, qsizetype(count) * 1000));
            for (const auto mode : {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::WrapAnywhere})
                std::printf(" %22.1f", layoutOnce(text, font, mode, width));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}

double megabytesOf(const char *figure)
{
    return double(Bench::memoryFigure(figure)) / (1024 * 1024);
}

// Processes events until the event loop has come round at least every 20 ms for `quiet` ms; the
// time at which the last longer wait ended, in ms on the clock.
double untilIdle(const QElapsedTimer &clock, qint64 quiet = 500)
{
    qint64 lastBusyEnd = clock.nsecsElapsed();
    qint64 lastTick = lastBusyEnd;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - lastTick > 20'000'000)
            lastBusyEnd = now;
        lastTick = now;
    });
    ticks.start();
    while (clock.nsecsElapsed() - lastBusyEnd < quiet * 1'000'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.nsecsElapsed();
        if (now - lastTick > 20'000'000)
            lastBusyEnd = now;
        lastTick = now;
    }
    return double(lastBusyEnd) / 1e6;
}

int measureOpen(const QByteArray &kind, double megabytes)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString file = folder.filePath(QStringLiteral("line.txt"));
    const QByteArray bytes = lineOf(kind, qsizetype(megabytes * 1024 * 1024));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return 1;
    }
    ProgramWindows windows(QStringList{QStringLiteral("vellora-dtp")});
    windows.mainWindow()->drafts()->keep(folder.filePath(QStringLiteral("drafts")));
    EditBuffer *const area = windows.mainWindow()->textArea;
    openWith(windows.mainWindow(), file);
    {
        PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }
    QElapsedTimer clock;
    clock.start();
    double shown = 0;
    {
        PaintWatcher watcher(area->viewport(), clock);
        windows.mainWindow()->document()->open();
        shown = watcher.waitForPaint();
    }
    while (windows.mainWindow()->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double whole = double(clock.nsecsElapsed()) / 1e6;
    const double idle = untilIdle(clock);
    if (area->document()->characterCount() != bytes.size() + 1) {
        std::fprintf(stderr, "the text area holds %d characters, not %lld\n", area->document()->characterCount() - 1,
                     qlonglong(bytes.size()));
        return 1;
    }
    std::printf("%-5s %5.1f MB: open shown %8.0f, whole %8.0f, idle %8.0f, resident %4.0f;", kind.constData(),
                megabytes, shown, whole, idle, megabytesOf("VmRSS"));
    std::fflush(stdout);

    QTextCursor middle(area->document());
    middle.setPosition(int(bytes.size() / 2));
    area->setTextCursor(middle);
    area->centerCursor();
    {
        QElapsedTimer settle;
        settle.start();
        untilIdle(settle);
    }
    for (int key = 0; key < 3; ++key) {
        clock.restart();
        double painted = 0;
        {
            PaintWatcher watcher(area->viewport(), clock);
            QTest::keyClick(area, Qt::Key_A);
            painted = watcher.waitForPaint();
        }
        // The drafts write what was typed a second after it.
        const double free = untilIdle(clock, 1300);
        std::printf(" key painted %7.0f, idle %7.0f, resident %4.0f;", painted, free, megabytesOf("VmRSS"));
        std::fflush(stdout);
    }
    std::printf(" peak %4.0f\n", megabytesOf("VmHWM"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const Bench::Application app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "layout") == 0) {
        QList<int> thousands;
        for (int i = 2; i < argc; ++i)
            thousands.append(QByteArray(argv[i]).toInt());
        if (thousands.isEmpty())
            thousands = {100, 200, 400, 1000};
        return measureLayouts(thousands);
    }
    if (argc == 4 && qstrcmp(argv[1], "open") == 0)
        return measureOpen(argv[2], QByteArray(argv[3]).toDouble());
    std::fprintf(stderr, "usage: %s layout [KCHARS...] | open x|words MB\n", argv[0]);
    return 2;
}
