// SPDX-License-Identifier: MIT
// The keys held while a draft comes back, written to its journal from a thread of their own.
#include "DraftKeyLog.h"

#include "DraftFiles.h"

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace DraftJournal {

using namespace Files;

namespace {
// A draft that a copy just killed still holds is tried again this often until it lets go.
constexpr auto RetryInterval = std::chrono::milliseconds(50);
} // namespace

KeyLog::KeyLog(QString folder, QString fileName, QByteArray run)
    : m_folder(std::move(folder)), m_fileName(std::move(fileName)), m_run(std::move(run)),
      m_thread([this] { this->run(); })
{
}

KeyLog::~KeyLog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    std::lock_guard file(m_fileMutex);
    if (m_fd >= 0)
        ::close(m_fd);
}

void KeyLog::append(const HeldKey &key)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.append(key);
        m_stuck = false;
    }
    m_wake.notify_one();
}

std::unique_lock<std::mutex> KeyLog::letGo()
{
    std::unique_lock file(m_fileMutex);
    {
        std::lock_guard lock(m_mutex);
        m_letGo = true;
    }
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    return file;
}

void KeyLog::adopt(const TakenDraft &draft)
{
    {
        std::lock_guard file(m_fileMutex);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = draft.duplicateJournal();
        // A last record cut short by a crash would stand between the edits and the keys.
        if (m_fd >= 0) {
            const QByteArray bytes = readAll(m_fd);
            const Journal journal = parseJournal(bytes);
            if (journal.damaged || (journal.end < bytes.size() && ::ftruncate(m_fd, journal.end) != 0))
                ::close(std::exchange(m_fd, -1));
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_letGo = false;
    }
    m_wake.notify_one();
}

void KeyLog::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stopping || m_letGo || (!m_writing && (m_queue.isEmpty() || m_stuck)); });
}

void KeyLog::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || (!m_queue.isEmpty() && !m_letGo); });
        if (m_stopping)
            break;
        if (!writeQueued(lock)) {
            m_stuck = true;
            // Not to be had yet (a copy that was killed still ending), or gone: tried again
            // while keys wait, since a later key may still find it.
            m_idle.notify_all();
            m_wake.wait_for(lock, RetryInterval, [this] { return m_stopping; });
        }
    }
    m_idle.notify_all();
}

// Called with the queue locked; writes what is queued as one record.
bool KeyLog::writeQueued(std::unique_lock<std::mutex> &queue)
{
    const QList<HeldKey> keys = m_queue;
    const bool letGo = m_letGo;
    m_writing = true;
    queue.unlock();
    bool written = false;
    {
        std::unique_lock file(m_fileMutex, std::try_to_lock);
        if (file.owns_lock()) {
            if (m_fd < 0 && !letGo)
                m_fd = Folder(m_folder).lockJournalOf(m_fileName);
            if (m_fd >= 0) {
                Disk disk;
                const off_t end = ::lseek(m_fd, 0, SEEK_END);
                written = end >= 0 && writeAll(disk, m_fd, encodeHeldKeys(m_run, keys)) && disk.fdatasync(m_fd) == 0;
                if (!written && end >= 0)
                    truncateTo(m_fd, end);
            }
        }
    }
    queue.lock();
    m_writing = false;
    if (written) {
        m_queue.remove(0, keys.size());
        if (m_queue.isEmpty())
            m_idle.notify_all();
    }
    return written;
}

} // namespace DraftJournal
