// SPDX-License-Identifier: MIT
#include "EditBuffer.h"

#include <QAbstractEventDispatcher>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The desktop's own monospace font where it is truly fixed-pitch; some report proportional
// metrics (Noto Sans Mono does), so known fixed-pitch families come next.
QFont fixedPitchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch())
        return font;
    for (const char *family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "FreeMono"}) {
        QFont candidate(QString::fromLatin1(family), font.pointSize());
        if (QFontInfo(candidate).fixedPitch())
            return candidate;
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// The text area separates lines with U+2029; the document's line breaks are CR LF. One pass, since
// QString::replace() moves the rest of the text again for every batch of breaks it finds.
QString withCrLfBreaks(const QString &text)
{
    const qsizetype breaks = text.count(QChar::ParagraphSeparator);
    if (breaks == 0)
        return text;
    QString result;
    result.reserve(text.size() + breaks);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QChar::ParagraphSeparator); at >= 0;
         at = text.indexOf(QChar::ParagraphSeparator, from)) {
        result += QStringView(text).sliced(from, at - from);
        result += QLatin1String("\r\n");
        from = at + 1;
    }
    result += QStringView(text).sliced(from);
    return result;
}

} // namespace

EditBuffer::EditBuffer(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("Memo1"));
    setFont(fixedPitchFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus; Memo1 is the only control of its window, so the focus stays here.
    setTabChangesFocus(true);
    setSelectionDrawn(false);
    connect(document(), &QTextDocument::contentsChange, this, [this] { forgetSelectedText(); });
    for (QObject *child : children()) {
        if (child->inherits("QWidgetTextControl")) {
            m_textControl = child;
            m_textControl->installEventFilter(this);
        }
    }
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
    const QTextCursor cursor = textCursor();
    if (cursor.selectionStart() == m_selectedStart && cursor.selectionEnd() == m_selectedEnd)
        return m_selected;
    const QString text = withCrLfBreaks(cursor.selectedText());
    // A command reads a large selection and then hands it back inside its markup; remembering it
    // until the text changes saves reading it a second time.
    if (text.size() >= LargeSelection) {
        m_selected = text;
        m_selectedStart = cursor.selectionStart();
        m_selectedEnd = cursor.selectionEnd();
    }
    return text;
}

void EditBuffer::forgetSelectedText()
{
    m_selected.clear();
    m_selectedStart = m_selectedEnd = -1;
}

void EditBuffer::ReplaceSelection(const QString &text)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Markup mostly keeps the selected text (around it or before it). For a large selection,
    // writing only the pieces on either side gives the same text without deleting and laying out
    // again every line of the selection.
    const QString selected = end - start >= LargeSelection ? SelectedText() : QString();
    const qsizetype keptAt = selected.isEmpty() ? -1 : text.indexOf(selected);
    if (keptAt >= 0) {
        const QString before = toBufferLineBreaks(text.left(keptAt));
        const QString after = toBufferLineBreaks(text.mid(keptAt + selected.size()));
        cursor.beginEditBlock();
        cursor.setPosition(end);
        cursor.insertText(after);
        const int afterEnd = cursor.position();
        cursor.setPosition(start);
        cursor.insertText(before);
        cursor.setPosition(afterEnd + int(before.size()));
        cursor.endEditBlock();
    } else {
        cursor.insertText(toBufferLineBreaks(text));
    }
    setTextCursor(cursor);
    // The insertion must not be undoable; dropping the whole history here also keeps the area's
    // own undo from replaying earlier steps at positions that the insertion has moved.
    document()->clearUndoRedoStacks();
    forgetSelectedText();
    ensureCursorVisible();
}

QString EditBuffer::documentText() const
{
    return withCrLfBreaks(document()->toRawText());
}

void EditBuffer::setDocumentText(const QString &text)
{
    setPlainText(toBufferLineBreaks(text));
}

void EditBuffer::beginAppending()
{
    document()->setUndoRedoEnabled(false);
    // Otherwise the text area sizes its scroll bar after every part by laying out the last
    // screenful of the text, and a long line that stands at the end for a moment is laid out once
    // more for that alone. Until the end the scroll range goes by lines, which costs nothing.
    setCenterOnScroll(true);
}

void EditBuffer::appendText(const QString &text)
{
    // The document layout asks for the whole area to be painted again whenever lines are added,
    // also far below the screen; that paint would cost more than the part itself.
    QWidget *const area = viewport();
    const bool unseen = area->isVisible() && area->updatesEnabled() && !isEndShown();
    if (unseen)
        area->setAttribute(Qt::WA_UpdatesDisabled, true);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (unseen)
        area->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void EditBuffer::endAppending()
{
    setCenterOnScroll(false);
    document()->setUndoRedoEnabled(true);
}

// Whether the end of the document lies on the screen; measures only the blocks on the screen.
bool EditBuffer::isEndShown() const
{
    const qreal bottom = viewport()->height();
    qreal top = contentOffset().y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (top > bottom)
            return false;
        if (!block.next().isValid())
            return true;
        top += blockBoundingRect(block).height();
    }
    return true;
}

// The caret blinks by a timer of the inner control. At every blink the control measures where the
// caret stands and the paint draws it; the text layout keeps no shaping data between paints, so
// each of the two analyses the caret's whole paragraph again (its script runs and the break
// properties of every character) and allocates glyph space for all of it. In a paragraph of some
// megabytes that keeps a core busy while nobody types. There the caret stays lit instead: a blink
// that would hide it is dropped, and one that would show it again is let through.
bool EditBuffer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textControl && event->type() == QEvent::Timer && textCursor().block().length() > LongParagraph &&
        getPaintContext().cursorPosition >= 0 && isCaretBlink(static_cast<const QTimerEvent *>(event)))
        return true;
    return QPlainTextEdit::eventFilter(watched, event);
}

// The control runs one other timer, which ends the time for a triple click; the two are told apart
// by their intervals, and not at all when these are equal.
bool EditBuffer::isCaretBlink(const QTimerEvent *event) const
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const int blinkInterval = hints->cursorFlashTime() / 2;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (blinkInterval == hints->mouseDoubleClickInterval() || !dispatcher)
        return false;
    for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(m_textControl)) {
        if (timer.timerId == event->timerId())
            return timer.interval == blinkInterval;
    }
    return false;
}

// Copy, cut and drag hand over the characters as they stand, line breaks as LF. The text area's own
// plain text turns no-break spaces into blanks, so a copy and paste would change the article.
QMimeData *EditBuffer::createMimeDataFromSelection() const
{
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto *data = new QMimeData; // the caller owns it
    data->setText(text);
    return data;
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
