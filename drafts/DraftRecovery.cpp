// SPDX-License-Identifier: MIT
// What a start brings back of a journal over the file as it is on disk now, and how a draft's
// text begins for the list of drafts.
#include "DraftJournal.h"

namespace DraftJournal {

Recovery planRecovery(const Journal &journal, const QByteArray &baseBytes, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash)
{
    if (!journal.header || journal.header->baseSize != baseBytes.size()) {
        Recovery recovery;
        recovery.damaged = journal.damaged;
        return recovery;
    }
    // The base's text is needed only when it comes back whole: its length is known from its
    // bytes, each CR LF one character.
    return planRecovery(
        journal, baseBytes.size() - baseBytes.count("\r\n"),
        [&baseBytes] { return std::optional<QString>(textForBytes(baseBytes)); }, fileSize, fileHash);
}

Recovery planRecovery(const Journal &journal, qsizetype baseLength,
                      const std::function<std::optional<QString>()> &baseText, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash)
{
    Recovery recovery;
    recovery.damaged = journal.damaged;
    if (!journal.header)
        return recovery;
    recovery.heldKeys = journal.heldKeys;
    // Only edits that fit the text before them are the draft's; the rest cannot be trusted.
    const QList<Edit> edits = journal.edits.first(fittingEdits(baseLength, journal.edits));
    recovery.damaged = recovery.damaged || edits.size() < journal.edits.size();
    // The latest point of the draft's history that the file on disk is: its base, or a save.
    std::optional<QByteArray> hash;
    const auto isFile = [&](qint64 size, const QByteArray &pointHash) {
        if (fileSize < 0 || size != fileSize)
            return false;
        if (!hash)
            hash = fileHash ? fileHash() : QByteArray();
        return *hash == pointHash;
    };
    qsizetype from = -1;
    for (qsizetype i = journal.saves.size() - 1; i >= 0 && from < 0; --i) {
        const SavePoint &save = journal.saves[i];
        if (save.edits <= edits.size() && isFile(save.size, save.hash))
            from = save.edits;
    }
    if (from < 0 && isFile(journal.header->baseSize, journal.header->baseHash))
        from = 0;
    if (from >= 0) {
        recovery.edits = edits.mid(from);
        // Keys held after the draft's text are not in the file, whatever the edits are.
        recovery.outcome = recovery.edits.isEmpty() && journal.heldKeys.isEmpty() ? Recovery::Outcome::Nothing
                                                                                  : Recovery::Outcome::OntoFile;
        if (!recovery.edits.isEmpty())
            recovery.ranges = changedRanges(baseLength, edits.first(from), recovery.edits).value_or(QList<Edit>());
        return recovery;
    }
    const std::optional<QString> base = baseText();
    const std::optional<QString> text = base ? replay(*base, edits) : std::nullopt;
    if (!text)
        return recovery; // damaged: nothing that can be trusted comes back
    recovery.text = *text;
    recovery.outcome = Recovery::Outcome::Whole;
    return recovery;
}

QString openingText(QByteArrayView baseStart, qint64 baseSize, const QList<Edit> &edits)
{
    // The known start is exact: its last character is left out when the base goes on, since it
    // may be the CR of a CR LF that the next bytes complete.
    QString known = textForBytes(baseStart);
    if (baseStart.size() < baseSize && !known.isEmpty())
        known.chop(1);
    for (const Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0)
            break;
        if (edit.position > known.size())
            continue; // beyond the known start, which stays as it is
        if (qint64(edit.position) + edit.removed <= known.size())
            known.replace(edit.position, edit.removed, edit.inserted);
        else
            known = known.first(edit.position) + edit.inserted; // what followed is not known
    }
    return known;
}

} // namespace DraftJournal
