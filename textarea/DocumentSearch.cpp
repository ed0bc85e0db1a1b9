// SPDX-License-Identifier: MIT
#include "DocumentSearch.h"

#include <QTextDocument>

#include <utility>

namespace {

// The text of a run of whole blocks, with U+2029 between them. Block by block, which costs less
// than a cursor's selection over the same stretch: that looks up each of its fragments anew.
QString runText(const QTextBlock &first, const QTextBlock &last)
{
    // Each separator takes one character, just as a block's end does in the document, so an offset
    // in the result plus first.position() is a document position; searchRun() and countRun() rely
    // on that. The last block must be the first one or come after it, since the loop ends only on
    // meeting it.
    QString text;
    text.reserve(last.position() + last.length() - first.position());
    for (QTextBlock block = first;; block = block.next()) {
        text += block.text();
        if (block == last)
            return text;
        text += QChar::ParagraphSeparator;
    }
}

} // namespace

DocumentSearch::DocumentSearch(QObject *parent) : QObject(parent)
{
    // At an interval of 0 the timer fires once the events already waiting are handled. It is
    // single shot, so runSlice() decides whether another slice follows.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { runSlice(SliceMs); });
}

void DocumentSearch::findFrom(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
                              int from, Mode mode, std::function<void(std::optional<Found>)> done)
{
    // Has to come before the members are set, because it clears both callbacks.
    cancel();
    m_pattern = pattern;
    m_options = options;
    // A count reports through m_counted, which is empty here, so Count is taken as Next.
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
    // A change to the document in the middle of a count leads here too, and drops what was counted
    // so far.
    m_counting = Counted{};
    // characterCount() includes the separator that ends the last block, so this is the last place
    // a cursor can stand: 0 in an empty document.
    const int end = document->characterCount() - 1;
    const int at = qBound(0, from, end);
    m_startBlock = m_mode == Mode::Count ? document->firstBlock() : document->findBlock(at);
    m_startOffset = at - m_startBlock.position();
    m_block = m_startBlock;
    m_step = 0;
    // The handler below calls begin() again; without this, each change would add one more
    // connection.
    disconnect(m_changeConnection);
    // Positions found in a text that has changed since would be wrong: the work begins again.
    m_changeConnection = connect(document, &QTextDocument::contentsChange, this, [this] {
        if (QTextDocument *const changed = m_document)
            begin(changed, m_from);
    });
    m_timer.start();
}

void DocumentSearch::cancel()
{
    m_timer.stop();
    disconnect(m_changeConnection);
    // From here on isRunning() is false. The callbacks are dropped without being called.
    m_document = nullptr;
    m_block = m_startBlock = QTextBlock();
    m_found = nullptr;
    m_counted = nullptr;
}

void DocumentSearch::finishNow()
{
    // A negative budget keeps runSlice() from handing back to the event loop before the work is
    // done.
    if (isRunning())
        runSlice(-1);
}

void DocumentSearch::runSlice(qint64 budgetMs)
{
    // The document was destroyed between two slices, which empties the QPointer; the caller's
    // callback is not called.
    if (!m_document) {
        cancel();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    // Each step reads a run of blocks, or a single one: a few milliseconds at most.
    while (m_document) {
        // The callback has run by now and may have started another search, which has its own timer
        // start, so the loop must not go on into it.
        if (visitNext())
            return;
        // Looked at after a step, so even a slice that starts late moves the walk on.
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs) {
            m_timer.start();
            return;
        }
    }
}

bool DocumentSearch::visitNext()
{
    const bool forward = m_mode != Mode::Previous;
    // The start block is split at m_startOffset and looked at twice, so a find takes it alone
    // through visit(). A count reads all of it once and needs no such split.
    if (m_mode != Mode::Count && m_block == m_startBlock)
        return visit(m_block);
    // The run ends at the document's end (or start), before the start block, or once long enough.
    QTextBlock first = m_block;
    QTextBlock last = m_block;
    // The size is checked before a block is added, so a run can pass RunCharacters (32768) by its
    // last block: with blocks of 20000 characters it takes two and stops at 40000. A single huge
    // block is a run by itself.
    int characters = m_block.length();
    for (;;) {
        const QTextBlock next = forward ? last.next() : first.previous();
        if (!next.isValid() || characters >= RunCharacters || (m_mode != Mode::Count && next == m_startBlock))
            break;
        characters += next.length();
        (forward ? last : first) = next;
    }
    if (m_mode == Mode::Count) {
        countRun(first, last);
        // A count goes forward, so its next run starts right after this one.
        m_block = last.next();
        if (m_counting.moreThanLimit || !m_block.isValid()) {
            // Callback and result are taken out first: cancel() clears m_counted, and the callback
            // may start a new search that overwrites these members.
            const auto done = std::exchange(m_counted, nullptr);
            const Counted counted = std::exchange(m_counting, Counted{});
            cancel();
            if (done)
                done(counted);
            return true;
        }
        return false;
    }
    if (const std::optional<ArticleText::Match> match = searchRun(first, last, forward)) {
        // Step 2 means that the walk has passed the end (or start) of the document.
        finishFind(Found{match->start, match->length, m_step == 2});
        return true;
    }
    QTextBlock next = forward ? last.next() : first.previous();
    // Off the end: go on from the other side. The walk then stops at the start block, where
    // visit() ends it.
    if (!next.isValid()) {
        m_step = 2;
        next = forward ? m_document->firstBlock() : m_document->lastBlock();
    }
    m_block = next;
    return false;
}

namespace {

// Where each raw hit of the pattern stands, in a text folded for case when the search ignores it;
// its line is then read for the whole match rules.
struct RawSearch {
    // The text is kept by reference, so it has to outlive this object; the callers hold it in a
    // local declared just before.
    RawSearch(const QString &text, const QString &pattern, bool matchCase) : text(text)
    {
        if (!matchCase) {
            folded = text.toCaseFolded();
            foldedPattern = pattern.toCaseFolded();
            // Folding that changes a length would move the places; then Qt compares as it goes.
            byFolding = folded.size() == text.size() && foldedPattern.size() == pattern.size();
        }
        this->pattern = pattern;
        this->matchCase = matchCase;
    }
    qsizetype next(qsizetype from) const
    {
        if (matchCase)
            return text.indexOf(pattern, from, Qt::CaseSensitive);
        return byFolding ? folded.indexOf(foldedPattern, from, Qt::CaseSensitive)
                         : text.indexOf(pattern, from, Qt::CaseInsensitive);
    }
    qsizetype previous(qsizetype from) const
    {
        // Qt counts a negative start from the end of the string, so without this the backward walk
        // in searchRun() would begin again at the end after the first line and might not stop.
        if (from < 0)
            return -1;
        if (matchCase)
            return text.lastIndexOf(pattern, from, Qt::CaseSensitive);
        return byFolding ? folded.lastIndexOf(foldedPattern, from, Qt::CaseSensitive)
                         : text.lastIndexOf(pattern, from, Qt::CaseInsensitive);
    }
    // In "ab", a separator, "cd", a hit at 4 finds the separator at 2, so its line starts at 3;
    // lineEnd() gives 5, the size of the text. With no separator before the hit, -1 + 1 gives 0.
    qsizetype lineStart(qsizetype at) const { return at > 0 ? text.lastIndexOf(QChar::ParagraphSeparator, at - 1) + 1 : 0; }
    qsizetype lineEnd(qsizetype at) const
    {
        const qsizetype end = text.indexOf(QChar::ParagraphSeparator, at);
        return end < 0 ? text.size() : end;
    }

    const QString &text;
    QString folded;
    QString pattern;
    QString foldedPattern;
    bool matchCase = true;
    bool byFolding = false;
};

} // namespace

std::optional<ArticleText::Match> DocumentSearch::searchRun(const QTextBlock &first, const QTextBlock &last,
                                                            bool forward)
{
    const QString text = runText(first, last);
    const RawSearch raw(text, m_pattern, m_options.matchCase);
    const int base = first.position();
    if (forward) {
        // A raw hit only shows that the line is worth reading; the options may still rule it out.
        // Then the search goes on after that line, as the rest of it has been looked at already.
        for (qsizetype at = raw.next(0); at >= 0;) {
            const qsizetype start = raw.lineStart(at);
            const qsizetype end = raw.lineEnd(at);
            const QStringView line = QStringView(text).sliced(start, end - start);
            if (const auto match = ArticleText::findFirstInLine(line, m_pattern, m_options, int(at - start)))
                return ArticleText::Match{base + int(start) + match->start, match->length};
            at = end < text.size() ? raw.next(end + 1) : -1;
        }
        return std::nullopt;
    }
    // In an empty run this starts from -1, which previous() answers with -1.
    for (qsizetype at = raw.previous(text.size() - 1); at >= 0;) {
        const qsizetype start = raw.lineStart(at);
        const qsizetype end = raw.lineEnd(at);
        const QStringView line = QStringView(text).sliced(start, end - start);
        // The bound is exclusive, as for a start offset in visit(), so one is added to let the raw
        // hit itself count.
        if (const auto match = ArticleText::findLastInLine(line, m_pattern, m_options, int(at - start) + 1))
            return ArticleText::Match{base + int(start) + match->start, match->length};
        // start - 1 is the separator, so start - 2 is the last character of the line before; it is
        // negative when no text stands before this line.
        at = raw.previous(start - 2);
    }
    return std::nullopt;
}

void DocumentSearch::countRun(const QTextBlock &first, const QTextBlock &last)
{
    const QString text = runText(first, last);
    const RawSearch raw(text, m_pattern, m_options.matchCase);
    const int base = first.position();
    for (qsizetype at = raw.next(0); at >= 0;) {
        const qsizetype start = raw.lineStart(at);
        const qsizetype end = raw.lineEnd(at);
        const QStringView line = QStringView(text).sliced(start, end - start);
        for (const ArticleText::Match &match : ArticleText::findInLine(line, m_pattern, m_options, int(at - start))) {
            // Set on meeting one match more than the limit: exactly 1000 matches leave the flag
            // false. visitNext() ends the count once it is set.
            if (m_counting.count == CountLimit) {
                m_counting.moreThanLimit = true;
                return;
            }
            ++m_counting.count;
            m_counting.positions.append(base + int(start) + match.start);
        }
        at = end < text.size() ? raw.next(end + 1) : -1;
    }
}

bool DocumentSearch::visit(const QTextBlock &block)
{
    using namespace ArticleText;
    const QString text = block.text();
    const int position = block.position();
    const bool forward = m_mode == Mode::Next;
    const bool atStart = block == m_startBlock;
    std::optional<Match> match;
    if (m_step == 0) {
        // With an offset of 5, Next takes matches that start at 5 or later, and Previous those
        // that start at 4 or earlier.
        match = forward ? findFirstInLine(text, m_pattern, m_options, m_startOffset)
                        : findLastInLine(text, m_pattern, m_options, m_startOffset);
    } else if (atStart && m_step == 2) {
        // Round again: only what the first look at this block left out.
        match = forward ? findFirstInLine(text, m_pattern, m_options, 0) : findLastInLine(text, m_pattern, m_options);
        // With an offset of 5, Next now accepts a match at 2 but not one at 7, which belongs to
        // the part seen first. For Previous it is the other way round.
        if (match && (forward ? match->start >= m_startOffset : match->start < m_startOffset))
            match.reset();
    } else {
        match = forward ? findFirstInLine(text, m_pattern, m_options, 0) : findLastInLine(text, m_pattern, m_options);
    }
    if (match) {
        finishFind(Found{position + match->start, match->length, m_step == 2});
        return true;
    }
    // Both parts of the start block and all the blocks between have been seen: there is no match.
    if (atStart && m_step == 2) {
        finishFind(std::nullopt);
        return true;
    }
    if (m_step == 0)
        m_step = 1;
    QTextBlock next = forward ? block.next() : block.previous();
    // In a document of one block this leads straight back to the same block, now at step 2, for
    // its other part.
    if (!next.isValid()) {
        m_step = 2;
        next = forward ? m_document->firstBlock() : m_document->lastBlock();
    }
    m_block = next;
    return false;
}

void DocumentSearch::finishFind(std::optional<Found> found)
{
    // Taken out before cancel() clears it and called last, when the search is already over, so
    // that the callback may start the next one.
    const auto done = std::exchange(m_found, nullptr);
    cancel();
    if (done)
        done(found);
}
