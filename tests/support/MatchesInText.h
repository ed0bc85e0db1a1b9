// SPDX-License-Identifier: MIT
// Every match in a whole text of several lines, found line by line as the program finds them in
// one: the plain reading that the tests hold the quicker searches to.
#pragma once

#include "ArticleText.h"

#include <QList>
#include <QStringView>

namespace MatchesInText {

// The lines are separated by CR LF, a lone CR or LF, U+2029 or U+2028; the matches are at their places in
// the whole text.
inline QList<ArticleText::Match> findInText(QStringView text, QStringView pattern,
                                            const ArticleText::FindOptions &options)
{
    QList<ArticleText::Match> matches;
    const auto findInLine = [&](qsizetype start, qsizetype end) {
        for (const ArticleText::Match &match :
             ArticleText::findInLine(text.sliced(start, end - start), pattern, options))
            matches.append(ArticleText::Match{int(start) + match.start, match.length});
    };
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        if (character != QLatin1Char('\r') && character != QLatin1Char('\n') &&
            character != QChar::ParagraphSeparator && character != QChar::LineSeparator)
            continue;
        findInLine(start, at);
        if (character == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n'))
            ++at;
        start = at + 1;
    }
    findInLine(start, text.size());
    return matches;
}

} // namespace MatchesInText
