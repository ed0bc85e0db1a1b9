// SPDX-License-Identifier: MIT
// The drafts' folder as a start meets it: the drafts there listed, taken (locked, so that no other
// running copy takes them too) and discarded, and what a write killed part way left behind.
#pragma once

#include "DraftJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace DraftJournal {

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
    QList<HeldKeys> heldKeys;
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

    // What comes back over the file as it is on disk now, these bytes (null when there is none):
    // see planRecovery(). The base copy is read again only when the text comes back whole, and
    // the file is hashed only when its size matches the base or a recorded save.
    Recovery recovery(const QByteArray &fileBytes) const;
    // Deletes the draft's files and lets go of it.
    void remove();
    const QString &name() const { return m_name; }
    // Another descriptor of its locked journal, for records appended to it; -1 when there is none.
    int duplicateJournal() const;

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
    // A newer draft of the same file was brought back after it (see encodeOvertaken()): a start
    // never lays it over the file.
    bool overtaken = false;
    // Whether there is a text to open: the base copy below the edits is there whole (a damaged
    // journal still opens as what the records before the damage hold). Why not, for the author.
    bool openable = true;
    QString damage;
    // How its text begins (see openingText()).
    QString opening;
};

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
    // An older draft of the same file that stays is marked as overtaken by the one taken: the file
    // may since be saved from the newer text, and the older one is then never taken unless
    // `overtakenToo` (the author asked for that very draft).
    std::optional<TakenDraft> take(const std::function<bool(const Header &)> &wanted, int patienceMs = 1500,
                                   QList<DraftInfo> *heldElsewhere = nullptr, bool keepBase = true,
                                   bool overtakenToo = false) const;
    // Whether a draft of that file is there to come back (its journal alone is read, not its copy).
    bool hasDraftOf(const QString &fileName) const;
    // The journal that a take of that file's draft would take now, opened and locked, with its
    // records' end: what a last record cut short left after it is cut off, so that records
    // appended follow the whole ones. -1 when there is none, it is damaged or another copy holds
    // it.
    int lockJournalOf(const QString &fileName) const;
    // Removes that draft, however damaged, unless another running copy holds it or it is gone.
    bool discard(const DraftInfo &draft) const;

private:
    const QString m_path;
};

} // namespace DraftJournal
