// SPDX-License-Identifier: MIT
// The main window's drafts: what the file commands tell them, and bringing a draft back at start-up.
#include "MainWindow.h"

#include "Application.h"
#include "ArticleFileSystem.h"
#include "DocumentLoader.h"
#include "DraftKeeper.h"
#include "EditBuffer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStatusBar>

namespace {
// Up to this many edits of a draft are put back one by one, each a short step of the text area.
constexpr qsizetype MostEditsReplayed = 20000;
} // namespace

MainWindow::~MainWindow()
{
    // Before the text area goes, so that the draft stops watching its document first.
    m_drafts.reset();
}

void MainWindow::keepDrafts(const QString &folder)
{
    if (m_drafts)
        return;
    m_drafts = std::make_unique<DraftKeeper>(textArea, folder);
    m_drafts->setFailureHandler([this](const QString &reason) {
        m_statusBar->showMessage(QStringLiteral("Unsaved text is not being kept: ") + reason + QLatin1Char('.'));
    });
    // A large start-up file tells its bytes once it is all in; a small one is in already.
    if (isLoadingDocument())
        m_drafts->pause();
    else
        m_drafts->startBase(DraftKeeper::draftFileName(currentFileName), std::exchange(m_startUpBytes, {}));
    m_startUpLoaded = true;
    // Nothing is created before there is something to keep, but a folder that is there and cannot
    // be used (or no home at all) is said at once.
    const std::optional<QString> refused = DraftJournal::checkFolder(folder, false);
    if (refused && (folder.isEmpty() || QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()))
        m_statusBar->showMessage(QStringLiteral("Unsaved text is not being kept: ") + *refused + QLatin1Char('.'));
    else
        restoreDraft(folder);
}

void MainWindow::flushDraft()
{
    if (m_drafts)
        m_drafts->flush();
}

void MainWindow::restoreDraft(const QString &folder)
{
    // Started with a file, only that file's draft; otherwise the latest one, whatever its file.
    const QString wanted = DraftKeeper::draftFileName(m_startUpArgument);
    std::optional<DraftJournal::TakenDraft> draft =
        DraftJournal::takeDraft(folder, [&](const DraftJournal::Header &header) {
            return m_startUpArgument.isEmpty() || header.fileName == wanted;
        });
    if (!draft)
        return;
    // The base's length is that of its bytes less one for each CR LF pair.
    if (!DraftJournal::editsFit(draft->baseBytes.size() - draft->baseBytes.count("\r\n"), draft->edits))
        return; // a journal that does not fit its own base is left alone
    m_documentLoader->finish();

    QString fileName = m_startUpArgument;
    bool fileThere = !fileName.isEmpty() && currentFileName == fileName;
    if (fileName.isEmpty() && !draft->header.fileName.isEmpty()) {
        fileName = draft->header.fileName;
        ArticleFile::ReadResult read = ArticleFile::readArticleFile(fileName);
        if (!read.error) {
            m_loadingFileName = fileName;
            m_documentLoader->load(std::move(read.bytes));
            fileThere = m_documentLoader->finish();
        }
    }
    if (!fileName.isEmpty()) {
        // A file that is gone (or cannot be read) leaves the empty document below the draft.
        if (!fileThere)
            m_drafts->startBase(DraftKeeper::draftFileName(fileName), QByteArray());
        currentFileName = fileName;
        setDocumentCaption(fileName);
        Application::setTitle(ArticleFile::bareFileName(fileName));
    }
    const bool changed = !fileName.isEmpty() && m_drafts->baseBytes() != draft->baseBytes;

    // Over the very text that the edits were made on, the edits themselves are the cheapest step;
    // over a file that changed, or a journal of very many edits, the one edit that turns the text
    // shown into the draft's.
    QList<DraftJournal::Edit> edits;
    if (m_drafts->baseBytes() == draft->baseBytes && draft->edits.size() <= MostEditsReplayed) {
        edits = draft->edits;
    } else {
        const std::optional<QString> text = draft->text();
        edits.append(DraftJournal::differenceEdit(textArea->rawText(), text.value_or(QString())));
    }
    if (!edits.isEmpty())
        m_drafts->replaceRanges(edits);
    // Typed and taken back again: nothing was brought back, and no draft is needed.
    const bool broughtBack = !m_drafts->isBaseText();
    if (!broughtBack)
        m_drafts->startBase(m_drafts->fileName(), m_drafts->baseBytes());
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(draft->modifiedMs), QLocale::ShortFormat);
    m_drafts->retire(std::move(*draft));
    if (!broughtBack)
        return;

    QString message = QStringLiteral("Unsaved text kept on ") + when + QStringLiteral(" was brought back");
    if (fileName.isEmpty())
        message += QStringLiteral(" as an untitled document.");
    else if (!changed)
        message += QStringLiteral(": Ctrl+Z shows the file as saved.");
    else if (fileThere)
        message += QStringLiteral("; the file changed on disk meanwhile: Ctrl+Z shows it as it is now.");
    else
        message += QStringLiteral("; the file was removed meanwhile: Ctrl+Z shows an empty document.");
    m_statusBar->showMessage(message);
}

void MainWindow::draftBeforeLoad(const QString &fileName)
{
    m_loadingFileName = fileName;
    if (m_drafts)
        m_drafts->pause();
}

void MainWindow::draftAfterLoad(const QByteArray &bytes)
{
    if (m_drafts) {
        m_drafts->startBase(DraftKeeper::draftFileName(m_loadingFileName), bytes);
    } else if (!m_startUpLoaded) {
        // Kept for drafts that are turned on right after the window is made; a large file tells
        // its bytes again once it is all in, which is after that.
        m_startUpLoaded = true;
        if (bytes.size() <= DocumentLoader::WholeLoadSize)
            m_startUpBytes = bytes;
    }
}

void MainWindow::draftAfterFailedRead()
{
    if (m_drafts)
        m_drafts->resume();
}

void MainWindow::draftAfterSave(const QString &fileName, const QString &text)
{
    if (m_drafts)
        m_drafts->startBase(DraftKeeper::draftFileName(fileName), QByteArray(), text);
}

void MainWindow::draftAfterNew()
{
    if (m_drafts)
        m_drafts->startBase(QString(), QByteArray());
}

// Undoing New names the document again: its draft is of that file once more (and untitled again
// when New is done again).
std::function<void(bool)> MainWindow::draftFollowsNew()
{
    if (!m_drafts)
        return [](bool) {};
    return [this, fileName = m_drafts->fileName(), bytes = m_drafts->baseBytes()](bool named) {
        if (m_drafts)
            m_drafts->rebaseLater(named ? fileName : QString(), named ? bytes : QByteArray());
    };
}
