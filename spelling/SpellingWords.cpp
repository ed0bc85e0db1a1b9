// SPDX-License-Identifier: MIT
#include "SpellingWords.h"

#include <algorithm>
#include <climits>

namespace SpellingWords {

namespace {

// Hunspell takes no longer word, and no reader writes one.
constexpr qsizetype LongestWord = 100;

} // namespace

// Picks out the words of a line that are worth checking, finds the misspelt ones, and searches a
// document's lines for the next or previous one. wordsToCheck() filters with isCheckable(),
// misspellings() asks the given checker about what is left, and MisspellingSearch applies that
// line by line, wrapping round at the document's end. The search keeps its step between calls, so
// readLines() can be called for a few lines at a time; findMisspelling() runs it to the end in one
// go.
bool isCheckable(const ArticleWords::Word &word)
{
    if (word.hasDigit || word.hasUnknownEntity || word.inToken || word.text.size() > LongestWord)
        return false;
    const qsizetype letters = std::count_if(word.text.begin(), word.text.end(), [](QChar c) { return c.isLetter(); });
    return letters > 1;
}

QList<ArticleWords::Word> wordsToCheck(QStringView line, int from, int to, const QList<MarkupReader::Span> *spans)
{
    QList<ArticleWords::Word> words =
        spans ? ArticleWords::readWords(line, from, to, *spans) : ArticleWords::readWords(line, from, to);
    words.removeIf([](const ArticleWords::Word &word) { return !isCheckable(word); });
    return words;
}

QList<Misspelling> misspellings(QStringView line, int from, int to, const std::function<bool(QStringView)> &isCorrect,
                                const QList<MarkupReader::Span> *spans)
{
    QList<Misspelling> found;
    for (const ArticleWords::Word &word : wordsToCheck(line, from, to, spans)) {
        // The length is taken from the places in the line, not from the text given to the checker,
        // so that it covers what stands in the line.
        if (!isCorrect(word.text))
            found.append(Misspelling{word.start, word.end - word.start});
    }
    return found;
}

QList<Misspelling> shownWithCaret(const QList<Misspelling> &misspellings, int caret)
{
    if (caret < 0)
        return misspellings;
    QList<Misspelling> shown = misspellings;
    // Both ends count: a word at 4 of length 3 is left out for a caret from 4 to 7.
    shown.removeIf(
        [caret](const Misspelling &word) { return caret >= word.start && caret <= word.start + word.length; });
    return shown;
}

QString suggestionAsText(QStringView suggestion)
{
    QString text;
    text.reserve(suggestion.size());
    // Each character is replaced once, on its own, so the ampersands that the replacements bring
    // in are not escaped again.
    for (const QChar c : suggestion) {
        if (c == QLatin1Char('&'))
            text += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            text += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            text += QStringLiteral("&gt;");
        else
            text += c;
    }
    return text;
}

std::optional<Place> findMisspelling(int lineCount, const std::function<QString(int)> &lineText, int line, int offset,
                                     bool forward, const std::function<bool(QStringView)> &isCorrect)
{
    MisspellingSearch search(lineCount, line, offset, forward);
    while (!search.readLines(INT_MAX, lineText, isCorrect)) {
    }
    return search.found();
}

// The starting line is brought into range. Without lines the search has ended from the start,
// which also keeps readLines() from dividing by a line count of zero.
MisspellingSearch::MisspellingSearch(int lineCount, int line, int offset, bool forward)
    : m_lineCount(lineCount), m_line(lineCount > 0 ? qBound(0, line, lineCount - 1) : 0), m_offset(offset),
      m_forward(forward), m_ended(lineCount <= 0)
{
}

bool MisspellingSearch::readLines(int lines, const std::function<QString(int)> &lineText,
                                  const std::function<bool(QStringView)> &isCorrect)
{
    // Every line once, and the starting line a second time for the part of it on the other side
    // of the place.
    for (int read = 0; !m_ended && read < lines; ++read, ++m_step) {
        if (m_step > m_lineCount) {
            m_ended = true;
            break;
        }
        const int at = m_forward ? (m_line + m_step) % m_lineCount
                                 : ((m_line - m_step) % m_lineCount + m_lineCount) % m_lineCount;
        const QString text = lineText(at);
        const QList<Misspelling> found = misspellings(text, 0, int(text.size()), isCorrect);
        const bool first = m_step == 0;
        const bool last = m_step == m_lineCount;
        if (m_forward) {
            for (const Misspelling &word : found) {
                // With offset 10, the first visit takes words that start at 10 or later and the
                // last visit those before it. A word from 8 to 12 is therefore found only after
                // the whole round.
                if ((!first || word.start >= m_offset) && (!last || word.start < m_offset)) {
                    m_found = Place{at, word.start, word.length};
                    break;
                }
            }
        } else {
            // Read from the line's end, so that the nearest word before the place comes first.
            // Here the word's end decides: at offset 10 a word from 6 to 10 is found at once, one
            // from 8 to 12 only on the last visit.
            for (auto it = found.crbegin(); it != found.crend(); ++it) {
                const int end = it->start + it->length;
                if ((!first || end <= m_offset) && (!last || end > m_offset)) {
                    m_found = Place{at, it->start, it->length};
                    break;
                }
            }
        }
        m_ended = m_found.has_value();
    }
    return m_ended;
}

} // namespace SpellingWords
