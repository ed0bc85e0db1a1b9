// SPDX-License-Identifier: MIT
// The main window's Edit menu: the text area's own editing, the find bar, Go to Line, and the
// status bar's caret place and word count.
#include "MainWindow.h"

#include "CheckControl.h"
#include "EditBuffer.h"
#include "FindBar.h"
#include "GoToLineDialog.h"
#include "SettingsFile.h"
#include "SpellingControl.h"
#include "StatusIndicators.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QStatusBar>
#include <QTextCursor>

// Wires the Edit menu to the text area and carries out its commands. Signals from the text area,
// its edit stream, the clipboard and the find bar all lead to enableEditItems, which works out the
// items' state afresh, so the order in which they arrive does not matter. runEditCommand passes a
// chosen command to the text area or to a helper. The spelling and check helpers are made here, so
// this must run before their commands do; the find bar and the line dialog are made on first use.
void MainWindow::setUpEditing()
{
    m_statusIndicators = new StatusIndicators(textArea, m_statusBar);

    connect(textArea, &EditBuffer::undoAvailable, this, &MainWindow::enableEditItems);
    connect(textArea, &EditBuffer::redoAvailable, this, &MainWindow::enableEditItems);
    connect(textArea, &EditBuffer::copyAvailable, this, &MainWindow::enableEditItems);
    connect(textArea, &EditBuffer::selectionChanged, this, &MainWindow::enableEditItems);
    // Another document brings its own history.
    connect(textArea->editStream(), &EditStream::changed, this, [this](const TextChange &change) {
        // Ordinary edits are left to the signals connected above; only a swapped document needs
        // this extra refresh.
        if (change.documentReplaced)
            enableEditItems();
    });
    // Paste depends on the clipboard, which other programs can change while the text area itself
    // signals nothing.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::enableEditItems);
    enableEditItems();

    using C = MenuTable::Command;
    SpellingControl::MenuItems spellingItems;
    spellingItems.spelling = menuItem(C::SpellingMenu)->menu();
    spellingItems.checkSpelling = menuItem(C::CheckSpelling);
    spellingItems.language = menuItem(C::LanguageMenu)->menu();
    spellingItems.next = menuItem(C::NextMisspelling);
    spellingItems.previous = menuItem(C::PreviousMisspelling);
    m_spelling = new SpellingControl(textArea, spellingItems, SettingsFile::settingsFolder(), this);
    connect(m_spelling, &SpellingControl::message, m_statusBar, [this](const QString &text) {
        m_statusBar->showMessage(text, 5000);
    });
    connect(m_spelling, &SpellingControl::messageWithdrawn, this, &MainWindow::withdrawMessage);
    // Started after its message signals are connected, so that nothing it reports goes unheard.
    m_spelling->startAfterFirstPaint();

    m_check = new CheckControl(textArea, this, m_statusBar, menuItem(C::ProblemsList),
                               SettingsFile::settingsFolder(), this);
    connect(m_check, &CheckControl::message, m_statusBar, [this](const QString &text) {
        m_statusBar->showMessage(text, 5000);
    });
    connect(m_check, &CheckControl::messageWithdrawn, this, &MainWindow::withdrawMessage);
}

GoToLineDialog *MainWindow::goToLineDialog()
{
    // Made at the first request and kept, so later requests get the same dialog.
    if (!m_goToLine)
        m_goToLine = new GoToLineDialog(textArea, this);
    return m_goToLine;
}

FindBar *MainWindow::findBar()
{
    if (!m_findBar) {
        m_findBar = new FindBar(textArea, this);
        connect(m_findBar, &FindBar::message, m_statusBar, [this](const QString &text) {
            m_statusBar->showMessage(text, 5000);
        });
        connect(m_findBar, &FindBar::messageWithdrawn, this, &MainWindow::withdrawMessage);
        // The first search thus turns on Find Next and Find Previous, which stay disabled until
        // then.
        connect(m_findBar, &FindBar::searchedChanged, this, &MainWindow::enableEditItems);
    }
    return m_findBar;
}

// Only the message itself goes: another one shown since stays.
void MainWindow::withdrawMessage(const QString &text)
{
    // The text is the only mark of whose message it is. Once the five seconds are up the bar is
    // empty, and a late withdrawal changes nothing.
    if (m_statusBar->currentMessage() == text)
        m_statusBar->clearMessage();
}

void MainWindow::enableEditItems()
{
    using C = MenuTable::Command;
    // Fetched at each call, since a load may have put another document in the text area.
    const QTextDocument *document = textArea->document();
    const bool selected = textArea->textCursor().hasSelection();
    menuItem(C::Undo)->setEnabled(document->isUndoAvailable());
    menuItem(C::Redo)->setEnabled(document->isRedoAvailable());
    menuItem(C::Cut)->setEnabled(selected);
    menuItem(C::Copy)->setEnabled(selected);
    menuItem(C::Delete)->setEnabled(selected);
    menuItem(C::Paste)->setEnabled(textArea->canPaste());
    // Reads the member rather than calling findBar(), which would build the bar during set-up,
    // when this first runs.
    const bool searched = m_findBar && m_findBar->hasSearched();
    menuItem(C::FindNext)->setEnabled(searched);
    menuItem(C::FindPrevious)->setEnabled(searched);
}

void MainWindow::runEditCommand(MenuTable::Command command)
{
    using C = MenuTable::Command;
    // Their chords work from the dialogs too, and act here: the window comes to the front.
    if (command == C::Find || command == C::FindNext || command == C::FindPrevious || command == C::Replace ||
        command == C::GoToLine || command == C::NextMisspelling || command == C::PreviousMisspelling ||
        command == C::NextProblem || command == C::PreviousProblem || command == C::GoToMatchingTag) {
        // Raising only changes the stacking order; activating also moves the keyboard focus from
        // the dialog to this window.
        raise();
        activateWindow();
    }
    switch (command) {
    case C::Undo: textArea->undo(); break;
    case C::Redo: textArea->redo(); break;
    case C::Cut: textArea->cut(); break;
    case C::Copy: textArea->copy(); break;
    case C::Paste: textArea->paste(); break;
    case C::Delete: {
        // As the Delete key does it: one step of the text area's undo.
        QTextCursor cursor = textArea->textCursor();
        // textCursor() gives a copy, so the edit is made through it and the copy is then set back.
        // With nothing selected, no text is removed.
        cursor.removeSelectedText();
        textArea->setTextCursor(cursor);
        break;
    }
    case C::SelectAll: textArea->selectAll(); break;
    // The getter makes the bar if there is none yet, so these cases need no null check.
    case C::Find: findBar()->openFind(); break;
    case C::FindNext: findBar()->findNext(); break;
    case C::FindPrevious: findBar()->findPrevious(); break;
    case C::Replace: findBar()->openReplace(); break;
    case C::GoToLine: goToLineDialog()->ask(); break;
    case C::CheckSpelling: m_spelling->setChecking(menuItem(C::CheckSpelling)->isChecked()); break;
    case C::NextMisspelling: m_spelling->goToMisspelling(true); break;
    case C::PreviousMisspelling: m_spelling->goToMisspelling(false); break;
    // The item is checkable: it has already changed its check.
    case C::ProblemsList: m_check->setListShown(menuItem(C::ProblemsList)->isChecked()); break;
    case C::NextProblem: m_check->goToProblem(true); break;
    case C::PreviousProblem: m_check->goToProblem(false); break;
    case C::GoToMatchingTag: m_check->goToMatchingTag(); break;
    // Commands that belong to other menus fall through here without effect.
    default: break;
    }
}
