// SPDX-License-Identifier: MIT
// What the preview costs: building the rendering of generated articles of 1, 10 and 50 MB (the
// window around the caret for the large ones) on its own thread, opening the pane on them up to
// its first picture, an update after one key typed in the middle (which builds its paragraph
// alone), the longest pause of the event loop meanwhile, whether anything still runs once it is up
// to date, and the memory it takes.
//
//   bench_preview [MB...]   articles of those sizes (default 1 10 50)
//
// Times in ms.
#include "BenchArticles.h"
#include "BenchSupport.h"
#include "ArticleStructure.h"
#include "PreviewPane.h"
#include "PreviewRendering.h"
#include "PreviewWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Bench::median;
using Bench::msSince;

qint64 residentBytes()
{
    return Bench::memoryFigure("VmRSS");
}

// An article of about that many characters: paragraphs of prose with bold, italic and linked
// words, centred passages, tables, pictures (which are missing: their boxes are drawn) and breaks.
QStringList generateArticle(qint64 characters, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto prose = [&](int count) {
        return Bench::prose(random, count, QStringLiteral("color=FFFFFF selcolor=FFFFFF viscolor=FFFFFF"));
    };
    QStringList lines;
    qint64 written = 0;
    const auto add = [&](const QString &line) {
        lines.append(line);
        written += line.size() + 2;
    };
    add(QStringLiteral("<article scheme=default title=\"Spring News\" author=\"J. Smith\">"));
    while (written < characters) {
        const int kind = int(random.bounded(100));
        if (kind < 8) {
            add(QStringLiteral("<p fl=20 spacing=4 align=j>"));
        } else if (kind < 10) {
            add(QStringLiteral("<center>"));
            add(prose(8));
            add(QStringLiteral("</center>"));
        } else if (kind < 11) {
            add(QStringLiteral("<table width=0 border=FFFFFF shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0>"));
            for (int row = 0; row < 3; ++row)
                add(QStringLiteral("<row height=0><cell width=100 br>") + prose(3) +
                    QStringLiteral("<cell width=200 br>") + prose(4));
            add(QStringLiteral("</table>"));
        } else if (kind < 12) {
            add(QStringLiteral("<image file=example.jpg align=l left=0 top=0 right=4 bottom=0>"));
        } else if (kind < 13) {
            add(prose(6) + QStringLiteral("<br>"));
        } else {
            add(prose(10 + int(random.bounded(6))));
        }
    }
    return lines;
}

// The longest gap between the ticks of a 1 ms timer while the condition is waited for: the longest
// the event loop was held by one piece of work.
struct LoopWatch {
    QTimer ticks;
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;

    LoopWatch()
    {
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, &ticks, [this] {
            const double now = msSince(clock);
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        ticks.start();
    }
    void stop() { ticks.stop(); }
};

// Runs the event loop until the pane has shown a new rendering and painted it; its time in ms.
double waitForUpdate(Preview::PreviewPane &pane, QSignalSpy &updated, int before, const QElapsedTimer &clock)
{
    while (updated.size() <= before || !pane.isUpToDate())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    pane.view()->viewport()->repaint();
    const double ms = msSince(clock);
    // What the event loop still does for it afterwards (the layout of the rest) counts in its pauses.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1, 10, 50};

    for (const int megabytes : sizes) {
        const QStringList lines = generateArticle(qint64(megabytes) * 1024 * 1024, 2027);
        Structure::ArticleStructure structure;
        structure.setLines(lines);
        const int middle = int(lines.size()) / 2;
        std::printf("%d MB, %lld lines\n", megabytes, qlonglong(lines.size()));

        // The rendering alone, as the worker builds it.
        const qsizetype total = Preview::textBytes(lines);
        const Preview::LineWindow window = Preview::chooseWindow(lines, total, middle, 300 * 1024, &structure);
        std::vector<double> builds;
        qsizetype documentCharacters = 0;
        for (int round = 0; round < 5; ++round) {
            Preview::RenderRange range;
            range.firstLine = window.firstLine;
            range.endLine = window.endLine;
            range.openAtStart = structure.openAt(window.firstLine);
            QElapsedTimer clock;
            clock.start();
            const Preview::Rendering rendering = Preview::renderArticle(lines, range, Preview::RenderOptions{});
            builds.push_back(msSince(clock));
            documentCharacters = rendering.document->characterCount();
        }
        std::printf(
            "  rendering of lines %d to %d (%lld KB of text, %lld characters shown): median %.1f ms\n",
            window.firstLine + 1, window.endLine,
            qlonglong(Preview::textBytes(lines.mid(window.firstLine, window.endLine - window.firstLine)) / 1024),
            qlonglong(documentCharacters), median(builds));

        // The pane opened on the article, with the caret in the middle, to its first picture.
        const qint64 residentBefore = residentBytes();
        LoopWatch loop;
        Preview::PreviewPane pane;
        pane.resize(600, 800);
        pane.show();
        QSignalSpy updated(&pane, &Preview::PreviewPane::updated);
        loop.start();
        QElapsedTimer clock;
        clock.start();
        pane.setCaret(middle, 0);
        pane.setArticle(lines, &structure);
        const double opened = waitForUpdate(pane, updated, 0, clock);
        loop.stop();
        std::printf("  opening the pane to its first picture: %.1f ms, longest pause of the event loop %.1f ms\n",
                    opened, loop.longest);

        // One key typed in the middle, up to the change painted; the pause is part of it.
        std::vector<double> keys;
        std::vector<double> pauses;
        const int partsBefore = pane.partBuildCount();
        QStringList current = lines;
        int line = middle;
        while (current.at(line).contains(QLatin1Char('<')) || current.at(line).size() < 20)
            ++line;
        for (int key = 0; key < 10; ++key) {
            QString text = current.at(line);
            text.insert(5, QLatin1Char('x'));
            current[line] = text;
            structure.applyChange(line, 1, {text});
            const int before = int(updated.size());
            loop.start();
            QElapsedTimer keyClock;
            keyClock.start();
            pane.articleChanged(line, 1, {text});
            pane.setCaret(line, 6);
            keys.push_back(waitForUpdate(pane, updated, before, keyClock));
            loop.stop();
            pauses.push_back(loop.longest);
        }
        std::printf("  one key to the change shown: median %.1f ms (pause before building %d ms; %d of %d built as "
                    "their paragraph alone), longest event-loop pause %.1f ms\n",
                    median(keys), pane.updateDelay(), pane.partBuildCount() - partsBefore, int(keys.size()),
                    *std::max_element(pauses.begin(), pauses.end()));

        // Up to date: nothing more runs.
        const int buildsBefore = pane.buildCount();
        QTest::qWait(500);
        std::printf("  builds in the 500 ms after it is up to date: %d\n", pane.buildCount() - buildsBefore);
        std::printf("  memory: resident growth with the pane shown %.1f MB\n",
                    double(residentBytes() - residentBefore) / 1048576);
    }
    return 0;
}
