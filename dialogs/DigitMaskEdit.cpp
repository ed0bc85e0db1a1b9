// SPDX-License-Identifier: MIT
#include "DigitMaskEdit.h"

#include "DialogMarkup.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

bool isAsciiDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

DigitMaskEdit::DigitMaskEdit(int positions, const QString &text, QWidget *parent) : QLineEdit(parent)
{
    // Each position takes a digit or stays blank; a blank shows as a space.
    setInputMask(QString(positions, QLatin1Char('0')) + QStringLiteral("; "));
    setText(text);
    m_textOnFocus = displayText();
}

QString DigitMaskEdit::fieldText() const
{
    return Markup::digitPositionsText(displayText());
}

bool DigitMaskEdit::revertOnEscape()
{
    if (!isModified())
        return false;
    // Setting the text counts the field as unchanged again.
    setText(m_textOnFocus);
    return true;
}

void DigitMaskEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool typesCharacter = !typed.isEmpty() && typed.at(0).isPrint() &&
                                !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typesCharacter && !isAsciiDigits(typed)) {
        QApplication::beep();
        event->accept();
        emit refused();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DigitMaskEdit::focusInEvent(QFocusEvent *event)
{
    // Coming back to the window is no new visit of the field: the text to put back stays that of
    // the last time the user moved into it.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_textOnFocus = displayText();
    QLineEdit::focusInEvent(event);
}
