// SPDX-License-Identifier: MIT
// The document file commands of the main window: New, Open, Save, Save As and the start-up file.
#include "MainWindow.h"

#include "ActiveWindowKeeper.h"
#include "Application.h"
#include "ArticleFileSystem.h"
#include "DocumentLoader.h"
#include "EditBuffer.h"

#include <QAbstractUndoItem>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
const QString UntitledCaption = QStringLiteral("VelloraDTP ;) - <Untitled>");
const QString ArticleFilter = QStringLiteral("Text Files|*.txt|All Files|*.*");

// New's part in the text area's undo history beside the removal of the text: taking New back gives
// the document its name again, and doing it again leaves it untitled. The title is restored too,
// since an Open that failed after New has set it to the name of a file that never came in.
class NewDocumentNaming : public QAbstractUndoItem
{
public:
    // `draftFollows` tells the drafts whether the document is named again (true) or untitled.
    NewDocumentNaming(MainWindow *window, std::function<void(bool)> draftFollows)
        : m_window(window), m_fileName(window->currentFileName), m_caption(window->windowTitle()),
          m_title(Application::title()), m_draftFollows(std::move(draftFollows))
    {
    }

    void undo() override
    {
        m_window->currentFileName = m_fileName;
        m_window->setWindowTitle(m_caption);
        Application::setTitle(m_title);
        m_draftFollows(true);
    }

    void redo() override
    {
        m_window->currentFileName.clear();
        m_window->setWindowTitle(UntitledCaption);
        m_draftFollows(false);
    }

private:
    MainWindow *const m_window; // owns the text area, whose document owns this item
    const QString m_fileName;
    const QString m_caption;
    const QString m_title;
    const std::function<void(bool)> m_draftFollows;
};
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
    m_documentLoader->setReadFailureHandler(
        [this](const ArticleFile::FileError &error) { restoreDocumentAfterFailedRead(error); });
    m_documentLoader->setLoadedHandler([this](const QByteArray &bytes) { draftAfterLoad(bytes); });
    openDialog.Filter = ArticleFilter;
    saveDialog.Filter = ArticleFilter;
    saveDialog.DefaultExt = QStringLiteral(".txt");

    // Only the first argument counts, used exactly as typed; a relative name is taken relative
    // to the working folder, which the program never changes.
    const QString argument = arguments.value(1);
    m_startUpArgument = argument;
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
    auto reader = std::make_unique<ArticleFile::ArticleReader>(fileName);
    // A large file shows its start before the rest is read (see DocumentLoader).
    if (!reader->error())
        reader->read(reader->size() > DocumentLoader::WholeLoadSize ? DocumentLoader::FirstPartSize + 1 : -1);
    if (reader->error()) {
        // Before the main window is shown (the start-up file) the box stands on its own.
        Application::showError(reader->error()->message, isVisible() ? this : nullptr);
        return false;
    }
    m_fileNameBeforeLoad = currentFileName;
    m_captionBeforeLoad = windowTitle();
    m_diskVersionBeforeLoad = m_diskVersion;
    m_diskVersion = DiskVersion{fileName, reader->identity()};
    draftBeforeLoad(fileName);
    m_documentLoader->load(std::move(reader));
    return true;
}

// The rest of a file whose start is shown could not be read: the document is back as it was, and
// so must be its name.
void MainWindow::restoreDocumentAfterFailedRead(const ArticleFile::FileError &error)
{
    currentFileName = m_fileNameBeforeLoad;
    setWindowTitle(m_captionBeforeLoad);
    m_diskVersion = m_diskVersionBeforeLoad;
    draftAfterFailedRead();
    Application::showError(error.message, isVisible() ? this : nullptr);
}

// Writes textArea's text to the file, or shows why not; a failed save leaves the file as it was.
bool MainWindow::saveDocument(const QString &fileName)
{
    // The text area's raw text separates its lines with the Unicode paragraph separator, which the
    // file's encoding writes as CR LF; this spares a copy of the whole text with CR LF breaks.
    const QString text = textArea->rawText();
    ArticleFile::FileIdentity saved;
    const std::optional<ArticleFile::FileError> error = ArticleFile::saveArticleFile(fileName, text, &saved);
    // Not flushed: the new text is in the file, but a power cut could still take it back. The
    // document counts as saved, and the user is told so that they can save once more.
    const bool written = !error || error->textSaved();
    if (written) {
        m_diskVersion = DiskVersion{fileName, saved};
        draftAfterSave(fileName, text);
    }
    if (error) {
        Application::showError(error->message, this);
        if (error->kind == ArticleFile::FileError::Kind::Unencodable)
            selectFirstUnencodableCharacter();
    }
    return written;
}

// Whether the document's file is no longer the one that was read or last written here: another
// program (or another copy of this one) saved over it. A file that is gone is simply created again.
bool MainWindow::changedOnDiskSinceRead() const
{
    if (!m_diskVersion || m_diskVersion->fileName != currentFileName)
        return false;
    const std::optional<ArticleFile::FileIdentity> now = ArticleFile::fileIdentity(currentFileName);
    return now && !now->sameVersion(m_diskVersion->identity);
}

// One slip of Ctrl+N, next to Ctrl+B, must not cost the article: New is one step of the text
// area's undo history (the whole text removed, and the name taken away), so Undo takes it back
// until a markup insertion clears that history.
void MainWindow::newDocument()
{
    m_documentLoader->finish();
    QTextCursor cursor = textArea->textCursor();
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    auto *naming = new NewDocumentNaming(this, draftFollowsNew()); // the document takes it over
    naming->redo();
    textArea->document()->appendUndoItem(naming);
    cursor.endEditBlock();
    textArea->setTextCursor(cursor);
    draftAfterNew();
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
    if (!m_documentLoader->finish())
        return;
    // An untitled document has no file that the user named for it: ask for one.
    if (currentFileName.isEmpty()) {
        saveAs();
        return;
    }
    // A folder or a pipe in the file's place cannot be overwritten: say so rather than ask.
    if (const std::optional<ArticleFile::FileError> refused = ArticleFile::checkDocumentFile(currentFileName)) {
        Application::showError(refused->message, this);
        return;
    }
    // Another program's work is not written over without a word.
    if (changedOnDiskSinceRead() &&
        m_fileDialogs->confirmOverwriteChanged(currentFileName, this) != FileDialogs::Answer::Yes)
        return;
    if (!saveDocument(currentFileName))
        return;
    setDocumentCaption(currentFileName);
}

void MainWindow::saveAs()
{
    if (!m_documentLoader->finish())
        return;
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

// The message names a line and a column, which are hard to find by eye in a text area without line
// numbers; with the character selected and the focus back, the next key typed replaces it.
void MainWindow::selectFirstUnencodableCharacter()
{
    const QString text = textArea->rawText();
    const std::optional<ArticleFile::UnencodableCharacter> unencodable =
        ArticleFile::encodeArticleText(text).unencodable;
    if (!unencodable)
        return;
    // A character outside the Basic Multilingual Plane takes two units, and both go.
    const qsizetype length = unencodable->character > 0xFFFF ? 2 : 1;
    QTextCursor cursor = textArea->textCursor();
    cursor.setPosition(int(unencodable->offset));
    cursor.setPosition(int(std::min(unencodable->offset + length, text.size())), QTextCursor::KeepAnchor);
    textArea->setTextCursor(cursor);
    textArea->ensureCursorVisible();
    activateWindow();
    textArea->setFocus();
    if (m_activeWindowKeeper)
        m_activeWindowKeeper->keep(this);
}
