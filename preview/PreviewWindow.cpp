// SPDX-License-Identifier: MIT
#include "PreviewWindow.h"

#include "ArticleStructure.h"

#include <algorithm>

namespace Preview {

namespace {

// A paragraph starts where a line begins with its tag, as the paragraph command writes it.
bool startsParagraph(const QString &line)
{
    return line.startsWith(QLatin1String("<p")) &&
           (line.size() == 2 || line.at(2) == QLatin1Char(' ') || line.at(2) == QLatin1Char('>'));
}

qsizetype lineBytes(const QString &line)
{
    return line.size() + 2;
}

} // namespace

qsizetype textBytes(const QStringList &lines)
{
    qsizetype bytes = 0;
    for (const QString &line : lines)
        bytes += lineBytes(line);
    return bytes;
}

LineWindow chooseWindow(const QStringList &lines, qsizetype totalBytes, int caretLine, qsizetype budgetBytes,
                        const Structure::ArticleStructure *structure)
{
    const int count = int(lines.size());
    if (totalBytes <= budgetBytes || count == 0)
        return LineWindow{0, count};
    const int caret = std::clamp(caretLine, 0, count - 1);
    int first = caret;
    int end = caret + 1;
    qsizetype bytes = lineBytes(lines.at(caret));
    // Grow both ways in turn, so that the caret stands in the middle unless an edge is near.
    while (bytes < budgetBytes && (first > 0 || end < count)) {
        if (first > 0) {
            --first;
            bytes += lineBytes(lines.at(first));
        }
        if (end < count && bytes < budgetBytes) {
            bytes += lineBytes(lines.at(end));
            ++end;
        }
    }
    // Whole paragraphs, within a further eighth of the budget at each edge.
    const qsizetype slack = budgetBytes / 8;
    qsizetype extra = 0;
    for (int line = first; line > 0 && extra < slack; --line) {
        if (startsParagraph(lines.at(line))) {
            first = line;
            break;
        }
        extra += lineBytes(lines.at(line - 1));
    }
    extra = 0;
    for (int line = end; line < count && extra < slack; ++line) {
        if (startsParagraph(lines.at(line))) {
            end = line;
            break;
        }
        extra += lineBytes(lines.at(line));
    }
    if (structure && structure->lineCount() == count) {
        // A table open at an edge is taken whole when its tags are near enough.
        for (const Structure::OpenPair &open : structure->openAt(first)) {
            if (open.kind != Structure::PairKind::Table)
                continue;
            qsizetype cost = 0;
            for (int line = open.tag.line; line < first; ++line)
                cost += lineBytes(lines.at(line));
            if (cost <= budgetBytes)
                first = open.tag.line;
            break;
        }
        if (end < count) {
            for (const Structure::OpenPair &open : structure->openAt(end)) {
                if (open.kind != Structure::PairKind::Table)
                    continue;
                const auto match = structure->matchAt(open.tag.line, open.tag.column + 1);
                if (match && match->partner && match->partner->line >= end) {
                    qsizetype cost = 0;
                    for (int line = end; line <= match->partner->line && cost <= budgetBytes; ++line)
                        cost += lineBytes(lines.at(line));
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
