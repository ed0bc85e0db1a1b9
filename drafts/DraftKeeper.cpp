// SPDX-License-Identifier: MIT
#include "DraftKeeper.h"

#include "EditBuffer.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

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
    // Each change of the text, whichever document shows it, and the history cleared (markup
    // written), after which nothing can be redone: the text as it is now is the newest one.
    connect(textArea->editStream(), &EditStream::changed, this, &DraftKeeper::recordChange);
    connect(textArea, &EditBuffer::undoAvailable, this, [this](bool available) {
        if (m_following && !available && !m_textArea->document()->isRedoAvailable())
            keepHeldBack();
    });
    m_writer.setRecoveryHandler(
        [this] { QMetaObject::invokeMethod(this, &DraftKeeper::reportRecovery, Qt::QueuedConnection); });
    attach();
}

DraftKeeper::~DraftKeeper()
{
    flush();
    // Nothing is left for the writer to do, so nothing more can report to this object.
    m_writer.setFailureHandler({});
    m_writer.setRecoveryHandler({});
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
    m_following = true;
}

void DraftKeeper::detach()
{
    m_following = false;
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
        if (isBaseText() || (fileName.isEmpty() && m_textArea->document()->isEmpty()))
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

void DraftKeeper::recordChange(const TextChange &change)
{
    if (!m_following || (change.added == 0 && change.removed == 0))
        return; // a load, New's emptying, or a change of format alone
    // The rest of the file going in after keys typed meanwhile: the base holds it already.
    if (change.kind == TextChange::Kind::Load && m_textArea->isAppending())
        return;
    const bool undoOrRedo = change.isUndoOrRedo();
    if (!undoOrRedo)
        keepHeldBack(); // a new change: the undone text is the newest one now
    if (!undoOrRedo && change.length == 0 && m_fileName.isEmpty()) {
        discardDraft(); // an empty untitled document has nothing to keep
        return;
    }
    // The document tells one span from the first change to the last; when the step is known to
    // be made of far-apart ranges, those are kept instead of everything between them.
    QList<DraftJournal::Edit> edits;
    if (change.replacements.isEmpty()) {
        edits = {{change.position, change.removed, change.addedText()}};
    } else {
        edits.reserve(change.replacements.size());
        for (const TextReplacement &replacement : change.replacements)
            edits.append({replacement.position, replacement.removed, replacement.text});
    }
    if (undoOrRedo && change.redoAvailable) {
        m_heldBack.append(edits); // the draft keeps the newer text that redo reaches
        return;
    }
    if (undoOrRedo && !m_heldBack.isEmpty()) {
        m_heldBack.clear(); // redone up to the newest text, which the draft holds
        return;
    }
    keep(edits);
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
    // Keys typed while a large file goes in are written as soon as they are in: the file's copy
    // comes first, which takes a large file's time on the disk, and the second that any key may
    // wait would come after that. The event loop does not wait for events between the parts.
    if (m_textArea->isAppending())
        QTimer::singleShot(0, this, [this] {
            if (!m_pending.isEmpty())
                writePending();
        });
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
    // A key typed next is a step of its own, so that one undo takes back only what was applied.
    m_textArea->replaceRanges(replacements, EditBuffer::Caret::AfterLast, true);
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

void DraftKeeper::reportRecovery()
{
    if (m_recoveryHandler)
        m_recoveryHandler();
}
