// SPDX-License-Identifier: MIT
// Searching a whole document a slice of time at a time from the event loop, so that a key typed
// meanwhile never waits long: the next or previous match from a place (wrapping around once), and
// the matches counted up to a limit. Each line is searched alone (ArticleText).
#pragma once

#include "ArticleText.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

#include <functional>
#include <optional>

class QTextDocument;

class DocumentSearch : public QObject
{
public:
    enum class Mode { Next, Previous, Count };

    struct Found {
        int position = 0;
        int length = 0;
        bool wrapped = false; // found only after going round the end (or start) of the document
    };
    struct Counted {
        int count = 0;           // up to CountLimit
        bool moreThanLimit = false;
        QList<int> positions;    // where each counted match starts, in order
    };

    explicit DocumentSearch(QObject *parent = nullptr);

    // Next: the first match at or after `from`; Previous: the last one that starts before `from`;
    // either goes round the document once. A search under way is dropped; if the document changes
    // meanwhile, the search begins again from the same place.
    void findFrom(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options, int from,
                  Mode mode, std::function<void(std::optional<Found>)> done);
    // Counts the matches of the whole document, at most CountLimit; a count under way is dropped.
    void count(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
               std::function<void(const Counted &)> done);

    void cancel();
    bool isRunning() const { return m_document != nullptr; }
    // Does what is left of the work under way at once (its callback runs before this returns).
    void finishNow();

    // The longest slice of work between two turns of the event loop.
    static constexpr int SliceMs = 8;
    static constexpr int CountLimit = 1000;
    // About how many characters a run of blocks holds.
    static constexpr int RunCharacters = 32 * 1024;

private:
    void begin(QTextDocument *document, int from);
    void runSlice(qint64 budgetMs);
    // Looks at the next block, or run of blocks; true when the work is done.
    bool visitNext();
    bool visit(const QTextBlock &block);
    // Searches the run of whole blocks from first to last (in document order) at once, where a
    // raw search of the whole stretch finds the few lines worth reading.
    std::optional<ArticleText::Match> searchRun(const QTextBlock &first, const QTextBlock &last, bool forward);
    void countRun(const QTextBlock &first, const QTextBlock &last);
    void finishFind(std::optional<Found> found);

    QTimer m_timer;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_changeConnection;
    QString m_pattern;
    ArticleText::FindOptions m_options;
    Mode m_mode = Mode::Next;
    int m_from = 0;
    // Where the walk stands: the block to look at next, how far round it has gone.
    QTextBlock m_block;
    QTextBlock m_startBlock;
    int m_startOffset = 0;
    int m_step = 0; // 0: the start block, 1: on towards the end, 2: round again to the start block
    std::function<void(std::optional<Found>)> m_found;
    std::function<void(const Counted &)> m_counted;
    Counted m_counting;
};
