// SPDX-License-Identifier: MIT
// Which of the article's words the spell checker is asked about, and which of a line's words it
// does not know: plain functions of text, with the checker passed in.
#pragma once

#include "ArticleWords.h"

#include <QList>
#include <QStringView>

#include <functional>
#include <optional>

namespace SpellingWords {

// A word that the dictionary does not know, where it stands in its line (entities included).
struct Misspelling {
    int start = 0;
    int length = 0;

    friend bool operator==(const Misspelling &, const Misspelling &) = default;
};

// Whether a word is one a dictionary can judge: not a number or a word with digits, not a single
// letter, not part of an address, file name or URL, and with no entity that cannot be read.
bool isCheckable(const ArticleWords::Word &word);

// The checkable words of the line with a character in [from, to); with the line's markup when it
// has been read already (see ArticleWords::readWords).
QList<ArticleWords::Word> wordsToCheck(QStringView line, int from, int to,
                                       const QList<MarkupReader::Span> *spans = nullptr);

// The words of the line in [from, to) that isCorrect refuses, in order.
QList<Misspelling> misspellings(QStringView line, int from, int to, const std::function<bool(QStringView)> &isCorrect,
                                const QList<MarkupReader::Span> *spans = nullptr);

// The misspellings to show with the caret at that place in the line (-1: not in the line): the
// word that the caret is in or just after is still being typed, and is not marked until the caret
// leaves it.
QList<Misspelling> shownWithCaret(const QList<Misspelling> &misspellings, int caret);

// A suggestion as the text that replaces the word in the article: the characters that would read as
// markup ("&", "<", ">") written as their entities, as the character keys write them.
QString suggestionAsText(QStringView suggestion);

// A misspelt word of a text of lines.
struct Place {
    int line = 0;
    int start = 0;
    int length = 0;

    friend bool operator==(const Place &, const Place &) = default;
};

// The next misspelt word after the place (forward: the first that starts at or after it; back: the
// last that ends at or before it), going round the lines once, past the last to the first and
// the other way; nothing when every word is known. Lines are asked for one at a time.
std::optional<Place> findMisspelling(int lineCount, const std::function<QString(int)> &lineText, int line, int offset,
                                     bool forward, const std::function<bool(QStringView)> &isCorrect);

// The same search taken a few lines at a time, so that a large article need not be read through
// in one go.
class MisspellingSearch
{
public:
    MisspellingSearch(int lineCount, int line, int offset, bool forward);
    // Reads up to that many more lines; true once the search has ended.
    bool readLines(int lines, const std::function<QString(int)> &lineText,
                   const std::function<bool(QStringView)> &isCorrect);
    bool hasEnded() const { return m_ended; }
    // What it found, once it has ended.
    const std::optional<Place> &found() const { return m_found; }

private:
    int m_lineCount = 0;
    int m_line = 0;
    int m_offset = 0;
    bool m_forward = true;
    int m_step = 0;
    bool m_ended = false;
    std::optional<Place> m_found;
};

} // namespace SpellingWords
