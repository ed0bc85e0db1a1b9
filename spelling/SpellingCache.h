// SPDX-License-Identifier: MIT
// What was checked of each block on the screen, kept until the block's text or the checker's
// verdicts change, so that a paint, a scroll back or a key in another line asks the dictionary
// nothing again. No widgets: a block is named by a key and its text revision.
#pragma once

#include "SpellingWords.h"

#include <QHash>
#include <QList>
#include <QStringView>

#include <functional>

// The checker as the cache sees it: the verdict on a word, and a number that changes whenever
// verdicts may have changed (another language, a word added or ignored).
struct SpellingCheck {
    std::function<bool(QStringView)> isCorrect;
    int generation = 0;
};

// The misspellings of one block, with what they were read from.
class BlockSpelling
{
public:
    // The misspellings of the block's text in [from, to), read again only where they are not yet
    // known for this revision of the text and this generation of the checker; of a long block
    // only the stretch asked for is read, and what was read before of the same text is kept.
    // With the markup of the text as the painter read it (over a stretch that holds [from, to)
    // and a word's length around it), only [from, to) is read, and with that markup.
    QList<SpellingWords::Misspelling> misspellings(int revision, QStringView text, int from, int to,
                                                   const SpellingCheck &check,
                                                   const QList<MarkupReader::Span> *spans = nullptr);

    // Whether [from, to) of that revision is known without reading.
    bool isKnown(int revision, int generation, int from, int to) const;

private:
    int m_revision = -1;
    int m_generation = -1;
    // A block that a key names may be another one by now; one of another length surely is.
    qsizetype m_length = -1;
    int m_checkedFrom = 0;
    int m_checkedTo = 0;
    QList<SpellingWords::Misspelling> m_words; // in order, none overlapping
};

// BlockSpelling for many blocks by key (a block's number, or anything else that the painter
// keeps for a block), holding at most `capacity` blocks: those asked about least recently go first.
class SpellingCache
{
public:
    explicit SpellingCache(int capacity = 4096) : m_capacity(qMax(1, capacity)) {}

    QList<SpellingWords::Misspelling> misspellings(quintptr block, int revision, QStringView text, int from, int to,
                                                   const SpellingCheck &check,
                                                   const QList<MarkupReader::Span> *spans = nullptr);
    bool isKnown(quintptr block, int revision, int generation, int from, int to) const;
    void forget(quintptr block) { m_blocks.remove(block); }
    void clear() { m_blocks.clear(); }
    qsizetype size() const { return m_blocks.size(); }

private:
    struct Entry {
        BlockSpelling spelling;
        quint64 used = 0;
    };
    void dropLeastUsed();

    const int m_capacity;
    quint64 m_uses = 0;
    QHash<quintptr, Entry> m_blocks;
};
