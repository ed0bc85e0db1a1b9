// SPDX-License-Identifier: MIT
// Puts a whole document into the text area. A large one goes in as its start, which is shown at
// once, and then the rest in parts from the event loop, so that the window can be scrolled while
// the rest goes in. Until the whole text is in, any key, click or drop first completes the load,
// and the file commands complete it too, so nothing ever reads or edits a partial document.
#pragma once

#include "ArticleFileSystem.h"
#include "EditBuffer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

class DocumentLoader : public QObject
{
public:
    explicit DocumentLoader(EditBuffer *textArea);
    ~DocumentLoader() override;

    // Replaces the whole text of the text area with the article's bytes, decoded (line breaks as
    // CR LF). Above WholeLoadSize bytes it is only begun here, and each part is decoded as it goes in,
    // so the whole text never stands apart from the text area's own; the caret stands at the start.
    void load(QByteArray bytes);
    // The same for a file that is only opened: a large one shows its start after reading just
    // that, and the rest is read whole once the start is painted, before any more of it goes in.
    // Until then the document that was shown is kept aside; should the read fail, it is shown
    // again as it was (text, history, caret and view), and the failure handler is told.
    void load(std::unique_ptr<ArticleFile::ArticleReader> reader);
    void setReadFailureHandler(std::function<void(const ArticleFile::FileError &)> handler);
    // Told the bytes of every document that went in whole, once the last of it is in.
    void setLoadedHandler(std::function<void(const QByteArray &)> handler);
    // Puts in at once whatever is not in yet; false when the rest of the file could not be read.
    bool finish();
    // Drops whatever is not in yet; the text area keeps what it has.
    void cancel();
    bool isLoading() const { return m_reader || m_next < m_bytes.size(); }

    // Up to this size an article goes in at once: it reaches the screen about as soon as its start
    // alone would, and is all in much sooner than in parts.
    static constexpr qsizetype WholeLoadSize = 1024 * 1024;
    // The start that is shown first: some screenfuls, quick to lay out.
    static constexpr qsizetype FirstPartSize = 32 * 1024;
    // What goes in at a time after it; small enough to go in without a pause.
    static constexpr qsizetype SliceSize = 128 * 1024;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startAppending(qsizetype next);
    void appendTurn();
    bool readMore(qint64 count);
    void appendFor(qint64 nanoseconds, qsizetype largestPart);
    void done();
    void loaded(const QByteArray &bytes);
    void dropKeyPress(const QKeyEvent &shortcutOverride);

    EditBuffer *m_textArea;
    // The file while its rest is still to be read.
    std::unique_ptr<ArticleFile::ArticleReader> m_reader;
    // The document shown before, while the file is still being read.
    EditBuffer::SetAsideDocument m_formerDocument;
    std::function<void(const ArticleFile::FileError &)> m_readFailureHandler;
    std::function<void(const QByteArray &)> m_loadedHandler;
    QByteArray m_bytes;
    qsizetype m_next = 0;
    // Whether the text area has painted since the load began.
    bool m_painted = false;
    QElapsedTimer m_sinceLoad;
    QTimer m_timer;
    // The press of a key whose shortcut override found that the file could not be read.
    struct DroppedKey {
        int key;
        quint64 timestamp;
    };
    std::optional<DroppedKey> m_droppedKey;
};
