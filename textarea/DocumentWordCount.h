// SPDX-License-Identifier: MIT
// The words of a document's article text, kept for each block and counted again only for the
// blocks that change, a slice of time at a time from the event loop, so that neither a key nor a
// large article going in waits for the count.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

class DocumentWordCount : public QObject
{
public:
    explicit DocumentWordCount(QObject *parent = nullptr);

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

    static constexpr int SliceMs = 8;

private:
    void recountAll();
    void changed(int from, int added);
    void countSlice(qint64 budgetMs);

    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_connection;
    std::vector<int> m_counts; // each block's words, -1 while it waits to be counted
    qint64 m_total = 0;        // of the blocks counted
    qsizetype m_waiting = 0;
    qsizetype m_firstWaiting = 0; // no block before this one waits
    QTimer m_timer;
    std::function<void()> m_counted;
};
