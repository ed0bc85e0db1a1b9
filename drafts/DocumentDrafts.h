// SPDX-License-Identifier: MIT
// The drafts of the document's unsaved text. They follow the document's own events (another file
// going in, a document in whole, New and taking New back) and its saves and, once told where, keep
// the text area's edits over the file as last read or saved in a draft in that folder; at the
// start they bring back the draft that a former run left.
#pragma once

#include "DraftFolder.h"
#include "SaveObserver.h"

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class Document;
class DraftKeeper;
class EditBuffer;
class QKeyEvent;
namespace DraftJournal {
class KeyLog;
}

class DocumentDrafts : public QObject, private SaveObserver
{
    Q_OBJECT

public:
    // Follows that document, which shows its text in that text area, from now on (before its
    // start-up file goes in, so that a draft turned on later has that file's bytes).
    DocumentDrafts(Document &document, EditBuffer *textArea);
    ~DocumentDrafts() override; // everything recorded goes to the disk first

    // From now on the unsaved text is kept in that folder, and a draft left there is brought back.
    void keep(const QString &folder);
    // Puts the draft on the disk now and waits until it is there, and the keys that wait for a
    // draft to come back too.
    void flush();
    // A large start-up file's draft comes back after the file is in, which is after the window
    // shows; true until it has (or it was found that there is none).
    bool isRestoring() const;

    // The drafts of other documents that this copy may open or discard, the latest first.
    QList<DraftJournal::DraftInfo> otherDrafts() const;
    // Shows the draft's file with the draft's text on top, as a start would; false (and said on
    // the status bar) when it cannot be had.
    bool openDraft(const DraftJournal::DraftInfo &info);
    // Removes that draft for good; false when it cannot be had.
    bool discardDraft(const DraftJournal::DraftInfo &info);

signals:
    // For the status bar: a draft was brought back, or drafts cannot be kept.
    void message(const QString &text);
    // That message, told before, holds no more: drafts are written again.
    void withdrawn(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class FollowNew;

    // What the document tells of its saves. Before a save (or Open, or New) reads or replaces the
    // text, a draft's return that is under way completes (see restoreInBackground()); before the
    // file is replaced, the draft records the save and waits until that is on disk (or cannot be).
    void settle() override { restorePrepared(); }
    void aboutToWrite(const QByteArray &bytes) override;
    void written(const QString &fileName, const QByteArray &bytes, bool durable) override;

    void restore(const QString &folder);
    struct Prepared {
        std::optional<DraftJournal::TakenDraft> draft;
        DraftJournal::Recovery recovery;
        QList<DraftJournal::DraftInfo> held;
    };
    void restoreInBackground(const QByteArray &fileBytes);
    void restorePrepared();
    void bringBackPrepared();
    QString bringBack(DraftJournal::TakenDraft taken, const QString &named, bool fileShown,
                      const std::optional<DraftJournal::Recovery> &planned = std::nullopt);
    void mentionOtherDrafts(QString text, const QString &notTakenOf = QString());
    void loadStarted(const QString &fileName);
    void readWhole(const QByteArray &bytes);
    void loaded(const QByteArray &bytes);
    void loadedWhole(const QByteArray &bytes);
    void holdKeysForLoad();
    void holdInput(QObject *receiver, const QEvent &input);
    void recordHeld(const QObject *receiver, const QEvent &input);
    void releaseHeldInput();
    void loadFailed();
    void emptied();
    void startKeyLog(const QString &fileName);
    void stopKeyLog();
    void typeKeys(const QList<DraftJournal::HeldKeys> &held);
    void retireBroughtBack();

    Document &m_document;
    EditBuffer *const m_textArea;
    std::unique_ptr<DraftKeeper> m_keeper;
    // The start-up file's bytes until drafts are kept (nothing records before).
    QByteArray m_startUpBytes;
    bool m_startUpLoaded = false;
    QString m_loadingFileName;
    // The large file going in was read whole and its draft begun from its bytes, before keys
    // typed meanwhile went in.
    bool m_baseFromRead = false;
    QString m_folder;
    // The last message that unsaved text is not being kept, until drafts are written again.
    QString m_notKept;
    // A draft is being brought back: the file that it loads is not looked up again.
    bool m_bringingBack = false;
    // The start-up file's draft comes back once the file is in; then from this thread.
    bool m_restoreAfterLoad = false;
    std::thread m_restoring;
    std::shared_ptr<Prepared> m_prepared;
    // Keys typed while the start-up file's draft is worked out, or while a large file whose draft
    // comes back goes in, for the objects they went to.
    struct HeldInput {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };
    std::vector<HeldInput> m_heldInput;
    // Whether the input held only types at the caret (or is a modifier on its way to a key).
    bool onlyTypes(const HeldInput &held) const;
    // This run, as the keys that it held are named in a draft's journal.
    const QByteArray m_run;
    // The keys that wait for the draft to come back go to its journal as they are typed, until
    // one that does not only type is held (what follows it is held in memory alone).
    std::unique_ptr<DraftJournal::KeyLog> m_keyLog;
    bool m_recordingKeys = false;
    // A draft brought back over which held keys go in: it goes once they have gone into the draft
    // that follows it.
    std::optional<DraftJournal::TakenDraft> m_retiring;
    // Input is held for a large file or its draft, and goes in once they are in.
    bool m_holding = false;
};
