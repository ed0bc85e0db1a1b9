// SPDX-License-Identifier: MIT
#include "SpellingCache.h"

#include <algorithm>

using SpellingWords::Misspelling;

bool BlockSpelling::isKnown(int revision, int generation, int from, int to) const
{
    // The stretch must lie wholly inside the one checked. With [100, 200) checked, [120, 180) is
    // known and [150, 201) is not.
    return revision == m_revision && generation == m_generation && from >= m_checkedFrom && to <= m_checkedTo;
}

QList<Misspelling> BlockSpelling::misspellings(int revision, QStringView text, int from, int to,
                                               const SpellingCheck &check, const QList<MarkupReader::Span> *spans)
{
    // Clamped to the text, and a `to` below `from` gives an empty stretch, so the read below never
    // leaves the text.
    from = qBound(0, from, int(text.size()));
    to = qBound(from, to, int(text.size()));
    if (revision != m_revision || check.generation != m_generation || text.size() != m_length) {
        m_revision = revision;
        m_generation = check.generation;
        m_length = text.size();
        m_checkedFrom = m_checkedTo = 0;
        m_words.clear();
    }
    if (from < m_checkedFrom || to > m_checkedTo) {
        // A stretch that joins what is known extends it; one apart from it replaces it, since a
        // long block is read only around what is shown.
        // The markup handed in holds only the stretch asked for.
        const bool joins = !spans && m_checkedTo > m_checkedFrom && from <= m_checkedTo && to >= m_checkedFrom;
        // With [100, 200) known, asking for [150, 300) reads [100, 300) anew as one stretch, so
        // m_words stays in order without a merge. Asking for [400, 500) keeps only that.
        const int readFrom = joins ? qMin(from, m_checkedFrom) : from;
        const int readTo = joins ? qMax(to, m_checkedTo) : to;
        m_words = SpellingWords::misspellings(text, readFrom, readTo, check.isCorrect, spans);
        m_checkedFrom = readFrom;
        m_checkedTo = readTo;
    }
    QList<Misspelling> inRange;
    for (const Misspelling &word : std::as_const(m_words)) {
        // A word that merely reaches into the stretch counts: one at 8 of length 5 ends at 13 and
        // is returned for from = 10.
        if (word.start < to && word.start + word.length > from)
            inRange.append(word);
    }
    return inRange;
}

QList<Misspelling> SpellingCache::misspellings(quintptr block, int revision, QStringView text, int from, int to,
                                               const SpellingCheck &check, const QList<MarkupReader::Span> *spans)
{
    // Room is made before operator[] inserts the block, since dropping afterwards could remove the
    // new entry or invalidate the reference to it.
    if (!m_blocks.contains(block) && m_blocks.size() >= m_capacity)
        dropLeastUsed();
    Entry &entry = m_blocks[block];
    entry.used = ++m_uses;
    return entry.spelling.misspellings(revision, text, from, to, check, spans);
}

bool SpellingCache::isKnown(quintptr block, int revision, int generation, int from, int to) const
{
    const auto it = m_blocks.constFind(block);
    return it != m_blocks.constEnd() && it->spelling.isKnown(revision, generation, from, to);
}

void SpellingCache::dropLeastUsed()
{
    // The median of a single entry is its own use, so the rule below would drop nothing.
    if (m_blocks.size() < 2) {
        m_blocks.clear();
        return;
    }
    // Half at a time, so that dropping costs little per block asked about.
    QList<quint64> uses;
    uses.reserve(m_blocks.size());
    for (const Entry &entry : std::as_const(m_blocks))
        uses.append(entry.used);
    const auto middle = uses.begin() + uses.size() / 2;
    std::nth_element(uses.begin(), middle, uses.end());
    // Each use number is given out once, so the median splits the blocks cleanly: of 3, 9, 5 and 7
    // it is 7, and the blocks with 3 and 5 go.
    const quint64 oldestKept = *middle;
    m_blocks.removeIf([oldestKept](const auto &it) { return it.value().used < oldestKept; });
}
