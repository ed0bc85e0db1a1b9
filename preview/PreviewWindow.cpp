// SPDX-License-Identifier: MIT
#include "PreviewWindow.h"

#include "ArticleStructure.h"

#include <algorithm>

namespace Preview {

namespace {

// A paragraph starts where a line begins with its tag, as the paragraph command writes it.
bool startsParagraph(const QString &line)
{
    // The length is tested before the third character is read, since a line may be just "<p". That
    // character must be a blank or ">", so that "<pre>" does not count as a paragraph.
    return line.startsWith(QLatin1String("<p")) &&
           (line.size() == 2 || line.at(2) == QLatin1Char(' ') || line.at(2) == QLatin1Char('>'));
}

qsizetype bytesOf(const QString &line)
{
    // Counts UTF-16 units, not encoded bytes, so an accented letter counts as one. It has to agree
    // with ArticleLines::lineBytes(), because chooseWindow() weighs sums of that against totals
    // made from this.
    return line.size() + 2;
}

// A list that the caller holds, read in place.
class ListView final : public ArticleLines
{
public:
    // Keeps a reference to the list, so it must not outlive it; chooseWindow() below makes one
    // only for the length of a call. The total is taken as given and not checked against the
    // lines.
    ListView(const QStringList &lines, qsizetype bytes) : m_lines(lines), m_bytes(bytes) {}
    int lineCount() const override { return int(m_lines.size()); }
    QString line(int index) const override { return m_lines.at(index); }
    qsizetype totalBytes() const override { return m_bytes; }

private:
    const QStringList &m_lines;
    const qsizetype m_bytes;
};

} // namespace

qsizetype textBytes(const QStringList &lines)
{
    qsizetype bytes = 0;
    for (const QString &line : lines)
        bytes += bytesOf(line);
    return bytes;
}

QStringList ArticleLines::lines(int first, int end) const
{
    QStringList result;
    // An end before first gives an empty list; the bound keeps the reserved size from being
    // negative.
    result.reserve(std::max(0, end - first));
    for (int index = first; index < end; ++index)
        result.append(line(index));
    return result;
}

LineList::LineList(const QStringList &lines) : m_lines(lines), m_bytes(textBytes(lines)) {}

QStringList LineList::lines(int first, int end) const
{
    // The whole list is returned as it is, which shares its data instead of copying each line.
    return first == 0 && end == m_lines.size() ? m_lines : m_lines.mid(first, end - first);
}

int LineList::replace(int firstLine, int removedLineCount, const QStringList &insertedLines)
{
    const int first = std::clamp(firstLine, 0, int(m_lines.size()));
    const int removed = std::clamp(removedLineCount, 0, int(m_lines.size()) - first);
    // The old lines are subtracted while they are still in the list, so that m_bytes stays the sum
    // that totalBytes() promises without counting the whole list again.
    for (int index = first; index < first + removed; ++index)
        m_bytes -= bytesOf(m_lines.at(index));
    m_lines.remove(first, removed);
    for (qsizetype i = 0; i < insertedLines.size(); ++i) {
        m_lines.insert(first + i, insertedLines.at(i));
        m_bytes += bytesOf(insertedLines.at(i));
    }
    return removed;
}

LineWindow chooseWindow(const QStringList &lines, qsizetype totalBytes, int caretLine, qsizetype budgetBytes,
                        const Structure::ArticleStructure *structure)
{
    return chooseWindow(ListView(lines, totalBytes), caretLine, budgetBytes, structure);
}

LineWindow chooseWindow(const ArticleLines &lines, int caretLine, qsizetype budgetBytes,
                        const Structure::ArticleStructure *structure)
{
    const int count = lines.lineCount();
    // An empty article must return here, also with a negative budget: the clamp below needs at
    // least one line.
    if (lines.totalBytes() <= budgetBytes || count == 0)
        return LineWindow{0, count};
    const int caret = std::clamp(caretLine, 0, count - 1);
    int first = caret;
    int end = caret + 1;
    qsizetype bytes = lines.lineBytes(caret);
    // Grow both ways in turn, so that the caret stands in the middle unless an edge is near.
    while (bytes < budgetBytes && (first > 0 || end < count)) {
        if (first > 0) {
            --first;
            bytes += lines.lineBytes(first);
        }
        if (end < count && bytes < budgetBytes) {
            bytes += lines.lineBytes(end);
            ++end;
        }
    }
    // Whole paragraphs, within a further eighth of the budget at each edge.
    const qsizetype slack = budgetBytes / 8;
    qsizetype extra = 0;
    // The line at the edge is tested before anything is spent, so a window that already begins at
    // a paragraph stays as it is. When no paragraph starts within the slack, the edge is left
    // where the budget put it.
    for (int line = first; line > 0 && extra < slack; --line) {
        if (startsParagraph(lines.line(line))) {
            first = line;
            break;
        }
        extra += lines.lineBytes(line - 1);
    }
    extra = 0;
    // The end is exclusive, so the line that starts the next paragraph becomes the end and is
    // itself left out.
    for (int line = end; line < count && extra < slack; ++line) {
        if (startsParagraph(lines.line(line))) {
            end = line;
            break;
        }
        extra += lines.lineBytes(line);
    }
    // A structure with another number of lines describes another state of the text, and its
    // positions would point at the wrong lines; the window then goes without the table step.
    if (structure && structure->lineCount() == count) {
        // A table open at an edge is taken whole when its tags are near enough.
        for (const Structure::OpenPair &open : structure->openAt(first)) {
            if (open.kind != Structure::PairKind::Table)
                continue;
            qsizetype cost = 0;
            // Counted no further than the budget: a table begun far above costs nothing to pass by.
            for (int line = open.tag.line; line < first && cost <= budgetBytes; ++line)
                cost += lines.lineBytes(line);
            if (cost <= budgetBytes)
                first = open.tag.line;
            break;
        }
        if (end < count) {
            for (const Structure::OpenPair &open : structure->openAt(end)) {
                if (open.kind != Structure::PairKind::Table)
                    continue;
                const auto match = structure->matchAt(open.tag.line, open.tag.column + 1);
                // The end moves only for a table whose closing tag lies at or beyond it; a table
                // left open has no partner and does not widen the window.
                if (match && match->partner && match->partner->line >= end) {
                    qsizetype cost = 0;
                    for (int line = end; line <= match->partner->line && cost <= budgetBytes; ++line)
                        cost += lines.lineBytes(line);
                    if (cost <= budgetBytes)
                        end = match->partner->line + 1;
                }
                break;
            }
        }
    }
    return LineWindow{first, end};
}

bool windowShouldMove(const LineWindow &window, int caretLine, int lineCount)
{
    if (!window.contains(caretLine))
        return true;
    const int margin = std::max(1, (window.endLine - window.firstLine) / 4);
    if (window.firstLine > 0 && caretLine < window.firstLine + margin)
        return true;
    if (window.endLine < lineCount && caretLine >= window.endLine - margin)
        return true;
    return false;
}

} // namespace Preview
