// SPDX-License-Identifier: MIT
// One article's life on disk, as the text area holds it: its name, the version of its file as last
// read or written, New, Open, Save, Save As and the start-up file, the large-file load and the
// drafts of its unsaved text. It has no widget of its own: it works on the text area's document,
// asks and tells the user through FileDialogs, and says what changed through its signals.
#pragma once

#include "ArticleFileSystem.h"
#include "DraftJournal.h"
#include "FileDialogs.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DocumentDrafts;
class DocumentLoader;
class EditBuffer;

class Document : public QObject
{
    Q_OBJECT

public:
    // `dialogs` asks and tells the user; `title` is the program's title until a file names it.
    Document(EditBuffer *textArea, std::unique_ptr<FileDialogs> dialogs, const QString &title,
             QObject *parent = nullptr);
    ~Document() override;

    // The name of the document's file, empty while it is untitled: the path from a file dialog, or
    // the start-up file's argument exactly as typed.
    const QString &fileName() const { return m_fileName; }
    // Names the document (empty: untitled); the caption follows.
    void setFileName(const QString &fileName);
    // The main window's caption, which shows the name.
    QString caption() const;
    // The program's title: the bare name of the file last opened (even when it could not be read).
    const QString &title() const { return m_title; }

    // What asks the user for file names and about overwriting, and shows failures.
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);
    // The settings of Open's and Save As's dialogs, and what was last chosen in each.
    FileDialog openDialog{FileDialog::Kind::Open};
    FileDialog saveDialog{FileDialog::Kind::Save};

    // Opens the start-up file named by the program's arguments as QApplication::arguments() gives
    // them: the program's name, then the start-up file; a failure is shown, and the document stays
    // untitled.
    void openStartUpFile(const QStringList &arguments);
    void newDocument();
    void open();
    // Open of a file chosen without its dialog (File > Open Recent); false when it could not be
    // read (which was shown), and the document is as it was.
    bool openChosen(const QString &fileName);
    // Open's dialog alone: the file chosen in it, or nothing when it was cancelled.
    QString chooseFileToOpen();
    void save();
    void saveAs();

    // A large document goes into the text area from the event loop after its start is shown.
    bool isLoading() const;
    // Puts in at once whatever is not in yet; false when the rest of the file could not be read.
    bool finishLoading();

    // From now on the unsaved text is kept as a draft in that folder; a draft left there by a run
    // that ended (of the start-up file, or the latest one when no file was named) is brought back
    // on top of its file as one step of the text area's undo history.
    void keepDrafts(const QString &folder);
    // Puts the draft on the disk now and waits until it is there (the program is about to end).
    void flushDraft();
    // A large start-up file's draft comes back after the file is in, which is after the window
    // shows; true until it has (or it was found that there is none).
    bool isBringingBackDraft() const;

    // The drafts of other documents (left by Open, New, another copy that ended, a crash).
    QList<DraftJournal::DraftInfo> unsavedDrafts() const;
    // Shows that draft over its file (an untitled one as an untitled document), as a start would.
    bool openDraft(const DraftJournal::DraftInfo &draft);
    // Removes that draft for good.
    bool discardDraft(const DraftJournal::DraftInfo &draft);

    // Looks for the copies of old texts that saves in place left when they were cut short (a
    // kill, a crash): of the document's file, or all those in the state folder when it has none.
    // A copy whose file is whole again goes; each other one is told with leftoverCopyFound().
    void lookForLeftoverCopies();
    // Opens that file as Open does, without the dialog: a copy of an old text, say. False when it
    // could not be read (which was shown), and the document is as it was.
    bool openFile(const QString &fileName);

signals:
    void fileNameChanged(const QString &fileName);
    void captionChanged(const QString &caption);
    void titleChanged(const QString &title);
    // For the status bar.
    void statusMessage(const QString &message);
    // A save of that file was cut short, and its former text is kept in the copy: the file may
    // hold part of the new text and part of the old one.
    void leftoverCopyFound(const QString &fileName, const QString &copyPath);
    // A save was refused for a character that the file cannot hold, which is now selected in the
    // text area: the user goes on there.
    void refusedCharacterSelected();

    // The article's own events, which its drafts follow.
    // Another document is going into the text area, from that file.
    void loadStarted(const QString &fileName);
    // A document is in whole, from these bytes.
    void loaded(const QByteArray &bytes);
    // The rest of a file whose start was shown could not be read: the former document is back.
    void loadFailed();
    // The text is in that file now (also when the system did not confirm it on disk).
    void saved(const QString &fileName, const QString &text);
    // New is about to empty the document.
    void emptying();
    // New emptied the document, as one step of the text area's undo history that has just ended.
    void emptied();

private:
    friend class DocumentDrafts;
    class NewDocumentNaming;

    bool load(const QString &fileName);
    bool loadQuietly(const QString &fileName);
    void showEmptyUntitled();
    void restoreAfterFailedRead(const ArticleFile::FileError &error);
    bool write(const QString &fileName);
    bool changedOnDiskSinceRead() const;
    void selectFirstUnencodableCharacter();
    void setTitle(const QString &title);

    EditBuffer *const m_textArea;
    std::unique_ptr<FileDialogs> m_fileDialogs;
    DocumentLoader *m_loader = nullptr;
    QString m_fileName;
    QString m_title;
    // The start-up file as named.
    QString m_startUpArgument;
    // The file as this document last read or wrote it, so that Save notices another program's save.
    struct DiskVersion {
        QString fileName;
        ArticleFile::FileIdentity identity;
    };
    std::optional<DiskVersion> m_diskVersion;
    // What a load that fails after showing the start of the file gives back.
    QString m_fileNameBeforeLoad;
    std::optional<DiskVersion> m_diskVersionBeforeLoad;
    // Last, so that it goes first: it stops watching the text area before anything else goes.
    std::unique_ptr<DocumentDrafts> m_drafts;
};
