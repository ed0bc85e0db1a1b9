// SPDX-License-Identifier: MIT
#include "EditStream.h"

#include "EditBuffer.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {

// Whether the document holds that text, which holds no character that the text area keeps as a
// stand-in, at that place: read as the document holds it, through one cursor, as Replace All's
// undo confirms each of its many replacements.
bool holds(QTextCursor &reader, int position, const QString &text)
{
    reader.setPosition(position);
    reader.setPosition(position + int(text.size()), QTextCursor::KeepAnchor);
    return reader.selectedText() == text;
}

} // namespace

QString TextChange::addedText() const
{
    return m_stream ? m_stream->text(position, added) : QString();
}

EditStream::EditStream(EditBuffer *textArea) : QObject(textArea), m_textArea(textArea) {}

QString EditStream::text(int position, int length) const
{
    return m_textArea->rawText(position, length);
}

void EditStream::beginChange(TextChange::Kind kind, std::optional<QList<TextReplacement>> replacements,
                             QStringList removed)
{
    m_kindUnderWay = kind;
    m_described = std::move(replacements);
    m_describedRemoved = std::move(removed);
}

void EditStream::endChange()
{
    m_kindUnderWay.reset();
    m_described.reset();
    m_describedRemoved.clear();
}

void EditStream::follow(QTextDocument *document)
{
    // A new step of the history drops the ones that could have been redone; a history cleared
    // (markup written, a load) drops them all.
    connect(document, &QTextDocument::undoCommandAdded, this, [this, document] {
        if (document != m_textArea->document())
            return;
        m_stepAddedAt = document->availableUndoSteps();
        m_rangedSteps.removeIf([this](const RangedStep &step) { return step.undoFrom >= m_undoState; });
    });
    connect(document, &QTextDocument::undoAvailable, this, [this, document](bool available) {
        if (document != m_textArea->document() || available || document->isRedoAvailable())
            return;
        m_rangedSteps.clear();
        m_undoState = document->availableUndoSteps();
    });
}

void EditStream::stepEnded()
{
    const int undoState = m_textArea->document()->availableUndoSteps();
    m_stepAddedAt = -1;
    if (!m_rangedSteps.isEmpty() && m_rangedSteps.last().undoTo == m_undoState)
        m_rangedSteps.last().undoTo = undoState;
    m_undoState = undoState;
}

void EditStream::documentShown(int formerLength)
{
    const QTextDocument *const document = m_textArea->document();
    m_length = document->characterCount() - 1;
    m_undoState = document->availableUndoSteps();
    m_stepAddedAt = -1;
    m_rangedSteps.clear();
    TextChange change;
    change.m_stream = this;
    change.kind = TextChange::Kind::Load;
    change.removed = formerLength;
    change.added = m_length;
    change.length = m_length;
    change.documentReplaced = true;
    change.wholeText = true;
    change.redoAvailable = document->isRedoAvailable();
    emit changed(change);
}

// The document tells where a change began and how many characters it took away and put in, from
// the first change of an edit step to its last; an undo or a redo is told as any other change.
TextChange EditStream::interpret(QTextDocument *document, int position, int removed, int added)
{
    const int length = document->characterCount() - 1;
    const int lengthChange = length - m_length;
    // A new text in the same document (Open, New) may give its blocks the keys that those of the
    // former text had.
    const bool wholeText = position == 0 && removed > 0 && added + 1 >= document->characterCount();
    // Qt counts the document's last paragraph separator in a change that reaches the end; what
    // follows the change, unchanged, gives its true extent.
    position = std::min({position, length, m_length});
    const int tail = std::max(0, std::min(length - position - added, m_length - position - removed));
    const int trueAdded = length - position - tail;
    const int trueRemoved = m_length - position - tail;
    const int undoState = document->availableUndoSteps();
    const bool redoAvailable = document->isRedoAvailable();
    // An undo or a redo adds no step to the history, but moves along it. A step that changed no
    // text (New's naming, the end of a brought-back step) may have left its mark: only one at the
    // state reached counts.
    const bool stepAdded = std::exchange(m_stepAddedAt, -1) == undoState;
    const bool undoOrRedo = !m_kindUnderWay && !stepAdded && undoState != m_undoState;
    // Steps that could have been redone are gone once nothing can be.
    if (!redoAvailable)
        m_rangedSteps.removeIf([undoState](const RangedStep &step) { return step.undoTo > undoState; });
    m_length = length;

    TextChange change;
    change.m_stream = this;
    change.kind = m_kindUnderWay ? *m_kindUnderWay
                  : undoOrRedo   ? (undoState < m_undoState ? TextChange::Kind::Undo : TextChange::Kind::Redo)
                                 : TextChange::Kind::Typing;
    change.position = position;
    change.removed = trueRemoved;
    change.added = trueAdded;
    change.length = length;
    change.wholeText = wholeText;
    change.redoAvailable = redoAvailable;
    if (trueAdded != 0 || trueRemoved != 0) {
        // The step's parts, when the text area made it of several: the document tells only the
        // span from the first to the last. They hold only when they add up to the change.
        bool described = false;
        if (m_described) {
            const auto isEmpty = [](const TextReplacement &part) { return part.removed == 0 && part.text.isEmpty(); };
            if (std::none_of(m_described->cbegin(), m_described->cend(), isEmpty)) {
                // Shared, not copied: Replace All has many.
                change.replacements = *m_described;
                change.removedTexts = m_describedRemoved;
            } else {
                for (qsizetype i = 0; i < m_described->size(); ++i) {
                    if (isEmpty(m_described->at(i)))
                        continue;
                    change.replacements.append(m_described->at(i));
                    change.removedTexts.append(m_describedRemoved.value(i));
                }
            }
            int sum = 0;
            for (const TextReplacement &replacement : std::as_const(change.replacements))
                sum += int(replacement.text.size()) - replacement.removed;
            described = sum == lengthChange;
            if (!described) {
                change.replacements.clear();
                change.removedTexts.clear();
            } else if (undoState > m_undoState) {
                remember(m_undoState, undoState, change.replacements, change.removedTexts);
            }
        }
        if (!described) {
            if (const std::optional<QList<TextReplacement>> remembered =
                    rememberedUndoOrRedo(undoState, position, trueAdded, lengthChange, change.removedTexts))
                change.replacements = *remembered;
        }
    }
    m_undoState = undoState;
    return change;
}

void EditStream::tell(const TextChange &change)
{
    emit changed(change);
}

// Only steps whose ranges follow one another in order are remembered: their undo is then the same
// ranges the other way, found at known places, which the text itself confirms.
void EditStream::remember(int undoFrom, int undoTo, const QList<TextReplacement> &forward, const QStringList &removed)
{
    QList<TextReplacement> backward;
    backward.reserve(forward.size());
    int shift = 0;
    int end = 0;
    for (qsizetype i = 0; i < forward.size(); ++i) {
        const TextReplacement &replacement = forward[i];
        if (replacement.position < end || i >= removed.size() || removed[i].size() != replacement.removed)
            return;
        end = replacement.position + int(replacement.text.size());
        backward.append({replacement.position - shift, int(replacement.text.size()), removed[i]});
        shift += int(replacement.text.size()) - replacement.removed;
    }
    m_rangedSteps.removeIf([undoFrom](const RangedStep &step) { return step.undoFrom >= undoFrom; });
    m_rangedSteps.append({undoFrom, undoTo, forward, removed, backward});
    constexpr qsizetype MostSteps = 16;
    if (m_rangedSteps.size() > MostSteps)
        m_rangedSteps.removeFirst();
}

std::optional<QList<TextReplacement>> EditStream::rememberedUndoOrRedo(int undoState, int position, int added,
                                                                       int lengthChange, QStringList &removed)
{
    for (qsizetype i = 0; i < m_rangedSteps.size(); ++i) {
        const RangedStep &step = m_rangedSteps[i];
        const bool undo = m_undoState == step.undoTo && undoState == step.undoFrom;
        const bool redo = m_undoState == step.undoFrom && undoState == step.undoTo;
        if (!undo && !redo)
            continue;
        const QList<TextReplacement> &replacements = undo ? step.backward : step.forward;
        // The ranges in order leave each inserted text where it was put: the text confirms them.
        // The history's place names the step already; reading every one of Replace All's many
        // parts would cost a third of the undo itself, so the text is read at both ends and at
        // some parts between.
        int change = 0;
        for (const TextReplacement &replacement : replacements)
            change += int(replacement.text.size()) - replacement.removed;
        const qsizetype parts = replacements.size();
        bool confirmed = parts > 0 && position <= replacements.first().position &&
                         position + added >= replacements.last().position + replacements.last().text.size();
        constexpr qsizetype PartsRead = 64;
        QTextCursor reader(m_textArea->document());
        for (qsizetype read = 0; confirmed && read < qMin(parts, PartsRead); ++read) {
            const qsizetype index = parts <= PartsRead ? read : read * (parts - 1) / (PartsRead - 1);
            const TextReplacement &replacement = replacements[index];
            const QString &inserted = replacement.text;
            confirmed = inserted.isEmpty() || (EditBuffer::needsStandIns(inserted)
                                                   ? text(replacement.position, int(inserted.size())) == inserted
                                                   : holds(reader, replacement.position, inserted));
        }
        if (confirmed && change == lengthChange) {
            if (undo) {
                removed.clear();
                for (const TextReplacement &forward : step.forward)
                    removed.append(forward.text);
            } else {
                removed = step.forwardRemoved;
            }
            return replacements;
        }
        m_rangedSteps.removeAt(i);
        return std::nullopt;
    }
    return std::nullopt;
}
