// SPDX-License-Identifier: MIT
#include "DocumentLoader.h"

#include "EditBuffer.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// How long one turn of the event loop spends putting text in: short enough that scrolling stays
// smooth, long enough that the turns' own cost does not count.
constexpr qint64 TurnNanoseconds = 25'000'000;
// How long the rest waits for the start to be painted: a window that is never painted (minimised)
// must not keep the document partial.
constexpr qint64 PaintWaitMilliseconds = 200;

// Whether the text may be cut before `at`: never inside a CR LF pair or a surrogate pair.
bool isSafeCut(const QString &text, qsizetype at)
{
    return at <= 0 || at >= text.size() || (text.at(at - 1) != QLatin1Char('\r') && !text.at(at - 1).isHighSurrogate());
}

// Where the start that is shown first ends: after the last line break within FirstPartSize
// characters; inside the first line when that alone is longer. The rest of that line then goes in
// as one part, so the line is laid out once more, not once per part.
qsizetype firstPartEnd(const QString &text)
{
    const qsizetype lineBreak = text.lastIndexOf(QLatin1Char('\n'), DocumentLoader::FirstPartSize - 1);
    if (lineBreak >= 0)
        return lineBreak + 1;
    qsizetype end = DocumentLoader::FirstPartSize;
    while (!isSafeCut(text, end))
        ++end;
    return end;
}

// Where the part that starts at `from` ends: after the first line break at least SliceSize
// characters on. A line is never cut, since the text area would lay out the whole growing
// paragraph again for each piece; each character is searched once.
qsizetype sliceEnd(const QString &text, qsizetype from)
{
    if (text.size() - from <= DocumentLoader::SliceSize)
        return text.size();
    const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), from + DocumentLoader::SliceSize - 1);
    return lineBreak < 0 ? text.size() : lineBreak + 1;
}

} // namespace

DocumentLoader::DocumentLoader(EditBuffer *memo) : QObject(memo), m_memo(memo)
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

void DocumentLoader::load(QString text)
{
    cancel();
    if (text.size() <= SliceSize) {
        m_memo->setDocumentText(text);
        return;
    }
    const qsizetype firstEnd = firstPartEnd(text);
    m_memo->setDocumentText(text.left(firstEnd));
    m_text = std::move(text);
    m_next = firstEnd;
    m_painted = false;
    m_begun.start();
    // The parts that follow are part of loading, not edits that the user could undo.
    m_memo->beginAppending();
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
    // The start of the article is painted before anything else goes in.
    if (m_memo->isVisible() && !m_painted && !m_begun.hasExpired(PaintWaitMilliseconds)) {
        m_timer.start(1);
        return;
    }
    // The filter installed last sees events first; the start-up file begins loading before the
    // program's chord dispatch is installed, so come to the front again.
    QCoreApplication::instance()->installEventFilter(this);
    appendFor(TurnNanoseconds);
    if (isLoading())
        m_timer.start(0);
    else
        done();
}

// A negative time puts in everything.
void DocumentLoader::appendFor(qint64 nanoseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (isLoading() && (nanoseconds < 0 || timer.nsecsElapsed() < nanoseconds)) {
        const qsizetype end = sliceEnd(m_text, m_next);
        // The part is read in place: a copy of each would cost a fresh allocation.
        m_memo->appendText(QString::fromRawData(m_text.constData() + m_next, end - m_next));
        m_next = end;
    }
}

void DocumentLoader::done()
{
    m_text = QString();
    m_next = 0;
    QCoreApplication::instance()->removeEventFilter(this);
    m_memo->endAppending();
}

bool DocumentLoader::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == m_memo->viewport())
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
