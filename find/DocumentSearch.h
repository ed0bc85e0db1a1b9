// SPDX-License-Identifier: MIT
// Searching a whole document off the event loop, so that a key typed meanwhile never waits: the
// next or previous match from a place (wrapping around once), and the matches counted up to a
// limit. The search reads a snapshot of the document's copy (DocumentText) on a thread of its own;
// a change of the document meanwhile begins it again on the new text, and an answer for an older
// text is never given. Each line is searched alone (ArticleText).
#pragma once

#include "ArticleText.h"
#include "DocumentText.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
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
    ~DocumentSearch() override;

    // Next: the first match at or after `from`; Previous: the last one that starts before `from`;
    // either goes round the document once. A search under way is dropped; if the document changes
    // meanwhile, the search begins again from the same place.
    void findFrom(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options, int from,
                  Mode mode, std::function<void(std::optional<Found>)> done);
    // Counts the matches of the whole document, at most CountLimit; a count under way is dropped.
    void count(QTextDocument *document, const QString &pattern, const ArticleText::FindOptions &options,
               std::function<void(const Counted &)> done);

    void cancel();
    bool isRunning() const { return m_text != nullptr; }
    // Waits for the work under way (its callback runs before this returns).
    void finishNow();

    static constexpr int CountLimit = 1000;

    // The same searches on a snapshot, on the calling thread; `stop` ends them early (with nothing).
    static std::optional<Found> find(const DocumentText::Snapshot &text, const QString &pattern,
                                     const ArticleText::FindOptions &options, qsizetype from, bool forward,
                                     const std::atomic<bool> &stop);
    // The matches that lie wholly in [from, to), in order, at most `limit` of them (< 0: all).
    struct Matches {
        QList<ArticleText::Match> matches;
        bool moreThanLimit = false;
    };
    static Matches matches(const DocumentText::Snapshot &text, const QString &pattern,
                           const ArticleText::FindOptions &options, qsizetype from, qsizetype to, int limit,
                           const std::atomic<bool> &stop);
    static Counted countMatches(const DocumentText::Snapshot &text, const QString &pattern,
                                const ArticleText::FindOptions &options, const std::atomic<bool> &stop);

private:
    struct Job;
    void begin(QTextDocument *document);
    void start();
    void deliver(std::shared_ptr<Job> job); // by value: it drops the one held

    QPointer<DocumentText> m_text;
    QMetaObject::Connection m_changeConnection;
    QString m_pattern;
    ArticleText::FindOptions m_options;
    Mode m_mode = Mode::Next;
    int m_from = 0;
    std::function<void(std::optional<Found>)> m_found;
    std::function<void(const Counted &)> m_counted;
    std::shared_ptr<Job> m_job;
    // Its own thread, so that other work in the program's pool never holds a search back.
    QThreadPool m_pool;
};
