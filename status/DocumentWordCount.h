// SPDX-License-Identifier: MIT
// The words of a document's article text, kept for each piece of its copy (DocumentText) and
// counted again only for the pieces that change: a few lines typed are counted at once, a large
// article going in is counted on a thread of its own, so that neither a key nor the load waits.
#pragma once

#include "DocumentText.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

class DocumentWordCount : public QObject
{
public:
    explicit DocumentWordCount(QObject *parent = nullptr);
    ~DocumentWordCount() override;

    // Follows that document from now on and counts it afresh.
    void setDocument(QTextDocument *document);
    // Called whenever the count has caught up with the text.
    void setCountedHandler(std::function<void()> handler) { m_counted = std::move(handler); }

    bool isCounted() const { return m_waiting == 0; }
    // The words of the whole text, once counted.
    qint64 total() const { return m_total; }
    // The words with a character in [from, to) of the document; nothing while some of them wait.
    std::optional<qint64> wordsBetween(int from, int to) const;
    // Counts what waits at once.
    void finishNow();

    // Changed pieces of up to this many characters in all are counted on the spot.
    static constexpr qsizetype CountAtOnce = 2 * DocumentText::PieceCharacters;

private:
    struct Job;
    void update();
    // Counts only what changed since the text that was last counted whole: the pieces that went
    // and came in its place, and of a piece that changed in a few lines, those lines; false, and
    // nothing changes, when that cannot be done on the spot.
    bool updateChangedPieces(const DocumentText::Snapshot &text);
    void takeCounts(std::shared_ptr<Job> job); // by value: it drops the one held

    QPointer<DocumentText> m_text;
    QMetaObject::Connection m_connection;
    QHash<quint64, qint64> m_counts; // each piece's words, by its serial
    // The serials of the text's pieces when every piece of it had been counted (held rather than
    // the text, which would make the text copy its list of pieces at the next key).
    std::optional<std::vector<quint64>> m_whole;
    qint64 m_total = 0;      // of the pieces counted
    qsizetype m_waiting = 0; // pieces not counted yet
    std::shared_ptr<Job> m_job;
    std::function<void()> m_counted;
    QThreadPool m_pool;
};
