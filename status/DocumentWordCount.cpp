// SPDX-License-Identifier: MIT
#include "DocumentWordCount.h"

#include "ArticleText.h"

#include <QTextDocument>

#include <atomic>
#include <vector>

struct DocumentWordCount::Job {
    QList<DocumentText::Piece> pieces;
    std::vector<qint64> counts;
    std::atomic<bool> stop = false;
};

namespace {

// The line of the text that holds the position: where it starts and ends (before its break).
std::pair<qsizetype, qsizetype> lineAround(QStringView text, qsizetype at)
{
    const qsizetype start = at > 0 ? text.lastIndexOf(QChar::ParagraphSeparator, at - 1) + 1 : 0;
    const qsizetype end = text.indexOf(QChar::ParagraphSeparator, at);
    return {start, end < 0 ? text.size() : end};
}

// The words of a piece with a character in [from, to): the lines at either end are read whole, for
// the words that the edges cut.
qint64 wordsInPiece(QStringView text, qsizetype from, qsizetype to)
{
    from = qBound(qsizetype(0), from, text.size());
    to = qBound(from, to, text.size());
    if (from == to)
        return 0;
    const auto [firstStart, firstEnd] = lineAround(text, from);
    if (to <= firstEnd) {
        return ArticleText::countWords(text.sliced(firstStart, firstEnd - firstStart), int(from - firstStart),
                                       int(to - firstStart));
    }
    const auto [lastStart, lastEnd] = lineAround(text, to);
    qint64 words = ArticleText::countWords(text.sliced(firstStart, firstEnd - firstStart), int(from - firstStart),
                                           int(firstEnd - firstStart));
    if (lastStart > firstEnd + 1)
        words += ArticleText::countWordsInText(text.sliced(firstEnd + 1, lastStart - 1 - (firstEnd + 1)));
    words += ArticleText::countWords(text.sliced(lastStart, lastEnd - lastStart), 0, int(to - lastStart));
    return words;
}

// The words of the new text of a piece from those of its former text: only the lines between the
// first and the last character that differ are read, in both.
qint64 wordsAfterChange(QStringView before, QStringView after, qint64 wordsBefore)
{
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype lineStart = prefix > 0 ? before.lastIndexOf(QChar::ParagraphSeparator, prefix - 1) + 1 : 0;
    const auto lineEnd = [](QStringView text, qsizetype at) {
        const qsizetype end = text.indexOf(QChar::ParagraphSeparator, at);
        return end < 0 ? text.size() : end;
    };
    const qsizetype beforeEnd = lineEnd(before, before.size() - suffix);
    const qsizetype afterEnd = lineEnd(after, after.size() - suffix);
    return wordsBefore - ArticleText::countWordsInText(before.sliced(lineStart, beforeEnd - lineStart)) +
           ArticleText::countWordsInText(after.sliced(lineStart, afterEnd - lineStart));
}

std::vector<quint64> serialsOf(const DocumentText::Snapshot &text)
{
    std::vector<quint64> serials(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        serials[size_t(i)] = text.piece(i).serial;
    return serials;
}

} // namespace

DocumentWordCount::DocumentWordCount(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

DocumentWordCount::~DocumentWordCount()
{
    if (m_job)
        m_job->stop = true;
}

void DocumentWordCount::setDocument(QTextDocument *document)
{
    disconnect(m_connection);
    if (m_job)
        m_job->stop = true;
    m_job.reset();
    m_counts.clear();
    m_whole.reset();
    m_text = document ? DocumentText::of(document) : nullptr;
    if (m_text)
        m_connection = connect(m_text, &DocumentText::changed, this, &DocumentWordCount::update);
    update();
}

// Sums the counts of the pieces known, and counts the others: at once when they are few, else on
// the thread (one batch at a time; what changes meanwhile waits for the next).
void DocumentWordCount::update()
{
    if (m_text && updateChangedPieces(m_text->snapshot())) {
        if (m_counted)
            m_counted();
        return;
    }
    m_whole.reset();
    m_total = 0;
    m_waiting = 0;
    if (!m_text) {
        if (m_counted)
            m_counted();
        return;
    }
    const DocumentText::Snapshot &text = m_text->snapshot();
    QList<DocumentText::Piece> waiting;
    qsizetype waitingCharacters = 0;
    qsizetype unread = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const DocumentText::Piece &piece = text.piece(i);
        const auto known = m_counts.constFind(piece.serial);
        if (known != m_counts.cend()) {
            m_total += *known;
        } else if (piece.unread > 0) {
            ++unread; // counted once read
        } else {
            waiting.append(piece);
            waitingCharacters += piece.length();
        }
    }
    // Counts of pieces that are gone are dropped now and then, not on every key.
    if (m_counts.size() > 2 * text.size() + 64) {
        QHash<quint64, qint64> kept;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const auto known = m_counts.constFind(text.piece(i).serial);
            if (known != m_counts.cend())
                kept.insert(known.key(), *known);
        }
        m_counts = std::move(kept);
    }
    if (!waiting.isEmpty() && !m_job && waitingCharacters <= CountAtOnce) {
        for (const DocumentText::Piece &piece : std::as_const(waiting)) {
            const qint64 words = ArticleText::countWordsInText(piece.text());
            m_counts.insert(piece.serial, words);
            m_total += words;
        }
        waiting.clear();
    }
    m_waiting = waiting.size() + unread;
    if (m_waiting == 0) {
        m_whole = serialsOf(text);
        if (m_counted)
            m_counted();
        return;
    }
    if (m_job || waiting.isEmpty())
        return; // it comes back to this when it ends, or when the copy has read more
    auto job = std::make_shared<Job>();
    job->pieces = std::move(waiting);
    m_job = job;
    m_pool.start([this, job] {
        job->counts.reserve(size_t(job->pieces.size()));
        for (const DocumentText::Piece &piece : std::as_const(job->pieces)) {
            if (job->stop)
                return;
            job->counts.push_back(ArticleText::countWordsInText(piece.text()));
        }
        QMetaObject::invokeMethod(
            this, [this, job] { takeCounts(job); }, Qt::QueuedConnection);
    });
}

bool DocumentWordCount::updateChangedPieces(const DocumentText::Snapshot &text)
{
    if (!m_whole || m_job || !text.isWhole())
        return false;
    const std::vector<quint64> &before = *m_whole;
    const auto beforeSize = qsizetype(before.size());
    // The pieces that stayed are the same at both ends; those between went, and others came.
    const qsizetype shorter = qMin(beforeSize, text.size());
    qsizetype first = 0;
    while (first < shorter && before[size_t(first)] == text.piece(first).serial)
        ++first;
    qsizetype kept = 0;
    while (kept < shorter - first && before[size_t(beforeSize - 1 - kept)] == text.piece(text.size() - 1 - kept).serial)
        ++kept;
    const qsizetype wentEnd = beforeSize - kept;
    const qsizetype cameEnd = text.size() - kept;
    qsizetype cameCharacters = 0;
    for (qsizetype i = first; i < cameEnd; ++i)
        cameCharacters += text.piece(i).length();
    if (cameCharacters > CountAtOnce)
        return false;
    for (qsizetype i = first; i < wentEnd; ++i) {
        if (!m_counts.contains(before[size_t(i)]))
            return false;
    }
    qint64 total = m_total;
    const DocumentText::Piece &replaced = m_text->replacedPiece();
    if (wentEnd - first == 1 && cameEnd - first == 1 && replaced.serial == before[size_t(first)]) {
        // A piece changed where it stands, as a key changes it.
        const qint64 wordsBefore = m_counts.value(replaced.serial);
        const qint64 words = wordsAfterChange(replaced.text(), text.piece(first).text(), wordsBefore);
        m_counts.insert(text.piece(first).serial, words);
        total += words - wordsBefore;
    } else {
        for (qsizetype i = first; i < cameEnd; ++i) {
            const qint64 words = ArticleText::countWordsInText(text.piece(i).text());
            m_counts.insert(text.piece(i).serial, words);
            total += words;
        }
        for (qsizetype i = first; i < wentEnd; ++i)
            total -= m_counts.value(before[size_t(i)]);
    }
    for (qsizetype i = first; i < wentEnd; ++i)
        m_counts.remove(before[size_t(i)]);
    m_total = total;
    m_waiting = 0;
    // In place: a key changes one serial, and the rest stay.
    std::vector<quint64> &serials = *m_whole;
    serials.erase(serials.begin() + first, serials.begin() + wentEnd);
    serials.insert(serials.begin() + first, size_t(cameEnd - first), 0);
    for (qsizetype i = first; i < cameEnd; ++i)
        serials[size_t(i)] = text.piece(i).serial;
    return true;
}

void DocumentWordCount::takeCounts(std::shared_ptr<Job> job)
{
    if (job != m_job)
        return;
    m_job.reset();
    // The counts stay right for those pieces whatever changed meanwhile: a changed piece has a new serial.
    for (size_t i = 0; i < job->counts.size(); ++i)
        m_counts.insert(job->pieces.at(qsizetype(i)).serial, job->counts[i]);
    update();
}

void DocumentWordCount::finishNow()
{
    if (m_text)
        m_text->readRest();
    while (m_job) {
        m_pool.waitForDone();
        takeCounts(m_job);
    }
}

std::optional<qint64> DocumentWordCount::wordsBetween(int from, int to) const
{
    if (!m_text || to <= from)
        return 0;
    const DocumentText::Snapshot &text = m_text->snapshot();
    const qsizetype first = text.pieceAt(from);
    const qsizetype last = text.pieceAt(to);
    if (text.piece(first).unread > 0 || text.piece(last).unread > 0)
        return std::nullopt;
    if (first == last)
        return wordsInPiece(text.piece(first).text(), from - text.start(first), to - text.start(first));
    qint64 words = wordsInPiece(text.piece(first).text(), from - text.start(first), text.piece(first).length());
    for (qsizetype i = first + 1; i < last; ++i) {
        const auto known = m_counts.constFind(text.piece(i).serial);
        if (known == m_counts.cend())
            return std::nullopt;
        words += *known;
    }
    return words + wordsInPiece(text.piece(last).text(), 0, to - text.start(last));
}
