// SPDX-License-Identifier: MIT
#include "DocumentSearch.h"

#include <QTextDocument>

#include <utility>

DocumentSearch::DocumentSearch(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { runSlice(SliceMs); });
}

void DocumentSearch::findFrom(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
                              int from, Mode mode, std::function<void(std::optional<Found>)> done)
{
    cancel();
    m_pattern = pattern;
    m_options = options;
    m_mode = mode == Mode::Count ? Mode::Next : mode;
    m_found = std::move(done);
    begin(document, from);
}

void DocumentSearch::count(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
                           std::function<void(const Counted &)> done)
{
    cancel();
    m_pattern = pattern;
    m_options = options;
    m_mode = Mode::Count;
    m_counted = std::move(done);
    begin(document, 0);
}

void DocumentSearch::begin(QTextDocument *document, int from)
{
    m_document = document;
    m_from = from;
    m_counting = Counted{};
    const int end = document->characterCount() - 1;
    const int at = qBound(0, from, end);
    m_startBlock = m_mode == Mode::Count ? document->firstBlock() : document->findBlock(at);
    m_startOffset = at - m_startBlock.position();
    m_block = m_startBlock;
    m_step = 0;
    disconnect(m_changeConnection);
    // Positions found in a text that has changed since would be wrong: the work begins again.
    m_changeConnection = connect(document, &QTextDocument::contentsChange, this, [this] {
        QTextDocument *const changed = m_document;
        if (changed) {
            begin(changed, m_from);
        }
    });
    m_timer.start();
}

void DocumentSearch::cancel()
{
    m_timer.stop();
    disconnect(m_changeConnection);
    m_document = nullptr;
    m_block = m_startBlock = QTextBlock();
    m_found = nullptr;
    m_counted = nullptr;
}

void DocumentSearch::finishNow()
{
    if (isRunning())
        runSlice(-1);
}

void DocumentSearch::runSlice(qint64 budgetMs)
{
    if (!m_document) {
        cancel();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // The clock is read every few blocks: a block is mostly much quicker to search than to time.
    int sinceChecked = 0;
    while (m_document) {
        if (visit(m_block))
            return;
        if (++sinceChecked >= 64) {
            sinceChecked = 0;
            if (budgetMs >= 0 && clock.elapsed() >= budgetMs) {
                m_timer.start();
                return;
            }
        }
    }
}

bool DocumentSearch::visit(const QTextBlock &block)
{
    using namespace ArticleText;
    const QString text = block.text();
    const int position = block.position();
    if (m_mode == Mode::Count) {
        for (const Match &match : findInLine(text, m_pattern, m_options)) {
            if (m_counting.count == CountLimit) {
                m_counting.moreThanLimit = true;
                break;
            }
            ++m_counting.count;
            m_counting.positions.append(position + match.start);
        }
        m_block = block.next();
        if (m_counting.moreThanLimit || !m_block.isValid()) {
            const auto done = std::exchange(m_counted, nullptr);
            const Counted counted = std::exchange(m_counting, Counted{});
            cancel();
            if (done)
                done(counted);
            return true;
        }
        return false;
    }

    const bool forward = m_mode == Mode::Next;
    const bool atStart = block == m_startBlock;
    std::optional<Match> match;
    if (m_step == 0) {
        match = forward ? findFirstInLine(text, m_pattern, m_options, m_startOffset)
                        : findLastInLine(text, m_pattern, m_options, m_startOffset);
    } else if (atStart && m_step == 2) {
        // Round again: only what the first look at this block left out.
        match = forward ? findFirstInLine(text, m_pattern, m_options, 0) : findLastInLine(text, m_pattern, m_options);
        if (match && (forward ? match->start >= m_startOffset : match->start < m_startOffset))
            match.reset();
    } else {
        match = forward ? findFirstInLine(text, m_pattern, m_options, 0) : findLastInLine(text, m_pattern, m_options);
    }
    if (match) {
        finishFind(Found{position + match->start, match->length, m_step == 2});
        return true;
    }
    if (atStart && m_step == 2) {
        finishFind(std::nullopt);
        return true;
    }
    if (m_step == 0)
        m_step = 1;
    QTextBlock next = forward ? block.next() : block.previous();
    if (!next.isValid()) {
        m_step = 2;
        next = forward ? m_document->firstBlock() : m_document->lastBlock();
    }
    m_block = next;
    return false;
}

void DocumentSearch::finishFind(std::optional<Found> found)
{
    const auto done = std::exchange(m_found, nullptr);
    cancel();
    if (done)
        done(found);
}
