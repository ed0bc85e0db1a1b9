// SPDX-License-Identifier: MIT
// The document's file commands, its name and title, and the version of its file on disk.
#include "Document.h"

#include "DocumentLoader.h"
#include "EditBuffer.h"
#include "SaveObserver.h"

#include <QAbstractUndoItem>
#include <QFileInfo>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace {
const QString UntitledCaption = QStringLiteral("VelloraDTP ;) - <Untitled>");
const QString ArticleFilter = QStringLiteral("Text Files|*.txt|All Files|*.*");
} // namespace

// New's part in the text area's undo history beside the removal of the text: taking New back gives
// the document its name again, and doing it again leaves it untitled. The title is restored too,
// since an Open that failed after New has set it to the name of a file that never came in.
class Document::NewDocumentNaming : public QAbstractUndoItem
{
public:
    explicit NewDocumentNaming(Document *document)
        : m_document(document), m_fileName(document->m_fileName), m_title(document->m_title)
    {
    }

    void undo() override
    {
        if (!m_document)
            return;
        m_document->setFileName(m_fileName);
        m_document->setTitle(m_title);
    }

    void redo() override
    {
        if (m_document)
            m_document->setFileName(QString());
    }

private:
    // The text area's document owns this item and may outlive the document object at the end.
    const QPointer<Document> m_document;
    const QString m_fileName;
    const QString m_title;
};

Document::Document(EditBuffer *textArea, std::unique_ptr<FileDialogs> dialogs, const QString &title, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_fileDialogs(std::move(dialogs)), m_loader(new DocumentLoader(textArea)),
      m_title(title)
{
    // The loader is the document's, so that it goes with it, before the text area does.
    m_loader->setParent(this);
    m_loader->setReadFailureHandler(
        [this](const ArticleFile::FileError &error) { restoreAfterFailedRead(error); });
    m_loader->setLoadedHandler([this](const QByteArray &bytes) { emit loaded(bytes); });
    m_loader->setReadHandler([this](const QByteArray &bytes) { emit readWhole(bytes); });
    m_loader->setHeldInputHandler(
        [this](QObject *receiver, const QEvent &input) { emit inputHeldForLoad(receiver, input); });
    openDialog.Filter = ArticleFilter;
    saveDialog.Filter = ArticleFilter;
    saveDialog.DefaultExt = QStringLiteral(".txt");
}

Document::~Document() = default;

void Document::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    emit fileNameChanged(m_fileName);
    emit captionChanged(caption());
}

QString Document::caption() const
{
    return m_fileName.isEmpty() ? UntitledCaption : QStringLiteral("VelloraDTP ;) - <") + m_fileName + QLatin1Char('>');
}

void Document::setTitle(const QString &title)
{
    m_title = title;
    emit titleChanged(m_title);
}

void Document::setFileDialogs(std::unique_ptr<FileDialogs> dialogs)
{
    m_fileDialogs = std::move(dialogs);
}

bool Document::isLoading() const
{
    return m_loader->isLoading();
}

void Document::holdKeysUntilLoaded(bool meanwhile)
{
    m_loader->holdKeys(meanwhile);
}

void Document::setCommandKeyTest(std::function<bool(const QKeyEvent &)> isCommand)
{
    m_loader->setCommandKeyTest(std::move(isCommand));
}

bool Document::onlyTypes(const QKeyEvent &key) const
{
    return m_loader->onlyTypes(key);
}

bool Document::finishLoading()
{
    return m_loader->finish();
}

void Document::addSaveObserver(SaveObserver *observer)
{
    m_saveObservers.push_back(observer);
}

void Document::removeSaveObserver(SaveObserver *observer)
{
    std::erase(m_saveObservers, observer);
}

void Document::settleObservers()
{
    for (SaveObserver *observer : m_saveObservers)
        observer->settle();
}

void Document::lookForLeftoverCopies()
{
    const QString where = m_fileName.isEmpty() ? ArticleFile::privateStateFolder() : m_fileName;
    if (where.isEmpty())
        return;
    for (const ArticleFile::LeftoverCopy &copy : ArticleFile::findLeftoverCopies(where)) {
        if (copy.fileWhole && ArticleFile::removeLeftoverCopy(copy))
            continue;
        emit leftoverCopyFound(copy.fileName, copy.copyPath);
    }
}

bool Document::openFile(const QString &fileName)
{
    m_loader->finish();
    setTitle(ArticleFile::bareFileName(fileName));
    if (!load(fileName))
        return false;
    setFileName(fileName);
    m_textArea->setFocus();
    return true;
}

void Document::openStartUpFile(const QStringList &arguments)
{
    // Only the first argument counts, used exactly as typed; a relative name is taken relative
    // to the working folder, which the program never changes.
    const QString argument = arguments.value(1);
    m_startUpArgument = argument;
    if (argument.isEmpty())
        return;
    setTitle(ArticleFile::bareFileName(argument));
    if (load(argument))
        setFileName(argument);
}

// Loads the file into the text area, or shows why not and leaves the document as it was.
bool Document::load(const QString &fileName)
{
    auto reader = std::make_unique<ArticleFile::ArticleReader>(fileName);
    // A large file shows its start before the rest is read (see DocumentLoader).
    if (!reader->error())
        reader->read(reader->size() > DocumentLoader::WholeLoadSize ? DocumentLoader::FirstPartSize + 1 : -1);
    if (reader->error()) {
        m_fileDialogs->showError(reader->error()->message);
        return false;
    }
    m_fileNameBeforeLoad = m_fileName;
    m_diskVersionBeforeLoad = m_diskVersion;
    m_diskVersion = DiskVersion{fileName, reader->identity()};
    emit loadStarted(fileName);
    m_loader->load(std::move(reader));
    return true;
}

// Puts the whole file in, as under a draft that is brought back; a file that cannot be read is
// the caller's to handle, and nothing is said.
bool Document::loadQuietly(const QString &fileName)
{
    auto reader = std::make_unique<ArticleFile::ArticleReader>(fileName);
    if (!reader->error())
        reader->read();
    if (reader->error())
        return false;
    m_diskVersion = DiskVersion{fileName, reader->identity()};
    emit loadStarted(fileName);
    m_loader->load(std::move(reader));
    return m_loader->finish();
}

// An untitled draft comes back over an empty untitled document. As on Open, the text shown before
// goes without a step of the history; its draft stays on disk.
void Document::showEmptyUntitled()
{
    m_loader->finish();
    emit loadStarted(QString());
    m_textArea->setDocumentText(QString());
    m_diskVersion.reset();
    setFileName(QString());
    emit loaded(QByteArray());
}

// The rest of a file whose start is shown could not be read: the document is back as it was, and
// so must be its name.
void Document::restoreAfterFailedRead(const ArticleFile::FileError &error)
{
    setFileName(m_fileNameBeforeLoad);
    m_diskVersion = m_diskVersionBeforeLoad;
    emit loadFailed();
    m_fileDialogs->showError(error.message);
}

// Writes the text area's text to the file, or shows why not; a failed save leaves the file as it was.
bool Document::write(const QString &fileName)
{
    // The text area's raw text separates its lines with the Unicode paragraph separator, which the
    // file's encoding writes as CR LF; this spares a copy of the whole text with CR LF breaks.
    const QString text = m_textArea->rawText();
    ArticleFile::FileIdentity written;
    ArticleFile::EncodeResult encoded = ArticleFile::encodeArticleText(text);
    std::optional<ArticleFile::FileError> error;
    if (encoded.unencodable) {
        error = ArticleFile::unencodableError(fileName, *encoded.unencodable);
    } else {
        // The followers learn of the save before the file changes, so that a crash at any point
        // afterwards finds a draft that knows the file's new text.
        for (SaveObserver *observer : m_saveObservers)
            observer->aboutToWrite(encoded.bytes);
        error = ArticleFile::saveArticleBytes(fileName, encoded.bytes, &written);
    }
    // Not flushed: the new text is in the file, but a power cut could still take it back. The
    // document counts as saved, and the user is told so that they can save once more.
    const bool inFile = !error || error->textSaved();
    if (inFile) {
        m_diskVersion = DiskVersion{fileName, written};
        const QByteArray bytes = std::exchange(encoded.bytes, {});
        for (SaveObserver *observer : m_saveObservers)
            observer->written(fileName, bytes, !error);
    }
    if (error) {
        m_fileDialogs->showError(error->message);
        if (error->kind == ArticleFile::FileError::Kind::Unencodable)
            selectFirstUnencodableCharacter();
    }
    return inFile;
}

// Whether the document's file is no longer the one that was read or last written here: another
// program (or another copy of this one) saved over it. A file that is gone is simply created again.
bool Document::changedOnDiskSinceRead() const
{
    if (!m_diskVersion || m_diskVersion->fileName != m_fileName)
        return false;
    const std::optional<ArticleFile::FileIdentity> now = ArticleFile::fileIdentity(m_fileName);
    return now && !now->sameVersion(m_diskVersion->identity);
}

// One slip of Ctrl+N, next to Ctrl+B, must not cost the article: New is one step of the text
// area's undo history (the whole text removed, and the name taken away), so Undo takes it back
// until a markup insertion clears that history.
void Document::newDocument()
{
    m_loader->finish();
    settleObservers();
    emit emptying();
    QTextCursor cursor = m_textArea->textCursor();
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    auto *naming = new NewDocumentNaming(this); // the text area's document takes it over
    naming->redo();
    m_textArea->document()->appendUndoItem(naming);
    cursor.endEditBlock();
    m_textArea->setTextCursor(cursor);
    emit emptied();
}

void Document::open()
{
    // A cancelled dialog must leave the whole of the current document.
    m_loader->finish();
    settleObservers();
    if (!m_fileDialogs->execute(openDialog))
        return;
    if (openFile(openDialog.FileName))
        lookForLeftoverCopies();
}

bool Document::openChosen(const QString &fileName)
{
    m_loader->finish();
    settleObservers();
    if (!openFile(fileName))
        return false;
    lookForLeftoverCopies();
    return true;
}

QString Document::chooseFileToOpen()
{
    if (!m_fileDialogs->execute(openDialog))
        return {};
    return openDialog.FileName;
}

void Document::save()
{
    if (!m_loader->finish())
        return;
    settleObservers();
    // An untitled document has no file that the user named for it: ask for one.
    if (m_fileName.isEmpty()) {
        saveAs();
        return;
    }
    // A folder or a pipe in the file's place cannot be overwritten: say so rather than ask.
    if (const std::optional<ArticleFile::FileError> refused = ArticleFile::checkDocumentFile(m_fileName)) {
        m_fileDialogs->showError(refused->message);
        return;
    }
    // Another program's work is not written over without a word.
    if (changedOnDiskSinceRead() &&
        m_fileDialogs->confirmOverwriteChanged(m_fileName) != FileDialogs::Answer::Yes)
        return;
    if (write(m_fileName))
        setFileName(m_fileName);
}

void Document::saveAs()
{
    if (!m_loader->finish())
        return;
    settleObservers();
    saveDialog.Title = QStringLiteral("Save to File: ");
    if (!m_fileDialogs->execute(saveDialog))
        return;
    const QString fileName = saveDialog.FileName;
    // A pipe or a device is refused before the question, which would offer to replace it.
    if (const std::optional<ArticleFile::FileError> refused = ArticleFile::checkSaveTarget(fileName)) {
        m_fileDialogs->showError(refused->message);
        return;
    }
    const QFileInfo existing(fileName);
    if (existing.exists() && !existing.isDir() &&
        m_fileDialogs->confirmOverwrite(fileName) != FileDialogs::Answer::Yes)
        return;
    if (write(fileName))
        setFileName(fileName);
}

// The message names a line and a column, which are hard to find by eye in a text area without line
// numbers; with the character selected and the focus back, the next key typed replaces it.
void Document::selectFirstUnencodableCharacter()
{
    const QString text = m_textArea->rawText();
    const std::optional<ArticleFile::UnencodableCharacter> unencodable =
        ArticleFile::encodeArticleText(text).unencodable;
    if (!unencodable)
        return;
    // A character outside the Basic Multilingual Plane takes two units, and both go.
    const qsizetype length = unencodable->character > 0xFFFF ? 2 : 1;
    QTextCursor cursor = m_textArea->textCursor();
    cursor.setPosition(int(unencodable->offset));
    cursor.setPosition(int(std::min(unencodable->offset + length, text.size())), QTextCursor::KeepAnchor);
    m_textArea->setTextCursor(cursor);
    m_textArea->ensureCursorVisible();
    emit refusedCharacterSelected();
}
