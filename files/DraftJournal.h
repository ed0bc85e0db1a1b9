// SPDX-License-Identifier: MIT
// Drafts: the unsaved text of a document kept on disk as the edits made since its file was loaded
// or saved, so that a crash, a kill or a closed window loses nothing that was typed. A draft is a
// journal (a header naming the file, then one record per edit, each with its own length and
// checksum, so that an append torn by a crash is simply left out) beside a copy of the file's
// bytes as they were when the edits began. No widgets: tests drive it directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace DraftJournal {

// One change of the text area: at `position` (in the text area's own characters, its lines
// separated by U+2029), `removed` characters gave way to `inserted`.
struct Edit {
    int position = 0;
    int removed = 0;
    QString inserted;
    bool operator==(const Edit &) const = default;
};

struct Header {
    // The file's absolute path; empty for an untitled document.
    QString fileName;
    // When the draft was begun, in milliseconds since the epoch.
    qint64 createdMs = 0;
    // The file's bytes below the edits: their size and SHA-256 (the copy is checked against it).
    qint64 baseSize = 0;
    QByteArray baseHash;
    bool operator==(const Header &) const = default;
};

QByteArray encodeHeader(const Header &header);
QByteArray encodeEdit(const Edit &edit);
// The start that every journal file has.
QByteArray journalStart();

struct Journal {
    std::optional<Header> header;
    QList<Edit> edits;
};
// Reads a journal; a record cut short or with a wrong checksum ends it, and what came before stays.
Journal parseJournal(QByteArrayView bytes);

// The text that the text area holds for an article's bytes, lines separated by U+2029.
QString textForBytes(QByteArrayView articleBytes);
// Whether each edit fits the text that the ones before leave, from a text of that length.
bool editsFit(qsizetype length, const QList<Edit> &edits);
// The edits applied in order; nothing when one of them does not fit the text.
std::optional<QString> replay(QString text, const QList<Edit> &edits);
// The one edit that turns `from` into `to`: the differing middle, between the longest common
// start and end.
Edit differenceEdit(QStringView from, QStringView to);

QByteArray baseHash(QByteArrayView bytes);

// Makes sure the folder exists (with `create`) and belongs to this user alone (0700, not a link);
// the reason when it cannot be used.
std::optional<QString> checkFolder(const QString &folder, bool create);

// A draft that this program holds: its journal stays locked until it is released or removed.
class TakenDraft
{
public:
    TakenDraft() = default;
    TakenDraft(TakenDraft &&other) noexcept;
    TakenDraft &operator=(TakenDraft &&other) noexcept;
    ~TakenDraft();

    Header header;
    QList<Edit> edits;
    QByteArray baseBytes;
    // When the journal was last written, in milliseconds since the epoch.
    qint64 modifiedMs = 0;

    // The draft's text: its base with its edits applied.
    std::optional<QString> text() const;
    // Deletes the draft's files and lets go of it.
    void remove();
    bool isValid() const { return m_fd >= 0; }

private:
    friend std::optional<TakenDraft> takeDraft(const QString &, const std::function<bool(const Header &)> &);
    int m_fd = -1;
    QString m_journalPath;
    QString m_basePath;
};

// The most recent draft in the folder that `wanted` accepts and no running program holds; whole
// drafts only (a damaged base copy or journal header is left where it is).
std::optional<TakenDraft> takeDraft(const QString &folder, const std::function<bool(const Header &)> &wanted);

// Writes the drafts of one document from a thread of its own, so that neither the disk's flushes
// nor the copy of a large file's bytes are ever felt while typing. Commands run in the order given.
class Writer
{
public:
    explicit Writer(QString folder);
    ~Writer(); // completes what was asked; the draft stays on disk, no longer locked
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Begins a new draft below which lies the file `fileName` with these bytes (or, when they are
    // null, the article bytes of `baseText`). The draft written before is removed once this one
    // is on disk.
    void begin(const QString &fileName, const QByteArray &baseBytes, const QString &baseText = QString());
    // Appends edits to the current draft and flushes them to the disk.
    void append(QList<Edit> edits);
    // Removes the current draft.
    void discard();
    // Removes a draft that was taken, once everything asked before is on disk.
    void removeTaken(TakenDraft draft);
    // Waits until everything asked so far is done.
    void wait();

    // Called from the writer's thread when something could not be written, with the reason.
    void setFailureHandler(std::function<void(const QString &)> handler);
    // The journal grows this far before it is rewritten as the one edit that it amounts to.
    void setCompactionSize(qint64 bytes) { m_compactionSize = bytes; }
    // What was written to journals so far, in bytes (base copies not counted).
    qint64 journalBytesWritten() const;

private:
    struct Command;
    void run();
    void perform(Command &command);
    void beginDraft(Command &command);
    void appendEdits(const QList<Edit> &edits);
    void compact();
    void closeDraft(bool remove);
    void fail(const QString &reason);

    const QString m_folder;
    std::function<void(const QString &)> m_failureHandler;
    qint64 m_compactionSize = 4 * 1024 * 1024;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::unique_ptr<Command>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    qint64 m_written = 0;

    // Owned by the writer's thread.
    int m_fd = -1;
    QString m_journalPath;
    QString m_basePath;
    QByteArray m_baseBytes;
    Header m_header;
    qint64 m_journalSize = 0;
    qint64 m_compactedSize = 0;
    bool m_failed = false;

    std::thread m_thread; // last, so that it starts once everything else is in place
};

} // namespace DraftJournal
