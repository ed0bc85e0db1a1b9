// SPDX-License-Identifier: MIT
// What the benchmarks share to make their articles and read their figures: prose of the magazine's
// words with bold, italic and linked words among them, the median and the 99th percentile of a
// run of times, and the milliseconds since a clock started.
#pragma once

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Bench {

// That many words of prose; one word in forty bold, one italic, one a link whose tag has the
// attributes given (the benchmarks' figures depend on the mix, so each keeps the one it had).
inline QString prose(QRandomGenerator &random, int count, const QString &linkAttributes)
{
    static const QStringList words = {
        QStringLiteral("the"),      QStringLiteral("magazine"), QStringLiteral("article"), QStringLiteral("reader"),
        QStringLiteral("spring"),   QStringLiteral("news"),     QStringLiteral("of"),      QStringLiteral("and"),
        QStringLiteral("story"),    QStringLiteral("picture"),  QStringLiteral("a"),       QStringLiteral("viewer"),
        QStringLiteral("table"),    QStringLiteral("colour"),   QStringLiteral("with"),    QStringLiteral("&amp;"),
        QStringLiteral("everyone"), QStringLiteral("town"),     QStringLiteral("week"),    QStringLiteral("in"),
    };
    QString line;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += QLatin1Char(' ');
        const QString &word = words.at(random.bounded(qsizetype(words.size())));
        switch (random.bounded(40)) {
        case 0:
            line += QStringLiteral("<b>") + word + QStringLiteral("</b>");
            break;
        case 1:
            line += QStringLiteral("<i>") + word + QStringLiteral("</i>");
            break;
        case 2:
            line += QStringLiteral("<link article=news%1 ").arg(random.bounded(100)) + linkAttributes +
                    QLatin1Char('>') + word + QStringLiteral("</link>");
            break;
        default:
            line += word;
        }
    }
    return line;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

inline double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace Bench
