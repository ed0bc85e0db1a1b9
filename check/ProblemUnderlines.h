// SPDX-License-Identifier: MIT
// The layer that marks the problems of the blocks on the screen, as the check's structure knows
// them, and the pair tag that the caret stands in with its partner. Errors get a solid wave,
// warnings a dotted one, each in a hue of its own, apart from the red of broken markup and the
// orange of misspelt words; a pair tag's partner is shown by its background, a tag that has none
// by another.
#pragma once

#include "ArticleStructure.h"
#include "MarkupColouring.h"

#include <QTextCharFormat>

#include <optional>

class ArticleCheck;

class ProblemUnderlines : public BlockLayer
{
public:
    // The check is not owned, and outlives the layer.
    explicit ProblemUnderlines(const ArticleCheck &check);

    // The colours, from the text area's background.
    void setPalette(const QPalette &palette);
    const QTextCharFormat &errorFormat() const { return m_error; }
    const QTextCharFormat &warningFormat() const { return m_warning; }
    const QTextCharFormat &matchedFormat() const { return m_matched; }
    const QTextCharFormat &unmatchedFormat() const { return m_unmatched; }

    // The pair tag that the caret stands in, and its partner, marked; none marks nothing. The
    // lines whose marks change are returned, to be drawn again.
    QList<int> setMatch(const std::optional<Structure::PairMatch> &match);
    const std::optional<Structure::PairMatch> &match() const { return m_match; }

    void addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges) override;

    // A property that the marks of a pair tag and its partner hold, which tells them from the
    // markup's own formats.
    static constexpr int PairMark = QTextFormat::UserProperty + 3;
    // And the property that the problems' underlines hold, which tells them from other waves.
    static constexpr int ProblemMark = QTextFormat::UserProperty + 4;

    // The underline stands out from the background by at least this much.
    static constexpr double MinimumContrast = 3.0;

private:
    const ArticleCheck &m_check;
    QTextCharFormat m_error;
    QTextCharFormat m_warning;
    QTextCharFormat m_matched;
    QTextCharFormat m_unmatched;
    std::optional<Structure::PairMatch> m_match;
    // The problems of the lines from m_readFrom on, up to m_readTo, read in one colouring pass.
    // Asking the structure line by line would gather those of the whole stretch it keeps each
    // line in, once for every line on the screen.
    quint64 m_readPass = 0;
    int m_readFrom = 0;
    int m_readTo = 0;
    QList<Structure::Problem> m_read;
};
