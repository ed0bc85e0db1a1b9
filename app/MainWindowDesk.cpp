// SPDX-License-Identifier: MIT
// The main window's desk: File > Open Recent, File > New Window and Open in New Window, the notice
// of a file that looks like UTF-8 text, the document's state in the status bar, and Help > Keys
// and Commands.
#include "MainWindow.h"

#include "SaveObserver.h"

#include "ActiveWindowKeeper.h"
#include "Application.h"
#include "Document.h"
#include "EditBuffer.h"
#include "EncodingBar.h"
#include "EncodingCheck.h"
#include "KeysWindow.h"
#include "RecentFiles.h"
#include "SettingsFile.h"
#include "Utf8Check.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>

namespace {

constexpr int MessageMs = 5000;

} // namespace

void MainWindow::setUpDesk()
{
    using C = MenuTable::Command;
    m_recentFiles = std::make_unique<RecentFileList>(SettingsFile::settingsFolder());
    QMenu *recent = menuItem(C::RecentMenu)->menu();
    recent->setToolTipsVisible(true);
    // Read when the menu opens, never at start: another copy may have changed the list meanwhile.
    connect(recent, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    // Until then it holds its last item alone, so that it is a menu that opens.
    recent->addAction(QStringLiteral("&Clear List"))->setEnabled(false);
    connect(m_document.get(), &Document::fileNameChanged, this, &MainWindow::noteRecent);

    m_programStarter = [](const QStringList &arguments) {
        return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    };

    m_encodingCheck = new EncodingCheck(this);
    connect(m_document.get(), &Document::loadStarted, this, &MainWindow::hideEncodingBar);
    connect(m_document.get(), &Document::emptied, this, &MainWindow::hideEncodingBar);
    connect(m_document.get(), &Document::loaded, m_encodingCheck, &EncodingCheck::check);
    connect(m_encodingCheck, &EncodingCheck::checked, this, &MainWindow::showEncodingBar);

    // The caption's text is fixed, so the usual mark of unsaved text goes to the status bar.
    m_modified = new QLabel(m_statusBar);
    m_modified->setObjectName(QStringLiteral("ModifiedIndicator"));
    m_modified->setAccessibleName(QStringLiteral("Document state"));
    m_modified->setMinimumWidth(m_modified->fontMetrics().horizontalAdvance(QStringLiteral("Modified")) + 8);
    m_statusBar->addPermanentWidget(m_modified);
    // The modified flag is the document's own, and another document is shown after a load.
    connect(textArea->editStream(), &EditStream::changed, this, [this](const TextChange &change) {
        if (change.documentReplaced)
            followModified();
    });
    m_savesNoted = std::make_unique<SavesFollower>(*m_document, [this](const QString &fileName) {
        textArea->document()->setModified(false);
        noteRecent(fileName);
    });
    // After New there is no file for the text to differ from.
    connect(m_document.get(), &Document::emptied, this, [this] { textArea->document()->setModified(false); });
    followModified();
}

void MainWindow::runDeskCommand(MenuTable::Command command)
{
    using C = MenuTable::Command;
    switch (command) {
    case C::NewWindow:
        startProgram({});
        break;
    case C::OpenInNewWindow: {
        ActiveWindowKeeper keeper;
        const QString fileName = m_document->chooseFileToOpen();
        if (!fileName.isEmpty())
            startProgram({QFileInfo(fileName).absoluteFilePath()});
        break;
    }
    case C::KeysAndCommands:
        if (!m_keysWindow)
            m_keysWindow = new KeysWindow(this);
        m_keysWindow->showWindow();
        break;
    default:
        break;
    }
}

// File > Open Recent --------------------------------------------------------------------------

void MainWindow::fillRecentMenu()
{
    QMenu *menu = menuItem(MenuTable::Command::RecentMenu)->menu();
    menu->clear();
    const QStringList files = m_recentFiles->files();
    for (qsizetype index = 0; index < files.size(); ++index) {
        const QString fileName = files.at(index);
        QAction *item = menu->addAction(RecentFiles::menuCaption(index, fileName));
        item->setObjectName(QStringLiteral("RecentFile%1").arg(index + 1));
        item->setToolTip(fileName);
        item->setStatusTip(fileName);
        // A file that is gone stays in the list, shown disabled, until it is back or the list is
        // cleared: it may be on a disk that is not mounted now.
        item->setEnabled(QFileInfo(fileName).isFile());
        connect(item, &QAction::triggered, this, [this, fileName] { openRecent(fileName); });
    }
    if (!files.isEmpty())
        menu->addSeparator();
    QAction *clear = menu->addAction(QStringLiteral("&Clear List"));
    clear->setObjectName(QStringLiteral("ClearRecent1"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, &MainWindow::clearRecent);
}

void MainWindow::openRecent(const QString &fileName)
{
    // Gone since the menu was shown.
    if (!QFileInfo(fileName).isFile()) {
        showRecentFailure(m_recentFiles->remove(fileName));
        Application::showError(
            QStringLiteral("Cannot open file %1: it is no longer there, and was taken off the list").arg(fileName),
            this);
        return;
    }
    ActiveWindowKeeper keeper;
    m_activeWindowKeeper = &keeper;
    m_document->openChosen(fileName);
    m_activeWindowKeeper = nullptr;
}

void MainWindow::clearRecent()
{
    showRecentFailure(m_recentFiles->clear());
}

// A file opened or saved: it goes first in the list, once the event loop is free, so that the
// start-up file's note never holds up the first paint.
void MainWindow::noteRecent(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, fileName] { showRecentFailure(m_recentFiles->add(fileName)); });
}

void MainWindow::showRecentFailure(const std::optional<QString> &reason)
{
    if (reason)
        m_statusBar->showMessage(QStringLiteral("The list of recent articles could not be kept: ") + *reason,
                                 MessageMs);
}

// New windows ---------------------------------------------------------------------------------

void MainWindow::startProgram(const QStringList &arguments)
{
    if (!m_programStarter(arguments))
        Application::showError(QStringLiteral("Cannot start a new window of the editor"), this);
}

// A file that looks like UTF-8 ----------------------------------------------------------------

void MainWindow::showEncodingBar(bool looksLikeUtf8)
{
    if (!looksLikeUtf8) {
        hideEncodingBar();
        return;
    }
    // Made when first needed, so that until then it is no part of the window.
    if (!m_encodingBar) {
        m_encodingHolder = new QToolBar(this);
        m_encodingHolder->setObjectName(QStringLiteral("EncodingToolBar"));
        m_encodingHolder->setAccessibleName(QStringLiteral("UTF-8 notice"));
        m_encodingHolder->setMovable(false);
        m_encodingHolder->setFloatable(false);
        m_encodingHolder->toggleViewAction()->setVisible(false);
        m_encodingBar = new EncodingBar(m_encodingHolder);
        m_encodingHolder->addWidget(m_encodingBar);
        addToolBar(Qt::TopToolBarArea, m_encodingHolder);
        connect(m_encodingBar, &EncodingBar::convertRequested, this, &MainWindow::convertFromUtf8);
        connect(m_encodingBar, &EncodingBar::keepRequested, this, [this] {
            hideEncodingBar();
            textArea->setFocus();
        });
    }
    m_encodingHolder->show();
}

void MainWindow::hideEncodingBar()
{
    m_encodingCheck->forget();
    if (m_encodingHolder)
        m_encodingHolder->hide();
}

// Read again as UTF-8 from the text as it stands, so that edits made meanwhile are kept: one step
// of the undo history, which Undo takes back.
void MainWindow::convertFromUtf8()
{
    if (!m_document->finishLoading())
        return;
    // A large article takes a while to read again and lay out anew.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString shown = textArea->rawText();
    const ArticleFile::Utf8Conversion conversion = ArticleFile::convertFromUtf8(shown);
    if (conversion.outcome != ArticleFile::Utf8Conversion::Outcome::Converted) {
        QApplication::restoreOverrideCursor();
        // The first character that stops it is selected, as a refused save selects its own.
        if (!conversion.unencodable.isEmpty()) {
            const ArticleFile::UnencodableCharacter &first = conversion.unencodable.first();
            QTextCursor cursor = textArea->textCursor();
            cursor.setPosition(int(first.offset));
            cursor.setPosition(int(first.offset + ArticleFile::utf8Length(first.character)), QTextCursor::KeepAnchor);
            textArea->setTextCursor(cursor);
            textArea->ensureCursorVisible();
        }
        Application::showError(ArticleFile::conversionRefusal(conversion), this);
        textArea->setFocus();
        return;
    }
    textArea->replaceRanges({{0, int(shown.size()), conversion.text}});
    QApplication::restoreOverrideCursor();
    QTextCursor cursor = textArea->textCursor();
    cursor.movePosition(QTextCursor::Start);
    textArea->setTextCursor(cursor);
    hideEncodingBar();
    textArea->setFocus();
}

// The document's state --------------------------------------------------------------------------

void MainWindow::followModified()
{
    disconnect(m_modifiedConnection);
    m_modifiedConnection =
        connect(textArea->document(), &QTextDocument::modificationChanged, this, &MainWindow::showModified);
    showModified(textArea->document()->isModified());
}

void MainWindow::showModified(bool modified)
{
    m_modified->setText(modified ? QStringLiteral("Modified") : QString());
}
