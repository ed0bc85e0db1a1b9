// SPDX-License-Identifier: MIT
#include "DocumentLoader.h"

#include "ArticleFile.h"
#include "EditBuffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {

// How long one turn of the event loop spends putting text in: short enough that scrolling stays
// smooth, long enough that the turns' own cost does not count.
constexpr qint64 TurnNanoseconds = 25'000'000;
// Until the start is painted, turns are short and a millisecond apart, so that the paint is not
// kept waiting, yet the time in which the window system maps the window is not lost.
constexpr qint64 BeforePaintTurnNanoseconds = 4'000'000;

// Where the line break that ends the line holding `at` ends (CR LF, lone CR or lone LF, as the
// decoding takes them), or the end of the bytes.
qsizetype lineEndFrom(QByteArrayView bytes, qsizetype at)
{
    for (; at < bytes.size(); ++at) {
        if (bytes[at] == '\n')
            return at + 1;
        if (bytes[at] == '\r')
            return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? at + 2 : at + 1;
    }
    return bytes.size();
}

// Where the start that is shown first ends: after the last line break within FirstPartSize bytes,
// or inside the first line when that alone is longer (with no CR before the cut, no CR LF pair is
// split). The rest of that line then goes in as one part, so the line is laid out once more, not
// once per part.
qsizetype firstPartEnd(QByteArrayView bytes)
{
    for (qsizetype at = DocumentLoader::FirstPartSize - 1; at >= 0; --at) {
        if (bytes[at] == '\n' || bytes[at] == '\r')
            return lineEndFrom(bytes, at);
    }
    return DocumentLoader::FirstPartSize;
}

// Where the part that starts at `from` ends: at the end of the line that holds the byte SliceSize
// bytes on, and of one line more. A line is never cut, since the text area would lay out the whole
// growing paragraph again for each piece. A part that ends at least two lines keeps the text area
// from laying out the line it adds at once (it does so to repaint a single added line), which for
// a long line far below the screen is wasted. Each byte is searched once.
qsizetype sliceEnd(QByteArrayView bytes, qsizetype from)
{
    if (bytes.size() - from <= DocumentLoader::SliceSize)
        return bytes.size();
    return lineEndFrom(bytes, lineEndFrom(bytes, from + DocumentLoader::SliceSize - 1));
}

} // namespace

DocumentLoader::DocumentLoader(EditBuffer *textArea) : QObject(textArea), m_textArea(textArea)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &DocumentLoader::appendTurn);
}

DocumentLoader::~DocumentLoader()
{
    if (isLoading())
        QCoreApplication::instance()->removeEventFilter(this);
}

void DocumentLoader::load(QByteArray bytes)
{
    cancel();
    if (bytes.size() <= SliceSize) {
        m_textArea->setDocumentText(ArticleFile::decodeArticleBytes(bytes));
        return;
    }
    const qsizetype firstEnd = firstPartEnd(bytes);
    m_textArea->setDocumentText(ArticleFile::decodeArticleBytes(QByteArrayView(bytes).first(firstEnd)));
    m_bytes = std::move(bytes);
    m_next = firstEnd;
    m_painted = false;
    // The parts that follow are part of loading, not edits that the user could undo.
    m_textArea->beginAppending();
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

void DocumentLoader::appendTurn()
{
    // The filter installed last sees events first; the start-up file begins loading before the
    // program's chord dispatch is installed, so come to the front again.
    QCoreApplication::instance()->installEventFilter(this);
    const bool beforePaint = m_textArea->isVisible() && !m_painted;
    appendFor(beforePaint ? BeforePaintTurnNanoseconds : TurnNanoseconds);
    if (isLoading())
        m_timer.start(beforePaint ? 1 : 0);
    else
        done();
}

// A negative time puts in everything.
void DocumentLoader::appendFor(qint64 nanoseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (isLoading() && (nanoseconds < 0 || timer.nsecsElapsed() < nanoseconds)) {
        const qsizetype end = sliceEnd(m_bytes, m_next);
        m_textArea->appendText(ArticleFile::decodeArticleBytes(QByteArrayView(m_bytes).sliced(m_next, end - m_next)));
        m_next = end;
    }
}

void DocumentLoader::done()
{
    m_bytes = QByteArray();
    m_next = 0;
    QCoreApplication::instance()->removeEventFilter(this);
    m_textArea->endAppending();
}

bool DocumentLoader::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == m_textArea->viewport())
            m_painted = true;
        break;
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
