// SPDX-License-Identifier: MIT
#include "DraftKeeper.h"

#include "EditBuffer.h"

#include <QAbstractEventDispatcher>
#include <QAbstractUndoItem>
#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
// Closes a step of the undo history: it does nothing, but nothing typed after it joins the step.
class StepEnd : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};
} // namespace

DraftKeeper::DraftKeeper(EditBuffer *textArea, const QString &folder, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_writer(folder)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(WriteDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &DraftKeeper::writePending);
    m_beginTimer.setSingleShot(true);
    m_beginTimer.setInterval(BeginDelayMs);
    connect(&m_beginTimer, &QTimer::timeout, this, &DraftKeeper::sendBegin);
    // The writer reports from its own thread; the message is shown from the main thread.
    m_writer.setFailureHandler([this](const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { reportFailure(reason); }, Qt::QueuedConnection);
    });
    attach();
}

DraftKeeper::~DraftKeeper()
{
    flush();
    // Nothing is left for the writer to do, so nothing more can report to this object.
    m_writer.setFailureHandler({});
    detach();
}

QString DraftKeeper::draftFileName(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void DraftKeeper::attach()
{
    detach();
    QTextDocument *const document = m_textArea->document();
    m_length = document->characterCount() - 1;
    m_undoState = document->availableUndoSteps();
    m_rangedSteps.clear();
    m_contentsConnection = connect(document, &QTextDocument::contentsChange, this, &DraftKeeper::recordChange);
    // A new step of the history drops the ones that could have been redone; a history cleared
    // (markup written) drops them all.
    m_stepAddedAt = -1;
    m_undoCommandConnection = connect(document, &QTextDocument::undoCommandAdded, this, [this, document] {
        m_stepAddedAt = document->availableUndoSteps();
        m_rangedSteps.removeIf([this](const RangedStep &step) { return step.undoFrom >= m_undoState; });
    });
    m_undoAvailableConnection = connect(document, &QTextDocument::undoAvailable, this, [this, document](bool available) {
        if (!available && !document->isRedoAvailable()) {
            m_rangedSteps.clear();
            m_undoState = document->availableUndoSteps();
            // Nothing can be redone: the text as it is now is the newest one.
            keepHeldBack();
        }
    });
}

void DraftKeeper::detach()
{
    disconnect(m_contentsConnection);
    disconnect(m_undoCommandConnection);
    disconnect(m_undoAvailableConnection);
}

void DraftKeeper::pause()
{
    detach();
}

void DraftKeeper::resume()
{
    attach();
}

void DraftKeeper::startBase(const QString &fileName, const QByteArray &bytes, const QString &text)
{
    leave();
    m_fileName = fileName;
    m_baseBytes = bytes;
    // Worked out from the bytes only when it is needed.
    m_baseText = bytes.isEmpty() ? text : QString();
    m_baseLength = -1;
    // Before the document is watched again: it holds the base, which needs no comparing.
    m_textArea->document()->setModified(false);
    attach();
}

bool DraftKeeper::isBaseText()
{
    if (m_begun)
        return false; // the base is on its way to the disk, and no longer held
    const qsizetype length = m_textArea->document()->characterCount() - 1;
    // Each CR LF pair is one character, and every other byte one.
    if (m_baseLength < 0)
        m_baseLength = m_baseText.isNull() ? m_baseBytes.size() - m_baseBytes.count("\r\n") : m_baseText.size();
    if (length != m_baseLength)
        return false;
    if (m_baseText.isNull())
        m_baseText = DraftJournal::textForBytes(m_baseBytes);
    return length == m_baseText.size() && m_textArea->rawText() == m_baseText;
}

// Called from inside the text area's undo, while its document is half changed.
void DraftKeeper::rebaseLater(const QString &fileName, const QByteArray &bytes)
{
    QTimer::singleShot(0, this, [this, fileName, bytes] {
        leave();
        // The draft of that file was begun before and let go of: it holds the text that the
        // undo brought back, and goes on.
        if (bytes.isNull() && !fileName.isEmpty() && m_writer.resume(fileName).get()) {
            m_fileName = fileName;
            m_baseBytes = QByteArray();
            m_baseText = QString();
            m_baseLength = -1;
            m_begun = true;
            attach();
            return;
        }
        m_fileName = fileName;
        m_baseBytes = bytes;
        m_baseText = QString();
        m_baseLength = -1;
        attach();
        if (isBaseText() || (fileName.isEmpty() && m_length == 0))
            return;
        if (m_baseText.isNull())
            m_baseText = DraftJournal::textForBytes(m_baseBytes);
        keep({DraftJournal::differenceEdit(m_baseText, m_textArea->rawText())});
    });
}

// Another document goes in: the draft of this one stays on disk, with its newest text.
void DraftKeeper::leave()
{
    writePending();
    m_heldBack.clear();
    if (m_begun)
        m_writer.release();
    m_begun = false;
}

void DraftKeeper::beforeEmptying()
{
    // New is a new step: an undone text can no longer be redone, and the text before New is the
    // newest one of this document. Its removal is no part of the draft.
    keepHeldBack();
    writePending();
    detach();
}

void DraftKeeper::discardDraft()
{
    m_timer.stop();
    m_pending.clear();
    m_heldBack.clear();
    // A draft whose copy was not begun yet has nothing on disk to remove.
    if (m_begun && !std::exchange(m_beginDue, false))
        m_writer.discard();
    m_beginTimer.stop();
    m_begun = false;
}

// An undone text that can no longer be redone to the newer one becomes the draft's text.
void DraftKeeper::keepHeldBack()
{
    if (!m_heldBack.isEmpty())
        keep(std::exchange(m_heldBack, {}));
}

void DraftKeeper::recordChange(int position, int removed, int added)
{
    QTextDocument *const document = m_textArea->document();
    const int length = document->characterCount() - 1;
    const int lengthChange = length - m_length;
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
    const bool undoOrRedo = !stepAdded && undoState != m_undoState;
    // Steps that could have been redone are gone once nothing can be.
    if (!redoAvailable)
        m_rangedSteps.removeIf([undoState](const RangedStep &step) { return step.undoTo > undoState; });
    m_length = length;
    if (trueAdded == 0 && trueRemoved == 0) {
        m_undoState = undoState;
        return; // a change of format alone
    }
    if (!undoOrRedo)
        keepHeldBack(); // a new change: the undone text is the newest one now
    if (!undoOrRedo && length == 0 && m_fileName.isEmpty()) {
        m_undoState = undoState;
        discardDraft(); // an empty untitled document has nothing to keep
        return;
    }
    // The document tells one span from the first change to the last; when the step is known to
    // be made of far-apart ranges, those are kept instead of everything between them.
    std::optional<QList<DraftJournal::Edit>> edits = describedEdits(lengthChange);
    if (edits) {
        if (undoState > m_undoState)
            remember(m_undoState, undoState, *edits, m_textArea->changeUnderWay()->removed);
    } else {
        edits = rememberedUndoOrRedo(undoState, position, trueAdded, lengthChange);
    }
    m_undoState = undoState;
    if (!edits)
        edits = QList<DraftJournal::Edit>{{position, trueRemoved, m_textArea->rawText(position, trueAdded)}};
    if (undoOrRedo && redoAvailable) {
        m_heldBack.append(*edits); // the draft keeps the newer text that redo reaches
        return;
    }
    if (undoOrRedo && !m_heldBack.isEmpty()) {
        m_heldBack.clear(); // redone up to the newest text, which the draft holds
        return;
    }
    keep(*edits);
}

std::optional<QList<DraftJournal::Edit>> DraftKeeper::describedEdits(int lengthChange)
{
    const std::optional<EditBuffer::DescribedChange> &described = m_textArea->changeUnderWay();
    if (!described)
        return std::nullopt;
    QList<DraftJournal::Edit> edits;
    edits.reserve(described->replacements.size());
    int change = 0;
    for (const EditBuffer::Replacement &replacement : described->replacements) {
        if (replacement.removed == 0 && replacement.text.isEmpty())
            continue;
        edits.append({replacement.position, replacement.removed, replacement.text});
        change += int(replacement.text.size()) - replacement.removed;
    }
    if (change != lengthChange)
        return std::nullopt;
    return edits;
}

// Only steps whose ranges follow one another in order are remembered: their undo is then the same
// ranges the other way, found at known places, which the text itself confirms.
void DraftKeeper::remember(int undoFrom, int undoTo, const QList<DraftJournal::Edit> &forward,
                           const QStringList &removed)
{
    QList<DraftJournal::Edit> backward;
    int shift = 0;
    int end = 0;
    for (qsizetype i = 0; i < forward.size(); ++i) {
        const DraftJournal::Edit &edit = forward[i];
        if (edit.position < end || i >= removed.size() || removed[i].size() != edit.removed)
            return;
        end = edit.position + int(edit.inserted.size());
        backward.append({edit.position - shift, int(edit.inserted.size()), removed[i]});
        shift += int(edit.inserted.size()) - edit.removed;
    }
    m_rangedSteps.removeIf([undoFrom](const RangedStep &step) { return step.undoFrom >= undoFrom; });
    m_rangedSteps.append({undoFrom, undoTo, forward, backward});
    constexpr qsizetype MostSteps = 16;
    if (m_rangedSteps.size() > MostSteps)
        m_rangedSteps.removeFirst();
}

std::optional<QList<DraftJournal::Edit>> DraftKeeper::rememberedUndoOrRedo(int undoState, int position, int added,
                                                                          int lengthChange)
{
    for (qsizetype i = 0; i < m_rangedSteps.size(); ++i) {
        const RangedStep &step = m_rangedSteps[i];
        const bool undo = m_undoState == step.undoTo && undoState == step.undoFrom;
        const bool redo = m_undoState == step.undoFrom && undoState == step.undoTo;
        if (!undo && !redo)
            continue;
        const QList<DraftJournal::Edit> &edits = undo ? step.backward : step.forward;
        // The ranges in order leave each inserted text where it was put: the text confirms them.
        int change = 0;
        bool confirmed = !edits.isEmpty() && position <= edits.first().position &&
                         position + added >= edits.last().position + edits.last().inserted.size();
        for (const DraftJournal::Edit &edit : edits) {
            change += int(edit.inserted.size()) - edit.removed;
            if (!confirmed)
                break;
            confirmed = edit.inserted.isEmpty() ||
                        m_textArea->rawText(edit.position, int(edit.inserted.size())) == edit.inserted;
        }
        if (confirmed && change == lengthChange)
            return edits;
        m_rangedSteps.removeAt(i);
        return std::nullopt;
    }
    return std::nullopt;
}

void DraftKeeper::begin()
{
    if (m_begun)
        return;
    m_baseLength = -1;
    m_begun = true;
    // The copy of the file is begun once the key that made the first change is painted (or as
    // soon as anything else goes to the writer): it costs a large file's bytes in processor time.
    m_beginDue = true;
    m_beginTimer.start();
}

void DraftKeeper::sendBegin()
{
    if (!std::exchange(m_beginDue, false))
        return;
    m_beginTimer.stop();
    // The writer keeps the bytes until their copy is on disk, and then lets go of them: the
    // article is not held twice while it is edited.
    m_writer.begin(m_fileName, std::exchange(m_baseBytes, {}), std::exchange(m_baseText, {}));
}

void DraftKeeper::keep(const QList<DraftJournal::Edit> &edits)
{
    begin();
    m_pending.append(edits);
    ++m_changes;
    // Started by the first change that is not on disk and not restarted by the next ones, so that
    // steady typing is still written every second.
    if (!m_timer.isActive())
        m_timer.start();
    // Keys that waited may reach the text area over some turns of the event loop after the wait.
    if (m_catchingUp.isValid() && m_catchingUp.elapsed() < CatchUpMs)
        writeAtNextIdle();
}

bool DraftKeeper::replaceRanges(const QList<DraftJournal::Edit> &edits)
{
    // As the ranges that the edits change, in order: the text area tells them, and their undo is
    // known (see remember()).
    const std::optional<QList<DraftJournal::Edit>> ranges =
        DraftJournal::changedRanges(m_textArea->document()->characterCount() - 1, {}, edits);
    return ranges && applyRanges(*ranges);
}

bool DraftKeeper::applyRanges(const QList<DraftJournal::Edit> &ranges)
{
    if (ranges.isEmpty() || !DraftJournal::editsFit(m_textArea->document()->characterCount() - 1, ranges))
        return false;
    QList<EditBuffer::Replacement> replacements;
    replacements.reserve(ranges.size());
    for (const DraftJournal::Edit &edit : ranges)
        replacements.append({edit.position, edit.removed, edit.inserted});
    m_textArea->replaceRanges(replacements);
    // The text area merges a key typed next with the step's last insertion, and one undo would
    // take both: a step of its own that does nothing ends the step.
    QTextCursor cursor(m_textArea->document());
    cursor.joinPreviousEditBlock();
    m_textArea->document()->appendUndoItem(new StepEnd); // the document takes it over
    cursor.endEditBlock();
    m_stepAddedAt = -1;
    // The step now ends past that item: its undo and redo are still known by their ranges.
    const int undoState = m_textArea->document()->availableUndoSteps();
    if (!m_rangedSteps.isEmpty() && m_rangedSteps.last().undoTo == m_undoState)
        m_rangedSteps.last().undoTo = undoState;
    m_undoState = undoState;
    return true;
}

std::future<bool> DraftKeeper::recordSave(const QByteArray &savedBytes)
{
    writePending();
    m_changesAtSave = m_changes;
    // Saved with steps undone: the draft keeps the newer text that redo reaches, which the file
    // does not hold (the writer records the save between the undone steps and their redo). One
    // is begun for it when the draft before went with an earlier save of that newer text.
    if (!m_heldBack.isEmpty()) {
        begin();
        sendBegin();
    }
    if (!m_begun) {
        std::promise<bool> nothingToTell;
        nothingToTell.set_value(true);
        return nothingToTell.get_future();
    }
    return m_writer.recordSave(savedBytes, m_heldBack);
}

void DraftKeeper::saved(const QString &fileName, const QByteArray &savedBytes, bool durable)
{
    const bool latest = m_changes == m_changesAtSave && m_heldBack.isEmpty();
    if (durable && latest) {
        discardDraft();
    } else if (fileName != m_fileName) {
        leave(); // saved under another name: the draft of the former one stays, with the save recorded
    } else {
        return; // the draft goes on over its own base; its save point tells a start what the file holds
    }
    // The history stays as it was, and so do the steps known by their ranges.
    m_fileName = fileName;
    m_baseBytes = savedBytes;
    m_baseText = QString();
    m_baseLength = -1;
    m_textArea->document()->setModified(false);
}

void DraftKeeper::writePending()
{
    m_timer.stop();
    sendBegin();
    if (!m_pending.isEmpty())
        m_writer.append(std::exchange(m_pending, {}));
}

void DraftKeeper::writeWhenIdle()
{
    m_catchingUp.start();
    writeAtNextIdle();
}

void DraftKeeper::writeAtNextIdle()
{
    QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || std::exchange(m_idleWriteDue, true))
        return;
    connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
        [this] {
            m_idleWriteDue = false;
            if (!m_pending.isEmpty())
                writePending();
        },
        Qt::SingleShotConnection);
}

void DraftKeeper::flush()
{
    writePending();
    m_writer.wait();
}

void DraftKeeper::retire(DraftJournal::TakenDraft draft)
{
    writePending();
    m_writer.removeTaken(std::move(draft));
}

void DraftKeeper::reportFailure(const QString &reason)
{
    if (m_failureHandler)
        m_failureHandler(reason);
}
