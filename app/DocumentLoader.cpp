// SPDX-License-Identifier: MIT
#include "DocumentLoader.h"

#include "EditBuffer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// How long one turn of the event loop spends putting text in: short enough that scrolling stays
// smooth, long enough that the slices' own cost does not count.
constexpr qint64 TurnNanoseconds = 25'000'000;

// Where the slice that starts at `from` ends: after a line break near SliceSize characters on, so
// that no line is laid out twice, and never inside a CR LF pair or a surrogate pair.
qsizetype sliceEnd(const QString &text, qsizetype from)
{
    qsizetype end = from + DocumentLoader::SliceSize;
    if (end >= text.size())
        return text.size();
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), end);
    if (lineBreak >= 0 && lineBreak - end < DocumentLoader::SliceSize)
        return lineBreak + 1;
    // One very long line: cut it anywhere safe; the text area joins the pieces again.
    while (end < text.size() && (text.at(end - 1) == QLatin1Char('\r') || text.at(end - 1).isHighSurrogate()))
        ++end;
    return end;
}

} // namespace

DocumentLoader::DocumentLoader(EditBuffer *textArea) : QObject(textArea), m_textArea(textArea)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The filter installed last sees events first; the start-up file begins loading before the
        // program's chord dispatch is installed, so come to the front again.
        QCoreApplication::instance()->installEventFilter(this);
        appendFor(TurnNanoseconds);
        if (isLoading())
            m_timer.start();
        else
            done();
    });
}

DocumentLoader::~DocumentLoader()
{
    if (isLoading())
        QCoreApplication::instance()->removeEventFilter(this);
}

void DocumentLoader::load(QString text)
{
    cancel();
    if (text.size() <= SliceSize) {
        m_textArea->setDocumentText(text);
        return;
    }
    const qsizetype firstEnd = sliceEnd(text, 0);
    m_textArea->setDocumentText(text.left(firstEnd));
    m_text = std::move(text);
    m_next = firstEnd;
    // The slices that follow are part of loading, not edits that the user could undo.
    m_textArea->document()->setUndoRedoEnabled(false);
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
}

void DocumentLoader::finish()
{
    if (!isLoading())
        return;
    m_timer.stop();
    appendFor(-1);
    done();
}

void DocumentLoader::cancel()
{
    if (!isLoading())
        return;
    m_timer.stop();
    done();
}

void DocumentLoader::appendSlice()
{
    const qsizetype end = sliceEnd(m_text, m_next);
    QTextCursor cursor(m_textArea->document());
    cursor.movePosition(QTextCursor::End);
    // The text area takes a CR LF pair as one line break, as the whole text would be taken.
    cursor.insertText(QStringView(m_text).sliced(m_next, end - m_next).toString());
    m_next = end;
}

// A negative time puts in everything.
void DocumentLoader::appendFor(qint64 nanoseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (isLoading() && (nanoseconds < 0 || timer.nsecsElapsed() < nanoseconds))
        appendSlice();
}

void DocumentLoader::done()
{
    m_text = QString();
    m_next = 0;
    QCoreApplication::instance()->removeEventFilter(this);
    m_textArea->document()->setUndoRedoEnabled(true);
}

bool DocumentLoader::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    // Anything that could read, edit or replace the text, or run a command, sees it whole.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        finish();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
