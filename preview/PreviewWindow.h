// SPDX-License-Identifier: MIT
// Which lines of a large article the preview shows: a window around the caret of about a given
// number of bytes, widened to whole paragraphs and whole tables where that costs little, so that
// the preview of a 50 MB article is built as fast as that of a short one; and the lines it reads
// them from, which are the text area's own in the program (the preview keeps no copy of a long
// article), or a list of its own. Plain functions.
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

// The article's lines as the preview reads them, on the window's thread only.
class ArticleLines
{
public:
    virtual ~ArticleLines() = default;
    virtual int lineCount() const = 0;
    virtual QString line(int index) const = 0;
    // Lines [first, end).
    virtual QStringList lines(int first, int end) const;
    // The line's size with its line break, as two bytes.
    virtual qsizetype lineBytes(int index) const { return line(index).size() + 2; }
    // The sum of every line's lineBytes().
    virtual qsizetype totalBytes() const = 0;
};

// Lines held in a list, for an article that is no text area's.
class LineList final : public ArticleLines
{
public:
    LineList() = default;
    explicit LineList(const QStringList &lines);

    int lineCount() const override { return int(m_lines.size()); }
    QString line(int index) const override { return m_lines.at(index); }
    QStringList lines(int first, int end) const override;
    qsizetype totalBytes() const override { return m_bytes; }

    // Lines [firstLine, firstLine + removedLineCount) are replaced by insertedLines; the counts are
    // held within the list. What it did, as the removed count.
    int replace(int firstLine, int removedLineCount, const QStringList &insertedLines);

private:
    QStringList m_lines;
    qsizetype m_bytes = 0;
};

// The lines to show with the caret at caretLine: every line when the article is within budget.
// The structure, when given, keeps a table whole where its tags lie within twice the budget.
LineWindow chooseWindow(const ArticleLines &lines, int caretLine, qsizetype budgetBytes,
                        const Structure::ArticleStructure *structure = nullptr);
LineWindow chooseWindow(const QStringList &lines, qsizetype totalBytes, int caretLine, qsizetype budgetBytes,
                        const Structure::ArticleStructure *structure = nullptr);

// Whether the caret has come so near an edge of the window (within a quarter of it) that a new
// window should be chosen; never at an edge that is the article's own.
bool windowShouldMove(const LineWindow &window, int caretLine, int lineCount);

} // namespace Preview
