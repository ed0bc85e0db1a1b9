// SPDX-License-Identifier: MIT
#include "DocumentSearch.h"

#include <QTextDocument>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

// Searches a document for a pattern on one worker thread and hands the answer back through a
// callback. findFrom and count store the request and go through begin to start, which packs it
// with a snapshot into a Job. On the pool thread find or matches then walk the snapshot piece by
// piece: RawSearch proposes hits and ArticleText judges the lines they stand in. The worker writes
// its result into the Job and queues deliver, which passes it on only while that Job is still the
// one held. While the work runs, stop is the one field that both threads use.
struct DocumentSearch::Job {
    DocumentText::Snapshot text;
    QString pattern;
    ArticleText::FindOptions options;
    Mode mode = Mode::Next;
    qsizetype from = 0;
    std::atomic<bool> stop = false;
    std::optional<Found> found;
    Counted counted;
};

namespace {

// Boyer-Moore-Horspool over case-folded characters, forward and backward. It folds only the
// characters it looks at, those below 0x100 from a table, and so runs several times faster than
// Qt's case-insensitive search, which folds each one through the whole Unicode table. It folds as
// Qt does, one UTF-16 unit at a time, so it finds what Qt would; a pattern with a character
// beyond the BMP is left to Qt.
class FoldedMatcher
{
public:
    // Both tables are indexed by the low byte of the folded character, so U+0061 and U+0161 share
    // an entry. The loops run in the order that writes the smallest shift last, so a shared entry
    // may make a step shorter but never jumps over a match. For "abca" the forward shifts are a 3,
    // b 2, c 1, the backward ones a 3, c 2, b 1, and all other entries are 4.
    explicit FoldedMatcher(QStringView pattern)
    {
        m_pattern.reserve(pattern.size());
        for (const QChar c : pattern)
            m_pattern.append(fold(c.unicode()));
        const qsizetype length = m_pattern.size();
        m_forwardShift.fill(length);
        m_backwardShift.fill(length);
        // The last character is left out, since its shift would be 0 and the search would stand
        // still; the loop below leaves out the first one likewise.
        for (qsizetype i = 0; i + 1 < length; ++i)
            m_forwardShift[m_pattern.at(i) & 0xff] = length - 1 - i;
        for (qsizetype i = length - 1; i >= 1; --i)
            m_backwardShift[m_pattern.at(i) & 0xff] = i;
    }

    static bool canSearch(QStringView pattern)
    {
        return !pattern.isEmpty() && std::none_of(pattern.begin(), pattern.end(), [](QChar c) { return c.isSurrogate(); });
    }

    // Looks at the last character under the pattern and moves on by its shift. With "tag" in "the
    // tag", the place 0 ends on e and moves 3, the place 3 ends on a and moves 1, and at 4 the
    // pattern matches.
    qsizetype indexIn(QStringView text, qsizetype from) const
    {
        const qsizetype length = m_pattern.size();
        const char16_t *const data = text.utf16();
        const char16_t last = m_pattern.back();
        for (qsizetype at = qMax(qsizetype(0), from); at + length <= text.size();) {
            const char16_t c = fold(data[at + length - 1]);
            if (c == last && matchesAt(data + at))
                return at;
            at += m_forwardShift[c & 0xff];
        }
        return -1;
    }
    // The last match that starts at or before `from`.
    qsizetype lastIndexIn(QStringView text, qsizetype from) const
    {
        const qsizetype length = m_pattern.size();
        const char16_t *const data = text.utf16();
        const char16_t first = m_pattern.front();
        // A text shorter than the pattern makes the first place negative, so nothing is read and
        // the answer is -1.
        for (qsizetype at = qMin(from, text.size() - length); at >= 0;) {
            const char16_t c = fold(data[at]);
            if (c == first && matchesAt(data + at))
                return at;
            at -= m_backwardShift[c & 0xff];
        }
        return -1;
    }

private:
    static char16_t fold(char16_t c)
    {
        // Filled once, on first use, even if two threads arrive together. The entries need 16
        // bits, as a character below 0x100 may fold to one above it: U+00B5 becomes U+03BC.
        static const std::array<char16_t, 256> latin1 = [] {
            std::array<char16_t, 256> folded{};
            for (char16_t c = 0; c < 256; ++c)
                folded[c] = QChar::toCaseFolded(c);
            return folded;
        }();
        return c < 256 ? latin1[c] : char16_t(QChar::toCaseFolded(c));
    }
    // Reads as many characters as the pattern has, so the caller must have checked that they all
    // lie within the text.
    bool matchesAt(const char16_t *at) const
    {
        for (qsizetype i = 0; i < m_pattern.size(); ++i) {
            if (fold(at[i]) != m_pattern.at(i))
                return false;
        }
        return true;
    }

    QList<char16_t> m_pattern;
    std::array<qsizetype, 256> m_forwardShift{};
    std::array<qsizetype, 256> m_backwardShift{};
};

// Where each raw hit of the pattern stands; its line is then read for the whole match rules.
struct RawSearch {
    // Keeps references to the text and the pattern, not copies: both must outlive the object.
    RawSearch(const QString &text, const QString &pattern, bool matchCase)
        : text(text), pattern(pattern), sensitivity(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
    {
        if (!matchCase && FoldedMatcher::canSearch(pattern))
            folded.emplace(pattern);
    }
    qsizetype next(qsizetype from) const
    {
        return folded ? folded->indexIn(text, from) : text.indexOf(pattern, from, sensitivity);
    }
    qsizetype previous(qsizetype from) const
    {
        // Qt counts a negative place back from the end of the text, so a search that has run off
        // the start would begin again at the last line.
        if (from < 0)
            return -1;
        return folded ? folded->lastIndexIn(text, from) : text.lastIndexOf(pattern, from, sensitivity);
    }
    // The place 0 is a case of its own because at - 1 would mean the last character to Qt. With a
    // separator at 5, a hit at 8 gives 6; with none before the hit, -1 + 1 gives 0.
    qsizetype lineStart(qsizetype at) const { return at > 0 ? text.lastIndexOf(QChar::ParagraphSeparator, at - 1) + 1 : 0; }
    qsizetype lineEnd(qsizetype at) const
    {
        const qsizetype end = text.indexOf(QChar::ParagraphSeparator, at);
        return end < 0 ? text.size() : end;
    }

    const QString &text;
    const QString &pattern;
    const Qt::CaseSensitivity sensitivity;
    std::optional<FoldedMatcher> folded;
};

// The first (forward) or last match in the piece that starts in [low, high).
std::optional<ArticleText::Match> searchPiece(const QString &text, const QString &pattern,
                                              const ArticleText::FindOptions &options, bool forward, qsizetype low,
                                              qsizetype high)
{
    // An empty range is usual: a backward search from the very start of a piece asks for [0, 0).
    if (low >= high)
        return std::nullopt;
    const RawSearch raw(text, pattern, options.matchCase);
    if (forward) {
        for (qsizetype at = raw.next(low); at >= 0 && at < high;) {
            const qsizetype start = raw.lineStart(at);
            const qsizetype end = raw.lineEnd(at);
            const QStringView line = QStringView(text).sliced(start, end - start);
            // The raw hit only tells that the line is worth reading. The match that satisfies the
            // options may start further along, so its place is compared with high again; if it
            // lies beyond, later lines can only lie further still.
            if (const auto match = ArticleText::findFirstInLine(line, pattern, options, int(at - start))) {
                if (start + match->start >= high)
                    return std::nullopt;
                return ArticleText::Match{int(start) + match->start, match->length};
            }
            // The rest of the line has been read already, so the search goes on in the next one,
            // however many raw hits this line holds.
            at = end < text.size() ? raw.next(end + 1) : -1;
        }
        return std::nullopt;
    }
    for (qsizetype at = raw.previous(high - 1); at >= low;) {
        const qsizetype start = raw.lineStart(at);
        const qsizetype end = raw.lineEnd(at);
        const QStringView line = QStringView(text).sliced(start, end - start);
        // The bound is one past the hit's column, so that a match starting exactly on the hit
        // still counts.
        if (const auto match = ArticleText::findLastInLine(line, pattern, options, int(at - start) + 1)) {
            if (start + match->start < low)
                return std::nullopt;
            return ArticleText::Match{int(start) + match->start, match->length};
        }
        // The separator before this line stands at start - 1, so start - 2 is the last place in
        // the line above. In the first line this is negative, and previous answers -1.
        at = raw.previous(start - 2);
    }
    return std::nullopt;
}

} // namespace

std::optional<DocumentSearch::Found> DocumentSearch::find(const DocumentText::Snapshot &text, const QString &pattern,
                                                          const ArticleText::FindOptions &options, qsizetype from,
                                                          bool forward, const std::atomic<bool> &stop)
{
    if (!ArticleText::isSearchable(pattern) || text.size() == 0)
        return std::nullopt;
    const qsizetype at = qBound(qsizetype(0), from, text.length());
    const qsizetype home = text.pieceAt(at);
    const qsizetype offset = at - text.start(home);
    const qsizetype homeSize = text.piece(home).length();
    // The range counts from the start of the piece; the piece's own start is added to give a place
    // in the document.
    const auto look = [&](qsizetype piece, qsizetype low, qsizetype high, bool wrapped) -> std::optional<Found> {
        if (const auto match = searchPiece(text.piece(piece).text(), pattern, options, forward, low, high))
            return Found{int(text.start(piece)) + match->start, match->length, wrapped};
        return std::nullopt;
    };
    // The home piece from the place on, the pieces beyond it to the end (or start), then round
    // again to the home piece and what of it was left out.
    std::optional<Found> found =
        forward ? look(home, offset, homeSize, false) : look(home, 0, offset, false);
    const qsizetype step = forward ? 1 : -1;
    const qsizetype count = text.size();
    for (qsizetype i = 1; !found && i < count; ++i) {
        // The flag carries no data with it, so relaxed order is enough. It is read once for each
        // piece, which bounds how long a dropped search goes on.
        if (stop.load(std::memory_order_relaxed))
            return std::nullopt;
        // C++ keeps the sign in a remainder, hence the second one. Backward from piece 1 of 5, i =
        // 2 gives -1, then 4, and 4 > 1 marks it as wrapped.
        const qsizetype piece = ((home + step * i) % count + count) % count;
        const bool wrapped = forward ? piece < home : piece > home;
        found = look(piece, 0, text.piece(piece).length(), wrapped);
    }
    // A single match that is selected already is found again here, and reported as wrapped.
    if (!found)
        found = forward ? look(home, 0, offset, true) : look(home, offset, homeSize, true);
    return found;
}

DocumentSearch::Matches DocumentSearch::matches(const DocumentText::Snapshot &text, const QString &pattern,
                                                const ArticleText::FindOptions &options, qsizetype from, qsizetype to,
                                                int limit, const std::atomic<bool> &stop)
{
    Matches found;
    if (!ArticleText::isSearchable(pattern) || text.size() == 0)
        return found;
    to = qMin(to, text.length());
    for (qsizetype piece = text.pieceAt(from); piece < text.size() && text.start(piece) < to; ++piece) {
        if (stop.load(std::memory_order_relaxed))
            return {};
        const QString pieceText = text.piece(piece).text();
        // With base 1000 and from 1200 the piece is searched from 200; in the pieces after it the
        // difference is negative and 0 is taken instead.
        const qsizetype base = text.start(piece);
        const RawSearch raw(pieceText, pattern, options.matchCase);
        // The line of the first possible match is read from that match on: none starts before it.
        for (qsizetype at = raw.next(qMax(qsizetype(0), from - base)); at >= 0 && base + at < to;) {
            const qsizetype start = raw.lineStart(at);
            const qsizetype end = raw.lineEnd(at);
            const QStringView line = QStringView(pieceText).sliced(start, end - start);
            for (const ArticleText::Match &match : ArticleText::findInLine(line, pattern, options, int(at - start))) {
                const qsizetype position = base + start + match.start;
                if (position < from)
                    continue;
                // The matches come in order, so those after this one would reach past the end as
                // well.
                if (position + match.length > to)
                    return found;
                // Tested before appending, so the flag is set only when a further match really
                // exists: with a limit of 1000, exactly 1000 matches leave it false and the 1001st
                // sets it.
                if (limit >= 0 && found.matches.size() == limit) {
                    found.moreThanLimit = true;
                    return found;
                }
                found.matches.append(ArticleText::Match{int(position), match.length});
            }
            at = end < pieceText.size() ? raw.next(end + 1) : -1;
        }
    }
    return found;
}

// A stopped count looks like a count of zero, so the caller has to look at stop before using it,
// as the worker in start does.
DocumentSearch::Counted DocumentSearch::countMatches(const DocumentText::Snapshot &text, const QString &pattern,
                                                     const ArticleText::FindOptions &options,
                                                     const std::atomic<bool> &stop)
{
    const Matches found = matches(text, pattern, options, 0, text.length(), CountLimit, stop);
    Counted counted;
    counted.count = int(found.matches.size());
    counted.moreThanLimit = found.moreThanLimit;
    counted.positions.reserve(found.matches.size());
    for (const ArticleText::Match &match : found.matches)
        counted.positions.append(match.start);
    return counted;
}

DocumentSearch::DocumentSearch(QObject *parent) : QObject(parent)
{
    // Jobs run one after another: a new one waits until the stopped one before it has noticed its
    // flag.
    m_pool.setMaxThreadCount(1);
}

// Only asks the work to stop. The pool is the last member and so the first to be destroyed, and
// its destructor waits for the thread while the other members still exist.
DocumentSearch::~DocumentSearch()
{
    cancel();
}

void DocumentSearch::findFrom(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
                              int from, Mode mode, std::function<void(std::optional<Found>)> done)
{
    // Must come before the fields are set, because it clears the callbacks. The callback of the
    // search given up is never called.
    cancel();
    m_pattern = pattern;
    m_options = options;
    // A Job in Count mode answers through m_counted, which is empty here, so done would never be
    // called.
    m_mode = mode == Mode::Count ? Mode::Next : mode;
    m_from = from;
    m_found = std::move(done);
    begin(document);
}

void DocumentSearch::count(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
                           std::function<void(const Counted &)> done)
{
    cancel();
    m_pattern = pattern;
    m_options = options;
    m_mode = Mode::Count;
    m_from = 0;
    m_counted = std::move(done);
    begin(document);
}

void DocumentSearch::begin(QTextDocument *document)
{
    m_text = DocumentText::of(document);
    // Positions found in a text that has changed since would be wrong: the work begins again.
    m_changeConnection = connect(m_text, &DocumentText::changed, this, &DocumentSearch::start);
    start();
}

// Runs for a new request and again at each change of the copy, always from the stored pattern,
// options and place.
void DocumentSearch::start()
{
    if (m_job)
        m_job->stop = true;
    // Letting go of the Job also disowns an answer that is already queued, as deliver compares it
    // with the one held.
    m_job.reset();
    if (!m_text) {
        cancel();
        return;
    }
    // A large change is still being read: the copy says when it has changed again.
    if (!m_text->snapshot().isWhole())
        return;
    auto job = std::make_shared<Job>();
    job->text = m_text->snapshot();
    job->pattern = m_pattern;
    job->options = m_options;
    job->mode = m_mode;
    job->from = m_from;
    m_job = job;
    // The lambda shares ownership of the Job, which therefore lives until the worker is done even
    // when m_job has moved on.
    m_pool.start([this, job] {
        if (job->mode == Mode::Count)
            job->counted = countMatches(job->text, job->pattern, job->options, job->stop);
        else
            job->found = find(job->text, job->pattern, job->options, job->from, job->mode == Mode::Next, job->stop);
        // Queued, so that the callback runs on this object's thread and not on the worker's.
        if (!job->stop)
            QMetaObject::invokeMethod(this, [this, job] { deliver(job); }, Qt::QueuedConnection);
    });
}

// Does not wait for the worker. Clearing m_text is what makes isRunning false.
void DocumentSearch::cancel()
{
    disconnect(m_changeConnection);
    if (m_job)
        m_job->stop = true;
    m_job.reset();
    m_text = nullptr;
    m_found = nullptr;
    m_counted = nullptr;
}

void DocumentSearch::finishNow()
{
    if (!isRunning())
        return;
    if (!m_job)
        m_text->readRest(); // which starts the work
    m_pool.waitForDone();
    // Delivered directly, without the event loop. The queued delivery of the same Job comes later,
    // finds that it is no longer held and does nothing.
    deliver(m_job);
}

void DocumentSearch::deliver(std::shared_ptr<Job> job)
{
    // An answer for a text that has changed since, or for work given up, is dropped.
    if (job != m_job)
        return;
    // The callbacks are taken out first because cancel clears them, and cancel comes before the
    // call so that a callback can begin a new search on this object without losing it.
    const auto found = std::exchange(m_found, nullptr);
    const auto counted = std::exchange(m_counted, nullptr);
    cancel();
    if (job->mode == Mode::Count) {
        if (counted)
            counted(job->counted);
    } else if (found) {
        found(job->found);
    }
}
