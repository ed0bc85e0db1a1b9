// SPDX-License-Identifier: MIT
// The image, imagemap, table, link and imagemap link dialogs as the user meets them: their tab
// orders and first focus, the alignment letter, the enabling rules of the link dialogs, and what
// OK writes into the main window's text area.
#include "EditBuffer.h"
#include "ImageDialog.h"
#include "ImagemapLinkDialog.h"
#include "InsertDialogs.h"
#include "LinkDialog.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "TableDialog.h"
#include "TextAreaText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QtTest>

#include <memory>

using InsertDialogs::dialogNamed;
using MenuItems::menuItem;
using TextAreaText::documentText;

namespace {

// Opens the insert dialogs of a freshly built program, works their controls and compares what they
// show and write with tables of expected results. For each data row init() builds a new set of
// windows in m_windows, the test finds its dialog by object name, and cleanup() destroys the set
// again. Tests that write first fill the main window's text area where the selection matters, then
// show the dialog, change its fields and press OK or Enter, and read the text area back. The free
// helpers set up text, fill combo boxes and read focus order and enabled state.
const QString White3 = QStringLiteral(" color=FFFFFF selcolor=FFFFFF viscolor=FFFFFF");
// The URL field holds this text once a command link is chosen. It is ordinary field text, so it
// stays when the article link is chosen again and can end up in the written tag.
const QString Prompt = QStringLiteral("Type your url in the Command Params box below");

// Gives null both when no dialog has the name and when the dialog is not a link dialog, so callers
// check the result before using it.
LinkDialogBase *linkDialogNamed(const QString &objectName)
{
    return qobject_cast<LinkDialogBase *>(dialogNamed(objectName));
}

// Puts the text into the text area and selects from `from` to `to` (the caret alone when they
// are equal).
void setTextAndSelection(EditBuffer *memo, const QString &text, int from, int to)
{
    memo->setDocumentText(text);
    // textCursor() returns a copy: moving it changes nothing on screen until setTextCursor() hands
    // it back.
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(from);
    // The first setPosition() moves anchor and caret together, this one the caret alone. From 2 to
    // 7 in "A Photo here" selects "Photo" with the caret at 7; with equal positions nothing is
    // selected.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
}

// Picks the item when the combo box lists the text, otherwise types the text over what it holds,
// as the user would.
void enterComboText(QComboBox *combo, const QString &text)
{
    // findText() matches the whole text and its case by default, so "left" does not find "Left"
    // and is typed instead. The data rows rely on this to reach the handlers with texts that are
    // not items.
    const int item = combo->findText(text);
    if (item >= 0) {
        combo->setCurrentIndex(item);
        return;
    }
    // Selecting everything makes the first key replace the old text. An empty text has no key to
    // do that, hence the Delete key for it.
    combo->lineEdit()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    else
        QTest::keyClicks(combo->lineEdit(), text);
}

// A control's own enabled state, whatever the box around it.
bool ownEnabled(const QWidget *control)
{
    // isEnabled() is false for a control in a disabled box even if the control was never disabled
    // itself. Asking only up to the parent leaves the box out, which lets the tests tell the two
    // cases apart.
    return control->isEnabledTo(control->parentWidget());
}

// The controls that take the focus by Tab, in the order Tab visits them, starting at `first`.
QStringList tabChain(QWidget *first)
{
    QStringList names;
    QWidget *control = first;
    // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
    // the start. The test comes last because the condition for stopping already holds on entry.
    do {
        // The line edit inside an editable combo box is a link of the chain too; without this the
        // combo box would be followed by an entry for its inner editor.
        const bool insideCombo = qobject_cast<QComboBox *>(control->parentWidget()) != nullptr;
        // Only the focus policy counts, not whether the control is enabled or visible. The order
        // can therefore be read from a dialog that has not been shown, and includes controls that
        // are disabled at the time.
        if ((control->focusPolicy() & Qt::TabFocus) && !insideCombo)
            names << control->objectName();
        control = control->nextInFocusChain();
    } while (control != first);
    return names;
}

} // namespace

// Qt Test runs the private slots as tests, apart from the specially named ones: init() and
// cleanup() run around every data row, and a slot ending in _data supplies the rows for the slot
// named without that ending. A new test with rows needs both slots under matching names.
class TestLinkImageDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabOrder_data();
    void tabOrder();
    void firstFocus_data();
    void firstFocus();
    void pictureWrittenAfterSelection_data();
    void pictureWrittenAfterSelection();
    void alignmentLetterKeepsLastMatch_data();
    void alignmentLetterKeepsLastMatch();
    void tableWrittenByFirstEnter();
    void linkEnablingRules_data();
    void linkEnablingRules();
    void radioHandlerRunsOnlyOnChangeToChecked_data();
    void radioHandlerRunsOnlyOnChangeToChecked();
    void linkWritten_data();
    void linkWritten();

private:
    // Owns the program's windows for one data row. The dialog pointers used in the tests are
    // borrowed from it and are dead after cleanup().
    std::unique_ptr<ProgramWindows> m_windows;
};

void TestLinkImageDialogs::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    // Found below among the top-level windows by their names: every dialog is made now, as it is
    // on its first use.
    m_windows->dialogs();
    m_windows->showMain();
}

void TestLinkImageDialogs::cleanup()
{
    // Dialogs are looked up by name, so the old set must be gone before the next one is made. The
    // assignment in init() would not see to that: it builds the new windows first and only then
    // deletes the old ones.
    m_windows.reset();
}

void TestLinkImageDialogs::tabOrder_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("expected");

    // The image and imagemap dialogs share one expected order, so a control added to just one of
    // them needs a list of its own.
    const QStringList picture{QStringLiteral("OKBtn"),    QStringLiteral("CancelBtn"), QStringLiteral("imgfile"),
                              QStringLiteral("imgline"),  QStringLiteral("spaceleft"), QStringLiteral("spaceright"),
                              QStringLiteral("spacetop"), QStringLiteral("spaceb")};
    QTest::newRow("image") << QStringLiteral("OKRightDlg5") << picture;
    QTest::newRow("imagemap") << QStringLiteral("OKRightDlg6") << picture;
    QTest::newRow("table, Cancel last") << QStringLiteral("OKRightDlg8")
                                        << QStringList{QStringLiteral("OKBtn"),     QStringLiteral("TWidth"),
                                                       QStringLiteral("TBcol"),     QStringLiteral("TShadow"),
                                                       QStringLiteral("THspacing"), QStringLiteral("TVspacing"),
                                                       QStringLiteral("TOutspace"), QStringLiteral("CancelBtn")};
    QTest::newRow("link") << QStringLiteral("OKRightDlg11")
                          << QStringList{
                                 QStringLiteral("OKBtn"),   QStringLiteral("CancelBtn"), QStringLiteral("linkcmd"),
                                 QStringLiteral("linkart"), QStringLiteral("ComboBox1"), QStringLiteral("xternalparam"),
                                 QStringLiteral("url"),     QStringLiteral("desc"),      QStringLiteral("lnkcol"),
                                 QStringLiteral("Edit1"),   QStringLiteral("viscol")};
    // The two link type buttons come before OK here, whereas in the link dialog they follow
    // Cancel.
    QTest::newRow("imagemap link, link type first")
        << QStringLiteral("OKRightDlg7")
        << QStringList{QStringLiteral("linkcmd"),   QStringLiteral("linkart"),   QStringLiteral("OKBtn"),
                       QStringLiteral("CancelBtn"), QStringLiteral("ComboBox1"), QStringLiteral("xternalparam"),
                       QStringLiteral("url"),       QStringLiteral("desc"),      QStringLiteral("Edit1"),
                       QStringLiteral("xcoord"),    QStringLiteral("ycoord"),    QStringLiteral("width"),
                       QStringLiteral("height")};
}

void TestLinkImageDialogs::tabOrder()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, expected);
    InsertDialog *window = dialogNamed(dialog);
    // A failed QVERIFY returns from the test function, so the lines below never use a null dialog.
    QVERIFY(window);
    // The walk starts at the first expected name, so this test fixes the order around the ring but
    // not where the user enters it. The entry point is what firstFocus() checks.
    auto *first = window->findChild<QWidget *>(expected.first());
    QVERIFY(first);
    QCOMPARE(tabChain(first), expected);
}

void TestLinkImageDialogs::firstFocus_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("focused");

    QTest::newRow("image") << QStringLiteral("NormalImage1") << QStringLiteral("OKRightDlg5")
                           << QStringLiteral("imgfile");
    QTest::newRow("imagemap") << QStringLiteral("ImageMap2") << QStringLiteral("OKRightDlg6")
                              << QStringLiteral("imgfile");
    QTest::newRow("table") << QStringLiteral("Table1") << QStringLiteral("OKRightDlg8") << QStringLiteral("OKBtn");
    QTest::newRow("link") << QStringLiteral("Link1") << QStringLiteral("OKRightDlg11") << QStringLiteral("OKBtn");
    // The focus starts in the URL field although the Tab order of this dialog is listed from the
    // link type buttons: the first focus is independent of that list.
    QTest::newRow("imagemap link") << QStringLiteral("ImageMapLink1") << QStringLiteral("OKRightDlg7")
                                   << QStringLiteral("url");
}

void TestLinkImageDialogs::firstFocus()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, dialog);
    QFETCH(QString, focused);
    // The qualified name is needed: the fetched variable menuItem hides the function of the same
    // name brought in by the using declaration.
    QAction *item = MenuItems::menuItem(m_windows->mainWindow(), menuItem);
    QVERIFY(item);
    // The test carries on while the dialog is open, so the menu action has to return without
    // waiting for the dialog to close.
    item->trigger();
    InsertDialog *window = dialogNamed(dialog);
    QVERIFY(window);
    // The application has a focus widget in the dialog only after the window system has activated
    // it, which happens some time after the window is shown.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

void TestLinkImageDialogs::pictureWrittenAfterSelection_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    // What the dialog writes when none of its fields is touched: the preset file name, bottom
    // alignment and four zero spacings.
    const QString attrs = QStringLiteral(" file=example.jpg align=b left=0 top=0 right=0 bottom=0>");
    const QString image = QStringLiteral("<image") + attrs;
    // The imagemap is a block with an end tag, and its line breaks are CR LF in the text read
    // back.
    const QString imagemap = QStringLiteral("<imagemap") + attrs + QStringLiteral("\r\n\r\n</imagemap>");
    // The text area holds "A Photo here"; the selection is "Photo".
    QTest::newRow("image after the selection")
        << QStringLiteral("OKRightDlg5") << 2 << 7 << QStringLiteral("A Photo") + image + QStringLiteral(" here")
        << 7 + int(image.size());
    // With no selection the tag goes in at the caret, so position 2 puts it between "A " and
    // "Photo". The caret ends behind it: the tag has 62 characters, giving 2 + 62 = 64.
    QTest::newRow("image at the caret") << QStringLiteral("OKRightDlg5") << 2 << 2
                                        << QStringLiteral("A ") + image + QStringLiteral("Photo here")
                                        << 2 + int(image.size());
    // The caret counts the block's two line breaks as one character each.
    QTest::newRow("imagemap after the selection")
        << QStringLiteral("OKRightDlg6") << 2 << 7 << QStringLiteral("A Photo") + imagemap + QStringLiteral(" here")
        << 7 + int(imagemap.size()) - 2;
}

void TestLinkImageDialogs::pictureWrittenAfterSelection()
{
    QFETCH(QString, dialog);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    // The imagemap row shows how the caret is worked out. Its block has 80 characters with both CR
    // LF pairs, but each pair is a single position in the document, so the caret lands at 7 + 80 -
    // 2 = 85.
    InsertDialog *window = dialogNamed(dialog);
    QVERIFY(window);
    setTextAndSelection(m_windows->mainWindow()->textArea, QStringLiteral("A Photo here"), from, to);
    window->showDialog();
    window->okButton->click();
    QCOMPARE(documentText(m_windows->mainWindow()->textArea), expected);
    // The selected text stays in the document and only the selection is dropped, so typing on
    // cannot overwrite it.
    QVERIFY(!m_windows->mainWindow()->textArea->textCursor().hasSelection());
    QCOMPARE(m_windows->mainWindow()->textArea->textCursor().position(), caret);
    QVERIFY(!window->isVisible());
}

void TestLinkImageDialogs::alignmentLetterKeepsLastMatch_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("texts"); // picked when an item, otherwise typed
    QTest::addColumn<QString>("letter");

    const QString image = QStringLiteral("OKRightDlg5");
    QTest::newRow("default") << image << QStringList{} << QStringLiteral("b");
    QTest::newRow("Left") << image << QStringList{QStringLiteral("Left")} << QStringLiteral("l");
    QTest::newRow("Top then Right") << image << QStringList{QStringLiteral("Top"), QStringLiteral("Right")}
                                    << QStringLiteral("r");
    // "left" differs from the item in case, so it is typed. None of "l", "le", "lef" and "left" is
    // a match, and the letter set by picking Left remains.
    QTest::newRow("typed lower case keeps Left")
        << image << QStringList{QStringLiteral("Left"), QStringLiteral("left")} << QStringLiteral("l");
    // Typing replaces the preset text, yet no prefix up to "Lef" is a match, so the letter keeps
    // its preset value b.
    QTest::newRow("typed prefix keeps the default")
        << image << QStringList{QStringLiteral("Lef")} << QStringLiteral("b");
    QTest::newRow("typed Top in full") << image << QStringList{QStringLiteral("type:Top")} << QStringLiteral("t");
    // An empty text is a case of its own: it clears the letter, where an unknown text leaves it
    // alone. The next row shows both, with "middle" keeping the letter empty until Bottom sets it.
    QTest::newRow("cleared drops align") << image << QStringList{QString()} << QString();
    QTest::newRow("cleared, unknown, then Bottom")
        << image << QStringList{QString(), QStringLiteral("middle"), QStringLiteral("Bottom")} << QStringLiteral("b");
    QTest::newRow("imagemap: Top then unknown")
        << QStringLiteral("OKRightDlg6") << QStringList{QStringLiteral("Top"), QStringLiteral("Centre")}
        << QStringLiteral("t");
}

void TestLinkImageDialogs::alignmentLetterKeepsLastMatch()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, texts);
    QFETCH(QString, letter);
    // Both picture dialogs have to be an ImageDialog for this cast to succeed, as the rows name
    // the image and the imagemap dialog.
    auto *window = qobject_cast<ImageDialog *>(dialogNamed(dialog));
    QVERIFY(window);
    window->showDialog();
    // A "type:" text is typed key by key even when it names an item, so that every prefix of it
    // passes through the handler on the way.
    const QString typed = QStringLiteral("type:");
    for (const QString &text : texts) {
        if (text.startsWith(typed)) {
            window->alignmentField->lineEdit()->selectAll();
            QTest::keyClicks(window->alignmentField->lineEdit(), text.mid(typed.size()));
        } else {
            enterComboText(window->alignmentField, text);
        }
    }
    QCOMPARE(window->alignmentLetter->text(), letter);
    // Checked while the dialog is open, since in a closed dialog every control would count as not
    // visible.
    QVERIFY(!window->alignmentLetter->isVisible());

    // Enter in the combo box presses OK; typed texts are never added to the list.
    QTest::keyClick(window->alignmentField->lineEdit(), Qt::Key_Return);
    const QString tag = dialog == QLatin1String("OKRightDlg5") ? QStringLiteral("<image") : QStringLiteral("<imagemap");
    // An empty letter removes the whole attribute, not just its value. For l the text begins
    // "<image file=example.jpg align=l left=0 ", for an empty letter "<image file=example.jpg
    // left=0 ".
    const QString align = letter.isEmpty() ? QString() : QStringLiteral(" align=") + letter;
    QVERIFY2(documentText(m_windows->mainWindow()->textArea)
                 .startsWith(tag + QStringLiteral(" file=example.jpg") + align + QStringLiteral(" left=0 ")),
             qPrintable(documentText(m_windows->mainWindow()->textArea)));
    // By default an editable Qt combo box adds the typed text to its list on Enter, which would
    // make this count grow in the rows that type an unknown text.
    QCOMPARE(window->alignmentField->count(), 4);
    QVERIFY(!window->isVisible());
}

void TestLinkImageDialogs::tableWrittenByFirstEnter()
{
    setTextAndSelection(m_windows->mainWindow()->textArea, QStringLiteral("Results"), 0, 7);
    menuItem(m_windows->mainWindow(), QStringLiteral("Table1"))->trigger();
    // Without the wait the focus could still be in the main window, and the Enter key would go
    // there instead of to the dialog.
    QVERIFY(QTest::qWaitForWindowActive(m_windows->tableDialog()));
    // The key goes to whatever has the focus on opening, which is the OK button in this dialog. A
    // change of first focus there therefore affects this test too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(documentText(m_windows->mainWindow()->textArea),
             QStringLiteral("Results<table width=0 border=FFFFFF shadow=FFFFFF hspacing=0 vspacing=0 "
                            "outspacing=0>\r\n\r\n</table>"));
    QVERIFY(!m_windows->tableDialog()->isVisible());
}

void TestLinkImageDialogs::linkEnablingRules_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("link") << QStringLiteral("OKRightDlg11");
    QTest::newRow("imagemap link") << QStringLiteral("OKRightDlg7");
}

void TestLinkImageDialogs::linkEnablingRules()
{
    QFETCH(QString, dialog);
    LinkDialogBase *d = linkDialogNamed(dialog);
    QVERIFY(d);
    d->showDialog();
    // These four controls are enabled and disabled together, by the text of the command box rather
    // than by the link type.
    const QList<QWidget *> actionRow{d->externalActionHint, d->mailtoHint, d->actionLabel, d->actionField};

    // At creation: an article link; the command box enabled but everything in it disabled.
    QVERIFY(d->articleLinkButton->isChecked());
    QVERIFY(!d->commandLinkButton->isChecked());
    // This state exists only before a link type has been clicked. Going back to the article link
    // later disables the box itself, as checked further down.
    QVERIFY(d->commandBox->isEnabled());
    QVERIFY(d->generalBox->isEnabled());
    QVERIFY(!ownEnabled(d->commandLabel));
    QVERIFY(!ownEnabled(d->commandField));
    for (QWidget *control : actionRow)
        QVERIFY(!ownEnabled(control));
    QVERIFY(d->urlField->isEnabled());
    QVERIFY(d->urlLabel->isEnabled());
    QCOMPARE(d->urlField->text(), QString());
    QCOMPARE(d->commandField->currentText(), QStringLiteral("Go back"));
    QCOMPARE(d->actionField->text(), QStringLiteral("http://www."));

    // Command: the command type becomes choosable and the URL is set aside with a prompt; the
    // action row waits for its command.
    d->urlField->setText(QStringLiteral("news2"));
    d->commandLinkButton->click();
    QVERIFY(d->commandBox->isEnabled());
    QVERIFY(d->commandLabel->isEnabled());
    QVERIFY(d->commandField->isEnabled());
    QVERIFY(!d->urlField->isEnabled());
    QVERIFY(!d->urlLabel->isEnabled());
    QCOMPARE(d->urlField->text(), Prompt);
    for (QWidget *control : actionRow)
        QVERIFY(!control->isEnabled());

    enterComboText(d->commandField, QStringLiteral("Execute an external action"));
    for (QWidget *control : actionRow)
        QVERIFY(control->isEnabled());
    enterComboText(d->commandField, QStringLiteral("Go back"));
    for (QWidget *control : actionRow)
        QVERIFY(!control->isEnabled());
    // The exact text comes first so that the row is enabled, and the lower-case text then has to
    // disable it. Starting from a disabled row, the check would pass even if the typed text had no
    // effect.
    enterComboText(d->commandField, QStringLiteral("Execute an external action"));
    enterComboText(d->commandField, QStringLiteral("execute an external action"));
    for (QWidget *control : actionRow)
        QVERIFY(!control->isEnabled());
    // Leaves the action row enabled on purpose: the steps below need that state to tell it from
    // the state of the box.
    enterComboText(d->commandField, QStringLiteral("Execute an external action"));

    // Article again: the command box goes out of reach, the URL comes back with the prompt still
    // in it, and the action row keeps its own state inside the disabled box.
    d->articleLinkButton->click();
    QVERIFY(!d->commandBox->isEnabled());
    QVERIFY(!ownEnabled(d->commandLabel));
    QVERIFY(!ownEnabled(d->commandField));
    QVERIFY(d->urlField->isEnabled());
    QVERIFY(d->urlLabel->isEnabled());
    // "news2" does not come back, because the old URL is not remembered when the prompt replaces
    // it.
    QCOMPARE(d->urlField->text(), Prompt);
    QCOMPARE(d->commandField->currentText(), QStringLiteral("Execute an external action"));
    for (QWidget *control : actionRow) {
        // The pair of checks belongs together: the control itself is still enabled, and only the
        // box around it makes it unusable. Choosing the command link again therefore brings the
        // row back without touching the command text.
        QVERIFY(ownEnabled(control));
        QVERIFY(!control->isEnabled());
    }

    // Command once more: the prompt replaces what the user typed, and the action row is as the
    // command text last left it.
    d->urlField->setText(QStringLiteral("page"));
    d->commandLinkButton->click();
    QCOMPARE(d->urlField->text(), Prompt);
    for (QWidget *control : actionRow)
        QVERIFY(control->isEnabled());
}

void TestLinkImageDialogs::radioHandlerRunsOnlyOnChangeToChecked_data()
{
    // Qt Test looks up the rows by slot name, so this test needs its own data slot even though it
    // uses the same two dialogs.
    linkEnablingRules_data();
}

void TestLinkImageDialogs::radioHandlerRunsOnlyOnChangeToChecked()
{
    QFETCH(QString, dialog);
    LinkDialogBase *d = linkDialogNamed(dialog);
    QVERIFY(d);
    d->showDialog();
    d->commandLinkButton->click();
    QCOMPARE(d->urlField->text(), Prompt);
    d->urlField->setText(QStringLiteral("kept"));
    // The button is already checked, so this click changes nothing. A handler run on every click
    // would put the prompt over "kept".
    d->commandLinkButton->click();
    QVERIFY(d->commandLinkButton->isChecked());
    QCOMPARE(d->urlField->text(), QStringLiteral("kept"));

    // The arrow keys move the check like a click does, and run the handler of the newly checked
    // button.
    QVERIFY(QTest::qWaitForWindowActive(d));
    d->commandLinkButton->setFocus();
    QTest::keyClick(d->commandLinkButton, Qt::Key_Right);
    QVERIFY(d->articleLinkButton->isChecked());
    QVERIFY(!d->commandField->isEnabled());
    QVERIFY(d->urlField->isEnabled());
}

void TestLinkImageDialogs::linkWritten_data()
{
    QTest::addColumn<QString>("dialog");
    // Steps run in the order given, and the order matters: choosing the command link overwrites
    // the URL, so a URL step has to follow it to have any effect.
    QTest::addColumn<QStringList>("steps"); // "linkcmd", "linkart", "combo=<text>" or "<field>=<text>"
    QTest::addColumn<QString>("expected");  // the text area afterwards; it held "Go Next now" with "Next" selected

    const QString link = QStringLiteral("OKRightDlg11");
    const QString map = QStringLiteral("OKRightDlg7");
    const QString unchanged = QStringLiteral("Go Next now");
    // The area attributes written only by the imagemap link dialog; areaSteps below enters the
    // same numbers into its four fields.
    const QString area = QStringLiteral(" x=10 y=20 width=64 height=32");
    const QStringList areaSteps{QStringLiteral("xcoord=10"), QStringLiteral("ycoord=20"), QStringLiteral("width=64"),
                                QStringLiteral("height=32")};

    // White3 stands for the three colour fields left as they were. It starts with a space so that
    // it can follow the last attribute directly.
    QTest::newRow("article link around the selection")
        << link << QStringList{QStringLiteral("url=news2")}
        << QStringLiteral("Go <link article=news2") + White3 + QStringLiteral(">Next</link> now");
    // The command link writes neither the URL field nor the external parameter. The description
    // contains a blank and is expected in quotes.
    QTest::newRow("go-back link") << link << QStringList{QStringLiteral("linkcmd"), QStringLiteral("desc=Back home")}
                                  << QStringLiteral("Go <link command=b desc=\"Back home\"") + White3 +
                                         QStringLiteral(">Next</link> now");
    // The parameter is written only for this command. Its description is expected without quotes,
    // unlike in the go-back row above.
    QTest::newRow("external-action link")
        << link
        << QStringList{QStringLiteral("linkcmd"), QStringLiteral("combo=Execute an external action"),
                       QStringLiteral("xternalparam=mailto:editor@example.com"), QStringLiteral("desc=Write us")}
        << QStringLiteral("Go <link command=e param=mailto:editor@example.com desc=Write us") + White3 +
               QStringLiteral(">Next</link> now");
    QTest::newRow("command then article keeps the prompt as the article")
        << link << QStringList{QStringLiteral("linkcmd"), QStringLiteral("linkart")}
        << QStringLiteral("Go <link article=") + Prompt + White3 + QStringLiteral(">Next</link> now");
    // Clearing the first and last colour fields drops color and viscolor, while the untouched
    // middle field still gives selcolor. An emptied colour thus removes its attribute.
    QTest::newRow("article ignores an external action left in the command box")
        << link << QStringList{QStringLiteral("linkcmd"), QStringLiteral("combo=Execute an external action"),
                               QStringLiteral("linkart"), QStringLiteral("url=a"),
                               QStringLiteral("lnkcol="), QStringLiteral("viscol=")}
        << QStringLiteral("Go <link article=a selcolor=FFFFFF>Next</link> now");
    QTest::newRow("lower-case command writes nothing")
        << link << QStringList{QStringLiteral("linkcmd"), QStringLiteral("combo=go back")} << unchanged;
    QTest::newRow("emptied command writes nothing")
        << link << QStringList{QStringLiteral("linkcmd"), QStringLiteral("combo=")} << unchanged;

    // The imagemap link is a single tag placed behind the selection, with no end tag around it,
    // and selcolor is its only colour attribute.
    QTest::newRow("imagemap link after the selection")
        << map << QStringList{QStringLiteral("url=map2")} + areaSteps
        << QStringLiteral("Go Next<link article=map2 selcolor=FFFFFF") + area + QStringLiteral("> now");
    QTest::newRow("imagemap go-back link")
        << map << QStringList{QStringLiteral("linkcmd"), QStringLiteral("desc=Back home")} + areaSteps
        << QStringLiteral("Go Next<link command=b desc=\"Back home\" selcolor=FFFFFF") + area + QStringLiteral("> now");
    QTest::newRow("imagemap external action, area left at 0")
        << map << QStringList{QStringLiteral("linkcmd"), QStringLiteral("combo=Execute an external action")}
        << QStringLiteral("Go Next<link command=e param=http://www. selcolor=FFFFFF x=0 y=0 width=0 height=0> now");
    // "Go" is the beginning of an item but not an item, and a command is recognised by its full
    // text only.
    QTest::newRow("imagemap unknown command writes nothing")
        << map << QStringList{QStringLiteral("linkcmd"), QStringLiteral("combo=Go")} << unchanged;
}

void TestLinkImageDialogs::linkWritten()
{
    QFETCH(QString, dialog);
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    LinkDialogBase *d = linkDialogNamed(dialog);
    QVERIFY(d);
    setTextAndSelection(m_windows->mainWindow()->textArea, QStringLiteral("Go Next now"), 3, 7);
    d->showDialog();
    for (const QString &step : steps) {
        if (step == QLatin1String("linkcmd")) {
            d->commandLinkButton->click();
        } else if (step == QLatin1String("linkart")) {
            d->articleLinkButton->click();
        } else {
            // Splits at the first equals sign only, so a value may contain more of them.
            // "url=news2" gives "url" and "news2"; "combo=" gives "combo" and an empty text, which
            // clears the combo box.
            const QString name = step.section(QLatin1Char('='), 0, 0);
            const QString text = step.section(QLatin1Char('='), 1);
            if (name == QLatin1String("combo")) {
                enterComboText(d->commandField, text);
            } else {
                auto *field = d->findChild<QLineEdit *>(name);
                // Names the field in the failure message, so a misspelt step in the table is found
                // at once.
                QVERIFY2(field, qPrintable(name));
                field->setText(text);
            }
        }
    }
    d->okButton->click();
    QCOMPARE(documentText(m_windows->mainWindow()->textArea), expected);
    // The dialog closes on OK even in the rows where nothing is written.
    QVERIFY(!d->isVisible());
    const QTextCursor cursor = m_windows->mainWindow()->textArea->textCursor();
    // An expected text equal to the starting text marks the rows in which nothing is written, so a
    // new row of that kind needs no extra column.
    if (expected == QLatin1String("Go Next now")) {
        // Nothing written: the selection is left as it was.
        QCOMPARE(cursor.selectedText(), QStringLiteral("Next"));
    } else {
        QVERIFY(!cursor.hasSelection());
        // The last 4 characters are " now", so the caret stands right behind the written link. For
        // the 50 characters of "Go <link article=a selcolor=FFFFFF>Next</link> now" that is 46. No
        // CR LF occurs in these texts, so characters and positions agree.
        QCOMPARE(cursor.position(), int(expected.size()) - 4); // before " now"
    }
}

// Supplies a main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLinkImageDialogs)
#include "tst_linkimagedialogs.moc"
