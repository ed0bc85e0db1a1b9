// SPDX-License-Identifier: MIT
// libFuzzer target for reading a draft's journal and its base at start. The input is read two ways:
//  - as a journal and a base of its own, whatever the bytes: reading never crashes, and whatever
//    comes back is the base with the edits that were read, in order;
//  - as the recipe of a whole journal (a base, edits, saves), which is then cut short, damaged in
//    one byte, or followed by garbage: what comes back is always the text after some of the first
//    edits, never less than the records before the damage hold and never text that no record
//    holds, and a damaged record that others follow is said.
// The texts expected come from plain string replacement, not from the code under test.
#include "CodePage.h"
#include "DraftJournal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_draftjournal: %s\n", what);
    std::abort();
}

// Hands out the input's bytes one by one, then zeros.
class Recipe
{
public:
    Recipe(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    unsigned byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    unsigned word() { return byte() | byte() << 8; }
    QByteArray rest() const { return QByteArray(reinterpret_cast<const char *>(m_data + m_at), qsizetype(m_size - m_at)); }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// The text area's text for the bytes: the code page's characters, each line break one U+2029.
QString textOf(const QByteArray &bytes)
{
    return ArticleFile::decodeArticleBytes(bytes).replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
}

std::optional<QString> replayPlainly(QString text, const QList<DraftJournal::Edit> &edits)
{
    for (const DraftJournal::Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0 || edit.position > text.size() ||
            edit.removed > text.size() - edit.position)
            return std::nullopt;
        text.replace(edit.position, edit.removed, edit.inserted);
    }
    return text;
}

void readAnything(const QByteArray &input)
{
    const qsizetype split = input.isEmpty() ? 0 : qsizetype(quint8(input[0])) % (input.size());
    const QByteArray base = input.mid(1, split);
    const QByteArray journalBytes = input.mid(1 + split);
    const DraftJournal::Journal journal = DraftJournal::parseJournal(journalBytes);
    // What a list reads of a journal whose header does not check: never taken for a whole one.
    if (!journal.header && !DraftJournal::salvageJournal(journalBytes).damaged)
        fail("a journal without a header was read as whole");
    // No file: a save that a hostile journal claims cannot decide anything.
    const DraftJournal::Recovery recovery = DraftJournal::planRecovery(journal, base, -1, {});
    if (recovery.outcome == DraftJournal::Recovery::Outcome::Damaged)
        return;
    // Whatever came back is the base with a first part of the edits read.
    const QString brought = recovery.outcome == DraftJournal::Recovery::Outcome::Whole
                                ? recovery.text
                                : replayPlainly(textOf(base), recovery.edits).value_or(QStringLiteral("\1"));
    QString text = textOf(base);
    bool found = text == brought;
    for (qsizetype i = 0; i < journal.edits.size() && !found; ++i) {
        const std::optional<QString> next = replayPlainly(text, {journal.edits[i]});
        if (!next)
            break;
        text = *next;
        found = text == brought;
    }
    if (!found && recovery.outcome != DraftJournal::Recovery::Outcome::Nothing)
        fail("a journal read as it came brought back a text that its edits do not make");
}

void readDamaged(Recipe &recipe)
{
    QByteArray base;
    for (unsigned n = recipe.byte() % 48; n > 0; --n)
        base += char(recipe.byte());
    static const char16_t palette[] = {u'a', u'\u00e9', u'\u2029', u'\n', u'\u2603', u'\u201c', u'\r', u'\0', u'z'};
    QList<DraftJournal::Edit> edits;
    QStringList texts{textOf(base)}; // after each first part of the edits
    QList<DraftJournal::SavePoint> saves;
    for (unsigned n = recipe.byte() % 12; n > 0; --n) {
        const QString &text = texts.last();
        DraftJournal::Edit edit;
        edit.position = int(recipe.byte() % (text.size() + 1));
        edit.removed = int(recipe.byte() % (text.size() - edit.position + 1));
        for (unsigned k = recipe.byte() % 5; k > 0; --k)
            edit.inserted += QChar(palette[recipe.byte() % std::size(palette)]);
        edits.append(edit);
        texts.append(QString(text).replace(edit.position, edit.removed, edit.inserted));
        // A save is made of a text that the file can hold, and only then recorded.
        const ArticleFile::EncodeResult saved = ArticleFile::encodeArticleText(texts.last());
        if (recipe.byte() % 3 == 0 && !saved.unencodable && textOf(saved.bytes) == texts.last())
            saves.append({edits.size(), saved.bytes.size(), DraftJournal::baseHash(saved.bytes)});
    }
    QByteArray journal = DraftJournal::journalStart() +
                         DraftJournal::encodeHeader({QStringLiteral("/f.txt"), 1, base.size(), DraftJournal::baseHash(base)});
    const qsizetype headerEnd = journal.size();
    QList<qsizetype> editEnds; // where each edit's record ends
    QList<qsizetype> recordStarts;
    for (qsizetype i = 0, saved = 0; i < edits.size(); ++i) {
        recordStarts.append(journal.size());
        journal += DraftJournal::encodeEdit(edits[i]);
        editEnds.append(journal.size());
        while (saved < saves.size() && saves[saved].edits == i + 1) {
            recordStarts.append(journal.size());
            journal += DraftJournal::encodeSave(saves[saved++]);
        }
    }

    // The damage, and how many edits stand whole before it.
    qsizetype damageAt = journal.size();
    const unsigned damage = recipe.byte() % 4;
    bool middleRecordDamaged = false;
    if (damage == 1 && !journal.isEmpty()) {
        damageAt = qsizetype(recipe.word()) % journal.size();
        journal.truncate(damageAt);
    } else if (damage == 2 && !journal.isEmpty()) {
        damageAt = qsizetype(recipe.word()) % journal.size();
        journal[damageAt] = char(journal[damageAt] ^ (1 + recipe.byte() % 255));
        // A byte of a record's checksum or content, not its length, with another record after it.
        for (qsizetype r = 0; r + 1 < recordStarts.size(); ++r) {
            if (damageAt >= recordStarts[r] + 4 && damageAt < recordStarts[r + 1])
                middleRecordDamaged = true;
        }
    } else if (damage == 3) {
        journal += recipe.rest();
    }
    qsizetype intact = 0;
    while (intact < editEnds.size() && editEnds[intact] <= damageAt)
        ++intact;

    const DraftJournal::Journal read = DraftJournal::parseJournal(journal);
    const unsigned onDisk = recipe.byte() % 3;
    QByteArray file = base;
    if (onDisk == 2 && !saves.isEmpty())
        file = ArticleFile::encodeArticleText(texts[saves.last().edits]).bytes;
    const DraftJournal::Recovery recovery = DraftJournal::planRecovery(
        read, base, onDisk == 0 ? -1 : file.size(), [&file] { return DraftJournal::baseHash(file); });

    if (recovery.outcome == DraftJournal::Recovery::Outcome::Damaged) {
        if (damageAt >= headerEnd)
            fail("a journal with a whole header was taken for no journal");
        return;
    }
    QString brought;
    switch (recovery.outcome) {
    case DraftJournal::Recovery::Outcome::Whole:
        brought = recovery.text;
        break;
    case DraftJournal::Recovery::Outcome::OntoFile:
    case DraftJournal::Recovery::Outcome::Nothing: {
        const std::optional<QString> text = replayPlainly(textOf(file), recovery.edits);
        if (!text)
            fail("the edits brought back do not fit the file");
        brought = *text;
        break;
    }
    case DraftJournal::Recovery::Outcome::Damaged:
        break;
    }
    // Some first part of the edits, at least those before the damage. (Damage can only make a
    // journal hold less, never other text.)
    bool found = false;
    for (qsizetype m = intact; m < texts.size() && !found; ++m)
        found = texts[m] == brought;
    if (!found)
        fail("the text brought back is not that of the edits before the damage, or more of them");
    if (middleRecordDamaged && !recovery.damaged && recovery.outcome != DraftJournal::Recovery::Outcome::Nothing)
        fail("a damaged record that others follow was not said");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        readAnything(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    } else {
        Recipe recipe(data + 1, size - 1);
        readDamaged(recipe);
    }
    return 0;
}
