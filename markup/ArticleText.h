// SPDX-License-Identifier: MIT
// The article's own text among its markup, as searching and counting words see it: matches of a
// pattern in a line (with case, whole words and skipping the markup), and the words of a line.
// Each line is read alone, as every tag stands on one line; nothing here crosses a line break.
#pragma once

#include <QList>
#include <QStringView>

#include <optional>

namespace ArticleText {

struct FindOptions {
    bool matchCase = false;
    bool wholeWords = false;
    // Matches only in the article's text: never inside a tag, its attributes or an entity.
    bool skipMarkup = false;

    friend bool operator==(const FindOptions &, const FindOptions &) = default;
};

struct Match {
    int start = 0;
    int length = 0;

    friend bool operator==(const Match &, const Match &) = default;
};

// Whether a pattern can match at all: it is not empty and holds no line break.
bool isSearchable(QStringView pattern);

// The matches of the pattern in the line that start in [from, to) (to < 0: the line's end), in
// order and not overlapping; the line is still read whole for its markup and word edges.
QList<Match> findInLine(QStringView line, QStringView pattern, const FindOptions &options, int from = 0,
                        int to = -1);
// The first match that starts at or after `from`.
std::optional<Match> findFirstInLine(QStringView line, QStringView pattern, const FindOptions &options, int from = 0);
// The last match that starts before `before` (< 0: the line's end).
std::optional<Match> findLastInLine(QStringView line, QStringView pattern, const FindOptions &options,
                                    int before = -1);

// The words of the article's text in the line: runs of letters and digits (any script, so the
// letters of 0x80-0xFF too), joined by an apostrophe or hyphen between two of them. Tags, their
// attributes and values part words and are none; an entity is part of the word it stands in
// ("caf&eacute;" is one word) and never a word by itself.
int countWords(QStringView line);
// The words that have a character in [from, to) of the line.
int countWords(QStringView line, int from, int to);
// The words of a whole text of several lines.
qsizetype countWordsInText(QStringView text);

} // namespace ArticleText
