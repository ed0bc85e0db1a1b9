// SPDX-License-Identifier: MIT
// The Edit menu's keys typed as real X11 key events (xdotool) on the gb and us layouts, under a
// window manager (openbox on Xvfb): the find and go-to-line chords from the main window and from a
// dialog field, Esc and Alt+A in the find bar, the editing keys that stay with the focused control
// (Ctrl+V in a dialog field, Redo on Ctrl+Shift+Z), and Ctrl+F still the advanced font style.
#include "ArticleHeaderDialog.h"
#include "EditBuffer.h"
#include "FindBar.h"
#include "FontStyleDialog.h"
#include "GoToLineDialog.h"
#include "InsertDialog.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "TextAreaText.h"
#include "X11Tools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>

#include <memory>

using MenuItems::menuItem;
using TextAreaText::documentText;

// Every test function, and every row of a data-driven one, runs between its own init() and
// cleanup(), so it starts with a new set of program windows and the gb layout. Keys come in
// through the X server and take effect later, in the event loop: a test first waits with a QTRY_
// macro for what a key should change, and only then checks with plain macros what must have stayed
// the same.
class tst_WmEditKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findFromTheMainWindow_data();
    void findFromTheMainWindow();
    void chordsFromADialogField_data();
    void chordsFromADialogField();
    void replaceAllByItsAccessKey();
    void goToLine();
    void ctrlFStaysTheFontStyle();
    void pasteInADialogFieldStaysThere();
    void redoIsThePlatformsKey();

private:
    void layout(const QString &name);
    void press(const QString &keys);
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *area() const { return window()->textArea; }
    // Found by object name, so the find bar has to keep the name FindText for its field.
    QLineEdit *findField() const { return window()->findBar()->findChild<QLineEdit *>(QStringLiteral("FindText")); }
    // Start and end as document positions, the smaller first whichever way the selection was made.
    // A paragraph break counts as one position, although the text is set with \r\n.
    QPair<int, int> selection() const
    {
        return {area()->textCursor().selectionStart(), area()->textCursor().selectionEnd()};
    }

    // Set from init() to cleanup(); window(), area() and the helpers built on them are usable only
    // in between.
    std::unique_ptr<ProgramWindows> m_windows;
};

// The keys are X11 events, which reach the program only on the xcb platform; a failure here keeps
// the tests from running.
void tst_WmEditKeys::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

// The keyboard layout belongs to the X server and outlives a test, so gb is set again each time; a
// "us" row would otherwise pass its layout on. The window has to be active before a test types,
// since the keys go to the window that has the focus.
void tst_WmEditKeys::init()
{
    layout(QStringLiteral("gb"));
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    area()->setFocus();
}

void tst_WmEditKeys::cleanup()
{
    m_windows.reset();
}

void tst_WmEditKeys::layout(const QString &name)
{
    QVERIFY(X11Tools::setKeyboardLayout(name));
    // Let the program take in the new keyboard map before the keys arrive.
    QTest::qWait(200);
}

// Keys named as xdotool names them, one after another, separated by blanks.
void tst_WmEditKeys::press(const QString &keys)
{
    // A failure reports the keys that were asked for. It returns from this helper only; the
    // calling test carries on with its next line.
    QVERIFY2(X11Tools::pressKeys(keys), qPrintable(keys));
}

void tst_WmEditKeys::findFromTheMainWindow_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("gb") << QStringLiteral("gb");
    QTest::newRow("us") << QStringLiteral("us");
}

void tst_WmEditKeys::findFromTheMainWindow()
{
    QFETCH(QString, layout);
    // The fetched variable hides the member function of the same name, hence this->.
    this->layout(layout);
    area()->setDocumentText(QStringLiteral("one two\r\none two"));
    press(QStringLiteral("ctrl+shift+f"));
    QTRY_VERIFY(findField()->hasFocus());
    press(QStringLiteral("t w o"));
    // The search follows the typing: the first "two" is selected before Return is pressed.
    QTRY_COMPARE(selection(), qMakePair(4, 7));
    press(QStringLiteral("Return"));
    // The first line takes positions 0 to 6 and its break 7, so the second starts at 8 and its
    // "two" is at 8 + 4 = 12, up to 15.
    QTRY_COMPARE(selection(), qMakePair(12, 15));
    press(QStringLiteral("F3"));
    QTRY_COMPARE(selection(), qMakePair(4, 7)); // round again
    press(QStringLiteral("shift+F3"));
    QTRY_COMPARE(selection(), qMakePair(12, 15));
    press(QStringLiteral("Escape"));
    QTRY_VERIFY(!window()->findBar()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
    QCOMPARE(selection(), qMakePair(12, 15));
    QCOMPARE(documentText(area()), QStringLiteral("one two\r\none two"));
}

void tst_WmEditKeys::chordsFromADialogField_data()
{
    // The same two rows; the column keeps the name "layout", by which QFETCH looks it up.
    findFromTheMainWindow_data();
}

void tst_WmEditKeys::chordsFromADialogField()
{
    QFETCH(QString, layout);
    this->layout(layout);
    area()->setDocumentText(QStringLiteral("ab ab"));
    window()->findBar()->openFind();
    findField()->setText(QStringLiteral("ab"));
    // The bar is used here only to leave it a text to search for; F3 in the dialog then has to go
    // on from that text, and from the match at 0, with the bar closed.
    window()->findBar()->findNext();
    QTRY_COMPARE(selection(), qMakePair(0, 2));
    window()->findBar()->closeBar();

    menuItem(window(), QStringLiteral("ArticleHeader1"))->trigger();
    InsertDialog *dialog = m_windows->articleHeaderDialog();
    QTRY_VERIFY(dialog->isActiveWindow());
    // The cast gives null unless the dialog's focus is in a line edit, so the check below stops
    // the test before the field is used.
    auto *field = qobject_cast<QLineEdit *>(dialog->focusWidget());
    QVERIFY(field);
    field->setText(QStringLiteral("title"));
    press(QStringLiteral("F3"));
    QTRY_COMPARE(selection(), qMakePair(3, 5));
    QCOMPARE(field->text(), QStringLiteral("title"));
    QTRY_VERIFY(window()->isActiveWindow());

    // F3 has made the main window active, so the dialog is brought back to the front for the
    // second chord.
    dialog->showDialog();
    QTRY_VERIFY(dialog->isActiveWindow());
    press(QStringLiteral("ctrl+shift+f"));
    QTRY_VERIFY(window()->isActiveWindow());
    QTRY_VERIFY(findField()->hasFocus());
    QCOMPARE(field->text(), QStringLiteral("title"));
}

void tst_WmEditKeys::replaceAllByItsAccessKey()
{
    area()->setDocumentText(QStringLiteral("cat cat"));
    press(QStringLiteral("ctrl+shift+h"));
    QTRY_VERIFY(findField()->hasFocus());
    press(QStringLiteral("c a t Tab d o g"));
    auto *replaceField = window()->findBar()->findChild<QLineEdit *>(QStringLiteral("ReplaceText"));
    // Waits for the last letter to arrive, so that Alt+A is pressed with the whole replacement in
    // place.
    QTRY_COMPARE(replaceField->text(), QStringLiteral("dog"));
    press(QStringLiteral("alt+a"));
    QTRY_COMPARE(documentText(area()), QStringLiteral("dog dog"));
    press(QStringLiteral("Escape"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
    press(QStringLiteral("ctrl+z"));
    // A single Ctrl+Z brings back both words: Replace All has to be one undo step.
    QTRY_COMPARE(documentText(area()), QStringLiteral("cat cat"));
}

void tst_WmEditKeys::goToLine()
{
    area()->setDocumentText(QStringLiteral("one\r\ntwo\r\nthree"));
    press(QStringLiteral("ctrl+g"));
    GoToLineDialog *dialog = window()->goToLineDialog();
    QTRY_VERIFY(dialog->isActiveWindow());
    press(QStringLiteral("BackSpace 3 Return"));
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(area()->textCursor().blockNumber(), 2);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
    press(QStringLiteral("ctrl+g"));
    QTRY_VERIFY(dialog->isActiveWindow());
    press(QStringLiteral("BackSpace 1 Escape"));
    QTRY_VERIFY(!dialog->isVisible());
    // Had Esc accepted the typed 1, the caret would be in block 0.
    QCOMPARE(area()->textCursor().blockNumber(), 2);
}

void tst_WmEditKeys::ctrlFStaysTheFontStyle()
{
    press(QStringLiteral("ctrl+f"));
    QTRY_VERIFY(m_windows->fontStyleDialog()->isActiveWindow());
    // Checked once the font dialog is active, when the key has already been handled.
    QVERIFY(!window()->findBar()->isVisible());
}

void tst_WmEditKeys::pasteInADialogFieldStaysThere()
{
    area()->setDocumentText(QStringLiteral("body"));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    menuItem(window(), QStringLiteral("ArticleHeader1"))->trigger();
    InsertDialog *dialog = m_windows->articleHeaderDialog();
    QTRY_VERIFY(dialog->isActiveWindow());
    auto *field = qobject_cast<QLineEdit *>(dialog->focusWidget());
    QVERIFY(field);
    field->clear();
    press(QStringLiteral("ctrl+v"));
    QTRY_COMPARE(field->text(), QStringLiteral("pasted"));
    // The paste has reached the field by now, so a second one into the article would show here.
    QCOMPARE(documentText(area()), QStringLiteral("body"));
}

// On a plain X11 desktop Redo is Ctrl+Shift+Z; the menu shows it, and the text area does it.
void tst_WmEditKeys::redoIsThePlatformsKey()
{
    QVERIFY(menuItem(window(), QStringLiteral("Redo1"))->text().endsWith(QStringLiteral("\tCtrl+Shift+Z")));
    press(QStringLiteral("a b"));
    QTRY_COMPARE(documentText(area()), QStringLiteral("ab"));
    press(QStringLiteral("ctrl+z"));
    // Undo may take back one letter or both, so the test asks only that the text has changed; one
    // redo must then restore "ab" in either case.
    QTRY_VERIFY(documentText(area()) != QStringLiteral("ab"));
    QVERIFY(menuItem(window(), QStringLiteral("Redo1"))->isEnabled());
    press(QStringLiteral("ctrl+shift+z"));
    QTRY_COMPARE(documentText(area()), QStringLiteral("ab"));
}

QTEST_MAIN(tst_WmEditKeys)
#include "wm_editkeys.moc"
