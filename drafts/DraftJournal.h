// SPDX-License-Identifier: MIT
// Drafts: the unsaved text of a document kept on disk as the edits made since its file was loaded
// or saved, so that a crash, a kill or a closed window loses nothing that was typed. A draft is a
// journal (a header naming the file, then one record per edit or save, each with its own length
// and checksum, so that an append torn by a crash is simply left out) beside a copy of the file's
// bytes as they were when the edits began. This is the journal itself, with no file and no thread:
// its records (DraftRecords.cpp), the edits and the ranges they change (DraftEdits.cpp), and what
// a start brings back of it (DraftRecovery.cpp). The drafts' folder is DraftFolder.h, their
// writing DraftWriter.h. No widgets: tests drive it directly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace DraftJournal {

// Records ------------------------------------------------------------------------------------------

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

// A key typed while the draft was on its way back, which went to the text area once the draft's
// text was in: the key and its modifiers as the text area was given them, and the text it types.
struct HeldKey {
    int key = 0;
    quint32 modifiers = 0;
    QString text;
    bool operator==(const HeldKey &) const = default;
};

// Keys held by one run of the program, named by `run`, while this draft came back in it. They go
// in after the draft's edits, in order; the run that typed them puts them in itself.
struct HeldKeys {
    QByteArray run;
    QList<HeldKey> keys;
    bool operator==(const HeldKeys &) const = default;
};

QByteArray encodeHeader(const Header &header);
QByteArray encodeEdit(const Edit &edit);
QByteArray encodeSave(const SavePoint &save);
// Says that this journal holds the whole text of the draft of that name, which can go.
QByteArray encodeReplaced(const QString &draftName);
// Says that a newer draft of the same file, of that name, was brought back after this one was
// left: this one is older than the text that may since have been saved, and is never laid over
// the file again by a start (the author may still open it).
QByteArray encodeOvertaken(const QString &newerDraftName);
// Says that these keys, held by that run (RunIdSize bytes), follow the journal's edits.
QByteArray encodeHeldKeys(const QByteArray &run, const QList<HeldKey> &keys);
constexpr qsizetype RunIdSize = 16;
// The start that every journal file has.
QByteArray journalStart();

struct Journal {
    std::optional<Header> header;
    QList<Edit> edits;
    QList<SavePoint> saves;
    // The drafts whose text this one took over (see TakenDraft::name()).
    QStringList replaces;
    // The newer draft of the same file that was brought back over this one; empty when none was.
    QString overtakenBy;
    // Keys that followed the edits while the draft came back, the earliest first.
    QList<HeldKeys> heldKeys;
    // Where the whole records end: what follows is a last record cut short, or damage.
    qsizetype end = 0;
    // Reading stopped before the end at something other than a last record cut short by a crash
    // (a record in the middle that does not check, a save that names edits it does not follow).
    bool damaged = false;
};
// Reads a journal; a record cut short or with a wrong checksum ends it, and what came before stays.
Journal parseJournal(QByteArrayView bytes);
// What can be read of a journal whose header record does not check, for the author to recognise
// it by, never to apply: the header as its bytes stand when they still look like one, and the
// records after it. Always damaged; without a header when none can be made out.
Journal salvageJournal(QByteArrayView bytes);

QByteArray baseHash(QByteArrayView bytes);

// Edits and the ranges they change -----------------------------------------------------------------

// The text that the text area holds for an article's bytes, lines separated by U+2029.
QString textForBytes(QByteArrayView articleBytes);
// Whether the edit fits a text of that length: it removes only characters that the text has.
constexpr bool editFits(const Edit &edit, qsizetype length)
{
    return edit.position >= 0 && edit.removed >= 0 && edit.position <= length && edit.removed <= length - edit.position;
}
// How many of the first edits fit, each the text that the ones before leave, from a text of that
// length.
qsizetype fittingEdits(qsizetype length, const QList<Edit> &edits);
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

// Recovery -----------------------------------------------------------------------------------------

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
    // Keys that go in after `edits` or `text`, typed at the caret that they leave.
    QList<HeldKeys> heldKeys;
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

// How the text of a draft begins: the start of its base (`baseStart`, the first bytes of the
// base's copy) with the edits applied, as far as it is known; an edit that reaches beyond what is
// known cuts it short there. Costs what the start and the edits cost, never the article.
QString openingText(QByteArrayView baseStart, qint64 baseSize, const QList<Edit> &edits);

} // namespace DraftJournal
