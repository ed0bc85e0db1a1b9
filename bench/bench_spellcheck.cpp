// SPDX-License-Identifier: MIT
// What checking the article's words costs without the text area: starting the checker (library
// and dictionary), a screen of article text checked cold and again from the per-block cache, and
// a screen's stretch of a 4 MB line, reading its markup or given it, and Next Misspelling round a
// 50 MB article with no misspelt word. The figures of the text area with spelling on and off come
// from the painter's own bench.
//
//   bench_spellcheck [LANGUAGE]       (default en_GB)
//
// Prints the median of 21 runs of each, in ms.
#include "Speller.h"
#include "SpellingCache.h"
#include "SpellingWords.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Article-like lines: prose with tags, entities and the odd misspelt word, or with none.
QStringList screenOfText(int lines, int seed, bool misspelt = true)
{
    static const QStringList words{
        QStringLiteral("the"),        QStringLiteral("magazine"),   QStringLiteral("<b>feature</b>"),
        QStringLiteral("article"),    QStringLiteral("colour"),     QStringLiteral("caf&eacute;"),
        QStringLiteral("recieve"),    QStringLiteral("1999"),       QStringLiteral("<link desc=\"Next page\">"),
        QStringLiteral("author's"),   QStringLiteral("well-known"), QStringLiteral("AT&amp;T"),
        QStringLiteral("photograph"), QStringLiteral("seperate"),   QStringLiteral("readers"),
        QStringLiteral("</link>"),
    };
    static const QStringList known = [] {
        QStringList list = words;
        list.removeAll(QStringLiteral("recieve"));
        list.removeAll(QStringLiteral("seperate"));
        list.removeAll(QStringLiteral("AT&amp;T")); // not in every English dictionary
        return list;
    }();
    const QStringList &chosen = misspelt ? words : known;
    QStringList result;
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int line = 0; line < lines; ++line) {
        QString text;
        while (text.size() < 80) {
            state = state * 1103515245u + 12345u;
            text += chosen.at(int((state >> 16) % quint32(chosen.size()))) + QLatin1Char(' ');
        }
        result.append(text);
    }
    return result;
}

template <typename Run> double medianMs(int runs, Run run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString language = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("en_GB");
    constexpr int Runs = 21;

    const double start = medianMs(5, [&](int) {
        Speller speller;
        speller.setLanguage(language);
        speller.isCorrect(u"start");
    });
    std::printf("start     %8.2f ms  (library, broker and the %s dictionary)\n", start, qPrintable(language));

    Speller speller;
    if (!speller.setLanguage(language)) {
        std::fprintf(stderr, "no %s dictionary: %s\n", qPrintable(language), qPrintable(speller.unavailableReason()));
        return 1;
    }
    const auto check = [&speller] {
        return SpellingCheck{[&speller](QStringView word) { return speller.isCorrect(word); }, speller.generation()};
    };

    // Cold: another screen and a fresh verdict cache each time.
    const double cold = medianMs(Runs, [&](int run) {
        speller.ignoreAll(QStringLiteral("forget-%1").arg(run)); // a new generation empties the verdicts
        SpellingCache cache;
        const QStringList screen = screenOfText(60, run);
        for (int i = 0; i < screen.size(); ++i)
            cache.misspellings(quintptr(i), 1, screen.at(i), 0, int(screen.at(i).size()), check());
    });
    std::printf("screen    %8.2f ms  (60 lines of 80 characters, nothing known)\n", cold);

    SpellingCache cache;
    const QStringList screen = screenOfText(60, 1);
    const double warm = medianMs(Runs, [&](int) {
        for (int i = 0; i < screen.size(); ++i)
            cache.misspellings(quintptr(i), 1, screen.at(i), 0, int(screen.at(i).size()), check());
    });
    std::printf("cached    %8.3f ms  (the same screen again)\n", warm);

    const double oneLine = medianMs(Runs, [&](int run) {
        cache.misspellings(quintptr(7), 100 + run, screen.at(7), 0, int(screen.at(7).size()), check());
    });
    std::printf("key       %8.3f ms  (one line changed and checked again)\n", oneLine);

    const QString longLine = screenOfText(50000, 2).join(QLatin1Char(' '));
    const double stretch = medianMs(Runs, [&](int run) {
        BlockSpelling block;
        const int from = int(longLine.size() / 2) + run * 1000;
        block.misspellings(1, longLine, from, from + 60 * 80, check());
    });
    std::printf("long line %8.3f ms  (a screen's stretch of a %.1f MB line)\n", stretch, double(longLine.size()) / 1e6);

    // The painter has read the stretch's markup for its colours already and hands it on.
    const int middle = int(longLine.size() / 2);
    const QList<MarkupReader::Span> spans = MarkupReader::readLine(longLine, middle - 256, middle + 60 * 80 + 256);
    const double given = medianMs(
        Runs, [&](int) { SpellingWords::misspellings(longLine, middle, middle + 60 * 80, check().isCorrect, &spans); });
    std::printf("long line %8.3f ms  (the same with the markup that the painter read)\n", given);

    // Next Misspelling on a 50 MB article with none: every line is read, and every word looked up.
    const QStringList article = screenOfText(50 * 1000 * 1000 / 82, 3, false);
    QElapsedTimer walk;
    walk.start();
    const bool none = !SpellingWords::findMisspelling(
        int(article.size()), [&article](int line) { return article.at(line); }, 0, 0, true, check().isCorrect);
    std::printf("next      %8.1f ms  (Next Misspelling round %d lines, 50 MB, %s)\n", double(walk.nsecsElapsed()) / 1e6,
                int(article.size()), none ? "none misspelt" : "one found");
    return 0;
}
