// SPDX-License-Identifier: MIT
// The strip at the left of the text area with the number of each line of the article (a block of
// the document, however many screen lines it wraps into), the caret's in a stronger tone. It
// paints only the numbers of the blocks on the screen and widens with the digits of the last.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

class EditBuffer;

class LineNumberGutter : public QWidget
{
public:
    explicit LineNumberGutter(EditBuffer *textArea);

    // The digits that the numbers of a text of that many lines take room for: two at least, so that
    // the strip does not change width while the first lines are typed.
    static int digitsFor(int lineCount);
    // The strip's width for a text of that many lines, in the text area's font.
    int widthFor(int lineCount) const;
    // The width of a digit in the text area's font.
    qreal digitWidth() const;
    // The text area's font, smaller where the strip is too narrow for the last line's number in it,
    // as it is while the text's size changes (see EditBuffer::fitGutter()).
    QFont numberFont() const;

    // A number as the strip shows it: the line's number from 1, where it is drawn (the first
    // screen line of its block, in the strip's coordinates), and whether the caret is on it.
    struct Number {
        int number = 0;
        QRect rect;
        bool current = false;
        friend bool operator==(const Number &, const Number &) = default;
    };
    // The numbers of the blocks that the area of the strip shows.
    QList<Number> numbersShown(const QRect &area) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EditBuffer *const m_textArea;
};
