// SPDX-License-Identifier: MIT
// A field of a fixed number of digit positions: only digits can be typed (anything else is
// refused with a beep), deleting a digit leaves a blank in its place, and the field reads as its
// positions without the trailing blanks. While changed, a first Esc puts back the text that it had
// when it received the focus.
#pragma once

#include <QLineEdit>

class DigitMaskEdit : public QLineEdit
{
    Q_OBJECT

public:
    DigitMaskEdit(int positions, const QString &text, QWidget *parent);

    // The text that the program reads: " 4" when the first of three positions is blank.
    QString fieldText() const;

    // For Esc: when the user has changed the text since the program last set it, puts back the
    // text that the field had when it last received the focus, counts the field as unchanged and
    // returns true; otherwise returns false and changes nothing.
    bool revertOnEscape();

Q_SIGNALS:
    // A character that no position takes was typed; the beep has sounded.
    void refused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_textOnFocus;
};
