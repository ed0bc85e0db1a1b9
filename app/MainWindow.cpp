// SPDX-License-Identifier: MIT
#include "MainWindow.h"

#include "AboutBox.h"
#include "CheckControl.h"
#include "ActiveWindowKeeper.h"
#include "Application.h"
#include "ArticleHeaderDialog.h"
#include "DesktopFileDialogs.h"
#include "Document.h"
#include "DocumentDrafts.h"
#include "EditBuffer.h"
#include "FontStyleDialog.h"
#include "FormerTextNotice.h"
#include "ImageDialog.h"
#include "ImagemapLinkDialog.h"
#include "KeyIdentity.h"
#include "LinkDialog.h"
#include "ParagraphDialog.h"
#include "ProgramWindows.h"
#include "RecentFiles.h"
#include "TableDialog.h"
#include "UnsavedDraftsDialog.h"
#include "ValueDialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVector>

MainWindow::MainWindow(const QStringList &arguments, const ProgramWindows &windows, QWidget *parent)
    : QMainWindow(parent), m_windows(windows)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vellora-dtp-32.png")));

    // The text area is placed by the resize rule, not by a layout, so the central widget has none.
    // The central widget is exactly the client area between the menu bar and the status bar,
    // whatever frame the desktop draws around the window, so the rule follows its size.
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    m_splitter = new QSplitter(Qt::Horizontal, m_client);
    m_splitter->setObjectName(QStringLiteral("PreviewSplitter1"));
    m_splitter->move(TextAreaSideMargin, 0);
    textArea = new EditBuffer(m_splitter);
    m_splitter->addWidget(textArea);
    m_client->installEventFilter(this);
    textArea->setAccessibleName(QStringLiteral("Article text"));
    textArea->setAccessibleDescription(QStringLiteral(
        "The raw text of the article with its markup tags, which the menu commands write at the selection"));

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setFixedHeight(19);
    m_statusBar->setSizeGripEnabled(true);
    setStatusBar(m_statusBar);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(m_menuBar);
    buildMenu();
    setUpEditing();
    setUpView();

    resize(RestoredClientWidth, RestoredClientHeight + m_menuBar->sizeHint().height());
    textArea->setFocus();
    setWindowIconText(Application::title());

    m_document = std::make_unique<Document>(textArea, std::make_unique<DesktopFileDialogs>(this), Application::title());
    setWindowTitle(m_document->caption());
    connect(m_document.get(), &Document::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_document.get(), &Document::titleChanged, this, [](const QString &title) { Application::setTitle(title); });
    connect(m_document.get(), &Document::refusedCharacterSelected, this, &MainWindow::goOnInTextArea);
    // The chords that the program's dispatch would run (an entity, a line break) are commands too.
    m_document->setCommandKeyTest(
        [](const QKeyEvent &key) { return MenuTable::findChord(KeyIdentity::chordForKeyEvent(key)) != nullptr; });
    // The file may be half new, half old: the status bar says where its former text is, and a
    // button beside it opens that copy.
    m_formerText = new FormerTextNotice(m_statusBar);
    connect(m_document.get(), &Document::leftoverCopyFound, m_formerText, &FormerTextNotice::show);
    connect(m_formerText, &FormerTextNotice::openRequested, m_document.get(), &Document::openFile);
    // Before the start-up file goes in, whose bytes drafts turned on right after start from.
    m_drafts = std::make_unique<DocumentDrafts>(*m_document, textArea);
    connect(m_drafts.get(), &DocumentDrafts::message, m_statusBar,
            [this](const QString &message) { m_statusBar->showMessage(message); });
    connect(m_drafts.get(), &DocumentDrafts::withdrawn, m_statusBar, [this](const QString &message) {
        if (m_statusBar->currentMessage() == message)
            m_statusBar->clearMessage();
    });
    setUpDesk();
    // The pictures' files are looked for beside the article.
    connect(m_document.get(), &Document::fileNameChanged, m_check, &CheckControl::setArticleFile);
    setUpPreview();
    m_document->openStartUpFile(arguments);
}

MainWindow::~MainWindow()
{
    // The pane's width, when the author has only just set it.
    if (m_previewSettingsSave.isActive())
        savePreviewSettings();
}

void MainWindow::buildMenu()
{
    QVector<QMenu *> open; // the menu at each depth on the way down to the current entry
    for (const MenuTable::Entry &entry : MenuTable::entries()) {
        const QString caption = QString::fromUtf8(entry.caption);
        const QString name = QString::fromLatin1(entry.objectName);
        open.resize(entry.depth);
        QMenu *parentMenu = entry.depth > 0 ? open.at(entry.depth - 1) : nullptr;
        QAction *action = nullptr;
        switch (entry.kind) {
        case MenuTable::Kind::Menu: {
            QMenu *menu = parentMenu ? parentMenu->addMenu(caption) : m_menuBar->addMenu(caption);
            menu->setObjectName(name);
            open.append(menu);
            action = menu->menuAction();
            break;
        }
        case MenuTable::Kind::Separator:
            action = parentMenu->addSeparator();
            break;
        case MenuTable::Kind::Item: {
            // The chord is shown after a tab and never registered as a Qt shortcut: chords are
            // matched by the program's own dispatch, in menu order, before any control sees them.
            QString text = caption;
            if (entry.chord != 0)
                text += QLatin1Char('\t') + MenuTable::chordText(entry.chord);
            else if (entry.shownKey != QKeySequence::UnknownKey)
                text += QLatin1Char('\t') + QKeySequence(entry.shownKey).toString(QKeySequence::NativeText);
            action = parentMenu->addAction(text);
            const MenuTable::Command command = entry.command;
            connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
            break;
        }
        }
        action->setObjectName(name);
        if (entry.hidden)
            action->setVisible(false);
        if (entry.command != MenuTable::Command::None && !m_commandItems.contains(entry.command))
            m_commandItems.insert(entry.command, action);
    }
}

QAction *MainWindow::menuItem(MenuTable::Command command) const
{
    return m_commandItems.value(command);
}

void MainWindow::runCommand(MenuTable::Command command)
{
    using C = MenuTable::Command;
    switch (command) {
    case C::None: case C::SpellingMenu: case C::LanguageMenu: case C::RecentMenu: break;
    case C::NewWindow: case C::OpenInNewWindow: case C::KeysAndCommands: runDeskCommand(command); break;
    case C::LineNumbers: case C::HighlightCurrentLine: case C::WordWrap: case C::ZoomIn: case C::ZoomOut:
    case C::NormalSize:
        runViewCommand(command);
        break;
    case C::New: m_document->newDocument(); break;
    case C::Open: runFileCommand(&Document::open); break;
    case C::Save: runFileCommand(&Document::save); break;
    case C::SaveAs: runFileCommand(&Document::saveAs); break;
    case C::UnsavedDrafts: showUnsavedDrafts(); break;
    case C::Exit: close(); break;
    case C::ArticleHeader: showInsertDialog(m_windows.articleHeaderDialog()); break;
    case C::Link: showInsertDialog(m_windows.linkDialog()); break;
    case C::Advanced: showInsertDialog(m_windows.fontStyleDialog()); break;
    case C::Bold: insertDirectMarkup(Markup::DirectCommand::Bold); break;
    case C::Italics: insertDirectMarkup(Markup::DirectCommand::Italics); break;
    case C::Underlined: insertDirectMarkup(Markup::DirectCommand::Underlined); break;
    case C::CenterText: insertDirectMarkup(Markup::DirectCommand::CenterText); break;
    case C::NormalImage: showInsertDialog(m_windows.imageDialog()); break;
    case C::ImageMap: showInsertDialog(m_windows.imagemapDialog()); break;
    case C::ImageMapLink: showInsertDialog(m_windows.imagemapLinkDialog()); break;
    case C::Table: showInsertDialog(m_windows.tableDialog()); break;
    case C::NewRow: showInsertDialog(m_windows.rowDialog()); break;
    case C::NewCell: showInsertDialog(m_windows.cellDialog()); break;
    case C::Paragraph: showInsertDialog(m_windows.paragraphDialog()); break;
    case C::LineBreak: insertDirectMarkup(Markup::DirectCommand::LineBreak); break;
    case C::SoftBreak: insertDirectMarkup(Markup::DirectCommand::SoftBreak); break;
    case C::HorizontalRule: showInsertDialog(m_windows.ruleDialog()); break;
    case C::PreformattedText: insertDirectMarkup(Markup::DirectCommand::PreformattedText); break;
    case C::Space: showInsertDialog(m_windows.spacingDialog()); break;
    case C::EntityLt: writeAfterSelection(QStringLiteral("&lt;")); break;
    case C::EntityGt: writeAfterSelection(QStringLiteral("&gt;")); break;
    case C::EntityQuot: writeAfterSelection(QStringLiteral("&quot;")); break;
    case C::EntityAmp: writeAfterSelection(QStringLiteral("&amp;")); break;
    case C::RawLt: writeAfterSelection(QStringLiteral("<")); break;
    case C::RawGt: writeAfterSelection(QStringLiteral(">")); break;
    case C::RawQuot: writeAfterSelection(QStringLiteral("\"")); break;
    case C::RawAmp: writeAfterSelection(QStringLiteral("&")); break;
    case C::Preview: togglePreview(); break;
    case C::Print: printProof(); break;
    case C::ExportPdf: exportProof(); break;
    case C::About: showInsertDialog(m_windows.aboutBox()); break;
    case C::Undo: case C::Redo: case C::Cut: case C::Copy: case C::Paste: case C::Delete: case C::SelectAll:
    case C::Find: case C::FindNext: case C::FindPrevious: case C::Replace: case C::GoToLine:
    case C::CheckSpelling: case C::NextMisspelling: case C::PreviousMisspelling:
    case C::ProblemsList: case C::NextProblem: case C::PreviousProblem: case C::GoToMatchingTag:
        runEditCommand(command);
        break;
    }
}

// The file commands ask through modal boxes, whichever window their chord was typed in; that
// window is the one to go on with once they are done.
void MainWindow::runFileCommand(void (Document::*command)())
{
    ActiveWindowKeeper keeper;
    m_activeWindowKeeper = &keeper;
    (m_document.get()->*command)();
    m_activeWindowKeeper = nullptr;
}

void MainWindow::showUnsavedDrafts()
{
    auto *dialog = new UnsavedDraftsDialog(m_drafts.get(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->refresh();
    dialog->open();
}

// A refused save has selected the character that the file cannot hold: the user goes on here,
// whichever window the command was started from.
void MainWindow::goOnInTextArea()
{
    activateWindow();
    textArea->setFocus();
    if (m_activeWindowKeeper)
        m_activeWindowKeeper->keep(this);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        fitTextArea();
    return QMainWindow::eventFilter(watched, event);
}

QSize MainWindow::textAreaSizeForClientSize(QSize client)
{
    return {qMax(0, client.width() - 2 * TextAreaSideMargin), qMax(0, client.height())};
}

void MainWindow::fitTextArea()
{
    m_splitter->resize(textAreaSizeForClientSize(m_client->size()));
    applyPreviewWidth();
}

// Direct markup ---------------------------------------------------------------------------------

void MainWindow::insertDirectMarkup(Markup::DirectCommand command)
{
    textArea->ReplaceSelection(Markup::composeDirect(command, textArea->SelectedText()));
}

void MainWindow::writeAfterSelection(const QString &written)
{
    textArea->ReplaceSelection(Markup::composeCharacterKey(written, textArea->SelectedText()));
}

// Dialogs ---------------------------------------------------------------------------------------

void MainWindow::showInsertDialog(InsertDialog *dialog)
{
    if (dialog)
        dialog->showDialog();
}
