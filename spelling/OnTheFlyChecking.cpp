// SPDX-License-Identifier: MIT
#include "OnTheFlyChecking.h"

#include "EditBuffer.h"
#include "MarkupColouring.h"
#include "Speller.h"
#include "SpellingUnderlines.h"
#include "SpellingWords.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <utility>

OnTheFlyChecking::OnTheFlyChecking(EditBuffer *textArea, QObject *parent) : QObject(parent), m_textArea(textArea)
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(0);
    connect(&m_searchTimer, &QTimer::timeout, this, &OnTheFlyChecking::searchSlice);
}

OnTheFlyChecking::~OnTheFlyChecking()
{
    // The status bar may be gone already: nothing is told.
    m_lookingShown = false;
    stopSearch();
    if (m_textArea && m_underlines)
        m_textArea->markupColouring()->removeLayer(m_underlines.get());
}

void OnTheFlyChecking::waitForFirstPaint()
{
    if (isStarted() || m_waitingForPaint)
        return;
    m_waitingForPaint = true;
    m_textArea->viewport()->installEventFilter(this);
}

bool OnTheFlyChecking::eventFilter(QObject *watched, QEvent *event)
{
    // The event's type is asked first: while the text area is being destroyed, its viewport still
    // sends events here, and the text area is no longer one to be asked anything.
    if (event->type() == QEvent::Paint && m_waitingForPaint && watched == m_textArea->viewport()) {
        m_waitingForPaint = false;
        m_textArea->viewport()->removeEventFilter(this);
        // After the paint under way has reached the screen.
        QTimer::singleShot(0, this, &OnTheFlyChecking::firstPaintShown);
    } else if (event->type() == QEvent::PaletteChange && m_underlines && watched == m_textArea) {
        const QColor before = m_underlines->colour();
        m_underlines->setPalette(m_textArea->palette());
        if (m_underlines->colour() != before && isChecking())
            redraw();
    }
    return QObject::eventFilter(watched, event);
}

void OnTheFlyChecking::start(Speller &speller, bool on)
{
    if (isStarted())
        return;
    if (m_waitingForPaint) {
        m_waitingForPaint = false;
        m_textArea->viewport()->removeEventFilter(this);
    }
    m_speller = &speller;
    m_on = on;
    m_textArea->installEventFilter(this);
    resetUnderlines();
    connect(m_textArea->editStream(), &EditStream::changed, this, &OnTheFlyChecking::followChange,
            Qt::UniqueConnection);
    connect(m_textArea, &EditBuffer::cursorPositionChanged, this, &OnTheFlyChecking::followCaret);
}

// A new layer, which knows nothing of the blocks checked before, in place of the former one.
void OnTheFlyChecking::resetUnderlines()
{
    MarkupColouring *const colouring = m_textArea->markupColouring();
    if (m_underlines)
        colouring->removeLayer(m_underlines.get());
    m_underlines = std::make_unique<SpellingUnderlines>(*m_speller);
    m_underlines->setPalette(m_textArea->palette());
    if (isChecking())
        colouring->addLayer(m_underlines.get());
    m_textArea->viewport()->update();
}

void OnTheFlyChecking::followChange(const TextChange &change)
{
    // A new text (Open, New, another document shown) may give its blocks the keys that those of
    // the former text had: what was checked of those goes.
    if (change.wholeText)
        resetUnderlines();
    // What the search has read would no longer match the text.
    if (m_search)
        stopSearch();
}

// Moving the caret out of the word being typed checks it.
void OnTheFlyChecking::followCaret()
{
    if (!isChecking())
        return;
    if (const std::optional<int> left = m_underlines->caretMoved(m_textArea->textCursor().position()))
        m_textArea->redrawBlock(m_textArea->document()->findBlock(*left));
}

bool OnTheFlyChecking::isChecking() const
{
    return m_on && m_speller && m_speller->isAvailable();
}

void OnTheFlyChecking::setOn(bool on)
{
    if (!isStarted() || on == m_on)
        return;
    m_on = on;
    stopSearch();
    if (on)
        m_textArea->markupColouring()->addLayer(m_underlines.get());
    else
        m_textArea->markupColouring()->removeLayer(m_underlines.get());
    m_textArea->viewport()->update();
}

void OnTheFlyChecking::checkAgain()
{
    if (!isStarted())
        return;
    // A layer that knows nothing reads every line on the screen again, however its lines were
    // checked or cached.
    resetUnderlines();
    redraw();
}

void OnTheFlyChecking::redraw()
{
    m_textArea->redrawLayers();
}

QString OnTheFlyChecking::lookingMessage()
{
    return QStringLiteral("Looking for misspelt words\u2026");
}

void OnTheFlyChecking::goToMisspelling(bool forward)
{
    if (!isChecking())
        return;
    if (m_search && m_searchForward == forward)
        return;
    stopSearch();
    const QTextDocument *document = m_textArea->document();
    const QTextCursor cursor = m_textArea->textCursor();
    const int at = forward ? cursor.selectionEnd() : cursor.selectionStart();
    const QTextBlock block = document->findBlock(at);
    m_search = std::make_unique<SpellingWords::MisspellingSearch>(document->blockCount(), block.blockNumber(),
                                                                  at - block.position(), forward);
    m_searchForward = forward;
    m_searchFrom = at;
    // The author has gone elsewhere (a change of the text ends it too, see followChange()).
    const auto end = [this] { stopSearch(); };
    m_searchEnds = {connect(m_textArea, &EditBuffer::cursorPositionChanged, this, end)};
    searchSlice();
}

void OnTheFlyChecking::stopSearch()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_searchEnds))
        disconnect(connection);
    m_searchEnds.clear();
    m_searchTimer.stop();
    m_search.reset();
    if (std::exchange(m_lookingShown, false))
        emit message(QString());
}

// Lines are read for this long at a time, so that keys and paints wait no longer.
void OnTheFlyChecking::searchSlice()
{
    constexpr int SliceMs = 10;
    constexpr int LinesBetweenClocks = 64;
    if (!m_search || !m_textArea)
        return;
    const QTextDocument *document = m_textArea->document();
    const auto lineText = [document](int line) { return document->findBlockByNumber(line).text(); };
    const auto isCorrect = [this](QStringView word) { return m_speller->isCorrect(word); };
    QElapsedTimer clock;
    clock.start();
    while (!m_search->readLines(LinesBetweenClocks, lineText, isCorrect)) {
        if (clock.elapsed() >= SliceMs) {
            if (!std::exchange(m_lookingShown, true))
                emit message(lookingMessage());
            m_searchTimer.start();
            return;
        }
    }
    const std::optional<SpellingWords::Place> place = m_search->found();
    const int at = m_searchFrom;
    const bool forward = m_searchForward;
    stopSearch();
    if (!place) {
        emit message(QStringLiteral("No misspelt words"));
        return;
    }
    const int start = document->findBlockByNumber(place->line).position() + place->start;
    if (forward ? start < at : start > at) {
        m_wentRound = forward ? QStringLiteral("Checked past the end: went on from the start")
                              : QStringLiteral("Checked past the start: went on from the end");
        emit message(m_wentRound);
    } else if (!m_wentRound.isEmpty()) {
        emit messageWithdrawn(std::exchange(m_wentRound, QString()));
    }
    QTextCursor selection(m_textArea->document());
    selection.setPosition(start);
    selection.setPosition(start + place->length, QTextCursor::KeepAnchor);
    m_textArea->setTextCursor(selection);
    m_textArea->ensureCursorVisible();
}
