// SPDX-License-Identifier: MIT
// What reading an article's structure costs, and keeping it up to date: the whole reading of
// generated articles of a mix of prose and tags, a key typed in the middle of the largest, a pair
// opened near its top, the next problem from near its end, and the memory that the structure
// takes.
//
//   bench_structure [MB...]   articles of those sizes (default 1 10 50); the changes are made in
//                             the largest
//
// Times in ms.
#include "BenchArticles.h"
#include "BenchSupport.h"
#include "ArticleStructure.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Bench::median;
using Bench::msSince;
using Bench::percentile99;

using Structure::ArticleStructure;

qint64 residentBytes()
{
    return Bench::memoryFigure("VmRSS");
}

// An article of about that many characters: a header, then paragraphs of prose with bold, italic
// and linked words, centred and coloured passages over some lines, tables of rows and cells,
// pictures and imagemaps with their links, and, in its first hundredth, values of the wrong
// shape.
QStringList generateArticle(qint64 characters, quint32 seed)
{
    QRandomGenerator random(seed);
    const auto prose = [&](int count) {
        return Bench::prose(random, count,
                            QStringLiteral("desc=My first story color=FFFFFF selcolor=FFFFFF viscolor=FFFFFF"));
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
            add(QString());
            add(QStringLiteral("<p fl=0 spacing=0 align=l>"));
        } else if (kind < 10) {
            add(QStringLiteral("<center>"));
            add(prose(8));
            add(QStringLiteral("</center>"));
        } else if (kind < 11) {
            add(QStringLiteral("<font style=base height=14 col=FFFFFF>") + prose(6));
            add(prose(10));
            add(prose(4) + QStringLiteral("</font>"));
        } else if (kind < 12) {
            add(QStringLiteral("<table width=0 border=FFFFFF shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0>"));
            for (int row = 0; row < 3; ++row)
                add(QStringLiteral("<row height=0><cell width=100 br>") + prose(3) +
                    QStringLiteral("<cell width=200 br>") + prose(4));
            add(QStringLiteral("</table>"));
        } else if (kind < 13) {
            add(QStringLiteral("<image file=example.jpg align=b left=0 top=0 right=0 bottom=0>"));
        } else if (kind == 13 && random.bounded(4) == 0) {
            add(QStringLiteral("<imagemap file=map.jpg align=b left=0 top=0 right=0 bottom=0>"));
            add(QStringLiteral("<link article=map2 selcolor=FFFFFF x=10 y=20 width=64 height=32>"));
            add(QStringLiteral("<link command=b desc=\"Back home\" selcolor=FFFFFF x=0 y=0 width=10 height=10>"));
            add(QStringLiteral("</imagemap>"));
        } else if (kind == 14) {
            add(prose(6) + QStringLiteral("<br>"));
        } else if (kind == 15 && written < characters / 100) {
            // Near the top only, so that the next problem from near the end is a search round.
            add(QStringLiteral("<font col=FF00>") + prose(3) + QStringLiteral("</font>"));
        } else {
            add(prose(10 + int(random.bounded(6))));
        }
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1, 10, 50};

    std::printf("%-40s %12s\n", "figure", "value");
    QStringList largest;
    ArticleStructure structure;
    for (const int megabytes : sizes) {
        QStringList lines = generateArticle(qint64(megabytes) * 1024 * 1024, 2027);
        const qint64 before = residentBytes();
        ArticleStructure reading;
        QElapsedTimer clock;
        clock.start();
        reading.setLines(lines);
        const double ms = msSince(clock);
        const qint64 after = residentBytes();
        qint64 characters = 0;
        for (const QString &line : lines)
            characters += line.size() + 2;
        std::printf("whole reading, %3d MB (%8lld lines)     %9.1f ms   %d errors, %d warnings\n", megabytes,
                    qlonglong(lines.size()), ms, reading.errorCount(), reading.warningCount());
        std::printf("  memory: structure %.1f MB (%.1f%% of the text as UTF-16), resident growth %.1f MB\n",
                    double(reading.memoryUsed()) / 1048576,
                    100.0 * double(reading.memoryUsed()) / double(characters * 2), double(after - before) / 1048576);
        if (megabytes == *std::max_element(sizes.begin(), sizes.end()) && largest.isEmpty()) {
            largest = std::move(lines);
            structure = std::move(reading);
        }
    }

    // A key typed in a line of prose in the middle, and one typed into a tag.
    const int middle = int(largest.size()) / 2;
    int proseLine = middle;
    while (largest[proseLine].contains(QLatin1Char('<')) || largest[proseLine].size() < 20)
        ++proseLine;
    std::vector<double> typing;
    QString line = largest[proseLine];
    for (int key = 0; key < 2000; ++key) {
        line.insert(10 + key % 8, QLatin1Char(key % 5 == 4 ? ' ' : 'x'));
        QElapsedTimer clock;
        clock.start();
        structure.applyChange(proseLine, 1, {line});
        typing.push_back(msSince(clock));
    }
    std::printf("one key in the middle, prose: median %.3f ms, p99 %.3f ms\n", median(typing), percentile99(typing));
    structure.applyChange(proseLine, 1, {largest[proseLine]});

    int tagLine = middle;
    while (!largest[tagLine].startsWith(QLatin1String("<p ")))
        ++tagLine;
    std::vector<double> tagTyping;
    for (int key = 0; key < 2000; ++key) {
        // Typing a width and taking it back, so the tag goes from right to wrong and back.
        const QString typed = key % 2 ? largest[tagLine] : QStringLiteral("<p fl=0 spacing=0x align=l>");
        QElapsedTimer clock;
        clock.start();
        structure.applyChange(tagLine, 1, {typed});
        tagTyping.push_back(msSince(clock));
    }
    std::printf("one key in the middle, in a tag: median %.3f ms, p99 %.3f ms\n", median(tagTyping),
                percentile99(tagTyping));

    // A pair opened near the top stays open over the whole article, and is closed again.
    {
        QElapsedTimer clock;
        clock.start();
        structure.applyChange(10, 1, {QStringLiteral("<center>") + largest[10]});
        const double opened = msSince(clock);
        const int errors = structure.errorCount();
        clock.restart();
        structure.applyChange(10, 1, {largest[10]});
        const double closed = msSince(clock);
        std::printf("pair opened near the top: %.1f ms (%d errors), closed again: %.1f ms\n", opened, errors, closed);
    }

    // With a pair open from near the top to the end, a line inserted above it in its block moves
    // it, so that everything after is paired again; a key typed elsewhere costs what it did.
    {
        structure.applyChange(3, 1, {QStringLiteral("<font style=base>") + largest[3]});
        largest[3] = QStringLiteral("<font style=base>") + largest[3];
        structure.applyChange(int(largest.size()), 0, {QStringLiteral("</font>")});
        largest.append(QStringLiteral("</font>"));
        QElapsedTimer clock;
        clock.start();
        structure.applyChange(1, 1, {largest[1], QString()});
        const double enter = msSince(clock);
        clock.restart();
        structure.applyChange(1, 2, {largest[1]});
        const double back = msSince(clock);
        std::vector<double> typing;
        QString typed = largest[proseLine];
        for (int key = 0; key < 200; ++key) {
            typed.insert(10, QLatin1Char('x'));
            QElapsedTimer keyClock;
            keyClock.start();
            structure.applyChange(proseLine, 1, {typed});
            typing.push_back(msSince(keyClock));
        }
        structure.applyChange(proseLine, 1, {largest[proseLine]});
        std::printf("pair open over the whole article: Enter above it %.1f ms, taken back %.1f ms, a key in the "
                    "middle %.3f ms\n",
                    enter, back, median(typing));
    }

    // The next problem from near the end: few problems, so the search goes round to the start.
    {
        std::vector<double> next;
        std::vector<double> previous;
        int found = 0;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer clock;
            clock.start();
            const auto problem = structure.nextProblem(int(largest.size()) - 5 - i, 0);
            next.push_back(msSince(clock));
            found += problem ? 1 : 0;
            clock.restart();
            structure.previousProblem(5 + i, 0);
            previous.push_back(msSince(clock));
        }
        std::printf("next problem from near the end: median %.3f ms, worst %.3f ms (%d found)\n", median(next),
                    *std::max_element(next.begin(), next.end()), found);
        std::printf("previous problem from near the start: median %.3f ms\n", median(previous));
    }

    // What the screen asks for: the problems of its lines, and the pair at the caret.
    {
        QElapsedTimer clock;
        clock.start();
        int shown = 0;
        for (int i = 0; i < 100; ++i)
            shown += int(structure.problems(i * 50, i * 50 + 60).size());
        std::printf("problems of 60 lines on screen: %.3f ms each (%d shown)\n", msSince(clock) / 100, shown);
        clock.restart();
        int matched = 0;
        for (int i = 0; i < 100; ++i)
            matched += structure.matchAt(tagLine, 0).has_value() ? 1 : 0;
        std::printf("pair at a position: %.3f ms each\n", msSince(clock) / 100);
        clock.restart();
        for (int i = 0; i < 100; ++i)
            matched += int(structure.openAt(middle + i).size());
        std::printf("pairs open at a line: %.3f ms each\n", msSince(clock) / 100);
        clock.restart();
        const ArticleStructure copy = structure;
        std::printf("a copy of the structure: %.1f ms\n", msSince(clock));
        Q_UNUSED(matched);
    }
    return 0;
}
