// SPDX-License-Identifier: MIT
// Drafts: the unsaved text of a document kept on disk as the edits made since its file was loaded
// or saved, so that a crash, a kill or a closed window loses nothing that was typed. A draft is a
// journal (a header naming the file, then one record per edit or save, each with its own length
// and checksum, so that an append torn by a crash is simply left out) beside a copy of the file's
// bytes as they were when the edits began. No widgets: tests drive it directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/types.h>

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

// A save that the journal was told of before it replaced the file: the text of the first `edits`
// edits was written, as `size` bytes with this SHA-256.
struct SavePoint {
    qsizetype edits = 0;
    qint64 size = 0;
    QByteArray hash;
    bool operator==(const SavePoint &) const = default;
};

QByteArray encodeHeader(const Header &header);
QByteArray encodeEdit(const Edit &edit);
QByteArray encodeSave(const SavePoint &save);
// Says that this journal holds the whole text of the draft of that name, which can go.
QByteArray encodeReplaced(const QString &draftName);
// The start that every journal file has.
QByteArray journalStart();

struct Journal {
    std::optional<Header> header;
    QList<Edit> edits;
    QList<SavePoint> saves;
    // The drafts whose text this one took over (see TakenDraft::name()).
    QStringList replaces;
    // Reading stopped before the end at something other than a last record cut short by a crash
    // (a record in the middle that does not check, a save that names edits it does not follow).
    bool damaged = false;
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
// The fewest edits, in order, that turn `text` with `edits` applied into the same text with
// `edits` and then `more` applied, each covering only characters that the edits changed: what a
// compacted journal holds. Nothing when an edit does not fit.
std::optional<QList<Edit>> changedRanges(const QString &text, const QList<Edit> &edits, const QList<Edit> &more);
// The same for a text of that length, whose characters these ranges never need.
std::optional<QList<Edit>> changedRanges(qsizetype length, const QList<Edit> &edits, const QList<Edit> &more);
// The ranges, in order, that take back the ranges `forward` (as changedRanges() gives them) made
// on `text`: each puts back the characters of `text` that its range replaced.
QList<Edit> reversedRanges(QStringView text, const QList<Edit> &forward);

QByteArray baseHash(QByteArrayView bytes);

// Makes sure the folder exists (with `create`, together with its missing parents, each for this
// user alone whatever the umask) and belongs to this user alone (0700, not a link); the reason
// when it cannot be used.
std::optional<QString> checkFolder(const QString &folder, bool create);

// What the journal's writing asks of the system, so that tests can make a disk full or a flush fail.
class Disk
{
public:
    virtual ~Disk() = default;
    // Each returns as the system call does, with errno set on failure.
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual int fdatasync(int fd);
    virtual int rename(const char *from, const char *to);
    // The folder's entries made durable.
    virtual int syncFolder(const QString &folder);
};

// What a journal read at start brings back, given the file as it is on disk now.
struct Recovery {
    enum class Outcome {
        Nothing,  // the file holds the draft's latest text already: the draft can simply go
        OntoFile, // the file is the draft's base or one of its recorded saves: `edits` go on it
        Whole,    // the file is neither (another program changed or removed it): `text` comes
                  // back whole, as one step over the file as it is
        Damaged,  // the journal or its base copy does not hold a text; nothing comes back
    };
    Outcome outcome = Outcome::Damaged;
    QList<Edit> edits;
    // For OntoFile: the same as the ranges that they change, in order (see changedRanges()), found
    // without the text, so that a large article's are worked out without a copy of it.
    QList<Edit> ranges;
    QString text;
    // Some records could not be read: what comes back is what the records before them hold.
    bool damaged = false;
};
// `fileSize` is negative when there is no file; `fileHash` is asked for only when the size
// matches the base or a recorded save, since hashing a large file takes a while.
Recovery planRecovery(const Journal &journal, const QByteArray &baseBytes, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash);
// The same for a base known by the length of its text; `baseText` is asked for only when the text
// comes back whole (nothing: the base cannot be read, and nothing comes back).
Recovery planRecovery(const Journal &journal, qsizetype baseLength,
                      const std::function<std::optional<QString>()> &baseText, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash);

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
    QList<SavePoint> saves;
    QStringList replaces;
    // Null when taken without them (see Folder::take()): `baseLength` is then the length of their
    // text, and readBase() reads them when they are needed.
    QByteArray baseBytes;
    qsizetype baseLength = 0;
    bool damaged = false;
    // When the journal was last written, in milliseconds since the epoch.
    qint64 modifiedMs = 0;

    // The base copy's bytes, read again; nothing when they cannot be read as they were checked.
    std::optional<QByteArray> readBase() const;
    // Whether the base copy holds exactly these bytes, compared a part at a time.
    bool baseIs(QByteArrayView bytes) const;

    // The draft's text: its base with its edits applied.
    std::optional<QString> text() const;
    // What comes back over the file as it is on disk now (see planRecovery()).
    Recovery recovery(const QString &fileName) const;
    // Deletes the draft's files and lets go of it.
    void remove();
    bool isValid() const { return m_fd >= 0; }
    const QString &name() const { return m_name; }

private:
    friend class Folder;
    int m_fd = -1;
    QString m_name;
    QString m_journalPath;
    QString m_basePath;
};

// A draft in the folder, as listed without taking it.
struct DraftInfo {
    QString name;
    Header header;
    qint64 modifiedMs = 0;
    QStringList replaces;
    // Locked by another running copy of the program.
    bool held = false;
    // Its journal or base copy cannot be read whole.
    bool damaged = false;
    // Whether there is a text to open: the base copy below the edits is there whole (a damaged
    // journal still opens as what the records before the damage hold). Why not, for the author.
    bool openable = true;
    QString damage;
    // How its text begins (see openingText()).
    QString opening;
};

// How the text of a draft begins: the start of its base (`baseStart`, the first bytes of the
// base's copy) with the edits applied, as far as it is known; an edit that reaches beyond what is
// known cuts it short there. Costs what the start and the edits cost, never the article.
QString openingText(QByteArrayView baseStart, qint64 baseSize, const QList<Edit> &edits);

// The drafts' folder as a start meets it.
class Folder
{
public:
    explicit Folder(QString path) : m_path(std::move(path)) {}

    // Removes what a write killed part way left behind: hidden temporaries of a base copy or a
    // journal, and base copies whose journal never came to be; what another copy holds stays.
    void removeLeftovers() const;
    // Every draft there, the latest first.
    QList<DraftInfo> list() const;
    // The latest draft that `wanted` accepts and no running copy holds. A draft locked by a copy
    // that is ending (killed, or closing) is waited for up to `patienceMs`. Older drafts of the
    // same file that the one taken replaces or that hold nothing beyond it are removed; others
    // stay, for the author to find. Drafts that `wanted` accepts but another running copy holds
    // are named in `heldElsewhere`.
    // With `keepBase` false, the base copy is checked a part at a time and not held (a large
    // article's copy is read again only when needed).
    std::optional<TakenDraft> take(const std::function<bool(const Header &)> &wanted, int patienceMs = 1500,
                                   QList<DraftInfo> *heldElsewhere = nullptr, bool keepBase = true) const;
    // Removes that draft, however damaged, unless another running copy holds it or it is gone.
    bool discard(const DraftInfo &draft) const;

private:
    const QString m_path;
};

// The most recent draft in the folder that `wanted` accepts and no running program holds; whole
// drafts only (a damaged base copy or journal header is left where it is).
std::optional<TakenDraft> takeDraft(const QString &folder, const std::function<bool(const Header &)> &wanted);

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
    // The journal grows this far before it is rewritten as the edits that it amounts to.
    void setCompactionSize(qint64 bytes) { m_compactionSize = bytes; }
    // What was written to journals so far, in bytes (base copies not counted).
    qint64 journalBytesWritten() const;
    // The name of the current draft (see TakenDraft::name()); empty when there is none.
    QString draftName() const;

private:
    struct Command;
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
