// SPDX-License-Identifier: MIT
// The drafts following the document's events, and bringing a former run's draft back.
#include "DocumentDrafts.h"

#include "ArticleFileSystem.h"
#include "Document.h"
#include "DocumentLoader.h"
#include "DraftDisk.h"
#include "DraftKeeper.h"
#include "DraftKeyLog.h"
#include "EditBuffer.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
QString notKeptMessage(const QString &reason)
{
    return QStringLiteral("Unsaved text is not being kept: ") + reason + QLatin1Char('.');
}

QByteArray newRunId()
{
    QByteArray id(DraftJournal::RunIdSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(id.data()), id.size() / 4);
    return id;
}

QString heldMessage(const QString &fileName)
{
    const QString name = fileName.isEmpty() ? QStringLiteral("Untitled") : ArticleFile::bareFileName(fileName);
    return name + QStringLiteral(": its unsaved text is open in another copy of the program.");
}
} // namespace

// The drafts' part in New's step of the undo history: taking New back names the document again,
// and its draft is of that file once more (and untitled again when New is done again).
class DocumentDrafts::FollowNew : public QAbstractUndoItem
{
public:
    FollowNew(DocumentDrafts *drafts, const QString &fileName, const QByteArray &bytes)
        : m_drafts(drafts), m_fileName(fileName), m_bytes(bytes)
    {
    }

    void undo() override { rebase(m_fileName, m_bytes); }
    void redo() override { rebase(QString(), QByteArray()); }

private:
    void rebase(const QString &fileName, const QByteArray &bytes)
    {
        if (m_drafts && m_drafts->m_keeper)
            m_drafts->m_keeper->rebaseLater(fileName, bytes);
    }

    // The text area's document owns this item and may outlive the drafts at the end.
    const QPointer<DocumentDrafts> m_drafts;
    const QString m_fileName;
    const QByteArray m_bytes;
};

DocumentDrafts::DocumentDrafts(Document &document, EditBuffer *textArea)
    : m_document(document), m_textArea(textArea), m_run(newRunId())
{
    connect(&document, &Document::loadStarted, this, &DocumentDrafts::loadStarted);
    connect(&document, &Document::readWhole, this, &DocumentDrafts::readWhole);
    connect(&document, &Document::loaded, this, &DocumentDrafts::loaded);
    connect(&document, &Document::loadFailed, this, &DocumentDrafts::loadFailed);
    connect(&document, &Document::emptying, this, [this] {
        if (m_keeper)
            m_keeper->beforeEmptying();
    });
    connect(&document, &Document::emptied, this, &DocumentDrafts::emptied);
    connect(&document, &Document::inputHeldForLoad, this, &DocumentDrafts::holdInput);
    document.addSaveObserver(this);
}

DocumentDrafts::~DocumentDrafts()
{
    m_document.removeSaveObserver(this);
    if (m_restoring.joinable())
        m_restoring.join();
    // Keys held, whose draft did not come back in this run, are in its journal for the next.
    if (m_keyLog)
        m_keyLog->wait();
    stopKeyLog();
    retireBroughtBack();
}

void DocumentDrafts::keep(const QString &folder)
{
    if (m_keeper)
        return;
    m_folder = folder;
    m_keeper = std::make_unique<DraftKeeper>(m_textArea, folder);
    m_keeper->setFailureHandler([this](const QString &reason) {
        m_notKept = notKeptMessage(reason);
        emit message(m_notKept);
    });
    // Once drafts are written again, the status bar no longer says that they are not.
    m_keeper->setRecoveryHandler([this] { emit withdrawn(std::exchange(m_notKept, QString())); });
    // A large start-up file tells its bytes once it is all in; a small one is in already.
    if (m_document.isLoading())
        m_keeper->pause();
    else
        m_keeper->startBase(DraftKeeper::draftFileName(m_document.fileName()), std::exchange(m_startUpBytes, {}));
    m_startUpLoaded = true;
    // Nothing is created before there is something to keep, but a folder that is there and cannot
    // be used (or no home at all) is said at once.
    const std::optional<QString> refused = DraftJournal::checkFolder(folder, false);
    if (refused && (folder.isEmpty() || QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()))
        emit message(notKeptMessage(*refused));
    else if (m_document.isLoading() && !m_document.startUpFile().isEmpty()) {
        m_restoreAfterLoad = true; // once the file is in, after its first screen (see loaded())
        startKeyLog(m_document.startUpFile());
    } else
        restore(folder);
}

bool DocumentDrafts::isRestoring() const
{
    return m_restoreAfterLoad || m_restoring.joinable();
}

// A large start-up file is in, and the window shows it: the draft is taken, and the file's bytes
// hashed, on a thread of their own, and the text comes back once that is done.
void DocumentDrafts::restoreInBackground(const QByteArray &fileBytes)
{
    auto prepared = std::make_shared<Prepared>();
    m_prepared = prepared;
    // Anything that could read or edit the text, or run a command, waits for the draft first, as
    // it waits for the rest of a large file.
    QCoreApplication::instance()->installEventFilter(this);
    m_holding = true;
    const QString folder = m_folder;
    const QString wanted = DraftKeeper::draftFileName(m_document.startUpFile());
    DraftJournal::KeyLog *const keyLog = m_keyLog.get();
    m_restoring = std::thread([this, prepared, folder, wanted, fileBytes, keyLog] {
        const DraftJournal::Folder drafts(folder);
        {
            // Keys held meanwhile go on to the draft's journal once it is taken.
            std::unique_lock<std::mutex> keysLetGo;
            if (keyLog)
                keysLetGo = keyLog->letGo();
            drafts.removeLeftovers();
            // The draft's copy of the file is checked, not held: the file as loaded is held already.
            prepared->draft =
                drafts.take([&wanted](const DraftJournal::Header &header) { return header.fileName == wanted; }, 1500,
                            &prepared->held, false);
        }
        if (keyLog && prepared->draft)
            keyLog->adopt(*prepared->draft);
        if (prepared->draft) {
            prepared->recovery = prepared->draft->recovery(fileBytes);
            // What comes back is worked out: the draft's copy of the file is not held meanwhile.
            prepared->draft->baseBytes = QByteArray();
        }
        QMetaObject::invokeMethod(this, &DocumentDrafts::restorePrepared, Qt::QueuedConnection);
    });
}

bool DocumentDrafts::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        // Typed while the draft is worked out: held, and put in after it, in order, so that the
        // key does not wait for the draft nor the draft get lost under the key.
        holdInput(watched, *event);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop:
    case QEvent::Close:
        // A click places the caret in the text, which must be the draft's first; a window
        // closed meanwhile keeps the draft's text and the keys held, in the draft that follows.
        if (m_document.isLoading())
            m_document.finishLoading();
        restorePrepared();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DocumentDrafts::holdInput(QObject *receiver, const QEvent &input)
{
    m_heldInput.push_back({QPointer<QObject>(receiver), std::unique_ptr<QEvent>(input.clone())});
    recordHeld(receiver, input);
}

// Held keys that only type go to the draft's journal as they come, until one that does not: what
// follows that is held in memory alone, as what it does depends on more than the text.
void DocumentDrafts::recordHeld(const QObject *receiver, const QEvent &input)
{
    if (!m_keyLog || !m_recordingKeys || input.type() == QEvent::KeyRelease)
        return;
    if (input.type() != QEvent::KeyPress) {
        m_recordingKeys = false;
        return;
    }
    const auto &key = static_cast<const QKeyEvent &>(input);
    // A modifier pressed alone types nothing; the character it chooses comes with the next key.
    if (DocumentLoader::isModifierKey(key.key()))
        return;
    // A key reaches the window first on its way to the focused widget.
    const bool toText = receiver == m_textArea || QApplication::focusWidget() == m_textArea;
    if (!toText || !m_document.onlyTypes(key)) {
        m_recordingKeys = false;
        return;
    }
    m_keyLog->append({key.key(), quint32(key.modifiers().toInt()), key.text()});
}

bool DocumentDrafts::onlyTypes(const HeldInput &held) const
{
    if (held.event->type() == QEvent::KeyRelease)
        return true;
    if (held.event->type() != QEvent::KeyPress)
        return false;
    const auto &key = static_cast<const QKeyEvent &>(*held.event);
    if (DocumentLoader::isModifierKey(key.key()))
        return true;
    const bool toText = held.target == m_textArea || QApplication::focusWidget() == m_textArea;
    return toText && m_document.onlyTypes(key);
}

void DocumentDrafts::restorePrepared()
{
    if (!m_restoring.joinable())
        return;
    m_restoring.join();
    // The keys recorded in the draft's journal are this run's, and go in below: the journal's
    // record of them is no longer added to.
    stopKeyLog();
    bringBackPrepared();
    releaseHeldInput();
}

// What was typed meanwhile goes in now, over the draft's text, as it was typed; the draft brought
// back goes once the keys are in the draft that follows it, with its text.
void DocumentDrafts::releaseHeldInput()
{
    m_holding = false;
    QCoreApplication::instance()->removeEventFilter(this);
    stopKeyLog();
    for (HeldInput &held : std::exchange(m_heldInput, {})) {
        // Past the keys that only type (those its journal may hold), the draft brought back goes
        // first: a save or a command held meanwhile may close this copy's own draft, which must
        // still be there to say that it holds the text of the one brought back.
        if (m_retiring && !onlyTypes(held))
            retireBroughtBack();
        if (held.target)
            QCoreApplication::sendEvent(held.target, held.event.get());
    }
    retireBroughtBack();
    if (m_keeper)
        m_keeper->writeWhenIdle();
}

void DocumentDrafts::bringBackPrepared()
{
    const std::shared_ptr<Prepared> prepared = std::exchange(m_prepared, {});
    const QString startUpFile = m_document.startUpFile();
    if (!prepared->draft) {
        if (!prepared->held.isEmpty())
            emit message(heldMessage(prepared->held.first().header.fileName));
        else
            mentionOtherDrafts(QString(), startUpFile);
        return;
    }
    // Typed over meanwhile, or another document shown: the draft's edits no longer meet the text
    // they were made on. It stays, for the author to open.
    if (m_keeper->hasDraft() || m_document.fileName() != startUpFile) {
        emit message(QStringLiteral("Unsaved text of ") + ArticleFile::bareFileName(startUpFile) +
                     QStringLiteral(" was not brought back, as the text changed first: File > Unsaved Drafts... "
                                    "opens it."));
        return;
    }
    mentionOtherDrafts(bringBack(std::move(*prepared->draft), startUpFile, true, prepared->recovery));
}

void DocumentDrafts::flush()
{
    retireBroughtBack();
    if (m_keeper)
        m_keeper->flush();
    if (m_keyLog)
        m_keyLog->wait();
}

void DocumentDrafts::startKeyLog(const QString &fileName)
{
    if (m_keyLog || !m_keeper || fileName.isEmpty())
        return;
    m_keyLog = std::make_unique<DraftJournal::KeyLog>(m_folder, DraftKeeper::draftFileName(fileName), m_run);
    m_recordingKeys = true;
}

void DocumentDrafts::stopKeyLog()
{
    m_keyLog.reset();
    m_recordingKeys = false;
}

// The keys that an earlier run held while this draft came back, which went in after its text
// there, go in the same way here: as the same keys, at the caret that the draft's text leaves.
void DocumentDrafts::typeKeys(const QList<DraftJournal::HeldKeys> &held)
{
    // They reach the text now, before what this run holds, which goes in after them.
    QCoreApplication::instance()->removeEventFilter(this);
    for (const DraftJournal::HeldKeys &keys : held) {
        if (keys.run == m_run)
            continue; // this run's own, which go in as they were typed
        for (const DraftJournal::HeldKey &key : keys.keys) {
            const auto modifiers = Qt::KeyboardModifiers::fromInt(int(key.modifiers));
            QKeyEvent press(QEvent::KeyPress, key.key, modifiers, key.text);
            QCoreApplication::sendEvent(m_textArea, &press);
            QKeyEvent release(QEvent::KeyRelease, key.key, modifiers, key.text);
            QCoreApplication::sendEvent(m_textArea, &release);
        }
    }
}

void DocumentDrafts::retireBroughtBack()
{
    if (m_retiring && m_keeper)
        m_keeper->retire(std::move(*m_retiring));
    m_retiring.reset();
}

void DocumentDrafts::restore(const QString &folder)
{
    const DraftJournal::Folder drafts(folder);
    drafts.removeLeftovers();
    // Started with a file, only that file's draft; otherwise the latest one, whatever its file.
    const QString startUpFile = m_document.startUpFile();
    const QString wanted = DraftKeeper::draftFileName(startUpFile);
    QList<DraftJournal::DraftInfo> held;
    std::optional<DraftJournal::TakenDraft> draft = drafts.take(
        [&](const DraftJournal::Header &header) { return startUpFile.isEmpty() || header.fileName == wanted; }, 1500,
        &held);
    if (!draft) {
        if (!held.isEmpty())
            emit message(heldMessage(held.first().header.fileName));
        else
            mentionOtherDrafts(QString(), startUpFile);
        return;
    }
    m_document.finishLoading();
    const bool fileShown = !startUpFile.isEmpty() && m_document.fileName() == startUpFile;
    mentionOtherDrafts(bringBack(std::move(*draft), startUpFile, fileShown));
}

// The start-up status line says when drafts of other documents wait in the folder; and, when the
// start-up file's own draft could not be taken as it cannot be opened, why, for the author would
// otherwise take the file as shown for all there is.
void DocumentDrafts::mentionOtherDrafts(QString text, const QString &notTakenOf)
{
    // A draft of the file asked for that cannot be opened is told as such; an older draft of the
    // document shown is not another document's.
    const QString wanted = DraftKeeper::draftFileName(notTakenOf);
    const QString shown = DraftKeeper::draftFileName(m_document.fileName());
    qsizetype others = 0;
    qsizetype older = 0;
    bool unopenableTold = false;
    for (const DraftJournal::DraftInfo &info : otherDrafts()) {
        if (!unopenableTold && !wanted.isEmpty() && !info.openable && info.header.fileName == wanted) {
            const QString when =
                QLocale().toString(QDateTime::fromMSecsSinceEpoch(info.modifiedMs), QLocale::ShortFormat);
            text = QStringLiteral("Unsaved text kept on ") + when + QStringLiteral(" for ") +
                   ArticleFile::bareFileName(wanted) + QStringLiteral(" cannot be opened: ") + info.damage +
                   QStringLiteral(". File > Unsaved Drafts... lists it.");
            unopenableTold = true;
            continue;
        }
        ++(!shown.isEmpty() && info.header.fileName == shown ? older : others);
    }
    if (older > 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringLiteral("Older unsaved text of ") + ArticleFile::bareFileName(shown) +
                QStringLiteral(" is kept as well: File > Unsaved Drafts... lists it.");
    }
    if (others > 0) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += others == 1
                    ? QStringLiteral("Another document has unsaved text: File > Unsaved Drafts... lists it.")
                    : QString::number(others) +
                          QStringLiteral(" other documents have unsaved text: File > Unsaved Drafts... lists them.");
    }
    if (!text.isEmpty())
        emit message(text);
}

QList<DraftJournal::DraftInfo> DocumentDrafts::otherDrafts() const
{
    QList<DraftJournal::DraftInfo> drafts;
    if (!m_keeper)
        return drafts;
    // This document's own draft is locked while it is kept, as are those of other running copies.
    for (const DraftJournal::DraftInfo &info : DraftJournal::Folder(m_folder).list()) {
        if (!info.held)
            drafts.append(info);
    }
    return drafts;
}

namespace {
std::function<bool(const DraftJournal::Header &)> sameDraft(const DraftJournal::DraftInfo &info)
{
    return [header = info.header](const DraftJournal::Header &candidate) { return candidate == header; };
}
} // namespace

bool DocumentDrafts::openDraft(const DraftJournal::DraftInfo &info)
{
    if (!m_keeper)
        return false;
    if (!info.openable) {
        emit message(QStringLiteral("That unsaved text cannot be opened: ") + info.damage + QLatin1Char('.'));
        return false;
    }
    std::optional<DraftJournal::TakenDraft> draft =
        DraftJournal::Folder(m_folder).take(sameDraft(info), 0, nullptr, true, true);
    if (!draft) {
        emit message(QStringLiteral("That unsaved text could not be opened: it is gone, damaged, or open in another "
                                    "copy of the program."));
        return false;
    }
    m_document.finishLoading();
    const QString text = bringBack(std::move(*draft), QString(), false);
    if (!text.isEmpty())
        emit message(text);
    return true;
}

bool DocumentDrafts::discardDraft(const DraftJournal::DraftInfo &info)
{
    if (!m_keeper)
        return false;
    const DraftJournal::Folder folder(m_folder);
    std::optional<DraftJournal::TakenDraft> draft = folder.take(sameDraft(info), 0, nullptr, true, true);
    if (!draft)
        return folder.discard(info); // one that cannot be taken, as it cannot be read, goes all the same
    draft->remove();
    DraftJournal::Disk().syncFolder(m_folder);
    return true;
}

// Shows the draft's file (or an empty untitled document) with the draft's text on top as one step
// of the undo history; the message for the status bar.
QString DocumentDrafts::bringBack(DraftJournal::TakenDraft taken, const QString &named, bool fileShown,
                                  const std::optional<DraftJournal::Recovery> &planned)
{
    const QScopedValueRollback bringing(m_bringingBack, true);
    std::optional<DraftJournal::TakenDraft> draft(std::move(taken));
    QString fileName = named;
    bool fileThere = fileShown;
    if (fileName.isEmpty() && !draft->header.fileName.isEmpty()) {
        fileName = draft->header.fileName;
        fileThere = m_document.loadQuietly(fileName);
    } else if (fileName.isEmpty() && (!m_document.fileName().isEmpty() || !m_textArea->document()->isEmpty())) {
        m_document.showEmptyUntitled();
    }
    if (!fileName.isEmpty()) {
        // A file that is gone (or cannot be read) leaves the empty document below the draft.
        if (!fileThere) {
            m_keeper->pause();
            m_textArea->setDocumentText(QString());
            m_keeper->startBase(DraftKeeper::draftFileName(fileName), QByteArray());
        }
        m_document.setFileName(fileName);
        m_document.setTitle(ArticleFile::bareFileName(fileName));
    }

    // Judged against the file as it was loaded, not as it may be read again now.
    const bool haveFile = !fileName.isEmpty() && fileThere;
    const DraftJournal::Recovery recovery =
        planned ? *planned : draft->recovery(haveFile ? m_keeper->baseBytes() : QByteArray());

    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(draft->modifiedMs), QLocale::ShortFormat);
    const QString draftName = draft->header.fileName.isEmpty() ? QStringLiteral("Untitled")
                                                               : ArticleFile::bareFileName(draft->header.fileName);
    bool broughtBack = false;
    switch (recovery.outcome) {
    case DraftJournal::Recovery::Outcome::Damaged:
        // Left where it is, for the author to find; nothing of it is trusted.
        return QStringLiteral("Unsaved text kept on ") + when + QStringLiteral(" for ") + draftName +
               QStringLiteral(" could not be read and was not brought back.");
    case DraftJournal::Recovery::Outcome::Nothing:
        // What could be read of a damaged draft is in the file already, but not what could not:
        // it stays, for the author to look at or discard.
        if (recovery.damaged)
            return QStringLiteral("Unsaved text kept on ") + when + QStringLiteral(" for ") + draftName +
                   QStringLiteral(" could not be read whole, and what could be read is in the file already: "
                                  "File > Unsaved Drafts... lists it.");
        // The file holds the draft's latest text already.
        draft->remove();
        return QString();
    case DraftJournal::Recovery::Outcome::OntoFile:
        // As the ranges worked out with the plan, which for a large file was off this thread.
        broughtBack = recovery.ranges.isEmpty() ? m_keeper->replaceRanges(recovery.edits)
                                                : m_keeper->applyRanges(recovery.ranges);
        break;
    case DraftJournal::Recovery::Outcome::Whole:
        broughtBack = m_keeper->replaceRanges({DraftJournal::differenceEdit(m_textArea->rawText(), recovery.text)});
        break;
    }
    const bool changed = recovery.outcome == DraftJournal::Recovery::Outcome::Whole && !fileName.isEmpty();
    if (!recovery.heldKeys.isEmpty()) {
        const int before = m_textArea->document()->availableUndoSteps();
        typeKeys(recovery.heldKeys);
        broughtBack = broughtBack || m_textArea->document()->availableUndoSteps() != before;
    }
    // Typed and taken back again: nothing was brought back, and no draft is needed, unless its
    // journal holds keys of this run, on their way to the draft that follows it.
    const bool keysOfThisRun = std::any_of(recovery.heldKeys.begin(), recovery.heldKeys.end(),
                                           [this](const DraftJournal::HeldKeys &keys) { return keys.run == m_run; });
    if (!broughtBack && !keysOfThisRun) {
        draft->remove();
        return QString();
    }
    // Keys held meanwhile, which its journal may hold, go in next: it goes once they are in the
    // draft that follows it, never before.
    retireBroughtBack();
    m_retiring = std::move(*draft);
    if (!m_holding)
        retireBroughtBack();
    if (!broughtBack)
        return QString();

    QString text = QStringLiteral("Unsaved text kept on ") + when + QStringLiteral(" was brought back");
    if (fileName.isEmpty())
        text += QStringLiteral(" as an untitled document.");
    else if (!changed)
        text += QStringLiteral(": Ctrl+Z shows the file as saved.");
    else if (fileThere)
        text += QStringLiteral("; the file changed on disk meanwhile: Ctrl+Z shows it as it is now.");
    else
        text += QStringLiteral("; the file was removed meanwhile: Ctrl+Z shows an empty document.");
    if (recovery.damaged)
        text += QStringLiteral(" Part of it could not be read.");
    return text;
}

void DocumentDrafts::loadStarted(const QString &fileName)
{
    m_loadingFileName = fileName;
    m_baseFromRead = false;
    if (m_keeper)
        m_keeper->pause();
}

// Keys typed from now on go into the large file's text while the rest of it goes in, and are kept
// at once, as edits over its bytes. A draft of the file that waits to come back must go in under
// them first, and that needs the whole text: then the keys wait for it, as every other input does.
void DocumentDrafts::readWhole(const QByteArray &bytes)
{
    if (m_bringingBack)
        return;
    const QString fileName = DraftKeeper::draftFileName(m_loadingFileName);
    // Not kept yet: keys that went in now would be missing from the draft begun later.
    if (!m_keeper) {
        m_document.holdKeysUntilLoaded();
        return;
    }
    // Only the journals are read: the key that asked for the whole file waits meanwhile.
    if (DraftJournal::Folder(m_folder).hasDraftOf(fileName)) {
        holdKeysForLoad();
        startKeyLog(fileName);
        return;
    }
    m_keeper->startBase(fileName, bytes);
    m_baseFromRead = true;
}

// Keys wait for the whole text and a draft that comes back over it, while the rest goes in; a
// window closed meanwhile completes both first.
void DocumentDrafts::holdKeysForLoad()
{
    m_document.holdKeysUntilLoaded(true);
    QCoreApplication::instance()->installEventFilter(this);
    m_holding = true;
}

void DocumentDrafts::loaded(const QByteArray &bytes)
{
    loadedWhole(bytes);
    // Unless a draft is worked out for them to follow, the keys held go in now.
    if (m_restoring.joinable())
        return;
    if (m_holding) {
        releaseHeldInput();
    } else {
        stopKeyLog();
    }
}

void DocumentDrafts::loadedWhole(const QByteArray &bytes)
{
    if (m_keeper && std::exchange(m_baseFromRead, false)) {
        // The file had no draft when it was read. Keys typed since are kept in this copy's own
        // draft of it, which a look for a draft to bring back would take for another copy's.
        if (std::exchange(m_restoreAfterLoad, false)) {
            if (m_keeper->hasDraft())
                mentionOtherDrafts(QString(), m_document.startUpFile());
            else
                restoreInBackground(bytes);
        }
        if (!m_restoring.joinable())
            stopKeyLog();
        return;
    }
    if (m_keeper) {
        const QString fileName = DraftKeeper::draftFileName(m_loadingFileName);
        m_keeper->startBase(fileName, bytes);
        // A key may have completed a large load: it and the keys behind it go in next.
        if (bytes.size() > DocumentLoader::WholeLoadSize)
            m_keeper->writeWhenIdle();
        if (std::exchange(m_restoreAfterLoad, false)) {
            restoreInBackground(bytes);
            return;
        }
        if (m_bringingBack || fileName.isEmpty())
            return;
        // An opened file whose draft was left (by Open, New, a crash) comes back with it; a draft
        // that this copy let go of just now is free once the writer has done so.
        m_keeper->flush();
        std::optional<DraftJournal::TakenDraft> draft;
        {
            std::unique_lock<std::mutex> keysLetGo;
            if (m_keyLog)
                keysLetGo = m_keyLog->letGo();
            draft = DraftJournal::Folder(m_folder).take(
                [&fileName](const DraftJournal::Header &header) { return header.fileName == fileName; }, 0);
        }
        if (draft) {
            const QString text = bringBack(std::move(*draft), m_loadingFileName, true);
            if (!text.isEmpty())
                emit message(text);
        }
    } else if (!m_startUpLoaded) {
        // Kept for drafts that are turned on right after the window is made; a large file tells
        // its bytes again once it is all in, which is after that.
        m_startUpLoaded = true;
        if (bytes.size() <= DocumentLoader::WholeLoadSize)
            m_startUpBytes = bytes;
    }
}

void DocumentDrafts::loadFailed()
{
    stopKeyLog();
    // What was held was meant for the text that never came.
    m_heldInput.clear();
    m_holding = false;
    QCoreApplication::instance()->removeEventFilter(this);
    if (!m_keeper)
        return;
    m_keeper->resume();
    if (std::exchange(m_restoreAfterLoad, false))
        restore(m_folder); // over the document shown instead
}

void DocumentDrafts::aboutToWrite(const QByteArray &bytes)
{
    if (!m_keeper)
        return;
    // A draft that cannot be told keeps its text all the same: it stays after the save.
    m_keeper->recordSave(bytes).wait();
}

void DocumentDrafts::written(const QString &fileName, const QByteArray &bytes, bool durable)
{
    if (m_keeper)
        m_keeper->saved(DraftKeeper::draftFileName(fileName), bytes, durable);
}

void DocumentDrafts::emptied()
{
    if (!m_keeper)
        return;
    // Made part of New's step, which has just ended, so that one Undo takes back both.
    auto *follow = new FollowNew(this, m_keeper->fileName(), m_keeper->baseBytes()); // the document takes it over
    QTextCursor cursor(m_textArea->document());
    cursor.joinPreviousEditBlock();
    m_textArea->document()->appendUndoItem(follow);
    cursor.endEditBlock();
    m_keeper->startBase(QString(), QByteArray());
}
