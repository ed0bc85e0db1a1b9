// SPDX-License-Identifier: MIT
#include "EditBuffer.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

EditBuffer::EditBuffer(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus; Memo1 is the only control of its window, so the focus stays here.
    setTabChangesFocus(true);
    setSelectionDrawn(false);
}

QString EditBuffer::toBufferLineBreaks(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString EditBuffer::SelectedText() const
{
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

void EditBuffer::ReplaceSelection(const QString &text)
{
    QTextCursor cursor = textCursor();
    cursor.insertText(toBufferLineBreaks(text));
    setTextCursor(cursor);
    // The insertion must not be undoable; dropping the whole history here also keeps the area's
    // own undo from replaying earlier steps at positions that the insertion has moved.
    document()->clearUndoRedoStacks();
    ensureCursorVisible();
}

QString EditBuffer::documentText() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}

void EditBuffer::setDocumentText(const QString &text)
{
    setPlainText(toBufferLineBreaks(text));
}

void EditBuffer::focusInEvent(QFocusEvent *event)
{
    setSelectionDrawn(true);
    QPlainTextEdit::focusInEvent(event);
}

void EditBuffer::focusOutEvent(QFocusEvent *event)
{
    setSelectionDrawn(false);
    QPlainTextEdit::focusOutEvent(event);
}

// The selection stays in force while another window has the focus, but it is only drawn while the
// area itself has the focus, so that a dialog's OK visibly acts on what the user left selected.
void EditBuffer::setSelectionDrawn(bool drawn)
{
    QPalette pal = palette();
    const QPalette standard = QPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight,
                     drawn ? standard.color(group, QPalette::Highlight) : standard.color(group, QPalette::Base));
        pal.setColor(group, QPalette::HighlightedText,
                     drawn ? standard.color(group, QPalette::HighlightedText) : standard.color(group, QPalette::Text));
    }
    setPalette(pal);
}
