// SPDX-License-Identifier: MIT
#include "LineNumberGutter.h"

#include "EditBuffer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include <cmath>

namespace {

// Room left and right of the numbers, in widths of a digit.
constexpr qreal SideRoom = 0.5;

} // namespace

// Draws the line numbers beside the text area and keeps no state of its own but the pointer to it:
// each paint asks it again for the blocks, the caret and the palette. The block count gives the
// width wanted, which numberFont() compares with the width the strip really has.
LineNumberGutter::LineNumberGutter(EditBuffer *textArea) : QWidget(textArea), m_textArea(textArea)
{
    setObjectName(QStringLiteral("LineNumbers"));
    setAccessibleName(QStringLiteral("Line numbers"));
    setAccessibleDescription(
        QStringLiteral("The number of each line of the article beside it; the caret's line stands out"));
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background before a paint, so paintEvent() has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int LineNumberGutter::digitsFor(int lineCount)
{
    int digits = 1;
    // One digit more for each division by ten that is still possible: 1234 goes to 123, 12 and 1,
    // which makes 4. A count of zero or less is taken as 1.
    for (int rest = qMax(1, lineCount); rest >= 10; rest /= 10)
        ++digits;
    return qMax(2, digits);
}

int LineNumberGutter::widthFor(int lineCount) const
{
    // With digits 8.4 wide, 120 lines need 8.4 * (3 + 1) = 33.6, rounded up to 34.
    return qCeil(digitWidth() * (digitsFor(lineCount) + 2 * SideRoom));
}

qreal LineNumberGutter::digitWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('9'));
}

QFont LineNumberGutter::numberFont() const
{
    QFont fitted = font();
    const int needed = widthFor(m_textArea->blockCount());
    // A strip without a width gives nothing to scale by, and a font sized in pixels reports a
    // point size of -1.
    if (width() <= 0 || needed <= width() || fitted.pointSizeF() <= 0)
        return fitted;
    // Glyphs do not scale quite in proportion with the size; half points down stay on the safe side.
    const qreal size = std::floor(2 * fitted.pointSizeF() * width() / needed) / 2;
    // At 11 points, 30 wide where 40 is needed: floor(16.5) / 2 gives 8.
    fitted.setPointSizeF(qMax(1.0, size));
    return fitted;
}

QSize LineNumberGutter::sizeHint() const
{
    return {widthFor(m_textArea->blockCount()), 0};
}

QList<LineNumberGutter::Number> LineNumberGutter::numbersShown(const QRect &area) const
{
    QList<Number> numbers;
    // The strip stands beside the viewport, top to top.
    const int shift = m_textArea->viewport()->y() - y();
    const int caretBlock = m_textArea->textCursor().blockNumber();
    const QFontMetricsF metrics(numberFont());
    const int right = width() - qRound(metrics.horizontalAdvance(QLatin1Char('9')) * SideRoom);
    const int lineHeight = qCeil(metrics.height());
    for (const EditBuffer::ShownBlock &shown : m_textArea->shownBlocks(area.top() - shift, area.bottom() - shift)) {
        // The shift taken off the area for the query is added back here, from the viewport's
        // coordinates to the strip's.
        const QRectF bounds = shown.bounds.translated(0, shift);
        const QTextLayout *const layout = shown.block.layout();
        // The first screen line's own top and height: the number stands level with its text.
        const qreal top = bounds.top() + (layout && layout->lineCount() > 0 ? layout->lineAt(0).y() : 0);
        // A block not laid out yet has no lines to measure, so the number font's height stands in.
        const int height = layout && layout->lineCount() > 0 ? qCeil(layout->lineAt(0).height()) : lineHeight;
        numbers.append({shown.number + 1, QRect(0, qFloor(top), right, height), shown.number == caretBlock});
    }
    return numbers;
}

void LineNumberGutter::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setFont(numberFont());
    const QPalette &colours = m_textArea->palette();
    painter.fillRect(event->rect(), colours.color(QPalette::Window));
    const QColor faint = colours.color(QPalette::PlaceholderText);
    const QColor strong = colours.color(QPalette::Text);
    for (const Number &number : numbersShown(event->rect())) {
        painter.setPen(number.current ? strong : faint);
        painter.drawText(number.rect, Qt::AlignRight | Qt::AlignTop, QString::number(number.number));
    }
}
