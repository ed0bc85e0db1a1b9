// SPDX-License-Identifier: MIT
#include "DocumentLoader.h"

#include "ArticleFileSystem.h"
#include "EditBuffer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <limits>

namespace {

// How long one turn of the event loop spends putting text in: short enough that scrolling stays
// smooth, long enough that the turns' own cost does not count.
constexpr qint64 TurnNanoseconds = 25'000'000;
// Until the start is painted, turns are short and a millisecond apart, so that the paint is not
// kept waiting, yet the time in which the window system maps the window is not lost.
constexpr qint64 BeforePaintTurnNanoseconds = 4'000'000;
// A window that is not painted by then (say, one that starts minimised) does not hold the rest up.
constexpr qint64 LongestWaitForPaintMs = 2000;
// The rest of a file that is only opened is read in steps of this size, as many as fit in a turn.
constexpr qint64 ReadStepBytes = 1024 * 1024;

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

bool DocumentLoader::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

DocumentLoader::DocumentLoader(EditBuffer *textArea) : QObject(textArea), m_textArea(textArea)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &DocumentLoader::appendTurn);
}

DocumentLoader::~DocumentLoader()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

void DocumentLoader::load(QByteArray bytes)
{
    cancel();
    if (bytes.size() <= WholeLoadSize) {
        m_textArea->setDocumentText(ArticleFile::decodeArticleBytes(bytes));
        loaded(bytes, false);
        return;
    }
    const qsizetype firstEnd = firstPartEnd(bytes);
    m_textArea->setDocumentText(ArticleFile::decodeArticleBytes(QByteArrayView(bytes).first(firstEnd)));
    m_bytes = std::move(bytes);
    startAppending(firstEnd);
}

void DocumentLoader::load(std::unique_ptr<ArticleFile::ArticleReader> reader)
{
    if (reader->atEnd()) {
        load(reader->takeBytes());
        return;
    }
    cancel();
    // The reader has read past FirstPartSize bytes, so that a CR at the cut shows whether an LF follows.
    const qsizetype firstEnd = firstPartEnd(reader->bytes());
    // Clearing a large document would keep the start waiting too; it goes once the file is read.
    m_formerDocument = m_textArea->setDocumentAside();
    m_textArea->setDocumentText(ArticleFile::decodeArticleBytes(reader->bytes().first(firstEnd)));
    m_reader = std::move(reader);
    startAppending(firstEnd);
}

// The start is in; the rest goes in from the event loop, beginning at that byte.
void DocumentLoader::startAppending(qsizetype next)
{
    m_next = next;
    m_painted = false;
    m_readTold = false;
    m_keysGoIn = true;
    m_keysWaitMeanwhile = false;
    m_typed = false;
    m_sinceLoad.start();
    // The rest has about as many lines for its bytes as the start: a tenth more, so that the last
    // line's number seldom takes a digit more than the room kept for it.
    if (m_reader && next > 0)
        m_textArea->expectLines(int(qMin<qint64>(std::numeric_limits<int>::max(),
                                                 m_reader->size() * m_textArea->blockCount() / next * 11 / 10)));
    // The parts that follow are part of loading, not edits that the user could undo.
    m_textArea->beginAppending();
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start();
}

void DocumentLoader::setReadFailureHandler(std::function<void(const ArticleFile::FileError &)> handler)
{
    m_readFailureHandler = std::move(handler);
}

void DocumentLoader::setLoadedHandler(std::function<void(const QByteArray &)> handler)
{
    m_loadedHandler = std::move(handler);
}

void DocumentLoader::setReadHandler(std::function<void(const QByteArray &)> handler)
{
    m_readHandler = std::move(handler);
}

void DocumentLoader::setCommandKeyTest(std::function<bool(const QKeyEvent &)> isCommand)
{
    m_isCommandKey = std::move(isCommand);
}

void DocumentLoader::loaded(const QByteArray &bytes, bool typed)
{
    // The text is the file's now, before anything that follows the load (a draft brought back)
    // changes it; keys typed meanwhile are not, and the history that would take them back starts
    // only now.
    m_textArea->document()->setModified(typed);
    if (m_loadedHandler)
        m_loadedHandler(bytes);
}

bool DocumentLoader::typesAtCaret(const QKeyEvent &key)
{
    // A modifier pressed alone is on its way to a character, or to a chord, which completes the
    // load itself.
    if (isModifierKey(key.key()))
        return true;
    // Shift and AltGr choose the character; Ctrl, Alt and Meta make a command or a move.
    const Qt::KeyboardModifiers chosen = Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier;
    if (key.modifiers() & ~chosen)
        return false;
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return true;
    default:
        break;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// A key or a composed text for the text area that only types there; it goes in at once.
bool DocumentLoader::goesInNow(const QObject *watched, const QEvent &event) const
{
    // A key reaches the window first on its way to the focused widget, and its parents after it.
    if (watched != m_textArea && QApplication::focusWidget() != m_textArea)
        return false;
    if (event.type() == QEvent::InputMethod) {
        const auto &input = static_cast<const QInputMethodEvent &>(event);
        return input.replacementLength() == 0;
    }
    return onlyTypes(static_cast<const QKeyEvent &>(event));
}

// The rest of the file is read now, so that a key that goes in can no longer be undone by a failed
// read (which shows the former document again); false when it could not be read.
bool DocumentLoader::readWhole()
{
    if (m_reader && !readMore(-1))
        return false;
    tellRead();
    return true;
}

void DocumentLoader::tellRead()
{
    if (m_reader || !isLoading() || std::exchange(m_readTold, true))
        return;
    if (m_readHandler)
        m_readHandler(m_bytes);
}

bool DocumentLoader::finish()
{
    if (!isLoading())
        return true;
    m_timer.stop();
    if (m_reader && !readMore(-1))
        return false;
    appendFor(-1, -1);
    const QByteArray bytes = m_bytes;
    done();
    loaded(bytes, m_typed);
    return true;
}

// Reads on from the file (all of the rest when `count` is negative), and takes its bytes once it
// has ended. A failure ends the load and tells the failure handler.
bool DocumentLoader::readMore(qint64 count)
{
    if (!m_reader->read(count)) {
        const ArticleFile::FileError error = *m_reader->error();
        EditBuffer::SetAsideDocument former = std::move(m_formerDocument);
        m_timer.stop();
        done();
        m_textArea->restoreDocument(std::move(former));
        if (m_readFailureHandler)
            m_readFailureHandler(error);
        return false;
    }
    if (m_reader->atEnd()) {
        m_bytes = m_reader->takeBytes();
        m_reader.reset();
        m_formerDocument = {};
    }
    return true;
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
    const bool beforePaint = m_textArea->isVisible() && !m_painted && m_sinceLoad.elapsed() < LongestWaitForPaintMs;
    // Nothing more goes in before the whole file is read, so that a failure to read it can still
    // give the document back as it was.
    const qint64 turnNanoseconds = beforePaint ? BeforePaintTurnNanoseconds : TurnNanoseconds;
    if (m_reader) {
        QElapsedTimer timer;
        timer.start();
        while (m_reader && timer.nsecsElapsed() < turnNanoseconds) {
            if (!readMore(ReadStepBytes))
                return;
        }
        if (m_reader) {
            m_timer.start(beforePaint ? 1 : 0);
            return;
        }
    }
    tellRead();
    // A long line that went in now would be laid out before the start could be painted.
    appendFor(turnNanoseconds, beforePaint ? 2 * SliceSize : -1);
    if (isLoading()) {
        m_timer.start(beforePaint ? 1 : 0);
    } else {
        const QByteArray bytes = m_bytes;
        done();
        loaded(bytes, m_typed);
    }
}

// A negative time puts in everything, and a negative size parts of any size.
void DocumentLoader::appendFor(qint64 nanoseconds, qsizetype largestPart)
{
    QElapsedTimer timer;
    timer.start();
    while (isLoading() && (nanoseconds < 0 || timer.nsecsElapsed() < nanoseconds)) {
        const qsizetype end = sliceEnd(m_bytes, m_next);
        if (largestPart >= 0 && end - m_next > largestPart)
            return;
        m_textArea->appendText(ArticleFile::decodeArticleBytes(QByteArrayView(m_bytes).sliced(m_next, end - m_next)));
        m_next = end;
    }
}

void DocumentLoader::done()
{
    m_reader.reset();
    // Cancelled while the file was read: what is shown stays, as with any cancelled load.
    m_formerDocument = {};
    m_bytes = QByteArray();
    m_next = 0;
    QCoreApplication::instance()->removeEventFilter(this);
    m_typed = m_textArea->editedWhileAppending();
    m_textArea->endAppending();
}

// The press comes straight after its shortcut override, within the same delivery; once that is
// over, nothing more is dropped.
void DocumentLoader::dropKeyPress(const QKeyEvent &shortcutOverride)
{
    m_droppedKey = DroppedKey{shortcutOverride.key(), shortcutOverride.timestamp()};
    QCoreApplication::instance()->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        m_droppedKey.reset();
        if (!isLoading())
            QCoreApplication::instance()->removeEventFilter(this);
    });
}

bool DocumentLoader::eventFilter(QObject *watched, QEvent *event)
{
    if (m_droppedKey && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() == m_droppedKey->key && key->timestamp() == m_droppedKey->timestamp) {
            m_droppedKey.reset();
            return true;
        }
    }
    if (!isLoading())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == m_textArea->viewport())
            m_painted = true;
        break;
    // Typing goes in where the caret stands: the rest of the file arrives after it, and its draft
    // knows the file's bytes, so that it is kept as soon as any other key would be.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::InputMethod:
        if (goesInNow(watched, *event)) {
            if (!readWhole()) {
                if (event->type() == QEvent::ShortcutOverride)
                    dropKeyPress(*static_cast<const QKeyEvent *>(event));
                return true;
            }
            if (m_keysGoIn && isLoading())
                break;
            // Keys that wait are held while the rest goes in; the press follows its override.
            if (isLoading() && m_keysWaitMeanwhile && m_heldInputHandler) {
                if (event->type() == QEvent::ShortcutOverride)
                    break;
                m_heldInputHandler(watched, *event);
                return true;
            }
        }
        [[fallthrough]];
    // Anything else that could read, edit or replace the text, or run a command, sees it whole.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // When the rest of the file could not be read, the event was meant for a text that never
        // came. A key is tried as a shortcut before it is pressed, so its press is dropped as well.
        if (!finish()) {
            if (event->type() == QEvent::ShortcutOverride)
                dropKeyPress(*static_cast<const QKeyEvent *>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
