// SPDX-License-Identifier: MIT
// Keys typed while a file's draft is on its way back, appended to that draft's journal from a
// thread of their own as they are typed, so that a crash before the draft's text is in loses them
// no more than it loses any other key.
#pragma once

#include "DraftDisk.h"
#include "DraftFolder.h"
#include "DraftJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace DraftJournal {

class KeyLog
{
public:
    // For the draft of that file (as drafts name it) in that folder, which a take of it would
    // take; the keys are recorded as held by that run of the program.
    KeyLog(QString folder, QString fileName, QByteArray run);
    ~KeyLog(); // completes the write under way; keys not written yet are not
    KeyLog(const KeyLog &) = delete;
    KeyLog &operator=(const KeyLog &) = delete;

    // Appends the key to the draft's journal and flushes it, after the keys before it.
    void append(const HeldKey &key);
    // While the lock lives, nothing is written and the journal is not held: the draft may be
    // taken meanwhile. Keys appended wait for adopt().
    std::unique_lock<std::mutex> letGo();
    // The draft was taken: the keys go to its journal from now on.
    void adopt(const TakenDraft &draft);
    // Waits until every key appended is on disk, or cannot be for now.
    void wait();

private:
    void run();
    bool writeQueued(std::unique_lock<std::mutex> &queue);

    const QString m_folder;
    const QString m_fileName;
    const QByteArray m_run;

    // The queue and its state.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<HeldKey> m_queue;
    bool m_writing = false;
    bool m_letGo = false;
    // The last try could not write: wait() does not wait for the next one.
    bool m_stuck = false;
    bool m_stopping = false;

    // The journal, held while it is written to or open.
    std::mutex m_fileMutex;
    int m_fd = -1;

    std::thread m_thread; // last, so that it starts once everything else is in place
};

} // namespace DraftJournal
