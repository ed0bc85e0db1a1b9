// SPDX-License-Identifier: MIT
// The insert dialogs as the user meets them, through real key events: showing, focus, Enter and
// Esc, chords that act on the text while a dialog field has the focus, values kept between
// showings, and the font size field's digit positions.
#include "AboutBox.h"
#include "ArticleHeaderDialog.h"
#include "DigitMaskEdit.h"
#include "EditBuffer.h"
#include "FontStyleDialog.h"
#include "InsertDialogs.h"
#include "MainWindow.h"
#include "ParagraphDialog.h"
#include "ProgramWindows.h"
#include "TextAreaText.h"
#include "ValueDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

#include <memory>

using InsertDialogs::dialogNamed;
using TextAreaText::documentText;

namespace {

// A key as the user presses it: delivered to whatever has the keyboard focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // With no widget given, QTest picks the receiver itself: an open popup comes before the focus
    // widget. That is why the same helper reaches a field in a dialog and, while a combo box list
    // is open, the list.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key(key), modifiers);
}

// Sends one press and release for each character, so a field sees the text as single keys: "a -"
// arrives as three keys.
void type(const QString &text)
{
    QTest::keyClicks(static_cast<QWidget *>(nullptr), text);
}

// An empty string means that no widget of the application has the focus, so a comparison with an
// expected name fails instead of following a null pointer.
QString focusName()
{
    QWidget *focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QString();
}

} // namespace

// The fixture of the tests. Qt Test runs init() before and cleanup() after each test function, and
// for the data driven ones around each row, so a row never sees the field values, positions or
// remembered focus that an earlier row left. A function with the suffix _data fills the table that
// its namesake reads with QFETCH.
class tst_DialogFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void frame_data();
    void frame();
    void tabOrder_data();
    void tabOrder();
    void enterAndEscape_data();
    void enterAndEscape();
    void chordInADialogFieldActsOnTheText_data();
    void chordInADialogFieldActsOnTheText();
    void focusOnFirstAndLaterShowings();
    void valuesKeptAfterCancelAndCloseBox();
    void oneInstanceCentredOnce();
    void selectionChangedWhileOpen();
    void activationReturnsToTheMainWindow();
    void fontSizeDigitPositions();
    void fontSizeFirstEscape();
    void comboBoxesKeepTheirLists();
    void alignmentLetterFollowsTheField();
    void aboutBox();

private:
    // The QVERIFY inside returns from this helper alone: a failed wait marks the test as failed,
    // but the caller carries on with its next statement.
    void showAndWait(InsertDialog *dialog);
    // Filled by init() and emptied by cleanup(). It is null between tests, so textArea() and the
    // dialog accessors may be used only in between those two calls.
    std::unique_ptr<ProgramWindows> m_windows;
    // Looked up anew at each call, because the text area belongs to the windows of the current
    // row; a pointer kept from an earlier row would dangle.
    EditBuffer *textArea() const { return m_windows->mainWindow()->textArea; }
};

void tst_DialogFrame::init()
{
    // The list holds just the program name, as argv would without further arguments.
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    // Found below among the top-level windows by their names: every dialog is made now, as it is
    // on its first use.
    m_windows->dialogs();
    m_windows->showMain();
    // Keys go to the focus widget, and there is none until a window of the application is active.
    // The wait keeps the first key of a test from getting lost.
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
}

void tst_DialogFrame::cleanup()
{
    // Frees the windows here rather than in the next init(), so that two sets never exist side by
    // side; oneInstanceCentredOnce() counts top-level windows by name and depends on it.
    m_windows.reset();
}

void tst_DialogFrame::showAndWait(InsertDialog *dialog)
{
    // Showing a window only asks the window system to activate it. Keys sent before the activation
    // arrives would go to the window that was active until then, so the wait has to follow at
    // once.
    dialog->showDialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
}

void tst_DialogFrame::frame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The size without the window frame, as QWidget::size() gives it.
    QTest::addColumn<QSize>("client");
    // Whether the dialog has a Cancel button at all; the about box is the one row without.
    QTest::addColumn<bool>("cancel");

    QTest::newRow("article header") << "OKRightDlg"
                                    << "Insert Article Header" << QSize(384, 177) << true;
    QTest::newRow("font style") << "OKRightDlg1"
                                << "Insert Advanced Font Style" << QSize(301, 119) << true;
    QTest::newRow("paragraph") << "OKRightDlg2"
                               << "New Paragraph" << QSize(252, 151) << true;
    QTest::newRow("spacing") << "OKRightDlg3"
                             << "Insert spacing" << QSize(247, 71) << true;
    QTest::newRow("rule") << "OKRightDlg4"
                          << "Insert Horizontal Rule" << QSize(215, 70) << true;
    QTest::newRow("row") << "OKRightDlg9"
                         << "Insert Row" << QSize(242, 73) << true;
    QTest::newRow("cell") << "OKRightDlg10"
                          << "Insert Cell" << QSize(234, 73) << true;
    QTest::newRow("about") << "OKRightDlg12"
                           << "About Vellora DTP ;)" << QSize(377, 129) << false;
}

void tst_DialogFrame::frame()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(bool, cancel);
    InsertDialog *dialog = dialogNamed(name);
    QVERIFY(dialog);
    // init() has already made the dialog, so this proves that making it does not show it.
    QVERIFY(!dialog->isVisible());
    showAndWait(dialog);
    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(dialog->size(), client);
    // Minimum and maximum both equal to the size mean that the user cannot resize the window.
    QCOMPARE(dialog->minimumSize(), client);
    QCOMPARE(dialog->maximumSize(), client);
    // A top-level window of its own, not owned by the main window, with a caption and a close box
    // only.
    QVERIFY(!dialog->parentWidget());
    // The native window exists once the dialog has been shown, so windowHandle() may be used here
    // but not before showAndWait(). A missing parent widget alone would not rule out a transient
    // parent set on the window itself.
    QVERIFY(!dialog->windowHandle()->transientParent());
    const Qt::WindowFlags flags = dialog->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Fails if either of the two bits is set, not just when both are.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialog->okButton->text(), QStringLiteral("OK"));
    QCOMPARE(dialog->okButton->size(), QSize(75, 25));
    // A dialog without Cancel leaves the pointer null, which is why the text and position checks
    // below depend on the same column.
    QCOMPARE(dialog->cancelButton != nullptr, cancel);
    if (cancel) {
        QCOMPARE(dialog->cancelButton->text(), QStringLiteral("Cancel"));
        // The buttons are 25 high, so an offset of 31 leaves a gap of 6 between OK and Cancel.
        QCOMPARE(dialog->cancelButton->pos(), dialog->okButton->pos() + QPoint(0, 31));
    }
    // The bevel on the left holds every field, the buttons stand outside it at the top right.
    QVERIFY(dialog->rect().contains(dialog->bevel->geometry()));
    QVERIFY(dialog->rect().contains(dialog->okButton->geometry()));
    // QRect::right() is the last column inside the rectangle, x + width - 1, so "greater than"
    // lets the button start at the very next pixel.
    QVERIFY(dialog->okButton->x() > dialog->bevel->geometry().right());
    // Direct children only: the geometry of a nested widget, such as the line edit inside a combo
    // box, is relative to its own parent and cannot be compared with that of the bevel.
    for (QWidget *control : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The bevel itself, the buttons outside it and controls that stay hidden in the shown
        // dialog are left out of the check.
        if (control == dialog->bevel || control == dialog->okButton || control == dialog->cancelButton ||
            !control->isVisibleTo(dialog))
            continue;
        QVERIFY2(dialog->bevel->geometry().contains(control->geometry()), qPrintable(control->objectName()));
    }
}

void tst_DialogFrame::tabOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("order"); // from the first focus, Tab after Tab, back round to it

    // A list of n names stands for n - 1 Tab presses. Here the eight names need seven, and the
    // last one must be the first again, which proves that the chain is closed.
    QTest::newRow("article header") << "OKRightDlg" << QStringList{"arttitle",  "artauth", "artscheme", "CheckBox1",
                                                                   "CheckBox2", "OKBtn",   "CancelBtn", "arttitle"};
    QTest::newRow("font style") << "OKRightDlg1"
                                << QStringList{"fontname", "fontsize", "fontcol", "OKBtn", "CancelBtn", "fontname"};
    // The first focus need not be the start of the tab chain: here it is paraline, so paraspacing
    // turns up last, after Cancel.
    QTest::newRow("paragraph") << "OKRightDlg2"
                               << QStringList{"paraline", "indent", "OKBtn", "CancelBtn", "paraspacing", "paraline"};
    QTest::newRow("spacing") << "OKRightDlg3" << QStringList{"space", "OKBtn", "CancelBtn", "space"};
    QTest::newRow("rule") << "OKRightDlg4" << QStringList{"hrcol", "OKBtn", "CancelBtn", "hrcol"};
    // Starts on OK, so the edit field comes after both buttons.
    QTest::newRow("row") << "OKRightDlg9" << QStringList{"OKBtn", "CancelBtn", "Edit1", "OKBtn"};
    QTest::newRow("cell") << "OKRightDlg10" << QStringList{"OKBtn", "CancelBtn", "Edit1", "OKBtn"};
    // With OK as the only stop, Tab comes straight back to it.
    QTest::newRow("about") << "OKRightDlg12" << QStringList{"OKBtn", "OKBtn"};
}

void tst_DialogFrame::tabOrder()
{
    QFETCH(QString, name);
    QFETCH(QStringList, order);
    showAndWait(dialogNamed(name));
    // Begins with the focus before any Tab, which is why the loop starts at 1. Comparing whole
    // lists makes a failure name the first index that differs.
    QStringList seen{focusName()};
    for (qsizetype i = 1; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        seen << focusName();
    }
    QCOMPARE(seen, order);
}

void tst_DialogFrame::enterAndEscape_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tabs"); // Tab presses from the first focus before the key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("written"); // after "<sel>", which stays selected until then
    QTest::addColumn<bool>("shown");

    // The columns are declared as int and a row must stream exactly the declared type, so the enum
    // values are turned into int here and by the casts in the rows below.
    const int enter = Qt::Key_Return, esc = Qt::Key_Escape, none = Qt::NoModifier;
    // The expected text also shows what a dialog does with the selection: the article header
    // replaces "<sel>", the spacing, row and cell tags go after it, and the paragraph puts its tag
    // before it.
    QTest::newRow("Enter in a field presses OK")
        << "OKRightDlg" << 0 << enter << none << "<article scheme=default>" << false;
    QTest::newRow("keypad Enter too") << "OKRightDlg3" << 0 << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                      << "<sel><space width=0>" << false;
    // Three Tabs from arttitle pass artauth and artscheme and stop on CheckBox1.
    QTest::newRow("Enter on a check box presses OK")
        << "OKRightDlg" << 3 << enter << none << "<article scheme=default>" << false;
    QTest::newRow("Enter in an editable combo box presses OK")
        << "OKRightDlg2" << 0 << enter << none << "\r\n<p fl=0 spacing=0 align=l>\r\n<sel>\r\n"
        << false;
    // Two Tabs from hrcol pass OK and stop on Cancel. The text must stay untouched although Enter
    // means OK elsewhere in the dialog.
    QTest::newRow("Enter on Cancel presses Cancel") << "OKRightDlg4" << 2 << enter << none << "<sel>" << false;
    QTest::newRow("Enter on OK at the first focus")
        << "OKRightDlg9" << 0 << enter << none << "<sel><row height=0>" << false;
    QTest::newRow("Esc presses Cancel") << "OKRightDlg1" << 0 << esc << none << "<sel>" << false;
    QTest::newRow("Esc on OK presses Cancel") << "OKRightDlg10" << 0 << esc << none << "<sel>" << false;
    // From here on the key must do nothing at all: the text is unchanged and the dialog is still
    // shown.
    QTest::newRow("Alt+Enter in a field presses nothing")
        << "OKRightDlg3" << 0 << enter << int(Qt::AltModifier) << "<sel>" << true;
    QTest::newRow("Alt+Enter on OK presses nothing")
        << "OKRightDlg10" << 0 << enter << int(Qt::AltModifier) << "<sel>" << true;
    QTest::newRow("Ctrl+Shift+Enter presses nothing")
        << "OKRightDlg4" << 0 << enter << int(Qt::ControlModifier | Qt::ShiftModifier) << "<sel>" << true;
    QTest::newRow("Shift+Esc presses nothing")
        << "OKRightDlg1" << 0 << esc << int(Qt::ShiftModifier) << "<sel>" << true;
    QTest::newRow("Alt+Esc presses nothing") << "OKRightDlg" << 0 << esc << int(Qt::AltModifier) << "<sel>" << true;
}

void tst_DialogFrame::enterAndEscape()
{
    QFETCH(QString, name);
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, written);
    QFETCH(bool, shown);
    // Selected text makes the outcomes distinct: a cancelled dialog leaves "<sel>", while OK
    // replaces, wraps or follows it.
    textArea()->setDocumentText(QStringLiteral("<sel>"));
    textArea()->selectAll();
    InsertDialog *dialog = dialogNamed(name);
    showAndWait(dialog);
    for (int i = 0; i < tabs; ++i)
        press(Qt::Key_Tab);
    press(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(documentText(textArea()), written);
    QCOMPARE(dialog->isVisible(), shown);
}

void tst_DialogFrame::chordInADialogFieldActsOnTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("written");

    const int ctrl = Qt::ControlModifier;
    // The text is "awordb" with "word" selected, so the expected strings show on which side of the
    // selection the chord writes. Style tags enclose it.
    QTest::newRow("Ctrl+B in a line edit") << "OKRightDlg" << int(Qt::Key_B) << ctrl << "a<b>word</b>b";
    QTest::newRow("Ctrl+I in an editable combo box") << "OKRightDlg2" << int(Qt::Key_I) << ctrl << "a<i>word</i>b";
    QTest::newRow("Ctrl+U in the font name") << "OKRightDlg1" << int(Qt::Key_U) << ctrl << "a<u>word</u>b";
    // The break goes on both sides of the selection, each time on a line of its own.
    QTest::newRow("Shift+Enter writes a line break, not OK")
        << "OKRightDlg3" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "a\r\n<br>\r\nword\r\n<br>\r\nb";
    // A single character goes behind the selection and does not replace it: "aword", then the
    // entity, then "b".
    QTest::newRow("Shift+comma writes its entity, not the character")
        << "OKRightDlg4" << int(Qt::Key_Less) << int(Qt::ShiftModifier) << "aword&lt;b";
    QTest::newRow("Ctrl+comma writes a raw <") << "OKRightDlg3" << int(Qt::Key_Comma) << ctrl << "aword<b";
}

void tst_DialogFrame::chordInADialogFieldActsOnTheText()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, written);
    textArea()->setDocumentText(QStringLiteral("awordb"));
    // textCursor() returns a copy. The selection takes effect only with setTextCursor() below.
    // Positions 1 and 5 lie just before "w" and just after "d".
    QTextCursor cursor = textArea()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(cursor);

    InsertDialog *dialog = dialogNamed(name);
    showAndWait(dialog);
    QWidget *field = QApplication::focusWidget();
    // Without this the chord could have gone straight to the text area, and the test would prove
    // nothing about dialog fields.
    QVERIFY(field && field->window() == dialog);
    // Puts something of the user's own into the field, so that a chord that also edited the field
    // would show in the comparison at the end.
    type(QStringLiteral("7"));
    // The field may be a combo box or a line edit. Reading an unknown property gives an invalid
    // QVariant, so a valid "currentText" marks the combo box and anything else is read through
    // "text".
    const QString fieldText = field->property("currentText").isValid() ? field->property("currentText").toString()
                                                                       : field->property("text").toString();
    press(key, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(documentText(textArea()), written);
    QVERIFY(dialog->isVisible());
    // The chord changes the text but must not take the focus along, so that the user can go on
    // typing in the dialog.
    QCOMPARE(QApplication::focusWidget(), field);
    const QString after = field->property("currentText").isValid() ? field->property("currentText").toString()
                                                                   : field->property("text").toString();
    QCOMPARE(after, fieldText);
}

void tst_DialogFrame::focusOnFirstAndLaterShowings()
{
    // First showing: the control that the dialog names; later: the control that had the focus last.
    showAndWait(m_windows->paragraphDialog());
    QCOMPARE(focusName(), QStringLiteral("paraline"));
    press(Qt::Key_Tab); // to indent
    QCOMPARE(focusName(), QStringLiteral("indent"));
    press(Qt::Key_Escape);
    // Activation passes back to the main window through the event loop, so the check is repeated
    // until it holds. Showing the dialog again earlier could mix up the two activations.
    QTRY_VERIFY(m_windows->mainWindow()->isActiveWindow());
    showAndWait(m_windows->paragraphDialog());
    QCOMPARE(focusName(), QStringLiteral("indent"));

    // The remembered focus also survives switching to another window while the dialog stays shown.
    m_windows->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    m_windows->paragraphDialog()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->paragraphDialog()));
    QCOMPARE(focusName(), QStringLiteral("indent"));

    // A dialog that starts on OK.
    showAndWait(m_windows->cellDialog());
    QCOMPARE(focusName(), QStringLiteral("OKBtn"));
}

void tst_DialogFrame::valuesKeptAfterCancelAndCloseBox()
{
    textArea()->setDocumentText(QStringLiteral("text"));
    // No selection and the cursor at the end, so the tag written at the last step lands right
    // behind "text".
    textArea()->moveCursor(QTextCursor::End);
    showAndWait(m_windows->articleHeaderDialog());
    type(QStringLiteral("Spring"));
    press(Qt::Key_Tab);
    type(QStringLiteral("Me"));
    // Set directly, without a key, so the focus stays in the author field. It ends up as "nosave"
    // in the tag.
    m_windows->articleHeaderDialog()->preventSavingBox->setChecked(true);
    press(Qt::Key_Escape);
    QVERIFY(!m_windows->articleHeaderDialog()->isVisible());

    QCOMPARE(documentText(textArea()), QStringLiteral("text"));
    showAndWait(m_windows->articleHeaderDialog());
    QCOMPARE(m_windows->articleHeaderDialog()->titleField->text(), QStringLiteral("Spring"));
    QCOMPARE(m_windows->articleHeaderDialog()->authorField->text(), QStringLiteral("Me"));
    QVERIFY(m_windows->articleHeaderDialog()->preventSavingBox->isChecked());

    // The close box hides the window like Cancel; it is not destroyed.
    const QPointer<InsertDialog> before(m_windows->articleHeaderDialog());
    QVERIFY(m_windows->articleHeaderDialog()->close());
    QVERIFY(before);
    QVERIFY(!m_windows->articleHeaderDialog()->isVisible());
    QCOMPARE(documentText(textArea()), QStringLiteral("text"));
    showAndWait(m_windows->articleHeaderDialog());
    QCOMPARE(m_windows->articleHeaderDialog()->titleField->text(), QStringLiteral("Spring"));
    // The values typed before the cancelled showing are written now, and only once: neither Esc
    // nor the close box left anything in the text.
    press(Qt::Key_Return);
    QCOMPARE(documentText(textArea()),
             QStringLiteral("text<article scheme=default title=\"Spring\" author=\"Me\" nosave>"));
}

void tst_DialogFrame::oneInstanceCentredOnce()
{
    // topLevelWidgets() lists hidden windows too, so a second instance would be counted even if it
    // never became visible. Each comparison adds 0 or 1.
    const auto countOf = [](const QString &name) {
        int count = 0;
        for (QWidget *window : QApplication::topLevelWidgets())
            count += window->objectName() == name;
        return count;
    };
    // Ctrl+H, from the text area, three times.
    textArea()->setFocus();
    press(Qt::Key_H, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->ruleDialog()));
    // The whole screen and the window with its frame count for the centring. For example, a frame
    // of 220 x 100 on a screen of 800 x 600 starts at (290, 250); a window larger than the screen
    // starts at 0.
    const QRect screen = m_windows->ruleDialog()->screen()->geometry();
    const QRect outer = m_windows->ruleDialog()->frameGeometry();
    QCOMPARE(outer.topLeft(),
             QPoint(qMax(0, (screen.width() - outer.width()) / 2), qMax(0, (screen.height() - outer.height()) / 2)));
    m_windows->ruleDialog()->valueField()->setText(QStringLiteral("00FF00"));
    press(Qt::Key_H, Qt::ControlModifier); // while shown: only brought to the front
    QCOMPARE(countOf(QStringLiteral("OKRightDlg4")), 1);
    QVERIFY(m_windows->ruleDialog()->isVisible());

    // Away from the centre, so that centring again at the next showing would change the position.
    // The position is read back for the later comparison, not computed.
    m_windows->ruleDialog()->move(outer.topLeft() + QPoint(40, 25));
    const QPoint moved = m_windows->ruleDialog()->pos();
    press(Qt::Key_Escape);
    QVERIFY(!m_windows->ruleDialog()->isVisible());
    // The third showing goes through the menu command instead of the key, and must find the same
    // instance, position and field value.
    m_windows->mainWindow()->runCommand(MenuTable::Command::HorizontalRule);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->ruleDialog()));
    QCOMPARE(countOf(QStringLiteral("OKRightDlg4")), 1);
    QCOMPARE(m_windows->ruleDialog()->pos(), moved);
    QCOMPARE(m_windows->ruleDialog()->valueField()->text(), QStringLiteral("00FF00"));
}

void tst_DialogFrame::selectionChangedWhileOpen()
{
    textArea()->setDocumentText(QStringLiteral("one two three"));
    QTextCursor cursor = textArea()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(cursor);
    showAndWait(m_windows->fontStyleDialog());

    // The user goes back to the text, selects another word and returns to the dialog.
    m_windows->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    // "one two " is eight characters long, so 8 to 13 is "three".
    cursor.setPosition(8);
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(cursor);
    // The dialog is still shown, so the command just has to bring it to the front.
    m_windows->mainWindow()->runCommand(MenuTable::Command::Advanced);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->fontStyleDialog()));
    press(Qt::Key_Return);

    // The tags enclose the selection as it is when OK is pressed, not the "one" of the time the
    // dialog was opened.
    QCOMPARE(documentText(textArea()), QStringLiteral("one two <font style=Default height=14 col=FFFFFF>three</font>"));
    // The closing tag ends the document, so the cursor behind it stands at the full length. The
    // two numbers can be compared because the text has no line breaks, which documentText() gives
    // as two characters.
    QCOMPARE(textArea()->textCursor().position(), documentText(textArea()).size());
    QVERIFY(!textArea()->textCursor().hasSelection());
}

void tst_DialogFrame::activationReturnsToTheMainWindow()
{
    // The order of the two showings matters: the spacing dialog must be the one that was active
    // before the row dialog.
    showAndWait(m_windows->spacingDialog());
    showAndWait(m_windows->rowDialog());
    // Hiding the active dialog activates the one that was active before it, then the main window.
    press(Qt::Key_Escape);
    QTRY_VERIFY(m_windows->spacingDialog()->isActiveWindow());
    press(Qt::Key_Return);
    QTRY_VERIFY(m_windows->mainWindow()->isActiveWindow());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
    // Only the spacing dialog was confirmed; the row dialog was left with Esc and wrote nothing.
    QCOMPARE(documentText(textArea()), QStringLiteral("<space width=0>"));
}

void tst_DialogFrame::fontSizeDigitPositions()
{
    textArea()->setDocumentText(QStringLiteral("x"));
    textArea()->selectAll();
    showAndWait(m_windows->fontStyleDialog());
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_windows->fontStyleDialog()->sizeField));
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QStringLiteral("14"));

    // A letter or a blank is refused with a beep and changes nothing.
    QSignalSpy refused(m_windows->fontStyleDialog()->sizeField, &DigitMaskEdit::refused);
    m_windows->fontStyleDialog()->sizeField->setCursorPosition(0);
    type(QStringLiteral("a -"));
    QCOMPARE(refused.size(), 3);
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QStringLiteral("14"));
    // Refused keys must not mark the field as changed either, since a changed field takes the
    // first Esc for itself, as fontSizeFirstEscape() shows.
    QVERIFY(!m_windows->fontStyleDialog()->sizeField->isModified());

    // Deleting the "1" leaves a blank in its place, which the field reads as a space.
    m_windows->fontStyleDialog()->sizeField->setCursorPosition(0);
    press(Qt::Key_Delete);
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QStringLiteral(" 4"));
    press(Qt::Key_Return);
    // The blank is carried into the tag as it is, hence the space between "height=" and "4".
    QCOMPARE(documentText(textArea()), QStringLiteral("<font style=Default height= 4 col=FFFFFF>x</font>"));

    // All three positions cleared: no height at all.
    showAndWait(m_windows->fontStyleDialog());
    m_windows->fontStyleDialog()->sizeField->selectAll();
    press(Qt::Key_Delete);
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QString());
    press(Qt::Key_Return);
    // The second showing has no selection to enclose, so its tags stand empty behind those of the
    // first. The check therefore looks at the end of the text only.
    QVERIFY(documentText(textArea()).endsWith(QStringLiteral("<font style=Default col=FFFFFF></font>")));
}

void tst_DialogFrame::fontSizeFirstEscape()
{
    showAndWait(m_windows->fontStyleDialog());
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_windows->fontStyleDialog()->sizeField));
    m_windows->fontStyleDialog()->sizeField->setCursorPosition(0);
    // The field overwrites at the cursor: "2" takes the place of "1" and "0" that of "4", giving
    // "20" and not "2014".
    type(QStringLiteral("20"));
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QStringLiteral("20"));

    // The first Esc puts back the text of when the field got the focus; the second one cancels.
    press(Qt::Key_Escape);
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QStringLiteral("14"));
    QVERIFY(m_windows->fontStyleDialog()->isVisible());
    press(Qt::Key_Escape);
    QVERIFY(!m_windows->fontStyleDialog()->isVisible());

    // Unchanged: Esc cancels at once. Changed elsewhere in the dialog: the field takes no Esc.
    showAndWait(m_windows->fontStyleDialog());
    // The remembered focus puts the user straight back into the size field, this time with nothing
    // changed.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_windows->fontStyleDialog()->sizeField));
    press(Qt::Key_Escape);
    QVERIFY(!m_windows->fontStyleDialog()->isVisible());

    showAndWait(m_windows->fontStyleDialog());
    m_windows->fontStyleDialog()->sizeField->setCursorPosition(0);
    type(QStringLiteral("3"));
    press(Qt::Key_Tab); // to the colour field: the changed field has not got the focus any more
    press(Qt::Key_Escape);
    QVERIFY(!m_windows->fontStyleDialog()->isVisible());
    // Only the first digit was overwritten, "14" to "34". Once the focus has left the field, the
    // change survives Cancel like any other value.
    QCOMPARE(m_windows->fontStyleDialog()->sizeField->fieldText(), QStringLiteral("34"));
}

void tst_DialogFrame::comboBoxesKeepTheirLists()
{
    // An empty text has nothing to enclose, so the tags below are expected with nothing between
    // them.
    textArea()->setDocumentText(QString());
    showAndWait(m_windows->fontStyleDialog());
    QComboBox *fontname = m_windows->fontStyleDialog()->fontField;
    QCOMPARE(fontname->count(), 8);
    // The quotation marks are part of the item's text.
    QCOMPARE(fontname->itemText(5), QStringLiteral("\"normal text\""));
    fontname->lineEdit()->selectAll();
    // Typed text is never completed from the list: "s" stays "s".
    type(QStringLiteral("s"));
    QCOMPARE(fontname->currentText(), QStringLiteral("s"));
    press(Qt::Key_Return);
    // Confirming a typed text does not add it to the list either.
    QCOMPARE(fontname->count(), 8);
    QCOMPARE(documentText(textArea()), QStringLiteral("<font style=s height=14 col=FFFFFF></font>"));
    QVERIFY(!m_windows->fontStyleDialog()->isVisible());

    // While the list is open, Enter and Esc only close it.
    showAndWait(m_windows->fontStyleDialog());
    fontname->showPopup();
    // A popup must be open before the next key, because the helper sends keys to it only then;
    // otherwise Esc would reach the dialog and cancel it.
    QTRY_VERIFY(QApplication::activePopupWidget());
    press(Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(m_windows->fontStyleDialog()->isVisible());
    fontname->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget());
    // Down and Enter choose an item in the list. The Enter is used up there, so the document below
    // still holds just the tag from the first showing.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(m_windows->fontStyleDialog()->isVisible());
    QCOMPARE(fontname->count(), 8);
    QCOMPARE(documentText(textArea()), QStringLiteral("<font style=s height=14 col=FFFFFF></font>"));
}

void tst_DialogFrame::alignmentLetterFollowsTheField()
{
    showAndWait(m_windows->paragraphDialog());
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("l"));
    // The letter is kept in a label that the user never sees.
    QVERIFY(!m_windows->paragraphDialog()->alignmentLetter->isVisible());
    QCOMPARE(m_windows->paragraphDialog()->indentField->toolTip(),
             QStringLiteral("using 0 will give no indentation.\r\npositive numbers indent the first line only,\r\n"
                            "and negative numbers indent every line except the first"));
    QVERIFY(m_windows->paragraphDialog()->spacingField->toolTip().isEmpty());

    // Chosen from the list, then edited to a text that matches no name: the letter stays.
    m_windows->paragraphDialog()->alignmentField->setCurrentIndex(3);
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("j"));
    // Moves the cursor to the end without selecting, so that "ed" is added to "Justify" instead of
    // replacing it.
    m_windows->paragraphDialog()->alignmentField->lineEdit()->end(false);
    type(QStringLiteral("ed"));
    QCOMPARE(m_windows->paragraphDialog()->alignmentField->currentText(), QStringLiteral("Justifyed"));
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("j"));
    // Cancel keeps the letter as the last change left it.
    press(Qt::Key_Escape);
    showAndWait(m_windows->paragraphDialog());
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("j"));
    m_windows->paragraphDialog()->alignmentField->lineEdit()->selectAll();
    type(QStringLiteral("right"));
    // The comparison with the names is exact: "right" is not "Right", and no step of typing it
    // matches, so the letter from before remains.
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("j"));
    // Leaving the field does not turn the text into the list's "Right" either.
    press(Qt::Key_Tab);
    QCOMPARE(m_windows->paragraphDialog()->alignmentField->currentText(), QStringLiteral("right"));
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("j"));
    m_windows->paragraphDialog()->alignmentField->setFocus();
    m_windows->paragraphDialog()->alignmentField->lineEdit()->selectAll();
    press(Qt::Key_Delete);
    // An empty field is a case of its own: it clears the letter, whereas a text that matches no
    // name leaves it alone.
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QString());
    type(QStringLiteral("Center"));
    // "C" to "Cente" match nothing and leave the letter empty; only the complete name sets it.
    QCOMPARE(m_windows->paragraphDialog()->alignmentLetter->text(), QStringLiteral("c"));
    QCOMPARE(m_windows->paragraphDialog()->alignmentField->count(), 4);
}

void tst_DialogFrame::aboutBox()
{
    textArea()->setDocumentText(QStringLiteral("keep"));
    showAndWait(m_windows->aboutBox());
    for (QLabel *image : {m_windows->aboutBox()->middlePicture, m_windows->aboutBox()->topPicture,
                          m_windows->aboutBox()->bottomPicture}) {
        // The label is one pixel larger each way than the 32 x 32 picture it shows.
        QCOMPARE(image->size(), QSize(33, 33));
        QCOMPARE(image->pixmap().size(), QSize(32, 32));
        QVERIFY(image->pixmap().hasAlpha());
    }
    QVERIFY(m_windows->aboutBox()->topPicture->y() < m_windows->aboutBox()->middlePicture->y());
    QVERIFY(m_windows->aboutBox()->middlePicture->y() < m_windows->aboutBox()->bottomPicture->y());
    QCOMPARE(m_windows->aboutBox()->purposeLine->text(), QStringLiteral("This program is designed for use with the "));
    QCOMPARE(m_windows->aboutBox()->viewerLine->text(), QStringLiteral("Vellora magazine viewer, available from"));
    QCOMPARE(m_windows->aboutBox()->sloganLine->text(), QStringLiteral("Spread the exe, AND the word :)"));

    // Esc does nothing; Enter closes it; the close box too. The text stays as it was.
    press(Qt::Key_Escape);
    // This dialog has no Cancel button for Esc to press, unlike the others.
    QVERIFY(m_windows->aboutBox()->isVisible());
    press(Qt::Key_Return);
    QVERIFY(!m_windows->aboutBox()->isVisible());
    showAndWait(m_windows->aboutBox());
    QVERIFY(m_windows->aboutBox()->close());
    QVERIFY(!m_windows->aboutBox()->isVisible());
    QCOMPARE(documentText(textArea()), QStringLiteral("keep"));
}

// Makes the QApplication that the widgets need and runs the slots. The moc output is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_DialogFrame)
#include "tst_dialogframe.moc"
