// SPDX-License-Identifier: MIT
#include "GoToLineDialog.h"

#include "EditBuffer.h"
#include "NumberText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

// A dialog's frame with a close box only: nothing in it to minimise, maximise or resize.
GoToLineDialog::GoToLineDialog(EditBuffer *textArea, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_textArea(textArea)
{
    setObjectName(QStringLiteral("GoToLineDialog"));
    setWindowTitle(QStringLiteral("Go to Line"));
    setWindowModality(Qt::WindowModal);
    m_prompt = new QLabel(this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("LineNumber"));
    m_prompt->setBuddy(m_field);
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("LineNumberRefusal"));
    m_refusal->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Go"));
    auto *layout = new QVBoxLayout(this);
    // The box takes the size its contents ask for, again whenever the refusal shows or changes,
    // so that no line of the message is cut off.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    layout->addWidget(m_refusal);
    layout->addWidget(buttons);
    // Ok leads to goToLine() and not straight to accept(), so a refused number leaves the box
    // open; goToLine() calls accept() itself once the caret has moved.
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToLineDialog::goToLine);
    connect(buttons, &QDialogButtonBox::rejected, this, &GoToLineDialog::reject);
    // Back in the text, the caret where it was or where it went.
    connect(this, &QDialog::finished, m_textArea, [this] {
        m_textArea->activateWindow();
        m_textArea->setFocus(Qt::OtherFocusReason);
    });
}

// Works from its arguments alone, without a dialog. `refusal` may be null, and it is written only
// when the result is nothing.
std::optional<int> GoToLineDialog::lineNumber(const QString &typed, int lineCount, QString *refusal)
{
    const QString range = QStringLiteral("from 1 to %1").arg(withThousands(lineCount));
    const QString trimmed = typed.trimmed();
    bool isNumber = !trimmed.isEmpty();
    // Only the digits 0 to 9 pass, so "-3", "+3", "1,200" and "2.5" are refused here, before
    // toInt(), which would take a sign.
    for (const QChar c : trimmed)
        isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!isNumber) {
        // Both texts go into one arg() call, so a "%2" that was typed is shown as it stands and
        // not filled in; left(40) keeps a long paste from swelling the box.
        if (refusal)
            *refusal = trimmed.isEmpty() ? QStringLiteral("Type a line number %1.").arg(range)
                                         : QStringLiteral("\"%1\" is not a line number: type a whole number %2.")
                                               .arg(trimmed.left(40), range);
        return std::nullopt;
    }
    // Digits alone can still be too many for an int: "99999999999" leaves `fits` false and gets
    // the same refusal as 0 or a line past the end. Leading zeros do no harm: "007" is 7.
    bool fits = false;
    const int line = trimmed.toInt(&fits);
    if (!fits || line < 1 || line > lineCount) {
        if (refusal)
            *refusal = QStringLiteral("There is no line %1: the article has lines %2.").arg(trimmed.left(40), range);
        return std::nullopt;
    }
    return line;
}

void GoToLineDialog::ask()
{
    const int lines = m_textArea->document()->blockCount();
    m_prompt->setText(QStringLiteral("&Line number (1 to %1):").arg(withThousands(lines)));
    // Block numbers count from 0, lines from 1. The number is written in bare digits, so that
    // lineNumber() accepts it if it is left as it is.
    m_field->setText(QString::number(m_textArea->textCursor().blockNumber() + 1));
    m_field->selectAll();
    // The box can be asked again, so a refusal from the last time must go before it shows.
    m_refusal->clear();
    m_refusal->hide();
    open();
    m_field->setFocus(Qt::OtherFocusReason);
}

void GoToLineDialog::goToLine()
{
    QString refusal;
    // The lines are counted afresh here, not carried over from ask(), so the check fits the text
    // as it is now.
    const std::optional<int> line = lineNumber(m_field->text(), m_textArea->document()->blockCount(), &refusal);
    if (!line) {
        // Nothing moves; the field keeps what was typed, for mending.
        m_refusal->setText(refusal);
        m_refusal->show();
        m_field->setFocus(Qt::OtherFocusReason);
        m_field->selectAll();
        return;
    }
    QTextCursor cursor(m_textArea->document()->findBlockByNumber(*line - 1));
    m_textArea->setTextCursor(cursor);
    // Scrolls to the caret, so it must come after setTextCursor().
    m_textArea->centerCursor();
    accept();
}
