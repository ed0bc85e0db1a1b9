// SPDX-License-Identifier: MIT
// The layer that marks every match of the find bar's pattern in the blocks on the screen, and the
// match that the bar stands on in the selection's colours, since the text area draws its selection
// only while it has the focus and the find field has it while the author searches.
#pragma once

#include "ArticleText.h"
#include "MarkupColouring.h"

#include <QTextCharFormat>
#include <QTextCursor>

class FindHighlights : public BlockLayer
{
public:
    // Nothing is marked while the pattern is empty.
    void setSearch(const QString &pattern, const ArticleText::FindOptions &options);
    void clear();
    bool isActive() const { return !m_pattern.isEmpty(); }
    // The match the find bar stands on, as a selection that follows the edits of the text; none
    // when it selects nothing.
    void setCurrent(const QTextCursor &current) { m_current = current; }
    // The colours of the marks, from the desktop's palette.
    void setPalette(const QPalette &palette);

    void addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges) override;

private:
    QString m_pattern;
    ArticleText::FindOptions m_options;
    QTextCursor m_current;
    QTextCharFormat m_format;
    QTextCharFormat m_currentFormat;
};
