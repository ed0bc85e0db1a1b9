// SPDX-License-Identifier: MIT
// The main window: the text area, the menu built from the menu table, the handlers of every menu
// item, the resize rule, and the document's name.
#pragma once

#include "FileDialogs.h"
#include "MenuTable.h"

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <memory>

class DocumentLoader;
class EditBuffer;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class InsertDialog;

class TForm1 : public QMainWindow
{
    Q_OBJECT

public:
    // Runs FormCreate with the program's arguments as QApplication::arguments() gives them: the
    // program's name, then the start-up file.
    explicit TForm1(const QStringList &arguments, QWidget *parent = nullptr);

    EditBuffer *Memo1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QString CurrentFileName;
    FileDialog OpenDialog1{FileDialog::Kind::Open};
    FileDialog SaveDialog1{FileDialog::Kind::Save};
    // What asks the user for file names and about overwriting; tests answer through their own.
    void setFileDialogs(std::unique_ptr<FileDialogs> dialogs);
    // A large document goes into Memo1 from the event loop after Open shows its start.
    bool isLoadingDocument() const;
    void finishLoadingDocument();

    void SetDocumentCaption(const QString &name);
    void runCommand(MenuTable::Command command);
    // The menu item of that designer name, for the menu bar and for tests.
    QAction *menuItem(const QString &objectName) const;

    // File
    void N2Click();
    void Open1Click();
    void Save2Click();
    void Save1Click();
    void Exit2Click();
    // Insert: dialogs
    void ArticleHeader1Click();
    void Link1Click();
    void Advanced1Click();
    void NormalImage1Click();
    void ImageMap2Click();
    void ImageMapLink1Click();
    void Table1Click();
    void NewRow1Click();
    void NewCell1Click();
    void Paragraph1Click();
    void HorizontalRule1Click();
    void Space1Click();
    void About1Click();
    // Insert: direct markup
    void Bold1Click();
    void Italics1Click();
    void Underlined1Click();
    void Centertext1Click();
    void PreformattedText1Click();
    void LineBreak1Click();
    void SoftBreak1Click();
    // Special characters
    void N4Click();
    void N5Click();
    void N6Click();
    void N7Click();
    void N9Click();
    void N10Click();
    void N11Click();
    void N12Click();

    // Memo1's size for an outer window size: 10 pixels narrower and 65 lower, never negative.
    static QSize memoSizeForOuterSize(QSize outer);

    static constexpr int RestoredClientWidth = 710;
    static constexpr int RestoredClientHeight = 478;
    static constexpr int MemoHeightMargin = 65;
    static constexpr int MemoWidthMargin = 10;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    void FormResize();
    void buildMenu();
    void writeAfterSelection(const QString &written);
    bool loadDocument(const QString &fileName);
    bool saveDocument(const QString &fileName);
    static void showInsertDialog(InsertDialog *dialog);

    QHash<QString, QAction *> m_menuItems;
    std::unique_ptr<FileDialogs> m_fileDialogs = std::make_unique<DesktopFileDialogs>();
    DocumentLoader *m_documentLoader = nullptr;
};

// The main window of the run.
extern TForm1 *Form1;
