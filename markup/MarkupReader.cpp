// SPDX-License-Identifier: MIT
#include "MarkupReader.h"

namespace MarkupReader {

namespace {

// Splits one line into spans for tags, attribute names, values, entities and broken markup.
// LineReader::read jumps to the nearer of the next "<" and "&", and hands it to readTag or
// entityLength; readTag walks through a whole tag and passes values to addValue, which separates
// the entities in them. Every span goes through add, which cuts it to the window. Reading starts
// at the line's beginning even when the window does not, since only then is it known whether a
// position lies inside a tag.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Plain ASCII, unlike QChar::isLetter, which would accept accented letters as part of an entity's
// name.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

class LineReader
{
public:
    LineReader(QStringView line, int from, int to) : m_line(line), m_size(int(line.size())), m_from(from), m_to(to) {}

    QList<Span> read()
    {
        // Searching for the two characters that can begin markup is much quicker than looking at
        // every character, which matters in a line of some megabytes; each search runs once
        // over any stretch of text.
        int nextTag = int(m_line.indexOf(QLatin1Char('<')));
        int nextEntity = int(m_line.indexOf(QLatin1Char('&')));
        int at = 0;
        while (at < m_size && at < m_to) {
            if (nextTag >= 0 && nextTag < at)
                nextTag = int(m_line.indexOf(QLatin1Char('<'), at));
            if (nextEntity >= 0 && nextEntity < at)
                nextEntity = int(m_line.indexOf(QLatin1Char('&'), at));
            if (nextTag < 0 && nextEntity < 0)
                break;
            // A tag makes several spans (its name, each attribute and value): room for the few
            // tags of a line at once, not a new allocation at every other span.
            if (m_spans.capacity() == 0)
                m_spans.reserve(16);
            if (nextEntity >= 0 && (nextTag < 0 || nextEntity < nextTag)) {
                if (nextEntity >= m_to)
                    break;
                const int length = entityLength(nextEntity);
                if (length > 0)
                    add(nextEntity, length, Kind::Entity);
                at = nextEntity + qMax(length, 1);
            } else {
                if (nextTag >= m_to)
                    break;
                at = readTag(nextTag);
            }
        }
        return m_spans;
    }

private:
    // Adds the part of the span that lies in the window.
    void add(int start, int length, Kind kind)
    {
        // A span at 5 of length 10 in the window [8, 12) becomes start 8, length 4. Empty spans
        // and those outside add nothing, so callers need not test for them.
        const int end = qMin(start + length, m_to);
        start = qMax(start, m_from);
        if (end > start)
            m_spans.append(Span{start, end - start, kind});
    }

    // The length of the entity that begins at that "&", or 0 where it begins none.
    int entityLength(int at) const
    {
        // In "&#xE9;" the digits end at offset 5, on the semicolon, and the length is 6. Without
        // the semicolon, or without digits as in "&#x;", the result is 0 and the "&" is ordinary
        // text.
        int end = at + 1;
        if (end < m_size && m_line[end] == QLatin1Char('#')) {
            ++end;
            const bool hex = end < m_size && (m_line[end] == QLatin1Char('x') || m_line[end] == QLatin1Char('X'));
            if (hex)
                ++end;
            const int digits = end;
            while (end < m_size && (hex ? isHexDigit(m_line[end]) : isAsciiDigit(m_line[end])))
                ++end;
            if (end == digits)
                return 0;
        } else {
            if (end >= m_size || !isAsciiLetter(m_line[end]))
                return 0;
            while (end < m_size && (isAsciiLetter(m_line[end]) || isAsciiDigit(m_line[end])))
                ++end;
        }
        return end < m_size && m_line[end] == QLatin1Char(';') ? end + 1 - at : 0;
    }

    // A value from start to end, with the entities in it told apart.
    void addValue(int start, int end)
    {
        // Marks where the part not yet added begins. The value a&amp;b gives one character of
        // value, an entity of 5 and one more of value.
        int from = start;
        for (int at = start; at < end; ++at) {
            if (m_line[at] != QLatin1Char('&'))
                continue;
            const int length = entityLength(at);
            // entityLength looks at the whole line and knows nothing of the value, so its end is
            // checked here.
            if (length == 0 || at + length > end)
                continue;
            add(from, at - from, Kind::AttributeValue);
            add(at, length, Kind::Entity);
            // One less than the length, because the loop's own step adds the last one.
            at += length - 1;
            from = at + 1;
        }
        add(from, end - from, Kind::AttributeValue);
    }

    // The tag that begins at that "<"; returns where reading goes on.
    int readTag(int open)
    {
        // Remembers how many spans came before this tag. When the tag turns out to have no end,
        // broken takes back all it added since and puts one Broken span over the whole stretch,
        // which keeps spans from overlapping.
        const qsizetype kept = m_spans.size();
        const auto broken = [&](int end) {
            m_spans.resize(kept);
            add(open, end - open, Kind::Broken);
            return end;
        };
        int at = open + 1;
        if (at < m_size && m_line[at] == QLatin1Char('/'))
            ++at;
        // A slash ends the name too, so that a self-closing tag without a blank before the slash
        // gets its two last characters as a span of their own.
        while (at < m_size && !isBlank(m_line[at]) && m_line[at] != QLatin1Char('>') &&
               m_line[at] != QLatin1Char('<') && m_line[at] != QLatin1Char('"') && m_line[at] != QLatin1Char('=') &&
               m_line[at] != QLatin1Char('/'))
            ++at;
        add(open, at - open, Kind::Tag);
        // Each pass skips blanks, then ends the tag or consumes at least one character: a name, a
        // lone "=", a slash not followed by the closing bracket, or a value.
        for (;;) {
            while (at < m_size && isBlank(m_line[at]))
                ++at;
            if (at >= m_size)
                return broken(m_size);
            const QChar c = m_line[at];
            if (c == QLatin1Char('>')) {
                add(at, 1, Kind::Tag);
                return at + 1;
            }
            if (c == QLatin1Char('/') && at + 1 < m_size && m_line[at + 1] == QLatin1Char('>')) {
                add(at, 2, Kind::Tag);
                return at + 2;
            }
            // A second "<" before this tag has ended: this one is never closed, and the viewer
            // would take the next one as part of it.
            if (c == QLatin1Char('<'))
                return broken(at);
            if (c != QLatin1Char('"')) {
                const int name = at;
                while (at < m_size && !isBlank(m_line[at]) && m_line[at] != QLatin1Char('=') &&
                       m_line[at] != QLatin1Char('>') && m_line[at] != QLatin1Char('<') &&
                       m_line[at] != QLatin1Char('"') &&
                       !(m_line[at] == QLatin1Char('/') && at + 1 < m_size && m_line[at + 1] == QLatin1Char('>')))
                    ++at;
                if (at > name)
                    add(name, at - name, Kind::AttributeName);
                // A name without a value, such as nosave, is complete here. Only an "=" directly
                // after the name brings a value.
                if (at >= m_size || m_line[at] != QLatin1Char('='))
                    continue;
                ++at;
                // A bare value ends at a blank or bracket only, so a slash or a later quote mark
                // belongs to it. With a blank right after "=", the value is empty and the next
                // word is read as a name.
                if (at >= m_size || m_line[at] != QLatin1Char('"')) {
                    const int value = at;
                    while (at < m_size && !isBlank(m_line[at]) && m_line[at] != QLatin1Char('>') &&
                           m_line[at] != QLatin1Char('<'))
                        ++at;
                    addValue(value, at);
                    continue;
                }
            }
            // A quoted value runs to the next quote mark, whatever stands between.
            const int close = int(m_line.indexOf(QLatin1Char('"'), at + 1));
            // at stands on the opening mark, so the span holds both marks, and a ">" between them
            // does not end the tag.
            if (close >= 0) {
                addValue(at, close + 1);
                at = close + 1;
                continue;
            }
            // With no second mark, the damage is limited to the stretch up to the next ">", which
            // still closes the tag; the spans before the mark stay. With no ">" either, the whole
            // tag is broken up to the line's end.
            const int end = int(m_line.indexOf(QLatin1Char('>'), at + 1));
            if (end < 0)
                return broken(m_size);
            add(at, end - at, Kind::Broken);
            add(end, 1, Kind::Tag);
            return end + 1;
        }
    }

    const QStringView m_line;
    const int m_size;
    const int m_from;
    const int m_to;
    QList<Span> m_spans;
};

} // namespace

QList<Span> readLine(QStringView line)
{
    return LineReader(line, 0, int(line.size())).read();
}

QList<Span> readLine(QStringView line, int from, int to)
{
    // Clamping lets callers pass a window that reaches past either end; one that is empty or
    // reversed gives no spans.
    return LineReader(line, qMax(0, from), qMin(to, int(line.size()))).read();
}

} // namespace MarkupReader
