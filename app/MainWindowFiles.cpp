// SPDX-License-Identifier: MIT
// The document file commands of the main window: New, Open, Save, Save As and the start-up file.
#include "MainWindow.h"

#include "Application.h"
#include "ArticleFile.h"
#include "DocumentLoader.h"
#include "EditBuffer.h"

#include <QFileInfo>
#include <QTextDocument>

namespace {
const QString UntitledCaption = QStringLiteral("VelloraDTP ;) - <Untitled>");
const QString ArticleFilter = QStringLiteral("Text Files|*.txt|All Files|*.*");
} // namespace

void MainWindow::setFileDialogs(std::unique_ptr<FileDialogs> dialogs)
{
    m_fileDialogs = std::move(dialogs);
}

bool MainWindow::isLoadingDocument() const
{
    return m_documentLoader->isLoading();
}

void MainWindow::finishLoadingDocument()
{
    m_documentLoader->finish();
}

void MainWindow::openStartUpFile(const QStringList &arguments)
{
    m_documentLoader = new DocumentLoader(textArea);
    openDialog.Filter = ArticleFilter;
    saveDialog.Filter = ArticleFilter;
    saveDialog.DefaultExt = QStringLiteral(".txt");

    // Only the first argument counts, used exactly as typed; a relative name is taken relative
    // to the working folder, which the program never changes.
    const QString argument = arguments.value(1);
    if (argument.isEmpty())
        return;
    Application::setTitle(ArticleFile::bareFileName(argument));
    if (!loadDocument(argument))
        return;
    setDocumentCaption(argument);
    currentFileName = argument;
}

// Loads the file into textArea, or shows why not and leaves the document as it was.
bool MainWindow::loadDocument(const QString &fileName)
{
    ArticleFile::LoadResult loaded = ArticleFile::loadArticleFile(fileName);
    if (loaded.error) {
        // Before the main window is shown (the start-up file) the box stands on its own.
        Application::showError(loaded.error->message, isVisible() ? this : nullptr);
        return false;
    }
    m_documentLoader->load(std::move(loaded.text));
    return true;
}

// Writes textArea's text to the file, or shows why not; a failed save leaves the file as it was.
bool MainWindow::saveDocument(const QString &fileName)
{
    // The text area's raw text separates its lines with the Unicode paragraph separator, which the
    // file's encoding writes as CR LF; this spares a copy of the whole text with CR LF breaks.
    const std::optional<ArticleFile::FileError> error =
        ArticleFile::saveArticleFile(fileName, textArea->rawText());
    if (error) {
        Application::showError(error->message, this);
        return false;
    }
    return true;
}

void MainWindow::newDocument()
{
    m_documentLoader->cancel();
    textArea->setDocumentText(QString());
    setWindowTitle(UntitledCaption);
    currentFileName.clear();
}

void MainWindow::open()
{
    // A cancelled dialog must leave the whole of the current document.
    m_documentLoader->finish();
    if (!m_fileDialogs->execute(openDialog, this))
        return;
    const QString fileName = openDialog.FileName;
    Application::setTitle(ArticleFile::bareFileName(fileName));
    if (!loadDocument(fileName))
        return;
    setDocumentCaption(fileName);
    currentFileName = fileName;
    textArea->setFocus();
}

void MainWindow::save()
{
    m_documentLoader->finish();
    // An untitled document has no file that the user named for it: ask for one.
    if (currentFileName.isEmpty()) {
        saveAs();
        return;
    }
    if (!saveDocument(currentFileName))
        return;
    setDocumentCaption(currentFileName);
}

void MainWindow::saveAs()
{
    m_documentLoader->finish();
    saveDialog.Title = QStringLiteral("Save to File: ");
    if (!m_fileDialogs->execute(saveDialog, this))
        return;
    const QString fileName = saveDialog.FileName;
    // A pipe or a device is refused before the question, which would offer to replace it.
    if (const std::optional<ArticleFile::FileError> refused = ArticleFile::checkSaveTarget(fileName)) {
        Application::showError(refused->message, this);
        return;
    }
    const QFileInfo existing(fileName);
    if (existing.exists() && !existing.isDir() &&
        m_fileDialogs->confirmOverwrite(fileName, this) != FileDialogs::Answer::Yes)
        return;
    if (!saveDocument(fileName))
        return;
    setDocumentCaption(fileName);
    currentFileName = fileName;
}
