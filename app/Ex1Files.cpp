// SPDX-License-Identifier: MIT
// The document file commands of the main window: New, Open, Save, Save As and the start-up file.
#include "Ex1.h"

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

void TForm1::setFileDialogs(std::unique_ptr<FileDialogs> dialogs)
{
    m_fileDialogs = std::move(dialogs);
}

bool TForm1::isLoadingDocument() const
{
    return m_documentLoader->isLoading();
}

void TForm1::finishLoadingDocument()
{
    m_documentLoader->finish();
}

void TForm1::FormCreate(const QStringList &arguments)
{
    m_documentLoader = new DocumentLoader(Memo1);
    OpenDialog1.Filter = ArticleFilter;
    SaveDialog1.Filter = ArticleFilter;
    SaveDialog1.DefaultExt = QStringLiteral(".txt");

    // Only the first argument counts, used exactly as typed; a relative name is taken relative
    // to the working folder, which the program never changes.
    const QString argument = arguments.value(1);
    if (argument.isEmpty())
        return;
    Application::setTitle(ArticleFile::bareFileName(argument));
    if (!loadDocument(argument))
        return;
    SetDocumentCaption(argument);
    CurrentFileName = argument;
}

// Loads the file into Memo1, or shows why not and leaves the document as it was.
bool TForm1::loadDocument(const QString &fileName)
{
    ArticleFile::ReadResult read = ArticleFile::readArticleFile(fileName);
    if (read.error) {
        // Before the main window is shown (the start-up file) the box stands on its own.
        Application::showError(read.error->message, isVisible() ? this : nullptr);
        return false;
    }
    m_documentLoader->load(std::move(read.bytes));
    return true;
}

// Writes Memo1's text to the file, or shows why not; a failed save leaves the file as it was.
bool TForm1::saveDocument(const QString &fileName)
{
    // The text area's raw text separates its lines with the Unicode paragraph separator, which the
    // file's encoding writes as CR LF; this spares a copy of the whole text with CR LF breaks.
    const std::optional<ArticleFile::FileError> error =
        ArticleFile::saveArticleFile(fileName, Memo1->document()->toRawText());
    if (error) {
        Application::showError(error->message, this);
        return false;
    }
    return true;
}

void TForm1::N2Click()
{
    m_documentLoader->cancel();
    Memo1->setDocumentText(QString());
    setWindowTitle(UntitledCaption);
    CurrentFileName.clear();
}

void TForm1::Open1Click()
{
    // A cancelled dialog must leave the whole of the current document.
    m_documentLoader->finish();
    if (!m_fileDialogs->execute(OpenDialog1, this))
        return;
    const QString fileName = OpenDialog1.FileName;
    Application::setTitle(ArticleFile::bareFileName(fileName));
    if (!loadDocument(fileName))
        return;
    SetDocumentCaption(fileName);
    CurrentFileName = fileName;
    Memo1->setFocus();
}

void TForm1::Save2Click()
{
    m_documentLoader->finish();
    // An untitled document has no file that the user named for it: ask for one.
    if (CurrentFileName.isEmpty()) {
        Save1Click();
        return;
    }
    if (!saveDocument(CurrentFileName))
        return;
    SetDocumentCaption(CurrentFileName);
}

void TForm1::Save1Click()
{
    m_documentLoader->finish();
    SaveDialog1.Title = QStringLiteral("Save to File: ");
    if (!m_fileDialogs->execute(SaveDialog1, this))
        return;
    const QString fileName = SaveDialog1.FileName;
    const QFileInfo existing(fileName);
    if (existing.exists() && !existing.isDir() &&
        m_fileDialogs->confirmOverwrite(fileName, this) != FileDialogs::Answer::Yes)
        return;
    if (!saveDocument(fileName))
        return;
    SetDocumentCaption(fileName);
    CurrentFileName = fileName;
}
