// SPDX-License-Identifier: MIT
// The main window: the text area, the menu built from the menu table, the actions that its items
// and chords run, the resize rule, the status bar, and the caption that names the document.
#pragma once

#include "Markup.h"
#include "MenuTable.h"
#include "SavesFollower.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace ViewSettings {
struct Settings;
}

class ActiveWindowKeeper;
class Document;
class DocumentDrafts;
class EditBuffer;
class EncodingBar;
class EncodingCheck;
class KeysWindow;
class RecentFileList;
class QLabel;
class QToolBar;
class FindBar;
class FormerTextNotice;
class GoToLineDialog;
class SpellingControl;
class CheckControl;
class StatusIndicators;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class InsertDialog;
class ProgramWindows;
class PreviewFollower;
class QSplitter;

namespace Preview {
class PreviewPane;
struct ProofDetails;
}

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
    // The article that textArea shows: its file and its commands.
    Document *document() const { return m_document.get(); }
    // The drafts of its unsaved text, which File > Unsaved Drafts shows.
    DocumentDrafts *drafts() const { return m_drafts.get(); }

    void runCommand(MenuTable::Command command);
    // The menu item that runs the command (for a menu, its menu's own item); null for None.
    QAction *menuItem(MenuTable::Command command) const;

    // Edit (MainWindowEdit.cpp): the find bar, Go to Line, and the caret's place and the word count
    // in the status bar.
    // Made when it is first asked for, so that until then it is no part of the window at all (not
    // even, hidden, for screen readers).
    FindBar *findBar();
    // Made when it is first asked for, then kept with what it was last given.
    GoToLineDialog *goToLineDialog();
    StatusIndicators *statusIndicators() const { return m_statusIndicators; }
    // Edit > Spelling, the underlines and the context menu's suggestions.
    SpellingControl *spelling() const { return m_spelling; }
    // The article check: the problems marked and listed, the moves to them and to matching tags.
    CheckControl *articleCheck() const { return m_check; }

    // The preview (MainWindowPreview.cpp): View > Preview beside the text, made when first shown.
    Preview::PreviewPane *previewPane();
    bool isPreviewShown() const;
    void setPreviewShown(bool shown);
    QSplitter *splitter() const { return m_splitter; }

    // The desk (MainWindowDesk.cpp): File > Open Recent, the new windows, the UTF-8 notice, the
    // document's state in the status bar and Help > Keys and Commands.
    // Starts another copy of the program with these arguments (none, or a file to open); false
    // when it could not be started. Tests put a stand-in in its place.
    using ProgramStarter = std::function<bool(const QStringList &arguments)>;
    void setProgramStarter(ProgramStarter starter) { m_programStarter = std::move(starter); }
    // Null until a file that looks like UTF-8 text is shown.
    EncodingBar *encodingBar() const { return m_encodingBar; }
    // Null until Help > Keys and Commands is first chosen.
    KeysWindow *keysWindow() const { return m_keysWindow; }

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
    void fitTextArea();
    void buildMenu();
    void runFileCommand(void (Document::*command)());
    void showUnsavedDrafts();
    void goOnInTextArea();
    void insertDirectMarkup(Markup::DirectCommand command);
    void writeAfterSelection(const QString &written);
    static void showInsertDialog(InsertDialog *dialog);
    // Edit (MainWindowEdit.cpp).
    void setUpEditing();
    void runEditCommand(MenuTable::Command command);
    void enableEditItems();
    void withdrawMessage(const QString &text);
    // View (MainWindowView.cpp).
    void setUpView();
    void runViewCommand(MenuTable::Command command);
    void showLineNumbers(bool shown);
    void highlightCurrentLine(bool highlighted);
    void wrapWords(bool wrap);
    void keepTextSize(qreal points);
    void keepView(const std::function<void(ViewSettings::Settings &)> &change);
    // The preview (MainWindowPreview.cpp).
    void setUpPreview();
    void togglePreview();
    void savePreviewSettings();
    void applyPreviewWidth();
    void followCaretInPreview();
    void followScrollInPreview();
    void followArticleFolder();
    void goToPreviewSource(int line, int column);
    Preview::ProofDetails proofDetails() const;
    bool proofUnderWay();
    void printProof();
    void exportProof();
    void showProofFailure(const QString &message);
    // The desk (MainWindowDesk.cpp).
    void setUpDesk();
    void runDeskCommand(MenuTable::Command command);
    void fillRecentMenu();
    void openRecent(const QString &fileName);
    void clearRecent();
    void noteRecent(const QString &fileName);
    void showRecentFailure(const std::optional<QString> &reason);
    void startProgram(const QStringList &arguments);
    void showEncodingBar(bool looksLikeUtf8);
    void hideEncodingBar();
    void convertFromUtf8();
    void followModified();
    void showModified(bool modified);

    const ProgramWindows &m_windows;
    QWidget *m_client = nullptr;
    // The text and, when shown, the preview beside it.
    QSplitter *m_splitter = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QHash<MenuTable::Command, QAction *> m_commandItems;
    FormerTextNotice *m_formerText = nullptr;
    // While a file command runs: what keeps the window it was started from active afterwards.
    ActiveWindowKeeper *m_activeWindowKeeper = nullptr;
    // Goes before the text area that it works on.
    std::unique_ptr<Document> m_document;
    // After the document, so that they go first: they stop following it and the text area before
    // anything else goes.
    std::unique_ptr<DocumentDrafts> m_drafts;
    FindBar *m_findBar = nullptr;
    GoToLineDialog *m_goToLine = nullptr;
    StatusIndicators *m_statusIndicators = nullptr;
    SpellingControl *m_spelling = nullptr;
    CheckControl *m_check = nullptr;
    // Where the View menu's choices are kept; empty when nowhere.
    QString m_viewSettingsFolder;
    // The preview.
    Preview::PreviewPane *m_preview = nullptr;
    PreviewFollower *m_previewFollower = nullptr;
    int m_previewWidth = 0;
    bool m_previewWidthPending = false;
    bool m_proofUnderWay = false;
    QTimer m_previewSettingsSave;
    // The desk.
    std::unique_ptr<RecentFileList> m_recentFiles;
    ProgramStarter m_programStarter;
    EncodingCheck *m_encodingCheck = nullptr;
    QToolBar *m_encodingHolder = nullptr;
    EncodingBar *m_encodingBar = nullptr;
    QLabel *m_modified = nullptr;
    QMetaObject::Connection m_modifiedConnection;
    KeysWindow *m_keysWindow = nullptr;
    // What the desk follows of the saves: the text is the file's again, and the file is recent.
    std::unique_ptr<SavesFollower> m_savesNoted;
};
