// SPDX-License-Identifier: MIT
#include "DocumentWordCount.h"

#include "ArticleText.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// 0 is a real count, that of an empty block, so waiting needs a value of its own.
constexpr int Waiting = -1;

} // namespace

DocumentWordCount::DocumentWordCount(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { countSlice(SliceMs); });
}

void DocumentWordCount::setDocument(QTextDocument *document)
{
    // Otherwise changes in the former document would still be applied to the counts of the new
    // one.
    disconnect(m_connection);
    m_document = document;
    if (document) {
        m_connection = connect(document, &QTextDocument::contentsChange, this,
                               [this](int from, int, int added) { changed(from, added); });
    }
    recountAll();
}

void DocumentWordCount::recountAll()
{
    // With no document there are no counts and nothing waits: isCounted() is true at once and no
    // slice is started.
    m_counts.assign(m_document ? size_t(m_document->blockCount()) : 0, Waiting);
    m_total = 0;
    m_waiting = qsizetype(m_counts.size());
    m_firstWaiting = 0;
    if (m_waiting > 0)
        m_timer.start();
}

// The blocks from the one where the change begins to the one where it ends are new or changed; the
// difference in the number of blocks tells how many stood there before.
void DocumentWordCount::changed(int from, int added)
{
    QTextDocument *const document = m_document;
    const qsizetype blocks = document->blockCount();
    const int end = document->characterCount() - 1;
    const qsizetype first = document->findBlock(qBound(0, from, end)).blockNumber();
    const qsizetype last = document->findBlock(qBound(0, from + added, end)).blockNumber();
    const qsizetype now = last - first + 1;
    // Enter pressed inside block 2 of 5 gives now = 2 and 6 blocks against 5 counts, so before = 2
    // - 1 = 1. Joining two of 6 blocks gives now = 1 and 5 against 6, so before = 1 + 1 = 2.
    const qsizetype before = now - (blocks - qsizetype(m_counts.size()));
    // The change doesn't fit the counts kept, so they can't be patched.
    if (first < 0 || before < 1 || first + before > qsizetype(m_counts.size())) {
        recountAll();
        return;
    }
    const auto begin = m_counts.begin() + first;
    // Takes the old blocks out of the sums while their counts are still there to read.
    for (auto it = begin; it != begin + before; ++it) {
        if (*it == Waiting)
            --m_waiting;
        else
            m_total -= *it;
    }
    if (now == before) {
        std::fill(begin, begin + now, Waiting);
    } else {
        // Erasing makes begin invalid, so the place is worked out again for the insertion.
        m_counts.erase(begin, begin + before);
        m_counts.insert(m_counts.begin() + first, size_t(now), Waiting);
    }
    m_waiting += now;
    // Counts after the change may have moved, but this stays a lower bound, which is all
    // countSlice() needs.
    m_firstWaiting = qMin(m_firstWaiting, first);
    m_timer.start();
}

void DocumentWordCount::finishNow()
{
    if (m_waiting > 0)
        countSlice(-1);
}

void DocumentWordCount::countSlice(qint64 budgetMs)
{
    if (!m_document)
        return;
    QElapsedTimer clock;
    clock.start();
    qsizetype index = m_firstWaiting;
    const qsizetype size = qsizetype(m_counts.size());
    // m_firstWaiting may point at a block already counted.
    while (index < size && m_counts[size_t(index)] != Waiting)
        ++index;
    QTextBlock block = index < size ? m_document->findBlockByNumber(int(index)) : QTextBlock();
    int sinceChecked = 0;
    for (; index < size && block.isValid(); ++index, block = block.next()) {
        int &count = m_counts[size_t(index)];
        if (count != Waiting)
            continue;
        count = ArticleText::countWords(block.text());
        m_total += count;
        --m_waiting;
        if (m_waiting == 0)
            break;
        // The clock is read once in 64 counted blocks, so a slice can run somewhat past its
        // budget.
        if (++sinceChecked >= 64) {
            sinceChecked = 0;
            if (budgetMs >= 0 && clock.elapsed() >= budgetMs) {
                // This block has just been counted, and those before it are done as well.
                m_firstWaiting = index + 1;
                m_timer.start();
                return;
            }
        }
    }
    m_firstWaiting = size;
    if (m_waiting != 0) {
        // The blocks and the counts disagree, which no change should leave behind.
        recountAll();
        return;
    }
    if (m_counted)
        m_counted();
}

std::optional<qint64> DocumentWordCount::wordsBetween(int from, int to) const
{
    // An empty or reversed range holds no words, whether or not the count has caught up.
    if (!m_document || to <= from)
        return 0;
    const QTextBlock first = m_document->findBlock(from);
    const QTextBlock last = m_document->findBlock(to);
    if (!first.isValid())
        return 0;
    if (first == last)
        return ArticleText::countWords(first.text(), from - first.position(), to - first.position());
    // The two end blocks are read from the text, as they may be covered in part; only those
    // between use the kept counts. From block 3 to block 7, that is 4, 5 and 6.
    qint64 words = ArticleText::countWords(first.text(), from - first.position(), first.length());
    // A place past the document's end has no block; then the kept counts are added up to the last
    // one.
    const qsizetype lastNumber = last.isValid() ? last.blockNumber() : qsizetype(m_counts.size());
    for (qsizetype i = first.blockNumber() + 1; i < lastNumber && i < qsizetype(m_counts.size()); ++i) {
        // An unknown part would make the sum too small, so there is no answer yet.
        if (m_counts[size_t(i)] == Waiting)
            return std::nullopt;
        words += m_counts[size_t(i)];
    }
    if (last.isValid())
        words += ArticleText::countWords(last.text(), 0, to - last.position());
    return words;
}
