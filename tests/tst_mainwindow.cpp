// SPDX-License-Identifier: MIT
// The main window as the user meets it: start-up state, menu tree, resize rule, and every chord
// pressed as a real key event, from the text area and from a dialog.
#include "Application.h"
#include "ArticleHeaderDialog.h"
#include "Document.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "TableDialog.h"
#include "TextAreaText.h"
#include "TextSelection.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>

#include <memory>

using MenuItems::menuItem;
using TextAreaText::documentText;
using TextSelection::select;

namespace {

// Counts the key presses that reach a control, i.e. that the chord dispatch let through.
class KeySpy : public QObject
{
public:
    // Key codes in the order they arrived, without the modifier keys; a test treats an empty list
    // as "nothing got through".
    QList<int> keys;

protected:
    // Returns false on every path, so the spy only listens and the watched control still gets each
    // event.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        // QTest::keyClick sends the modifiers as key presses of their own before the key itself.
        // Without this test a swallowed Ctrl+E would still leave Key_Control in the list and look
        // as if it had got through.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys << key;
        return false;
    }
};

// Lists a menu the way the user reads it, top to bottom. A hidden item leaves no gap or mark in
// the result, and a separator becomes "-", so one list comparison checks texts, order, grouping
// and visibility together.
QStringList visibleItems(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (action->isVisible())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs init() and cleanup() around
// each test function, and around each data row of one. No test therefore sees text, dialogs or
// window sizes left by another, and each can be run alone.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsUntitledAndFocused();
    void dialogIsMadeOnItsFirstChordAndKept();
    void menuTree();
    // A slot with the _data suffix fills the table for the slot of the same name, which then runs
    // once per row. Renaming one means renaming the other.
    void memoSizeRule_data();
    void memoSizeRule();
    void resizeRule_data();
    void resizeRule();
    void chordsFromTheTextArea_data();
    void chordsFromTheTextArea();
    void usedUpKeysNeverReachTheControl_data();
    void usedUpKeysNeverReachTheControl();
    void ctrlNRunsNew();
    void chordInADialogActsOnTheText();
    void chordsDoNothingWhileAModalBoxIsOpen();
    void selectionIsKeptButNotDrawnWhileUnfocused();
    void menuItemsRunTheSameCommands();
    void eachCommandFindsTheItemOfItsRow();
    void largeSelectionsKeepEveryByte_data();
    void largeSelectionsKeepEveryByte();
    void autoRepeatWritesOncePerRepeat();
    void insertionIsNotUndoable();
    void exitClosesTheProgram();

private:
    // Owns the windows of the current test. It is set in init() and emptied in cleanup(), so
    // pointers taken from it are valid only inside one test.
    std::unique_ptr<ProgramWindows> m_windows;
    // Looked up afresh on each call, since the text area is a different object in every test.
    EditBuffer *textArea() const { return m_windows->mainWindow()->textArea; }
};

void tst_MainWindow::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    // Focus and key tests need an active window, and the window system may grant that only later.
    // If the wait fails here, Qt Test skips the test function rather than running it on an
    // inactive window.
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
}

void tst_MainWindow::cleanup()
{
    // Destroys the windows before the next init() runs. Otherwise the assignment there would build
    // the new set while the old one still existed, and the tests that walk the top-level widgets
    // would meet both.
    m_windows.reset();
}

void tst_MainWindow::startsUntitledAndFocused()
{
    // The caption and the application title are spelled differently, without and with a space
    // after "Vellora"; both are compared literally.
    QCOMPARE(m_windows->mainWindow()->windowTitle(), QStringLiteral("VelloraDTP ;) - <Untitled>"));
    QCOMPARE(Application::title(), QStringLiteral("Vellora DTP ;)"));
    QVERIFY(m_windows->mainWindow()->isMaximized());
    QVERIFY(documentText(textArea()).isEmpty());
    // Focus arrives through the event loop, so this retries instead of checking once. The cast
    // gives both sides the same type for QCOMPARE.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
    // Other top-level widgets may exist at start-up, but none besides the main window may be
    // showing; a failure prints the object name of the one that is.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY2(window == m_windows->mainWindow() || !window->isVisible(), qPrintable(window->objectName()));
    QCOMPARE(textArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(textArea()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QVERIFY(textArea()->tabChangesFocus());
    // QFontInfo describes the font really in use after matching, while the QFont itself only holds
    // what was asked for.
    QVERIFY(QFontInfo(textArea()->font()).fixedPitch());
}

void tst_MainWindow::menuTree()
{
    const QList<QAction *> bar = m_windows->mainWindow()->menuBar()->actions();
    // A failed QCOMPARE leaves the test function, so the size check has to come before the
    // indexing below.
    QCOMPARE(bar.size(), 5);
    QCOMPARE(bar[0]->text(), QStringLiteral("&File"));
    QCOMPARE(bar[1]->text(), QStringLiteral("&Edit"));
    QCOMPARE(bar[2]->text(), QStringLiteral("&View"));
    QCOMPARE(bar[3]->text(), QStringLiteral("&Insert"));
    QCOMPARE(bar[4]->text(), QStringLiteral("Help"));

    // The part after the tab is the text of the shortcut column. It belongs to the item's label,
    // so a changed chord has to be changed in the label as well as in the dispatch.
    QCOMPARE(visibleItems(bar[0]->menu()),
             QStringList({"&New\tCtrl+N", "New &Window", "&Open...\tCtrl+O", "Open &Recent", "Open &in New Window...",
                          "&Save\tCtrl+S", "Save As...", "Unsaved &Drafts...", "-", "&Print...\tCtrl+P",
                          "&Export as PDF...", "-", "E&xit"}));
    // The editing keys shown are the platform's own, and stay the focused control's.
    const auto key = [](QKeySequence::StandardKey standard) {
        // Builds the expected label from the running platform's binding, because these keys differ
        // between desktops; a fixed "Ctrl+Y" for Redo would fail on some of them.
        return QLatin1Char('\t') + QKeySequence(standard).toString(QKeySequence::NativeText);
    };
    QCOMPARE(visibleItems(bar[1]->menu()),
             QStringList({"&Undo" + key(QKeySequence::Undo), "&Redo" + key(QKeySequence::Redo), "-",
                          "Cu&t" + key(QKeySequence::Cut), "&Copy" + key(QKeySequence::Copy),
                          "&Paste" + key(QKeySequence::Paste), "&Delete", "Select &All", "-",
                          "&Find...\tShift+Ctrl+F", "Find &Next\tF3", "Find Pre&vious\tShift+F3",
                          "R&eplace...\tShift+Ctrl+H", "-", "&Go to Line...\tCtrl+G", "-", "&Spelling", "-",
                          "Ne&xt Problem\tF8", "Previ&ous Problem\tShift+F8", "Go to &Matching Tag\tCtrl+6"}));
    // Submenus are reached by the object name of the item that opens them, so these names must
    // stay stable even when the visible texts change.
    QCOMPARE(
        visibleItems(menuItem(m_windows->mainWindow(), "Spelling1")->menu()),
        QStringList({"&Check Spelling", "&Language", "-", "&Next Misspelling\tF7", "&Previous Misspelling\tShift+F7"}));
    // The keypad's keys and Ctrl+= are hidden items of their own.
    QCOMPARE(visibleItems(bar[2]->menu()),
             QStringList({"Line &Numbers", "&Highlight Current Line", "&Word Wrap", "Pro&blems", "&Preview\tF12", "-", "Zoom &In\tCtrl++",
                          "Zoom &Out\tCtrl+-", "Normal &Size\tCtrl+0"}));
    // The Special Characters submenu never shows.
    QCOMPARE(visibleItems(bar[3]->menu()),
             QStringList({"Article Header\tCtrl+A", "Link\tCtrl+L", "Font Style", "Image", "Table", "Page Break",
                          "Horizontal Rule\tCtrl+H", "Preformatted Text", "Space"}));
    QCOMPARE(visibleItems(menuItem(m_windows->mainWindow(), "Break1")->menu()),
             QStringList({"Paragraph\tCtrl+Enter", "Line Break\tShift+Enter", "Soft Break"}));
    QCOMPARE(visibleItems(menuItem(m_windows->mainWindow(), "FontStyle1")->menu()),
             QStringList({"Advanced\tCtrl+F", "-", "Bold\tCtrl+B", "Italics\tCtrl+I", "Underlined\tCtrl+U", "-",
                          "Center text"}));
    QCOMPARE(visibleItems(menuItem(m_windows->mainWindow(), "ImageMap1")->menu()),
             QStringList({"ImageMap", "ImageMap Link"}));
    QCOMPARE(visibleItems(bar[4]->menu()), QStringList({"&Keys and Commands", "About"}));
    QVERIFY(!menuItem(m_windows->mainWindow(), "SpecialCharacters1")->isVisible());
    // No chord is registered with Qt: the program's own dispatch matches them in menu order.
    for (QAction *action : m_windows->mainWindow()->findChildren<QAction *>())
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->objectName()));
}

void tst_MainWindow::memoSizeRule_data()
{
    // The rule takes 2 pixels off the width, leaves the height alone and never goes below zero.
    // For the first row, 718 less two 4 pixel borders is 710, and 524 less borders, caption and
    // menu bar is 478; a 19 pixel status bar leaves 459, which equals 524 - 65.
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QSize>("memo");
    // The restored window on the classic frame (4 pixel borders, 19 pixel caption and menu bar)
    // is 718 by 524 outside: the text area was 10 and 65 pixels smaller, and still is.
    QTest::newRow("restored, status bar taken off") << QSize(710, 478 - 19) << QSize(708, 459);
    QTest::newRow("ordinary") << QSize(800, 535) << QSize(798, 535);
    QTest::newRow("exactly the margins") << QSize(2, 0) << QSize(0, 0);
    // 1 - 2 would be -1, so the width is held at 0 while the height passes through unchanged.
    QTest::newRow("narrower than the margins") << QSize(1, 300) << QSize(0, 300);
    QTest::newRow("no client area") << QSize(0, 0) << QSize(0, 0);
}

void tst_MainWindow::memoSizeRule()
{
    QFETCH(QSize, client);
    QFETCH(QSize, memo);
    // Calls the size rule as a plain static function on numbers; resizeRule() checks that a real
    // window's layout agrees with it.
    QCOMPARE(MainWindow::textAreaSizeForClientSize(client), memo);
}

void tst_MainWindow::resizeRule_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("ordinary") << QSize(800, 600);
    QTest::newRow("small") << QSize(300, 120);
    QTest::newRow("restored") << QSize(MainWindow::RestoredClientWidth, MainWindow::RestoredClientHeight);
}

void tst_MainWindow::resizeRule()
{
    QFETCH(QSize, size);
    MainWindow *window = m_windows->mainWindow();
    // The window starts maximized, so it has to be restored before a size of its own can be given
    // to it.
    window->showNormal();
    // Lifts the window's minimum size, which could otherwise stop the small row from reaching 300
    // by 120.
    window->setMinimumSize(0, 0);
    window->resize(size);
    // The window system may apply the new size later, and the geometry below is meaningful only
    // once it has.
    QTRY_COMPARE(window->size(), size);
    // Between the menu bar and the status bar, 1 pixel in from either side.
    const QRect memo(textArea()->mapTo(window, QPoint(0, 0)), textArea()->size());
    const QWidget *statusBar = window->statusBar();
    QCOMPARE(textArea()->mapTo(window->centralWidget(), QPoint(0, 0)), QPoint(1, 0));
    // QRect::bottom() and right() name the last pixel inside, hence the + 1 in these checks. At a
    // width of 800 the text area runs from 1 to 798, so right() + 1 is 799, one less than the
    // window width.
    QCOMPARE(memo.top(), window->menuBar()->geometry().bottom() + 1);
    QCOMPARE(memo.bottom() + 1, statusBar->geometry().top());
    QCOMPARE(memo.left(), 1);
    QCOMPARE(memo.right() + 1, window->width() - 1);
}

void tst_MainWindow::chordsFromTheTextArea_data()
{
    QTest::addColumn<QString>("text");
    // The anchor is where the selection starts and the position is where the caret stands. Equal
    // values mean no selection, and an anchor after the position means selected backwards.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Ctrl+B on a word") << "one two three" << 4 << 7 << int(Qt::Key_B) << ctrl
                                      << "one <b>two</b> three" << 14;
    QTest::newRow("Ctrl+B selected backwards") << "one two three" << 7 << 4 << int(Qt::Key_B) << ctrl
                                               << "one <b>two</b> three" << 14;
    // With nothing selected the caret ends after the closing tag, not between the two: 1 + 3 + 4 =
    // 8.
    QTest::newRow("Ctrl+B at the caret") << "ab" << 1 << 1 << int(Qt::Key_B) << ctrl << "a<b></b>b" << 8;
    QTest::newRow("Ctrl+I across lines") << "ab\r\ncd" << 1 << 4 << int(Qt::Key_I) << ctrl
                                         << "a<i>b\r\nc</i>d" << 12;
    QTest::newRow("Ctrl+U whole text") << "xy" << 0 << 2 << int(Qt::Key_U) << ctrl << "<u>xy</u>" << 9;
    // The caret 7 falls between "\r" and "\n", so no whole break is taken off and it stays 7. That
    // is the position just after the break, the same one that 8 would give.
    QTest::newRow("Shift+Enter at the caret") << "ab" << 2 << 2 << int(Qt::Key_Return) << shift
                                              << "ab<br>\r\n" << 7;
    // A selection gets the tag on lines of its own before and after it. Four breaks precede the
    // caret 19, so the text area must report 15.
    QTest::newRow("Shift+Enter on a word") << "a b c" << 2 << 3 << int(Qt::Key_Return) << shift
                                           << "a \r\n<br>\r\nb\r\n<br>\r\n c" << 19;
    // The keypad's Enter has its own key code and carries the keypad modifier as well; the chord
    // must match in spite of both.
    QTest::newRow("Shift+keypad Enter") << "" << 0 << 0 << int(Qt::Key_Enter) << (shift | int(Qt::KeypadModifier))
                                        << "<br>\r\n" << 5;
    // Entities go after the selection and leave it in place, unlike typing, which would replace
    // it.
    QTest::newRow("Shift+< after the selection") << "word" << 0 << 4 << int(Qt::Key_Less) << shift
                                                 << "word&lt;" << 8;
    QTest::newRow("Shift+> at the caret") << "" << 0 << 0 << int(Qt::Key_Greater) << shift << "&gt;" << 4;
    // The same physical key reports a different Qt key on each keyboard layout, so two key codes
    // must lead to the one entity.
    QTest::newRow("Shift+2 on gb") << "" << 0 << 0 << int(Qt::Key_QuoteDbl) << shift << "&quot;" << 6;
    QTest::newRow("Shift+2 on us") << "" << 0 << 0 << int(Qt::Key_At) << shift << "&quot;" << 6;
    QTest::newRow("Shift+7 keeps the word") << "word" << 0 << 4 << int(Qt::Key_Ampersand) << shift
                                            << "word&amp;" << 9;
    // With Ctrl the bare character is written, where Shift writes the entity. The next row shows
    // that a selection survives this too: "a" is selected and stays.
    QTest::newRow("Ctrl+comma") << "a" << 1 << 1 << int(Qt::Key_Comma) << ctrl << "a<" << 2;
    QTest::newRow("Ctrl+period") << "a" << 0 << 1 << int(Qt::Key_Period) << ctrl << "a>" << 2;
    QTest::newRow("Ctrl+2") << "" << 0 << 0 << int(Qt::Key_2) << ctrl << "\"" << 1;
    QTest::newRow("Ctrl+7") << "" << 0 << 0 << int(Qt::Key_7) << ctrl << "&" << 1;
    // A reserved chord leaves text, caret and selection as they were, here with "ke" selected.
    QTest::newRow("Ctrl+E reserved") << "keep" << 0 << 2 << int(Qt::Key_E) << ctrl << "keep" << 2;
    QTest::newRow("Ctrl+M reserved") << "keep" << 4 << 4 << int(Qt::Key_M) << ctrl << "keep" << 4;
    QTest::newRow("Ctrl+Shift+N reserved") << "keep" << 1 << 1 << int(Qt::Key_N) << (ctrl | shift) << "keep" << 1;
    // The contrast to the rows above: a key that is no chord goes on to the control, which
    // replaces the selection as in any typing.
    QTest::newRow("plain key types and replaces") << "keep" << 0 << 4 << int(Qt::Key_X) << 0 << "x" << 1;
}

void tst_MainWindow::chordsFromTheTextArea()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    textArea()->setDocumentText(text);
    // Positions count a line break as one character, as the text area does.
    select(textArea(), anchor, position);
    QTest::keyClick(textArea(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(documentText(textArea()), expected);
    // Positions in the text area count a line break as one character.
    const int expectedCaret = caret - int(expected.left(caret).count(QStringLiteral("\r\n")));
    QCOMPARE(textArea()->textCursor().position(), expectedCaret);
    // An insertion must drop the selection. The reserved chords, which leave the text equal to the
    // input, are let off because they keep theirs.
    QVERIFY(!textArea()->textCursor().hasSelection() || expected == text);
}

void tst_MainWindow::usedUpKeysNeverReachTheControl_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // False means the dispatch uses the key up, even where the chord then does nothing, as with
    // Ctrl+E.
    QTest::addColumn<bool>("reaches");
    const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << ctrl << false;
    QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << (ctrl | shift) << false;
    QTest::newRow("Ctrl+Shift+I") << int(Qt::Key_I) << (ctrl | shift) << false;
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << ctrl << false;
    // The dispatch compares the whole set of modifiers: Shift+< is a chord, but the same key with
    // Ctrl added goes through.
    QTest::newRow("Ctrl+Shift+comma is no chord") << int(Qt::Key_Less) << (ctrl | shift) << true;
    QTest::newRow("Ctrl+C is no chord") << int(Qt::Key_C) << ctrl << true;
    QTest::newRow("Alt+B is no chord") << int(Qt::Key_B) << int(Qt::AltModifier) << true;
    QTest::newRow("plain Enter") << int(Qt::Key_Return) << 0 << true;
}

void tst_MainWindow::usedUpKeysNeverReachTheControl()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, reaches);
    KeySpy spy;
    // The filter installed last on an object runs first there. The spy thus sees a key before any
    // other filter on the text area, and the false rows pass only if the chord is used up before
    // it gets that far.
    textArea()->installEventFilter(&spy);
    QTest::keyClick(textArea(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    textArea()->removeEventFilter(&spy);
    QCOMPARE(!spy.keys.isEmpty(), reaches);
}

void tst_MainWindow::ctrlNRunsNew()
{
    textArea()->setDocumentText(QStringLiteral("some text"));
    // Only sets a name, no file is made, so that the chord has both a text and a name to clear.
    m_windows->mainWindow()->document()->setFileName(QStringLiteral("/tmp/a.txt"));
    QTest::keyClick(textArea(), Qt::Key_N, Qt::ControlModifier);
    QVERIFY(documentText(textArea()).isEmpty());
    QCOMPARE(m_windows->mainWindow()->windowTitle(), QStringLiteral("VelloraDTP ;) - <Untitled>"));
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
}

// The start makes no dialog; the first chord that asks for one makes it, and every later one
// shows that same dialog with what it was last given.
void tst_MainWindow::dialogIsMadeOnItsFirstChordAndKept()
{
    // Searches the top-level widgets whether shown or hidden, so an empty result means that no
    // such window exists, not merely that it is closed.
    const auto named = [](const QString &name) {
        QList<QWidget *> found;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == name)
                found.append(window);
        }
        return found;
    };
    QVERIFY(named(QStringLiteral("OKRightDlg")).isEmpty());
    QVERIFY(named(QStringLiteral("OKRightDlg8")).isEmpty());
    QTest::keyClick(textArea(), Qt::Key_A, Qt::ControlModifier);
    const QList<QWidget *> first = named(QStringLiteral("OKRightDlg"));
    QCOMPARE(first.size(), 1);
    // The accessor is first called after the widgets have been listed, so the list above shows the
    // work of the chord alone.
    ArticleHeaderDialog *dialog = m_windows->articleHeaderDialog();
    QCOMPARE(first.front(), dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QVERIFY(named(QStringLiteral("OKRightDlg8")).isEmpty());
    dialog->titleField->setText(QStringLiteral("Spring"));
    QVERIFY(dialog->close());
    // Closing the dialog need not hand activation back at once; the main window is made active
    // again so that the second chord starts from the same state as the first.
    textArea()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    QTest::keyClick(textArea(), Qt::Key_A, Qt::ControlModifier);
    // Compares pointers: the same single object must come back, not a new dialog with the same
    // name.
    QCOMPARE(named(QStringLiteral("OKRightDlg")), first);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(dialog->titleField->text(), QStringLiteral("Spring"));
}

void tst_MainWindow::chordInADialogActsOnTheText()
{
    textArea()->setDocumentText(QStringLiteral("one two"));
    select(textArea(), 4, 7);
    m_windows->mainWindow()->runCommand(MenuTable::Command::Table);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->tableDialog()));
    // The keys below go to whichever control has the dialog's focus, as they would for a user
    // typing there.
    QWidget *focused = m_windows->tableDialog()->focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_B, Qt::ControlModifier);
    // Ctrl+B has wrapped "two" and left the caret after "</b>", so the entity lands there. The two
    // chords together show that caret and selection are kept up to date while the dialog has the
    // focus.
    QTest::keyClick(focused, Qt::Key_Less, Qt::ShiftModifier);
    QCOMPARE(documentText(textArea()), QStringLiteral("one <b>two</b>&lt;"));
    QVERIFY(m_windows->tableDialog()->isVisible());
    // Ctrl+A from the dialog shows the article header dialog.
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(m_windows->articleHeaderDialog()->isVisible());
}

void tst_MainWindow::chordsDoNothingWhileAModalBoxIsOpen()
{
    textArea()->setDocumentText(QStringLiteral("abc"));
    // With the whole text selected, each chord below would show if it ran: "abc&lt;", "<b>abc</b>"
    // or an empty text.
    select(textArea(), 0, 3);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("?"), QMessageBox::Ok,
                    m_windows->mainWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // show() returns at once where exec() would block the test; the window modality set above
    // still makes the box the active modal widget.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(QApplication::activeModalWidget(), &box);
    QTest::keyClick(&box, Qt::Key_Less, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(documentText(textArea()), QStringLiteral("abc"));
    box.close();
}

void tst_MainWindow::selectionIsKeptButNotDrawnWhileUnfocused()
{
    textArea()->setDocumentText(QStringLiteral("one two"));
    select(textArea(), 4, 7);
    // The selection counts as drawn when its colour differs from the background in both the active
    // and the inactive colour group. If either group matches the background, this returns false.
    const auto highlightShown = [this] {
        const QPalette palette = textArea()->palette();
        return palette.color(QPalette::Active, QPalette::Highlight) != palette.color(QPalette::Active, QPalette::Base)
               && palette.color(QPalette::Inactive, QPalette::Highlight)
                      != palette.color(QPalette::Inactive, QPalette::Base);
    };
    QVERIFY(highlightShown());
    m_windows->mainWindow()->runCommand(MenuTable::Command::Table);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->tableDialog()));
    // The palette changes as a result of the focus moving, which may take a few turns of the event
    // loop. The selected text is checked afterwards to show that only the colours changed.
    QTRY_VERIFY(!highlightShown());
    QCOMPARE(textArea()->SelectedText(), QStringLiteral("two"));
    m_windows->tableDialog()->cancelButton->click();
    QTRY_VERIFY(highlightShown());
    QCOMPARE(textArea()->SelectedText(), QStringLiteral("two"));
}

void tst_MainWindow::menuItemsRunTheSameCommands()
{
    textArea()->setDocumentText(QStringLiteral("word"));
    select(textArea(), 0, 4);
    menuItem(m_windows->mainWindow(), QStringLiteral("Centertext1"))->trigger();
    QCOMPARE(documentText(textArea()), QStringLiteral("\r\n<center>\r\nword\r\n</center>"));
    // Centring left the caret at the end of the text, so the next two items append there without a
    // new select().
    menuItem(m_windows->mainWindow(), QStringLiteral("PreformattedText1"))->trigger();
    menuItem(m_windows->mainWindow(), QStringLiteral("SoftBreak1"))->trigger();
    QCOMPARE(documentText(textArea()), QStringLiteral("\r\n<center>\r\nword\r\n</center><pre></pre><brs>\r\n"));
    // Hidden items carry commands too.
    menuItem(m_windows->mainWindow(), QStringLiteral("N12"))->trigger();
    // Only the end is compared, since the text before it was checked in full above.
    QVERIFY(documentText(textArea()).endsWith(QStringLiteral("<brs>\r\n&")));
}

// The program reaches its items through their commands: each command finds the item of its first
// row in the menu table, a menu's command its menu.
void tst_MainWindow::eachCommandFindsTheItemOfItsRow()
{
    QSet<MenuTable::Command> seen;
    for (const MenuTable::Entry &entry : MenuTable::entries()) {
        // A command may stand on several rows, and only its first one counts, so later rows are
        // passed over, as are rows without a command.
        if (entry.command == MenuTable::Command::None || seen.contains(entry.command))
            continue;
        seen.insert(entry.command);
        const QAction *item = m_windows->mainWindow()->menuItem(entry.command);
        // Must come before the name check, which would otherwise follow a null pointer; the
        // message names the row that failed.
        QVERIFY2(item, entry.objectName);
        QCOMPARE(item->objectName(), QString::fromLatin1(entry.objectName));
        // Holds both ways: a menu row must have a submenu, and any other row must not.
        QCOMPARE(item->menu() != nullptr, entry.kind == MenuTable::Kind::Menu);
    }
    // Makes sure that the loop met at least one menu command that matters, and that asking for no
    // command gives null rather than some item without one.
    QVERIFY(seen.contains(MenuTable::Command::LanguageMenu));
    QVERIFY(!m_windows->mainWindow()->menuItem(MenuTable::Command::None));
}

void tst_MainWindow::largeSelectionsKeepEveryByte_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::newRow("bold") << "Bold1" << "<b>" << "</b>";
    QTest::newRow("center") << "Centertext1" << "\r\n<center>\r\n" << "\r\n</center>";
    QTest::newRow("line break") << "LineBreak1" << "\r\n<br>\r\n" << "\r\n<br>\r\n";
    // An entity puts nothing in front of the selection, so the opening is empty.
    QTest::newRow("entity after") << "N7" << "" << "&amp;";
}

// Large selections take a shorter road through the text area; the bytes must be the same.
void tst_MainWindow::largeSelectionsKeepEveryByte()
{
    QFETCH(QString, item);
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    // Holds what a trip through a rich text document tends to alter: markup, an accented letter, a
    // no-break space, which Qt's plain text export turns into an ordinary space, a tab and double
    // blanks. The line number added below makes a lost or swapped line show up.
    QString line = QStringLiteral("<b>x</b> caf\u00e9 \u00a0 a\tb ");
    QString body;
    for (int i = 0; i < 600; ++i)
        body += line + QString::number(i) + QStringLiteral("\r\n");
    const QString text = QStringLiteral("head ") + body + QStringLiteral("tail");
    textArea()->setDocumentText(text);
    // The length of "head ". The body has 600 * 20 characters, 1690 digits and 1200 for line
    // breaks, 14890 in all, so the end is 5 + 14890 - 600 = 14295.
    const int start = 5;
    const int end = start + int(body.size()) - 600; // the body, each line break counted once
    // The end is given as the anchor, so the selection runs backwards with the caret at its start;
    // the result must not depend on that.
    select(textArea(), end, start);
    QCOMPARE(textArea()->SelectedText(), body);
    menuItem(m_windows->mainWindow(), item)->trigger();
    const QString expected = QStringLiteral("head ") + opening + body + closing + QStringLiteral("tail");
    QCOMPARE(documentText(textArea()), expected);
    QVERIFY(!textArea()->textCursor().hasSelection());
    const QString upToCaret = QStringLiteral("head ") + opening + body + closing;
    // The caret belongs right after the closing part. For bold that is 5 + 3 + 14890 + 4 = 14902
    // characters, less 600 breaks, so position 14302.
    QCOMPARE(textArea()->textCursor().position(), int(upToCaret.size() - upToCaret.count(QStringLiteral("\r\n"))));
    // The shorter road must leave no undo step either, just as insertionIsNotUndoable() asks of a
    // small selection.
    QVERIFY(!textArea()->document()->isUndoAvailable());
}

void tst_MainWindow::autoRepeatWritesOncePerRepeat()
{
    for (int i = 0; i < 3; ++i) {
        // Built by hand to set the auto-repeat flag: the first press is fresh, the next two are
        // repeats, and no release comes between them, as when a key is held down.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Greater, Qt::ShiftModifier, QStringLiteral(">"), i > 0);
        QApplication::sendEvent(textArea(), &press);
    }
    QCOMPARE(documentText(textArea()), QStringLiteral("&gt;&gt;&gt;"));
}

void tst_MainWindow::insertionIsNotUndoable()
{
    QTest::keyClicks(textArea(), QStringLiteral("abc def"));
    select(textArea(), 4, 7);
    QTest::keyClick(textArea(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(documentText(textArea()), QStringLiteral("abc <b>def</b>"));
    // Typing "abc def" had filled the undo history. The insertion has to empty it, or Ctrl+Z would
    // step back through text that the tags have since moved.
    QVERIFY(!textArea()->document()->isUndoAvailable());
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(textArea()), QStringLiteral("abc <b>def</b>"));

    // Typing after an insertion is undoable again, and undo takes back only that typing.
    QTest::keyClicks(textArea(), QStringLiteral("xy"));
    // Moves the caret to the start so that the second insertion lands before the typed text. It
    // empties the history again, so the two undos below find nothing to take back and "xy" stays.
    QTest::keyClick(textArea(), Qt::Key_Home);
    QTest::keyClick(textArea(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(textArea()), QStringLiteral("<br>\r\nabc <b>def</b>xy"));
}

void tst_MainWindow::exitClosesTheProgram()
{
    // Opens a dialog first, so that leaving is tried with a second window on the screen.
    m_windows->mainWindow()->runCommand(MenuTable::Command::Table);
    menuItem(m_windows->mainWindow(), QStringLiteral("Exit2"))->trigger();
    QVERIFY(!m_windows->mainWindow()->isVisible());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
