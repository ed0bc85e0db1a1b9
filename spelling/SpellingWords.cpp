// SPDX-License-Identifier: MIT
#include "SpellingWords.h"

#include <algorithm>

namespace SpellingWords {

namespace {

// Hunspell takes no longer word, and no reader writes one.
constexpr qsizetype LongestWord = 100;

} // namespace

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
    shown.removeIf(
        [caret](const Misspelling &word) { return caret >= word.start && caret <= word.start + word.length; });
    return shown;
}

} // namespace SpellingWords
