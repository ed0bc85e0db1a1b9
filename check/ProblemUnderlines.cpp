// SPDX-License-Identifier: MIT
#include "ProblemUnderlines.h"

#include "ArticleCheck.h"
#include "MarkupStyles.h"

#include <QPalette>

#include <algorithm>

namespace {

// Violet and blue: neither the red of broken markup, which also colours the text, nor the orange
// of misspelt words.
const QColor ErrorHue(0x90, 0x20, 0xd0);
const QColor WarningHue(0x00, 0x70, 0xd0);
// Backgrounds for a pair tag and its partner, and for a tag that has none.
const QColor MatchedHue(0x30, 0xc0, 0x60);
const QColor UnmatchedHue(0xff, 0x50, 0x30);

// Moves each channel the given share of the way from base to hue: from 1.0 towards 0.2 with a
// share of 0.35 gives 0.72.
QColor blended(const QColor &base, const QColor &hue, double share)
{
    return QColor::fromRgbF(float(base.redF() + (hue.redF() - base.redF()) * share),
                            float(base.greenF() + (hue.greenF() - base.greenF()) * share),
                            float(base.blueF() + (hue.blueF() - base.blueF()) * share));
}

// Adds the part of a range that lies between from and to, if any. Start 5 and length 10 within 8
// to 12 become start 8 and length 4; the columns remain those of the line.
void addClipped(QList<QTextLayout::FormatRange> &ranges, int start, int length, int from, int to,
                const QTextCharFormat &format)
{
    const int begin = qMax(start, from);
    const int end = qMin(start + length, to);
    if (begin < end)
        ranges.append(QTextLayout::FormatRange{begin, end - begin, format});
}

} // namespace

// Sets the properties that do not depend on the palette, then the colours from a default palette,
// so the formats are complete before the owner passes its own.
ProblemUnderlines::ProblemUnderlines(const ArticleCheck &check) : m_check(check)
{
    m_warning.setProperty(MarkupColouring::WaveDotted, true);
    m_error.setProperty(ProblemMark, true);
    m_warning.setProperty(ProblemMark, true);
    m_matched.setProperty(PairMark, true);
    m_unmatched.setProperty(PairMark, true);
    setPalette(QPalette());
}

// Only the formats change here; the caller has to have the text drawn again.
void ProblemUnderlines::setPalette(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    m_error.setProperty(MarkupColouring::WaveColour, MarkupStyles::withContrast(ErrorHue, base, MinimumContrast));
    m_warning.setProperty(MarkupColouring::WaveColour, MarkupStyles::withContrast(WarningHue, base, MinimumContrast));
    m_matched.setBackground(blended(base, MatchedHue, 0.35));
    m_unmatched.setBackground(blended(base, UnmatchedHue, 0.35));
}

// Stores the match and returns the lines whose look changes, each once, for the caller to redraw.
// An equal match returns nothing, so moving the caret inside a tag costs no drawing.
QList<int> ProblemUnderlines::setMatch(const std::optional<Structure::PairMatch> &match)
{
    const auto lines = [](const std::optional<Structure::PairMatch> &pair) {
        QList<int> found;
        if (pair) {
            found.append(pair->tag.line);
            if (pair->partner && pair->partner->line != pair->tag.line)
                found.append(pair->partner->line);
        }
        return found;
    };
    const auto same = [](const std::optional<Structure::PairMatch> &a, const std::optional<Structure::PairMatch> &b) {
        if (!a || !b)
            return !a && !b;
        return a->tag == b->tag && a->partner == b->partner;
    };
    if (same(match, m_match))
        return {};
    // The old match's lines come too, as their background has to be taken away.
    QList<int> changed = lines(m_match);
    for (const int line : lines(match)) {
        if (!changed.contains(line))
            changed.append(line);
    }
    m_match = match;
    return changed;
}

// Called for one block at a time; adds the pair backgrounds first and then the waves of the line's
// problems, all cut to the part being painted.
void ProblemUnderlines::addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges)
{
    if (!m_check.isReady())
        return;
    const int line = paint.block.blockNumber();
    const Structure::ArticleStructure &structure = m_check.structure();
    // A block the structure does not cover has no problems to ask for.
    if (line >= structure.lineCount())
        return;
    if (m_match) {
        const QTextCharFormat &format = m_match->partner ? m_matched : m_unmatched;
        if (m_match->tag.line == line)
            addClipped(ranges, m_match->tag.column, m_match->tag.length, paint.from, paint.to, format);
        if (m_match->partner && m_match->partner->line == line)
            addClipped(ranges, m_match->partner->column, m_match->partner->length, paint.from, paint.to, format);
    }
    // The painter colours the lines of the screen from the top down.
    constexpr int ReadLines = 128;
    if (paint.pass != m_readPass || line < m_readFrom || line >= m_readTo) {
        m_readPass = paint.pass;
        m_readFrom = line;
        m_readTo = qMin(line + ReadLines, structure.lineCount());
        m_read = structure.problems(m_readFrom, m_readTo);
    }
    // The binary search relies on the problems being in order of line, and the loop below ends at
    // the first one of another line.
    const auto lineBegins =
        std::lower_bound(m_read.cbegin(), m_read.cend(), line,
                         [](const Structure::Problem &problem, int at) { return problem.line < at; });
    for (auto it = lineBegins; it != m_read.cend() && it->line == line; ++it) {
        const Structure::Problem &problem = *it;
        // A problem at the end of a line (a pair left open at the article's end) still shows.
        const int length = qMax(problem.length, 1);
        addClipped(ranges, problem.column, length, paint.from, paint.to,
                   problem.severity == Structure::Severity::Error ? m_error : m_warning);
    }
}
