// SPDX-License-Identifier: MIT
// One article's life on disk, as the text area holds it: its name, the version of its file as last
// read or written, New, Open, Save, Save As and the start-up file, and the large-file load. It has
// no widget of its own: it works on the text area's document, asks and tells the user through
// FileDialogs, and says what changed through its signals, and of its saves through SaveObserver.
#pragma once

#include "ArticleFileSystem.h"
#include "FileDialogs.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DocumentLoader;
class EditBuffer;
class QKeyEvent;
class SaveObserver;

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
    // Keys typed while this large document goes in wait until it is all in (see readWhole());
    // `meanwhile`, those that only type wait while the rest goes in (see inputHeldForLoad()).
    void holdKeysUntilLoaded(bool meanwhile = false);
    // Whether a key runs one of the program's commands: such a key completes a load first.
    void setCommandKeyTest(std::function<bool(const QKeyEvent &)> isCommand);
    // Whether the key only types or deletes at the caret of the text area, no command bound to it.
    bool onlyTypes(const QKeyEvent &key) const;

    // Puts the whole of that file into the text area at once, for a draft that comes back over
    // it; false, with nothing said and the document as it was, when it cannot be opened (the
    // caller says why).
    bool loadQuietly(const QString &fileName);
    // Shows an empty untitled document, the text shown before going without a step of the history.
    void showEmptyUntitled();
    // The start-up file as its argument named it; empty when none was named.
    const QString &startUpFile() const { return m_startUpArgument; }
    void setTitle(const QString &title);

    // Who is told of each save, before and after the file is written; not owned, and removed
    // before it goes.
    void addSaveObserver(SaveObserver *observer);
    void removeSaveObserver(SaveObserver *observer);

    // Looks for the copies of old texts that saves in place left when they were cut short (a
    // kill, a crash): of the document's file, or all those in the state folder when it has none.
    // A copy whose file is whole again goes; each other one is told with leftoverCopyFound().
    void lookForLeftoverCopies();
    // Opens that file as Open does, without the dialog: a copy of an old text, say. False when it
    // could not be read (which was shown), and the document is as it was.
    bool openFile(const QString &fileName);

signals:
    // The document is named anew (Open, Save As, the start-up file), or untitled (New).
    void fileNameChanged(const QString &fileName);
    void captionChanged(const QString &caption);
    void titleChanged(const QString &title);
    // A save of that file was cut short, and its former text is kept in the copy: the file may
    // hold part of the new text and part of the old one.
    void leftoverCopyFound(const QString &fileName, const QString &copyPath);
    // A save was refused for a character that the file cannot hold, which is now selected in the
    // text area: the user goes on there.
    void refusedCharacterSelected();

    // The article's own events, for those that follow the text shown (its drafts, say).
    // Another document is going into the text area, from that file.
    void loadStarted(const QString &fileName);
    // A document is in whole, from these bytes.
    void loaded(const QByteArray &bytes);
    // A large document's file is read whole while the rest of its text still goes in: from now
    // on a key typed in the text area goes in at once, where the caret stands, unless
    // holdKeysUntilLoaded() is called now.
    void readWhole(const QByteArray &bytes);
    // A key or composed text that only types, for that object, came while the keys of a load wait
    // (see holdKeysUntilLoaded()): the rest goes in meanwhile, and the receiver holds the input,
    // to give it to the object once the text and what follows it are in.
    void inputHeldForLoad(QObject *receiver, const QEvent &input);
    // The rest of a file whose start was shown could not be read: the former document is back.
    void loadFailed();
    // New is about to empty the document.
    void emptying();
    // New emptied the document, as one step of the text area's undo history that has just ended.
    void emptied();

private:
    class NewDocumentNaming;

    bool load(const QString &fileName);
    void settleObservers();
    void restoreAfterFailedRead(const ArticleFile::FileError &error);
    bool write(const QString &fileName);
    bool changedOnDiskSinceRead() const;
    void selectFirstUnencodableCharacter();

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
    std::vector<SaveObserver *> m_saveObservers;
};
