// SPDX-License-Identifier: MIT
// Which lines of a large article the preview shows: a window around the caret of about a given
// number of bytes, widened to whole paragraphs and whole tables where that costs little, so that
// the preview of a 50 MB article is built as fast as that of a short one. Plain functions.
#pragma once

#include <QStringList>

namespace Structure {
class ArticleStructure;
}

namespace Preview {

struct LineWindow {
    int firstLine = 0;
    int endLine = 0; // one past the last line shown

    bool contains(int line) const { return line >= firstLine && line < endLine; }
    friend bool operator==(const LineWindow &, const LineWindow &) = default;
};

// The size of the text of the lines, their line breaks counted as two bytes.
qsizetype textBytes(const QStringList &lines);

// The lines to show with the caret at caretLine: every line when the article is within budget.
// The structure, when given, keeps a table whole where its tags lie within twice the budget.
LineWindow chooseWindow(const QStringList &lines, qsizetype totalBytes, int caretLine, qsizetype budgetBytes,
                        const Structure::ArticleStructure *structure = nullptr);

// Whether the caret has come so near an edge of the window (within a quarter of it) that a new
// window should be chosen; never at an edge that is the article's own.
bool windowShouldMove(const LineWindow &window, int caretLine, int lineCount);

} // namespace Preview
