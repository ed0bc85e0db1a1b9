// SPDX-License-Identifier: MIT
#include "FindHighlights.h"

#include <QPalette>

void FindHighlights::setSearch(const QString &pattern, const ArticleText::FindOptions &options)
{
    m_pattern = ArticleText::isSearchable(pattern) ? pattern : QString();
    m_options = options;
}

void FindHighlights::clear()
{
    setSearch(QString(), {});
    m_current = QTextCursor();
}

void FindHighlights::setPalette(const QPalette &palette)
{
    // Halfway between the selection's colour and the background: plainly marked, and still unlike
    // the match the bar stands on; the markup's own colours stay on top of it.
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    m_format.setBackground(QColor((base.red() + highlight.red()) / 2, (base.green() + highlight.green()) / 2,
                                  (base.blue() + highlight.blue()) / 2));
    m_currentFormat.setBackground(highlight);
    m_currentFormat.setForeground(palette.color(QPalette::Active, QPalette::HighlightedText));
}

void FindHighlights::addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges)
{
    const int blockPosition = paint.block.position();
    const int from = paint.from;
    const int to = paint.to;
    if (m_pattern.isEmpty())
        return;
    // A match that begins a little before the stretch still shows where it reaches into it.
    const int start = qMax(0, from - int(m_pattern.size()) + 1);
    const int currentStart = m_current.isNull() ? -1 : m_current.selectionStart();
    const int currentLength = m_current.isNull() ? 0 : m_current.selectionEnd() - currentStart;
    for (const ArticleText::Match &match : ArticleText::findInLine(paint.text, m_pattern, m_options, start, to)) {
        const bool current = blockPosition + match.start == currentStart && match.length == currentLength;
        ranges.append(QTextLayout::FormatRange{match.start, match.length, current ? m_currentFormat : m_format});
    }
}
