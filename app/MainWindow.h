// SPDX-License-Identifier: MIT
// The main window: the text area, the menu built from the menu table, the actions that its items
// and chords run, the resize rule, and the document's name.
#pragma once

#include "ArticleFileSystem.h"
#include "FileDialogs.h"
#include "Markup.h"
#include "MenuTable.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ActiveWindowKeeper;
class DocumentLoader;
class DraftKeeper;
class EditBuffer;
class FindBar;
class GoToLineDialog;
class StatusIndicators;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class InsertDialog;
class ProgramWindows;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Opens the start-up file named by the program's arguments as QApplication::arguments() gives
    // them: the program's name, then the start-up file. The dialogs that the menu shows are
    // reached through the set of windows.
    MainWindow(const QStringList &arguments, const ProgramWindows &windows, QWidget *parent = nullptr);
    ~MainWindow() override;

    EditBuffer *textArea = nullptr;
    QString currentFileName;
    FileDialog openDialog{FileDialog::Kind::Open};
    FileDialog saveDialog{FileDialog::Kind::Save};
    // What asks the user for file names and about overwriting; tests answer through their own.
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);
    // A large document goes into textArea from the event loop after Open shows its start.
    bool isLoadingDocument() const;
    void finishLoadingDocument();

    void setDocumentCaption(const QString &name);
    void runCommand(MenuTable::Command command);
    // The menu item of that designer name, for the menu bar and for tests.
    QAction *menuItem(const QString &objectName) const;

    // Edit (MainWindowEdit.cpp): the find bar, Go to Line, and the caret's place and the word count
    // in the status bar.
    // Made when it is first asked for, so that until then it is no part of the window at all (not
    // even, hidden, for screen readers).
    FindBar *findBar();
    GoToLineDialog *goToLineDialog() const { return m_goToLine; }
    StatusIndicators *statusIndicators() const { return m_statusIndicators; }

    // File
    void newDocument();
    void open();
    void save();
    void saveAs();

    // From now on the unsaved text is kept as a draft in that folder; a draft left there by a run
    // that ended (of the start-up file, or the latest one when no file was named) is brought back
    // on top of its file as one step of the text area's undo history.
    void keepDrafts(const QString &folder);
    // Puts the draft on the disk now and waits until it is there (the program is about to end).
    void flushDraft();

    // textArea's size for the size of the client area between the menu bar and the status bar:
    // as high as that area and a margin narrower, never negative. On the classic frame (4 pixel
    // borders, 19 pixel caption and menu bar) that is the outer size less 10 and 65 pixels.
    static QSize textAreaSizeForClientSize(QSize client);

    static constexpr int RestoredClientWidth = 710;
    static constexpr int RestoredClientHeight = 478;
    // textArea stands this far in from the client area's left edge, and as far from its right.
    static constexpr int TextAreaSideMargin = 1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openStartUpFile(const QStringList &arguments);
    void fitTextArea();
    void buildMenu();
    void runFileCommand(void (MainWindow::*command)());
    void insertDirectMarkup(Markup::DirectCommand command);
    void writeAfterSelection(const QString &written);
    bool loadDocument(const QString &fileName);
    void restoreDocumentAfterFailedRead(const ArticleFile::FileError &error);
    bool saveDocument(const QString &fileName);
    bool changedOnDiskSinceRead() const;
    void selectFirstUnencodableCharacter();
    static void showInsertDialog(InsertDialog *dialog);
    // Edit (MainWindowEdit.cpp).
    void setUpEditing();
    void runEditCommand(MenuTable::Command command);
    void enableEditItems();
    // Drafts (MainWindowDrafts.cpp): what the file commands tell them.
    void restoreDraft(const QString &folder);
    void draftBeforeLoad(const QString &fileName);
    void draftAfterLoad(const QByteArray &bytes);
    void draftAfterFailedRead();
    void draftAfterSave(const QString &fileName, const QString &text);
    void draftAfterNew();
    std::function<void(bool named)> draftFollowsNew();

    const ProgramWindows &m_windows;
    QWidget *m_client = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QHash<QString, QAction *> m_menuItems;
    std::unique_ptr<FileDialogs> m_fileDialogs = std::make_unique<DesktopFileDialogs>();
    DocumentLoader *m_documentLoader = nullptr;
    // What a load that fails after showing the start of the file gives back.
    QString m_fileNameBeforeLoad;
    QString m_captionBeforeLoad;
    // The file as this window last read or wrote it, so that Save notices another program's save.
    struct DiskVersion {
        QString fileName;
        ArticleFile::FileIdentity identity;
    };
    std::optional<DiskVersion> m_diskVersion;
    std::optional<DiskVersion> m_diskVersionBeforeLoad;
    // While a file command runs: what keeps the window it was started from active afterwards.
    ActiveWindowKeeper *m_activeWindowKeeper = nullptr;
    std::unique_ptr<DraftKeeper> m_drafts;
    // The start-up file as named, and its bytes until drafts are kept (nothing records before).
    QString m_startUpArgument;
    QByteArray m_startUpBytes;
    bool m_startUpLoaded = false;
    QString m_loadingFileName;
    FindBar *m_findBar = nullptr;
    GoToLineDialog *m_goToLine = nullptr;
    StatusIndicators *m_statusIndicators = nullptr;
};
