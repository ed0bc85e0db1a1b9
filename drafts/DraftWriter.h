// SPDX-License-Identifier: MIT
// The writing of a document's drafts, from a thread of its own.
#pragma once

#include "DraftDisk.h"
#include "DraftFolder.h"
#include "DraftJournal.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace DraftJournal {

// Writes the drafts of one document from a thread of its own, so that neither the disk's flushes
// nor the copy of a large file's bytes are ever felt while typing. Commands run in the order given.
class Writer
{
public:
    explicit Writer(QString folder, std::shared_ptr<Disk> disk = {});
    ~Writer(); // completes what was asked; the draft stays on disk, no longer locked
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Begins a new draft below which lies the file `fileName` with these bytes (or, when they are
    // null, the article bytes of `baseText`). The draft written before is removed once this one
    // is on disk, and so is one of the same file that was released: the text area's history that
    // the new draft starts from holds its text (undoing New gives it back).
    void begin(const QString &fileName, const QByteArray &baseBytes, const QString &baseText = QString());
    // Appends edits to the current draft and flushes them to the disk. Edits that could not be
    // written are tried again with the next ones.
    void append(QList<Edit> edits);
    // Records that the text of every edit appended so far is being saved as these bytes, and
    // flushes it; true once it is on disk. The save may replace the file only then. `undone` are
    // edits (steps undone since the journal's text, which redo still reaches) that turn that text
    // into the saved one: the journal then records them, the save, and the ranges that take them
    // back, so that its text stays the newer one and a start brings that back over the file.
    std::future<bool> recordSave(QByteArray savedBytes, QList<Edit> undone = {});
    // Removes the current draft.
    void discard();
    // Lets go of the current draft, which stays on disk for a later start or the author to find;
    // a draft of the same file begun later in this run takes it over (see begin()), or resume()
    // goes on with it.
    void release();
    // Goes on with the draft of that file that release() let go of, as the current draft; true
    // once it is, false when there is none or it cannot be had (another copy took it).
    std::future<bool> resume(const QString &fileName);
    // Removes a draft that was taken once the current draft, which holds its text, is on disk
    // whole; when that cannot be, the taken draft stays for the next start.
    void removeTaken(TakenDraft draft);
    // Waits until everything asked so far is done.
    void wait();

    // Called from the writer's thread each time writing starts failing after it worked (or
    // failed from the start), with the reason.
    void setFailureHandler(std::function<void(const QString &)> handler);
    // Called from the writer's thread when writing works again after it failed.
    void setRecoveryHandler(std::function<void()> handler);
    // The journal grows this far before it is rewritten as the edits that it amounts to.
    void setCompactionSize(qint64 bytes) { m_compactionSize = bytes; }
    // What was written to journals so far, in bytes (base copies not counted).
    qint64 journalBytesWritten() const;
    // The name of the current draft (see TakenDraft::name()); empty when there is none.
    QString draftName() const;

private:
    struct Command;
    // Queues the command for the writer's thread; what it gives says whether a save or a resume
    // was done.
    std::future<bool> enqueue(std::unique_ptr<Command> command);
    void run();
    void perform(Command &command);
    bool beginDraft();
    bool ensureDraft();
    bool writeRecords(const QByteArray &records);
    void appendEdits(const QList<Edit> &edits);
    bool appendSave(const QByteArray &bytes, const QList<Edit> &undone);
    std::optional<QString> journalText();
    void compact();
    void closeDraft(bool remove);
    void stamp();
    void fail(const QString &reason);
    void succeeded();
    void replaceReleased(const QString &fileName);
    bool resumeReleased(const QString &fileName);

    const QString m_folder;
    const std::shared_ptr<Disk> m_disk;
    std::function<void(const QString &)> m_failureHandler;
    std::function<void()> m_recoveryHandler;
    qint64 m_compactionSize = 4 * 1024 * 1024;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<Command>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    qint64 m_written = 0;
    QString m_name;

    // Owned by the writer's thread.
    int m_fd = -1;
    QString m_journalPath;
    QString m_basePath;
    Header m_header;
    qint64 m_journalSize = 0;
    qint64 m_compactedSize = 0;
    qint64 m_lastStampMs = 0;
    qsizetype m_editCount = 0;
    // A draft asked for whose files are not on disk yet (its start failed): its base is kept
    // until it is.
    bool m_pendingBegin = false;
    QString m_pendingFileName;
    QByteArray m_pendingBase;
    // Records not on disk yet, written before the next ones.
    QByteArray m_unwritten;
    qsizetype m_unwrittenEdits = 0;
    bool m_failing = false;
    // Drafts let go of in this run, by the file that they are of (untitled ones are not taken over).
    QHash<QString, QString> m_released;

    std::thread m_thread; // last, so that it starts once everything else is in place
};

} // namespace DraftJournal
