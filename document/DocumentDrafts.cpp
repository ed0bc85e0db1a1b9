// SPDX-License-Identifier: MIT
// The drafts following the document's events, and bringing a former run's draft back.
#include "DocumentDrafts.h"

#include "ArticleFileSystem.h"
#include "Document.h"
#include "DocumentLoader.h"
#include "DraftKeeper.h"
#include "EditBuffer.h"

#include <QAbstractUndoItem>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// Up to this many edits of a draft are put back one by one, each a short step of the text area.
constexpr qsizetype MostEditsReplayed = 20000;

QString notKeptMessage(const QString &reason)
{
    return QStringLiteral("Unsaved text is not being kept: ") + reason + QLatin1Char('.');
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

DocumentDrafts::DocumentDrafts(Document &document, EditBuffer *textArea) : m_document(document), m_textArea(textArea)
{
    connect(&document, &Document::loadStarted, this, &DocumentDrafts::loadStarted);
    connect(&document, &Document::loaded, this, &DocumentDrafts::loaded);
    connect(&document, &Document::loadFailed, this, &DocumentDrafts::loadFailed);
    connect(&document, &Document::saved, this, &DocumentDrafts::saved);
    connect(&document, &Document::emptied, this, &DocumentDrafts::emptied);
}

DocumentDrafts::~DocumentDrafts() = default;

void DocumentDrafts::keep(const QString &folder)
{
    if (m_keeper)
        return;
    m_keeper = std::make_unique<DraftKeeper>(m_textArea, folder);
    m_keeper->setFailureHandler([this](const QString &reason) { emit message(notKeptMessage(reason)); });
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
    else
        restore(folder);
}

void DocumentDrafts::flush()
{
    if (m_keeper)
        m_keeper->flush();
}

void DocumentDrafts::restore(const QString &folder)
{
    const DraftJournal::Folder drafts(folder);
    drafts.removeLeftovers();
    // Started with a file, only that file's draft; otherwise the latest one, whatever its file.
    const QString startUpFile = m_document.m_startUpArgument;
    const QString wanted = DraftKeeper::draftFileName(startUpFile);
    QList<DraftJournal::DraftInfo> held;
    std::optional<DraftJournal::TakenDraft> draft = drafts.take(
        [&](const DraftJournal::Header &header) { return startUpFile.isEmpty() || header.fileName == wanted; },
        1500, &held);
    if (!draft) {
        if (!held.isEmpty())
            emit message(heldMessage(held.first().header.fileName));
        return;
    }
    m_document.finishLoading();

    QString fileName = startUpFile;
    bool fileThere = !fileName.isEmpty() && m_document.fileName() == fileName;
    if (fileName.isEmpty() && !draft->header.fileName.isEmpty()) {
        fileName = draft->header.fileName;
        fileThere = m_document.loadQuietly(fileName);
    }
    if (!fileName.isEmpty()) {
        // A file that is gone (or cannot be read) leaves the empty document below the draft.
        if (!fileThere)
            m_keeper->startBase(DraftKeeper::draftFileName(fileName), QByteArray());
        m_document.setFileName(fileName);
        m_document.setTitle(ArticleFile::bareFileName(fileName));
    }

    // Judged against the file as it was loaded, not as it may be read again now.
    DraftJournal::Journal journal;
    journal.header = draft->header;
    journal.edits = draft->edits;
    journal.saves = draft->saves;
    journal.damaged = draft->damaged;
    const QByteArray &fileBytes = m_keeper->baseBytes();
    const bool haveFile = !fileName.isEmpty() && fileThere;
    const DraftJournal::Recovery recovery = DraftJournal::planRecovery(
        journal, draft->baseBytes, haveFile ? fileBytes.size() : -1,
        [&fileBytes] { return DraftJournal::baseHash(fileBytes); });

    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(draft->modifiedMs), QLocale::ShortFormat);
    const QString draftName = draft->header.fileName.isEmpty() ? QStringLiteral("Untitled")
                                                               : ArticleFile::bareFileName(draft->header.fileName);
    switch (recovery.outcome) {
    case DraftJournal::Recovery::Outcome::Damaged:
        // Left where it is, for the author to find; nothing of it is trusted.
        emit message(QStringLiteral("Unsaved text kept on ") + when + QStringLiteral(" for ") + draftName +
                     QStringLiteral(" could not be read and was not brought back."));
        return;
    case DraftJournal::Recovery::Outcome::Nothing:
        // The file holds the draft's latest text already.
        draft->remove();
        return;
    case DraftJournal::Recovery::Outcome::OntoFile:
        if (recovery.edits.size() <= MostEditsReplayed) {
            m_keeper->replaceRanges(recovery.edits);
        } else {
            const std::optional<QString> text = DraftJournal::replay(m_textArea->rawText(), recovery.edits);
            m_keeper->replaceRanges({DraftJournal::differenceEdit(m_textArea->rawText(), text.value_or(QString()))});
        }
        break;
    case DraftJournal::Recovery::Outcome::Whole:
        m_keeper->replaceRanges({DraftJournal::differenceEdit(m_textArea->rawText(), recovery.text)});
        break;
    }
    const bool changed = recovery.outcome == DraftJournal::Recovery::Outcome::Whole && !fileName.isEmpty();
    // Typed and taken back again: nothing was brought back, and no draft is needed.
    const bool broughtBack = !m_keeper->isBaseText();
    if (!broughtBack)
        m_keeper->startBase(m_keeper->fileName(), m_keeper->baseBytes());
    m_keeper->retire(std::move(*draft));
    if (!broughtBack)
        return;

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
    emit message(text);
}

void DocumentDrafts::loadStarted(const QString &fileName)
{
    m_loadingFileName = fileName;
    if (m_keeper)
        m_keeper->pause();
}

void DocumentDrafts::loaded(const QByteArray &bytes)
{
    if (m_keeper) {
        m_keeper->startBase(DraftKeeper::draftFileName(m_loadingFileName), bytes);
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
    if (m_keeper)
        m_keeper->resume();
}

void DocumentDrafts::saved(const QString &fileName, const QString &text)
{
    if (m_keeper)
        m_keeper->startBase(DraftKeeper::draftFileName(fileName), QByteArray(), text);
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
