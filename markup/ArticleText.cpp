// SPDX-License-Identifier: MIT
#include "ArticleText.h"

#include "MarkupReader.h"

#include <algorithm>

namespace ArticleText {

namespace {

using MarkupReader::Kind;
using MarkupReader::Span;

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

bool isLetterOrDigit(QChar c)
{
    return c.isLetterOrNumber();
}

// An apostrophe (straight or typographic) or a hyphen joins two runs of letters into one word.
bool isJoiner(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('-');
}

// A line that holds neither "<" nor "&" has no markup, and most lines of an article are read in
// vain otherwise.
bool mayHoldMarkup(QStringView line)
{
    return line.contains(QLatin1Char('<')) || line.contains(QLatin1Char('&'));
}

// The markup of one line, read once and only when a search first needs it.
class LineMarkup
{
public:
    explicit LineMarkup(QStringView line) : m_line(line) {}

    const QList<Span> &spans()
    {
        if (!m_read) {
            m_read = true;
            if (mayHoldMarkup(m_line))
                m_spans = MarkupReader::readLine(m_line);
        }
        return m_spans;
    }

    // Whether any span reaches into [start, end).
    bool overlaps(int start, int end)
    {
        const QList<Span> &all = spans();
        // The first span that ends after start.
        const auto it = std::partition_point(all.begin(), all.end(),
                                             [start](const Span &span) { return span.start + span.length <= start; });
        return it != all.end() && it->start < end;
    }

    // The span of that kind that ends exactly at, or starts exactly at, a place.
    bool entityEndsAt(int at)
    {
        const QList<Span> &all = spans();
        return std::any_of(all.begin(), all.end(),
                           [at](const Span &span) { return span.kind == Kind::Entity && span.start + span.length == at; });
    }
    bool entityStartsAt(int at)
    {
        const QList<Span> &all = spans();
        return std::any_of(all.begin(), all.end(),
                           [at](const Span &span) { return span.kind == Kind::Entity && span.start == at; });
    }

private:
    const QStringView m_line;
    QList<Span> m_spans;
    bool m_read = false;
};

// Whether the text just before `at` (before == true) or from `at` on belongs to a word: a letter or
// digit, or an entity, which stands inside the word it touches.
bool wordGoesOn(QStringView line, LineMarkup &markup, int at, bool before)
{
    if (before) {
        if (at <= 0)
            return false;
        const QChar c = line.at(at - 1);
        return isLetterOrDigit(c) || (c == QLatin1Char(';') && markup.entityEndsAt(at));
    }
    if (at >= line.size())
        return false;
    const QChar c = line.at(at);
    return isLetterOrDigit(c) || (c == QLatin1Char('&') && markup.entityStartsAt(at));
}

bool accepted(QStringView line, LineMarkup &markup, int start, int length, const FindOptions &options)
{
    if (options.skipMarkup && markup.overlaps(start, start + length))
        return false;
    if (options.wholeWords &&
        (wordGoesOn(line, markup, start, true) || wordGoesOn(line, markup, start + length, false)))
        return false;
    return true;
}

// Calls found(match) for each match starting in [from, to) until it returns false.
template<typename Found>
void forEachMatch(QStringView line, QStringView pattern, const FindOptions &options, int from, int to, Found found)
{
    if (!isSearchable(pattern))
        return;
    const int size = int(line.size());
    to = to < 0 ? size : qMin(to, size);
    from = qMax(0, from);
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int length = int(pattern.size());
    LineMarkup markup(line);
    for (qsizetype at = line.indexOf(pattern, from, cs); at >= 0 && at < to; at = line.indexOf(pattern, at, cs)) {
        if (!accepted(line, markup, int(at), length, options)) {
            ++at;
            continue;
        }
        if (!found(Match{int(at), length}))
            return;
        at += length;
    }
}

// Calls word(start, end) for each word of the line.
template<typename Word>
void forEachWord(QStringView line, Word word)
{
    const QList<Span> spans = mayHoldMarkup(line) ? MarkupReader::readLine(line) : QList<Span>();
    const int size = int(line.size());
    int wordStart = -1; // where the word under way began, -1 between words
    int wordEnd = -1;   // just after its last letter or entity
    const auto endWord = [&] {
        if (wordStart >= 0)
            word(wordStart, wordEnd);
        wordStart = -1;
    };
    qsizetype nextSpan = 0;
    for (int at = 0; at < size;) {
        if (nextSpan < spans.size() && spans.at(nextSpan).start == at) {
            const Span &span = spans.at(nextSpan++);
            if (span.kind == Kind::Entity) {
                // Part of the word it stands in; a word by itself only with letters beside it.
                if (wordStart >= 0)
                    wordEnd = span.start + span.length;
            } else {
                endWord();
            }
            at = span.start + span.length;
            continue;
        }
        // The text up to the next span, in one run.
        const int stop = nextSpan < spans.size() && spans.at(nextSpan).start > at ? spans.at(nextSpan).start : size;
        for (; at < stop; ++at) {
            const QChar c = line.at(at);
            if (isLetterOrDigit(c)) {
                if (wordStart < 0)
                    wordStart = at;
                wordEnd = at + 1;
            } else if (!(wordStart >= 0 && isJoiner(c) && wordEnd == at && at + 1 < size &&
                         isLetterOrDigit(line.at(at + 1)))) {
                endWord();
            }
        }
    }
    endWord();
}

// Calls line(start, end) for each line of a text, the line break not included.
template<typename Line>
void forEachLine(QStringView text, Line line)
{
    // The text area's own text parts its lines with U+2029 alone: a quick search finds them.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QChar::LineSeparator)) {
        qsizetype start = 0;
        for (qsizetype end = text.indexOf(QChar::ParagraphSeparator); end >= 0;
             end = text.indexOf(QChar::ParagraphSeparator, start)) {
            line(start, end);
            start = end + 1;
        }
        line(start, text.size());
        return;
    }
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!isLineBreak(text.at(at)))
            continue;
        line(start, at);
        if (text.at(at) == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n'))
            ++at;
        start = at + 1;
    }
    line(start, text.size());
}

} // namespace

bool isSearchable(QStringView pattern)
{
    return !pattern.isEmpty() && std::none_of(pattern.begin(), pattern.end(), isLineBreak);
}

QList<Match> findInLine(QStringView line, QStringView pattern, const FindOptions &options, int from, int to)
{
    QList<Match> matches;
    forEachMatch(line, pattern, options, from, to, [&](Match match) {
        matches.append(match);
        return true;
    });
    return matches;
}

std::optional<Match> findFirstInLine(QStringView line, QStringView pattern, const FindOptions &options, int from)
{
    std::optional<Match> first;
    forEachMatch(line, pattern, options, from, -1, [&](Match match) {
        first = match;
        return false;
    });
    return first;
}

std::optional<Match> findLastInLine(QStringView line, QStringView pattern, const FindOptions &options, int before)
{
    if (!isSearchable(pattern))
        return std::nullopt;
    const int end = before < 0 ? int(line.size()) : qMin(before, int(line.size()));
    const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int length = int(pattern.size());
    LineMarkup markup(line);
    // Backwards, so that the last match is found without reading every match before it. Matches
    // found so may overlap where forward ones would not ("aa" in "aaa"); Find Previous steps back
    // one match at a time either way.
    for (qsizetype at = end > 0 ? line.lastIndexOf(pattern, end - 1, cs) : -1; at >= 0;
         at = at > 0 ? line.lastIndexOf(pattern, at - 1, cs) : -1) {
        if (accepted(line, markup, int(at), length, options))
            return Match{int(at), length};
    }
    return std::nullopt;
}

int countWords(QStringView line)
{
    int count = 0;
    forEachWord(line, [&count](int, int) { ++count; });
    return count;
}

int countWords(QStringView line, int from, int to)
{
    if (to <= from)
        return 0;
    int count = 0;
    forEachWord(line, [&](int start, int end) {
        if (end > from && start < to)
            ++count;
    });
    return count;
}

qsizetype countWordsInText(QStringView text)
{
    qsizetype count = 0;
    forEachLine(text, [&](qsizetype start, qsizetype end) { count += countWords(text.sliced(start, end - start)); });
    return count;
}

} // namespace ArticleText
