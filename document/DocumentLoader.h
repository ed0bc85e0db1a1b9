// SPDX-License-Identifier: MIT
// Puts a whole document into the text area. A large one goes in as its start, which is shown at
// once, and then the rest in parts from the event loop, so that the window can be scrolled while
// the rest goes in. Once the file is read whole, a key that only types or deletes at the caret goes
// into the text at once, where the caret stands (the rest keeps arriving after what is in); any
// other key, a click or a drop first completes the load, and the commands complete it too, so
// nothing else ever reads or edits a partial document.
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
    // Told the bytes of a document that goes in in parts once they are all read, before a key can
    // go into it; the handler may call holdKeys().
    void setReadHandler(std::function<void(const QByteArray &)> handler);
    // Keys typed during this load wait until the whole text is in, as every other input does;
    // `meanwhile`, those that only type wait while the rest goes in (see setHeldInputHandler()).
    void holdKeys(bool meanwhile = false)
    {
        m_keysGoIn = false;
        m_keysWaitMeanwhile = meanwhile;
    }
    // While keys wait meanwhile (see holdKeys()), a key or a composed text that only types is given to this
    // handler, which holds it until the whole text and what follows it are in, instead of
    // completing the load; without a handler it completes the load first.
    void setHeldInputHandler(std::function<void(QObject *, const QEvent &)> handler)
    {
        m_heldInputHandler = std::move(handler);
    }
    // Whether the key only types or deletes at the caret, with no command of the program's bound.
    bool onlyTypes(const QKeyEvent &key) const { return typesAtCaret(key) && !(m_isCommandKey && m_isCommandKey(key)); }
    // Whether the key is one of the program's commands, which always see the whole text.
    void setCommandKeyTest(std::function<bool(const QKeyEvent &)> isCommand);
    // Whether the key, with no command of the program's bound to it, only types or deletes at the
    // caret of a text area.
    static bool typesAtCaret(const QKeyEvent &key);
    // A modifier pressed alone, on its way to a character or a chord.
    static bool isModifierKey(int key);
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
    void loaded(const QByteArray &bytes, bool typed);
    void dropKeyPress(const QKeyEvent &shortcutOverride);
    bool readWhole();
    void tellRead();
    bool goesInNow(const QObject *watched, const QEvent &event) const;

    EditBuffer *m_textArea;
    // The file while its rest is still to be read.
    std::unique_ptr<ArticleFile::ArticleReader> m_reader;
    // The document shown before, while the file is still being read.
    EditBuffer::SetAsideDocument m_formerDocument;
    std::function<void(const ArticleFile::FileError &)> m_readFailureHandler;
    std::function<void(const QByteArray &)> m_loadedHandler;
    std::function<void(const QByteArray &)> m_readHandler;
    std::function<bool(const QKeyEvent &)> m_isCommandKey;
    std::function<void(QObject *, const QEvent &)> m_heldInputHandler;
    // Whether the read handler was told of this load's bytes, and whether keys go in meanwhile.
    bool m_readTold = false;
    bool m_keysGoIn = true;
    bool m_keysWaitMeanwhile = false;
    // Whether keys went into the text while the rest went in (set as the appending ends).
    bool m_typed = false;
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
