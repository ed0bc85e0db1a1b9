// SPDX-License-Identifier: MIT
// Keeps the draft of the document in the text area: every change of its text is recorded, and the
// records go to the disk at most a second after the first change that is not there yet. The draft
// holds the newest text of the text area's history: undo and redo are recorded only once a new
// change makes them the newest text, so that undoing back to the file keeps the draft. It goes only
// when a save puts its latest text safely in the file; another document going in leaves it on disk.
#pragma once

#include "DraftFolder.h"
#include "DraftJournal.h"
#include "DraftWriter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <future>
#include <optional>

class EditBuffer;
class TextChange;

class DraftKeeper : public QObject
{
public:
    DraftKeeper(EditBuffer *textArea, const QString &folder, QObject *parent = nullptr);
    ~DraftKeeper() override; // everything recorded goes to the disk first

    // The document now in the text area is the file of that absolute name with these bytes (or
    // the bytes of `text`), or an empty untitled one: what a draft holds starts from here, and the
    // draft of what was shown before stays on disk, for a later start or the author to find.
    void startBase(const QString &fileName, const QByteArray &bytes, const QString &text = QString());
    // Once the change under way is over, the text area's text is kept as edits over this file
    // (or over an empty untitled document) instead; null bytes go on with the draft of that file
    // that was let go of (its bytes were let go of with it).
    void rebaseLater(const QString &fileName, const QByteArray &bytes);
    // While a load puts another document in, nothing is recorded; resume() goes on with the draft
    // of the document that is shown again when the load failed.
    void pause();
    void resume();
    // New is about to empty the document: what it removes is not recorded (startBase() follows).
    void beforeEmptying();
    // Puts every recorded change on the disk and waits until it is there.
    void flush();
    // The changes recorded from now until the event loop next waits for events are written then,
    // not a second later: they are keys that waited already (for a large load, or for a draft
    // coming back), and a key is on disk within a second of being typed.
    void writeWhenIdle();
    // Hands a draft that was brought back to the writer, which removes it once the draft that
    // replaces it is on disk.
    void retire(DraftJournal::TakenDraft draft);

    // Makes the edits in the text area as one step of its undo history, and keeps them: as the
    // ranges that they change, so that the step and its undo cost what changed, not the article.
    // False when they change nothing.
    bool replaceRanges(const QList<DraftJournal::Edit> &edits);
    // The same for edits that are such ranges already (see DraftJournal::changedRanges()).
    bool applyRanges(const QList<DraftJournal::Edit> &ranges);

    // Before a save replaces the file with these bytes (the text area's text as it is now): the
    // journal records which of its edits the saved text holds and the bytes' checksum, flushed.
    // The result is true once that is on disk (or there is no draft to tell); the save may
    // replace the file only then, so that a start after a crash knows the file for the save.
    std::future<bool> recordSave(const QByteArray &savedBytes);
    // The save told to recordSave() put those bytes in the file of that absolute name; `durable`
    // when the system confirmed the file and its folder on disk. The draft goes only when the
    // save was durable, nothing changed since recordSave() and no step was undone (the draft then
    // holds the newer text that redo reaches); otherwise it stays, with the save recorded in it,
    // and a start after a crash brings back only what the file does not hold.
    void saved(const QString &fileName, const QByteArray &savedBytes, bool durable);

    // Null once the draft's copy of them is asked of the writer (see begin()), which lets go of
    // them once on disk.
    const QByteArray &baseBytes() const { return m_baseBytes; }
    const QString &fileName() const { return m_fileName; }
    // Whether the text area holds the base's text (cheap when the lengths differ; otherwise it
    // builds both texts, which a start may afford and a key may not).
    bool isBaseText();
    // Whether a draft of the document is being kept (its unsaved text is not the file's).
    bool hasDraft() const { return m_begun; }

    // Told on the main thread, with the reason, each time the drafts cannot be written after
    // they could (or from the start); a failed write is tried again with the next change.
    void setFailureHandler(std::function<void(const QString &)> handler) { m_failureHandler = std::move(handler); }
    // Told on the main thread when they can be written again after that.
    void setRecoveryHandler(std::function<void()> handler) { m_recoveryHandler = std::move(handler); }

    // A file name as drafts know it: absolute, with links resolved while the file exists.
    static QString draftFileName(const QString &fileName);

    // How long after the first change not yet on disk the changes are written.
    static constexpr int WriteDelayMs = 1000;
    // How long after the first change the copy of the file is begun: the key's paint comes first.
    static constexpr int BeginDelayMs = 100;
    // How long after writeWhenIdle() the keys that waited are still written as they come in.
    static constexpr int CatchUpMs = 500;

private:
    void attach();
    void detach();
    void recordChange(const TextChange &change);
    void begin();
    void sendBegin();
    void keep(const QList<DraftJournal::Edit> &edits);
    void leave();
    void discardDraft();
    void keepHeldBack();
    void writePending();
    void writeAtNextIdle();
    void reportFailure(const QString &reason);
    void reportRecovery();

    EditBuffer *const m_textArea;
    DraftJournal::Writer m_writer;
    QTimer m_timer;
    // The draft is begun, and its copy of the file not asked of the writer yet (see begin()).
    QTimer m_beginTimer;
    bool m_beginDue = false;
    QList<DraftJournal::Edit> m_pending;
    // Since writeWhenIdle(); a write is due when the event loop next waits for events.
    QElapsedTimer m_catchingUp;
    bool m_idleWriteDue = false;
    QString m_fileName;
    QByteArray m_baseBytes;
    // The text of the base as the text area holds it; null until it is needed.
    QString m_baseText;
    qsizetype m_baseLength = -1; // of the base's text; worked out when first needed
    bool m_begun = false;
    // Whether the text's changes are recorded (not while a load or New puts another text in).
    bool m_following = false;
    // Undo and redo since the newest text of the history: recorded once a new change follows them,
    // dropped when redo comes back to that text.
    QList<DraftJournal::Edit> m_heldBack;
    // Counts the changes kept, so that a save knows whether its text is still the latest.
    quint64 m_changes = 0;
    quint64 m_changesAtSave = 0;
    std::function<void(const QString &)> m_failureHandler;
    std::function<void()> m_recoveryHandler;
};
