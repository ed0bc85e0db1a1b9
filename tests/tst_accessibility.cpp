// SPDX-License-Identifier: MIT
// What a screen reader hears: every window's controls and menu items read through QAccessible, as
// the desktop's accessibility bridge reads them. Fields and combo boxes are named by the caption
// shown beside them, the text area says what it holds, and menu items are named by their caption
// alone, with the chord shown in the menu as their key binding.
#include "CheckControl.h"
#include "Document.h"
#include "EditBuffer.h"
#include "EncodingBar.h"
#include "GoToLineDialog.h"
#include "InsertDialog.h"
#include "KeysWindow.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProblemsPanel.h"
#include "PreviewPane.h"
#include "ProgramWindows.h"
#include "TextAreaText.h"
#include "UnsavedDraftsDialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTextEdit>

#include <functional>
#include <memory>

using MenuItems::menuItem;
using TextAreaText::documentText;

namespace {

// Takes a widget of any type, where the support header's dialogNamed takes an insert dialog alone.
// Hidden windows are among the top-level ones too, so a dialog that was made but not yet shown is
// found. Null when no window bears the name.
QWidget *windowNamed(const QString &objectName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == objectName)
            return window;
    }
    return nullptr;
}

// A caption as it is read: without the access key mark that the screen shows as an underline.
QString readAloud(QString caption)
{
    // The doubled marks are put aside as U+0001 before the single ones go, since removing every
    // '&' at once would lose the character that "&&" stands for: "&&\tCtrl+7" becomes
    // "\x01\tCtrl+7" and then "&\tCtrl+7", while "E&xit" becomes "Exit".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The access key that a caption's '&' marks, lower-cased, or a null character.
QChar accessKey(const QString &caption)
{
    // Stops one short of the end, so that the character after the mark can be read; a '&' at the
    // very end marks nothing.
    for (qsizetype at = 0; at + 1 < caption.size(); ++at) {
        if (caption[at] != QLatin1Char('&'))
            continue;
        if (caption[at + 1] != QLatin1Char('&'))
            return caption[at + 1].toLower();
        // Steps over the second half of "&&", which would otherwise be taken for a mark of its
        // own. In "A&&&B" the pair at 1 and 2 is passed over, and the '&' at 3 gives 'b'.
        ++at;
    }
    return {};
}

// True when the label stands directly to the left of the control or directly above it.
bool standsBeside(const QWidget *label, const QWidget *control)
{
    constexpr int MaxGap = 8;
    // Both rectangles are put into window coordinates, because the label and the control may have
    // different parents. They can be compared only when both stand in the same window.
    const QRect l(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    const QRect c(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    const bool sameRow = l.top() < c.bottom() && c.top() < l.bottom();
    const bool sameColumn = l.left() < c.right() && c.left() < l.right();
    // QRect's right() and bottom() are the last pixel inside, hence the 1 taken off: a label at x
    // 10, 50 wide, ends at 59, and a control at 64 leaves a gap of 4. Touching gives 0; an overlap
    // gives a negative gap, which is refused below.
    const int gapRight = c.left() - l.right() - 1;
    const int gapBelow = c.top() - l.bottom() - 1;
    return (sameRow && gapRight >= 0 && gapRight <= MaxGap) || (sameColumn && gapBelow >= 0 && gapBelow <= MaxGap);
}

// Every interface below root, depth first, as the bridge walks the tree.
void walk(QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit)
{
    // An interface reached by two ways is visited once, and a child that leads back to its
    // ancestor cannot keep the descent going for ever.
    QSet<QAccessibleInterface *> seen;
    // A std::function rather than auto, because the lambda has to call itself by name. A null
    // node, be it the root or a child, is passed over without a visit.
    const std::function<void(QAccessibleInterface *)> descend = [&](QAccessibleInterface *node) {
        if (!node || seen.contains(node))
            return;
        seen.insert(node);
        visit(node);
        for (int i = 0; i < node->childCount(); ++i)
            descend(node->child(i));
    };
    descend(root);
}

// One node for a failure message. An interface need not have a QObject behind it (a cell of an
// item view has none), and then the name and the class stay empty and the role's number is what is
// left to tell it by.
QString describe(const QAccessibleInterface *node)
{
    const QObject *object = node->object();
    return QStringLiteral("%1 (%2, role %3)")
        .arg(object ? object->objectName() : QString(),
             object ? QString::fromLatin1(object->metaObject()->className()) : QString())
        .arg(int(node->role()));
}

// The object names that showWindow() takes. Two tests make a row of each, so a window added here
// is checked both for silent controls and for shared access keys.
QStringList programWindows()
{
    return {QStringLiteral("Form1"),        QStringLiteral("OKRightDlg"),   QStringLiteral("OKRightDlg1"),
            QStringLiteral("OKRightDlg2"),  QStringLiteral("OKRightDlg3"),  QStringLiteral("OKRightDlg4"),
            QStringLiteral("OKRightDlg5"),  QStringLiteral("OKRightDlg6"),  QStringLiteral("OKRightDlg7"),
            QStringLiteral("OKRightDlg8"),  QStringLiteral("OKRightDlg9"),  QStringLiteral("OKRightDlg10"),
            QStringLiteral("OKRightDlg11"), QStringLiteral("OKRightDlg12"), QStringLiteral("KeysAndCommandsWindow")};
}

// The main window as it shows a file that looks like UTF-8 text, with the notice above the text.
const QString WithUtf8Notice = QStringLiteral("Form1 with the UTF-8 notice");
// The main window with the Problems list open on an article that has problems.
const QString WithProblemsList = QStringLiteral("Form1 with the Problems list");
// Like the two above, this is no object name: showWindow() compares it before it looks for a
// window of that name, and brings the main window into that state.
const QString WithPreview = QStringLiteral("Form1 with the preview");

} // namespace

// Each test asks showWindow() for a window by its name or state, takes the accessible interface of
// a widget in it, and compares what that says with the captions on the screen. The data slots
// supply the rows; the windows are made anew for every row, so what one row opens or types does
// not reach the next.
class tst_Accessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() before and cleanup() after each test function, and for a test with data
    // around each of its rows. When a check in init() fails, the test function itself is not run.
    void init();
    void cleanup();

    // QtTest pairs a slot with its rows by name: the _data slot runs first and fills the table
    // that the slot without the suffix fetches from.
    void controlsAreNamedByTheirCaptions_data();
    void controlsAreNamedByTheirCaptions();
    void everyFocusableControlHasAName_data();
    void everyFocusableControlHasAName();
    void menuItemsAreNamedByTheirCaptionAlone_data();
    void menuItemsAreNamedByTheirCaptionAlone();
    void chordsAreNoQtShortcuts();
    void problemsListReadsItsRows();
    void accessKeysAreTheirWindowsOwn_data();
    void accessKeysAreTheirWindowsOwn();
    void previewIsReadAsReadOnlyText();

private:
    // Takes an object name or one of the three state strings above. Null when the window is not
    // found or the state is not reached, so callers check the result before they use it.
    QWidget *showWindow(const QString &objectName);
    // Filled by init() and emptied by cleanup(); a test must not keep a pointer from it beyond its
    // own row.
    std::unique_ptr<ProgramWindows> m_windows;
    // Lives as long as the test object, not one row: each row that needs the notice writes the
    // same utf8.txt again, and opening it for writing empties it first.
    QTemporaryDir m_folder;
};

void tst_Accessibility::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    // Found below among the top-level windows by their names: every dialog is made now, as it is
    // on its first use.
    m_windows->dialogs();
    m_windows->showMain();
    // Waits until the window system has exposed the window, so that the tests start with the main
    // window on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow()));
}

void tst_Accessibility::cleanup()
{
    // The setting belongs to the whole process and would outlast the windows. It is put back here
    // rather than at the end of the tests that switch it on, since a failed check leaves a test
    // function early.
    QAccessible::setActive(false);
    m_windows.reset();
}

// Shown, so that the layouts have placed every control where the user sees it.
QWidget *tst_Accessibility::showWindow(const QString &objectName)
{
    MainWindow *const main = m_windows->mainWindow();
    // Opened by its command, as from the menu, and asked for only afterwards. This stands before
    // the search by name at the end, which would not open it.
    if (objectName == QLatin1String("KeysAndCommandsWindow")) {
        main->runCommand(MenuTable::Command::KeysAndCommands);
        return QTest::qWaitForWindowExposed(main->keysWindow()) ? main->keysWindow() : nullptr;
    }
    // Returns without waiting for the article to be rendered; a test that reads the rendering has
    // to wait for it itself.
    if (objectName == WithPreview) {
        main->setPreviewShown(true);
        return main;
    }
    if (objectName == WithUtf8Notice) {
        if (!m_folder.isValid())
            return nullptr;
        const QString file = m_folder.filePath(QStringLiteral("utf8.txt"));
        QFile bytes(file);
        // Five bytes: "caf" and the two bytes that are U+00E9 in UTF-8. A file of plain ASCII
        // would not tell UTF-8 from other encodings. A short write counts as a failure.
        if (!bytes.open(QIODevice::WriteOnly) || bytes.write("caf\xc3\xa9") != 5)
            return nullptr;
        // Closed before the program opens it, so that the buffered bytes are in the file by then.
        bytes.close();
        // The bar may not exist at all, so it is tested for null before its visibility. Without
        // the notice on show the row would check no more than the plain main window.
        if (!main->document()->openFile(file) || !main->encodingBar() || !main->encodingBar()->isVisible())
            return nullptr;
        return main;
    }
    if (objectName == WithProblemsList) {
        // problemsListReadsItsRows() counts on this very text: it expects two problems from it,
        // the first of them an Error. A change here has to be followed there.
        main->textArea->setDocumentText(QStringLiteral("a</b> <font col=1>x</font>"));
        main->articleCheck()->setListShown(true);
        return main->articleCheck()->panel()->isVisible() ? main : nullptr;
    }
    QWidget *window = windowNamed(objectName);
    // Insert dialogs are opened through their own showDialog(). Any other window is returned as
    // found: the main window is already shown by init(), and an unknown name passes through as
    // null, since qobject_cast of null is null.
    if (auto *dialog = qobject_cast<InsertDialog *>(window)) {
        dialog->showDialog();
        if (!QTest::qWaitForWindowExposed(dialog))
            return nullptr;
    }
    return window;
}

void tst_Accessibility::controlsAreNamedByTheirCaptions_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("label"); // the caption beside the control; none for the text area
    QTest::addColumn<QString>("name");

    // The row is named by window and control together, because control names such as Edit1 recur
    // from dialog to dialog.
    const auto row = [](const char *window, const char *control, const char *label, const char *name) {
        QTest::addRow("%s %s", window, control) << QString::fromLatin1(window) << QString::fromLatin1(control)
                                                << QString::fromLatin1(label) << QString::fromLatin1(name);
    };
    // The empty label says that no caption stands beside the control; the test then asks for an
    // accessible description instead.
    row("Form1", "Memo1", "", "Article text");
    row("OKRightDlg", "arttitle", "Label2", "Article Title");
    row("OKRightDlg", "artauth", "Label1", "Author");
    row("OKRightDlg", "artscheme", "Label3", "Use Scheme");
    row("OKRightDlg1", "fontname", "Label1", "Choose Font");
    row("OKRightDlg1", "fontsize", "Label3", "Font Size");
    row("OKRightDlg1", "fontcol", "Label4", "HTML-style colour");
    row("OKRightDlg2", "paraline", "Label3", "Alignment");
    row("OKRightDlg2", "indent", "Label1", "Indent paragraph (in pixels)");
    row("OKRightDlg2", "paraspacing", "Label2", "Additional Spacing (in pixels)");
    row("OKRightDlg3", "space", "Label1", "Enter width in pixels");
    row("OKRightDlg4", "hrcol", "Label1", "HTML-style colour");
    row("OKRightDlg9", "Edit1", "Label1", "Row height");
    row("OKRightDlg10", "Edit1", "Label1", "Cell width");
    // These two dialogs have the same control names, label names and captions, so one set of rows
    // serves both.
    for (const char *picture : {"OKRightDlg5", "OKRightDlg6"}) {
        // The colon belongs to the expected name: the caption is compared whole, with nothing but
        // its access key mark taken out.
        row(picture, "imgfile", "Label1", "image filename:");
        row(picture, "imgline", "Label2", "Alignment");
        row(picture, "spaceleft", "Label5", "Left of image");
        row(picture, "spaceright", "Label6", "Right of image");
        row(picture, "spacetop", "Label7", "Above image");
        row(picture, "spaceb", "Label8", "Below image");
    }
    row("OKRightDlg8", "TWidth", "Label1", "Width");
    row("OKRightDlg8", "TBcol", "Label3", "Border Col");
    row("OKRightDlg8", "TShadow", "Label4", "Shadow Col");
    row("OKRightDlg8", "THspacing", "Label5", "Hspacing");
    row("OKRightDlg8", "TVspacing", "Label6", "Vspacing");
    row("OKRightDlg8", "TOutspace", "Label7", "Outspacing");
    for (const char *link : {"OKRightDlg11", "OKRightDlg7"}) {
        row(link, "url", "Label1", "Link URL");
        row(link, "desc", "Label9", "Link description");
        row(link, "Edit1", "Label2", "Selected link colour");
        row(link, "ComboBox1", "Label5", "Command type:");
        row(link, "xternalparam", "Label8", "Enter action:");
    }
    // These rows cannot join the loop above, since the same label name carries another caption in
    // the other dialog: Label3 is "Visited colour" in OKRightDlg11 and "X coord" in OKRightDlg7.
    row("OKRightDlg11", "lnkcol", "Label13", "Link colour");
    row("OKRightDlg11", "viscol", "Label3", "Visited colour");
    row("OKRightDlg7", "xcoord", "Label3", "X coord");
    row("OKRightDlg7", "ycoord", "Label10", "Y coord");
    row("OKRightDlg7", "width", "Label11", "Width");
    row("OKRightDlg7", "height", "Label12", "Height");
    row("Form1", "LineNumbers", "", "Line numbers");
    row("KeysAndCommandsWindow", "KeysSearch", "KeysSearchLabel", "Search:");
    row("KeysAndCommandsWindow", "KeysList", "", "Keys and commands");
}

void tst_Accessibility::controlsAreNamedByTheirCaptions()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, label);
    QFETCH(QString, name);

    QWidget *shown = showWindow(window);
    QVERIFY(shown);
    // Searched for below the shown window, not in the whole program, because other dialogs have
    // controls of the same name.
    auto *widget = shown->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);

    if (!label.isEmpty()) {
        // The caption on the screen and the accessible name are both held to the same expected
        // text, so neither can be reworded without the other. The label must also be visible and
        // within 8 pixels of the control, or a sighted user would not connect the two.
        const auto *caption = shown->findChild<QLabel *>(label);
        QVERIFY(caption);
        QVERIFY(caption->isVisibleTo(shown));
        QCOMPARE(readAloud(caption->text()), name);
        QVERIFY2(standsBeside(caption, widget), qPrintable(label + QStringLiteral(" is not beside ") + control));
    } else {
        // With no caption on the screen to compare the name with, the control has to describe
        // itself.
        QVERIFY(!node->text(QAccessible::Description).isEmpty());
    }

    if (const auto *combo = qobject_cast<QComboBox *>(widget)) {
        // The value is still the value, and the part that takes the typing has the caption too.
        QCOMPARE(node->text(QAccessible::Value), combo->currentText());
        // The keyboard focus goes to the line edit inside the combo box, which has an interface of
        // its own; if it had no name, the user would hear only the value. This also requires every
        // combo box in the rows to be editable.
        QAccessibleInterface *typing = node->focusChild();
        QVERIFY(typing);
        QCOMPARE(typing->object(), combo->lineEdit());
        QCOMPARE(typing->text(QAccessible::Name), name);
        QCOMPARE(typing->text(QAccessible::Value), combo->currentText());
    }
}

void tst_Accessibility::everyFocusableControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    for (const QString &window : programWindows())
        QTest::newRow(qPrintable(window)) << window;
    // The states get rows of their own because the notice, the list and the preview bring controls
    // into the main window that the plain "Form1" row does not show.
    QTest::newRow(qPrintable(WithUtf8Notice)) << WithUtf8Notice;
    QTest::newRow(qPrintable(WithProblemsList)) << WithProblemsList;
    QTest::newRow(qPrintable(WithPreview)) << WithPreview;
}

// Walks the window as the bridge does: no focusable control may be silent, and no field or combo
// box may be named by anything but a caption that the window shows.
void tst_Accessibility::everyFocusableControlHasAName()
{
    QFETCH(QString, window);
    QWidget *shown = showWindow(window);
    QVERIFY(shown);
    // Hidden labels are left out, so a field named by a caption that the user cannot see counts as
    // a fault. The marks are taken out because accessible names have none.
    QSet<QString> captions;
    for (const QLabel *label : shown->findChildren<QLabel *>()) {
        if (label->isVisibleTo(shown))
            captions.insert(readAloud(label->text()));
    }

    // Gathered instead of checked on the spot: QVERIFY inside the lambda would leave the lambda
    // alone and let the walk go on. This way one run also reports all the faults of a window.
    QStringList faults;
    // Guards against an empty success: a walk from a null root visits nothing and finds no fault.
    int focusable = 0;
    walk(QAccessible::queryAccessibleInterface(shown), [&](QAccessibleInterface *node) {
        const QString name = node->text(QAccessible::Name);
        if (node->state().focusable) {
            ++focusable;
            if (name.isEmpty())
                faults << QStringLiteral("no name: ") + describe(node);
        }
        // Decided by role and not by widget class, which takes in the line edit inside a combo box
        // as well. Focusable controls of other roles need a name, but not one that a label shows.
        const bool field = node->role() == QAccessible::EditableText || node->role() == QAccessible::ComboBox;
        // The article's two views, the text and its preview, have no caption beside them.
        MainWindow *const main = m_windows->mainWindow();
        // The preview's pane is asked for only while the preview is shown; the order of the two
        // conditions matters.
        const bool articleView = node->object() == main->textArea ||
                                 (main->isPreviewShown() && node->object() == main->previewPane()->view());
        if (field && !articleView && !captions.contains(name))
            faults << QStringLiteral("named \"%1\", which the window does not show: %2").arg(name, describe(node));
        // A tab means that a menu item's whole text, such as "New\tCtrl+N", was taken for its
        // name. This is checked on every node, focusable or not.
        if (name.contains(QLatin1Char('\t')))
            faults << QStringLiteral("a tab in the name: ") + describe(node);
    });
    QVERIFY(focusable > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_Accessibility::menuItemsAreNamedByTheirCaptionAlone_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("shown"); // the item's text as the menu draws it, chord after the tab
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keyBinding");

    const auto row = [](const char *item, const char *shown, const char *name, const char *keyBinding) {
        QTest::newRow(item) << QString::fromLatin1(item) << QString::fromLatin1(shown) << QString::fromLatin1(name)
                            << QString::fromLatin1(keyBinding);
    };
    row("N2", "&New\tCtrl+N", "New", "Ctrl+N");
    row("Open1", "&Open...\tCtrl+O", "Open...", "Ctrl+O");
    row("Save2", "&Save\tCtrl+S", "Save", "Ctrl+S");
    // No tab in the text, so no chord: the test then requires the list of key bindings to be
    // empty.
    row("Save1", "Save As...", "Save As...", "");
    row("Exit2", "E&xit", "Exit", "");
    row("ArticleHeader1", "Article Header\tCtrl+A", "Article Header", "Ctrl+A");
    row("Link1", "Link\tCtrl+L", "Link", "Ctrl+L");
    row("Advanced1", "Advanced\tCtrl+F", "Advanced", "Ctrl+F");
    row("Bold1", "Bold\tCtrl+B", "Bold", "Ctrl+B");
    row("Italics1", "Italics\tCtrl+I", "Italics", "Ctrl+I");
    row("Underlined1", "Underlined\tCtrl+U", "Underlined", "Ctrl+U");
    row("Centertext1", "Center text", "Center text", "");
    row("Table1", "Table\tCtrl+T", "Table", "Ctrl+T");
    row("NewRow1", "New Row", "New Row", "");
    row("Paragraph1", "Paragraph\tCtrl+Enter", "Paragraph", "Ctrl+Enter");
    row("LineBreak1", "Line Break\tShift+Enter", "Line Break", "Shift+Enter");
    row("HorizontalRule1", "Horizontal Rule\tCtrl+H", "Horizontal Rule", "Ctrl+H");
    row("About1", "About", "About", "");
    row("NewWindow1", "New &Window", "New Window", "");
    row("OpenInNewWindow1", "Open &in New Window...", "Open in New Window...", "");
    row("KeysAndCommands1", "&Keys and Commands", "Keys and Commands", "");
    row("LineNumbers1", "Line &Numbers", "Line Numbers", "");
    row("HighlightCurrentLine1", "&Highlight Current Line", "Highlight Current Line", "");
    row("WordWrap1", "&Word Wrap", "Word Wrap", "");
    row("ZoomIn1", "Zoom &In\tCtrl++", "Zoom In", "Ctrl++");
    row("ZoomOut1", "Zoom &Out\tCtrl+-", "Zoom Out", "Ctrl+-");
    row("NormalSize1", "Normal &Size\tCtrl+0", "Normal Size", "Ctrl+0");
    row("ZoomIn2", "Zoom In\tCtrl+=", "Zoom In", "Ctrl+=");
    // The binding is expected to be all that follows the tab. A chord may end in the plus key
    // itself, as here and in "Ctrl++", so it cannot be told apart by splitting at '+'.
    row("ZoomIn3", "Zoom In\tCtrl+Num++", "Zoom In", "Ctrl+Num++");
    // The hidden items of the character keys and reserved chords.
    row("N9", "<\tCtrl+,", "<", "Ctrl+,");
    row("N10", ">\tCtrl+.", ">", "Ctrl+.");
    row("N11", "\"\tCtrl+2", "\"", "Ctrl+2");
    // The doubled mark is a real ampersand in the drawn text and is read as a single one.
    row("N12", "&&\tCtrl+7", "&", "Ctrl+7");
    row("N4", "<\tShift+,", "<", "Shift+,");
    row("N7", "&&\tShift+7", "&", "Shift+7");
    row("SodAll2", "Sod All\tShift+Ctrl+E", "Sod All", "Shift+Ctrl+E");
}

void tst_Accessibility::menuItemsAreNamedByTheirCaptionAlone()
{
    QFETCH(QString, item);
    QFETCH(QString, shown);
    QFETCH(QString, name);
    QFETCH(QString, keyBinding);

    QAction *action = menuItem(m_windows->mainWindow(), item);
    QVERIFY(action);
    QCOMPARE(action->text(), shown);

    // Reached as the bridge reaches it: as a child of the menu that shows it.
    auto *menu = qobject_cast<QMenu *>(action->associatedObjects().value(0));
    // value(0) gives null for an item that is in no menu, and the cast gives null when the first
    // object that holds the item is not a menu; both end here.
    QVERIFY(menu);
    QAccessibleInterface *menuNode = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(menuNode);
    // The child's number is the item's place in the menu's actions(), which counts hidden items
    // and separators too. That is how the hidden character items further down the table are
    // reached.
    QAccessibleInterface *node = menuNode->child(int(menu->actions().indexOf(action)));
    QVERIFY(node);
    QCOMPARE(node->object(), action);
    QCOMPARE(node->role(), QAccessible::MenuItem);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(node->parent()->object(), menu);
    // The way back must agree with the way down: a screen reader that starts from the focused item
    // finds its place in the menu through the parent and this index.
    QCOMPARE(menuNode->indexOfChild(node), int(menu->actions().indexOf(action)));

    QAccessibleActionInterface *actions = node->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    if (keyBinding.isEmpty()) {
        QVERIFY(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()).isEmpty());
    } else {
        // The chord is offered in two places, as the binding of the press action and as the
        // accelerator text, since a reader may ask for either.
        QCOMPARE(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{keyBinding});
        QCOMPARE(node->text(QAccessible::Accelerator), keyBinding);
    }
}

// The chords are matched by the program's own dispatch, by physical key; a Qt shortcut on a menu
// item would match by character as well and run the command twice.
void tst_Accessibility::chordsAreNoQtShortcuts()
{
    const QList<QAction *> actions = m_windows->mainWindow()->findChildren<QAction *>();
    // Without this, a search that found no actions would let the loop pass unnoticed.
    QVERIFY(!actions.isEmpty());
    for (const QAction *action : actions)
        QVERIFY2(action->shortcuts().isEmpty(), qPrintable(action->objectName()));

    // Read through the accessibility bridge's path first, then typed: the command runs once.
    QAccessible::setActive(true);
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(m_windows->mainWindow()->menuBar());
    // Every name in the menu bar is read before a key is typed, so that anything the reading
    // itself changed would show in the text below.
    walk(bar, [](QAccessibleInterface *node) { node->text(QAccessible::Name); });
    EditBuffer *text = m_windows->mainWindow()->textArea;
    text->setFocus();
    QTest::keyClick(text, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Return, Qt::ShiftModifier);
    // Ctrl+B puts in "<b></b>" and Shift+Enter "<br>" with a line break, which documentText()
    // gives as CR LF. A command that ran twice would leave its tags twice.
    QCOMPARE(documentText(text), QStringLiteral("<b></b><br>\r\n"));
}

// A screen reader reads the list as a table of named columns, each cell with its text.
void tst_Accessibility::problemsListReadsItsRows()
{
    // Switched on before the list is opened and filled, as it would be with a screen reader
    // already running.
    QAccessible::setActive(true);
    QWidget *const shown = showWindow(WithProblemsList);
    QVERIFY(shown);
    QTreeView *const view = m_windows->mainWindow()->articleCheck()->panel()->view();
    QAccessibleInterface *const list = QAccessible::queryAccessibleInterface(view);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Problems"));
    QAccessibleTableInterface *const table = list->tableInterface();
    QVERIFY(table);
    // Two rows for the two problems in the text that showWindow() sets. Rows and columns count
    // from 0, so column 2 below is the third of the four.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(table->columnDescription(2), QStringLiteral("Kind"));
    QAccessibleInterface *const kind = table->cellAt(0, 2);
    QVERIFY(kind);
    QCOMPARE(kind->text(QAccessible::Name), QStringLiteral("Error"));
    QAccessibleInterface *const count =
        QAccessible::queryAccessibleInterface(m_windows->mainWindow()->articleCheck()->countButton());
    QCOMPARE(count->text(QAccessible::Name), QStringLiteral("Problems in the article"));
}

void tst_Accessibility::accessKeysAreTheirWindowsOwn_data()
{
    QTest::addColumn<QString>("window");
    for (const QString &window : programWindows())
        QTest::newRow(qPrintable(window)) << window;
    // "Replace", "GoToLine" and "UnsavedDrafts" are known to the test below alone, which opens
    // them by command; showWindow() would find no window by these names.
    QTest::newRow("main window with the find and replace bar") << QStringLiteral("Replace");
    QTest::newRow("Go to Line") << QStringLiteral("GoToLine");
    QTest::newRow("Unsaved Drafts") << QStringLiteral("UnsavedDrafts");
    QTest::newRow("main window with the UTF-8 notice and the find and replace bar") << WithUtf8Notice;
    QTest::newRow("main window with the Problems list") << WithProblemsList;
    QTest::newRow("main window with the preview") << WithPreview;
}

// An access key that two controls of one window share (or a control and a menu of the menu bar)
// only moves the focus between them, so Alt and the letter no longer presses the button it shows.
void tst_Accessibility::accessKeysAreTheirWindowsOwn()
{
    QFETCH(QString, window);
    MainWindow *const main = m_windows->mainWindow();
    QWidget *shown = nullptr;
    if (window == QLatin1String("Replace")) {
        // The bar opens inside the main window, so its keys are checked together with those of the
        // menu bar and the other controls there.
        main->runCommand(MenuTable::Command::Replace);
        shown = main;
    } else if (window == QLatin1String("GoToLine")) {
        main->runCommand(MenuTable::Command::GoToLine);
        shown = main->goToLineDialog();
    } else if (window == WithUtf8Notice) {
        shown = showWindow(window);
        // Run on the main window whether or not the notice came up; a failure of showWindow() is
        // caught by the null check after the branches.
        main->runCommand(MenuTable::Command::Replace);
    } else if (window == QLatin1String("UnsavedDrafts")) {
        main->runCommand(MenuTable::Command::UnsavedDrafts);
        shown = main->findChild<UnsavedDraftsDialog *>();
    } else {
        shown = showWindow(window);
    }
    QVERIFY(shown);
    // The commands above return without waiting for their window, so its visibility is waited for
    // here. The checks below skip what is not visible.
    QTRY_VERIFY(shown->isVisible());

    // One key may hold several captions, and more than one is the clash looked for. "E&xit" goes
    // in as 'x' with the owner "Exit"; a caption without a mark is not entered.
    QMultiHash<QChar, QString> owners;
    const auto take = [&](const QString &caption) {
        if (const QChar key = accessKey(caption); !key.isNull())
            owners.insert(key, readAloud(caption));
    };
    for (const QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(shown))
            take(button->text());
    }
    for (const QLabel *label : shown->findChildren<QLabel *>()) {
        // In a QLabel the '&' makes an access key only when the label has a buddy to pass the
        // focus to, so other labels cannot clash.
        if (label->isVisibleTo(shown) && label->buddy())
            take(label->text());
    }
    for (const QGroupBox *group : shown->findChildren<QGroupBox *>()) {
        if (group->isVisibleTo(shown))
            take(group->title());
    }
    // Only the titles on the bar answer to Alt and a letter from the window; the items inside a
    // menu take their letters while that menu is open, and are left out.
    for (const QMenuBar *bar : shown->findChildren<QMenuBar *>()) {
        for (const QAction *menu : bar->actions())
            take(menu->text());
    }
    QStringList faults;
    for (const QChar key : owners.uniqueKeys()) {
        if (owners.count(key) > 1)
            faults << QStringLiteral("Alt+%1: %2").arg(key, QStringList(owners.values(key)).join(QStringLiteral(", ")));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The preview is read as any read-only text: its name, then the article as it is rendered.
void tst_Accessibility::previewIsReadAsReadOnlyText()
{
    QAccessible::setActive(true);
    MainWindow *const main = m_windows->mainWindow();
    // The text has both an entity and tags, so that reading the source instead of the rendering is
    // noticed by the checks below.
    main->textArea->ReplaceSelection(QStringLiteral("<p>Spring &amp; news<p><b>Read</b> on"));
    main->setPreviewShown(true);
    Preview::PreviewPane *pane = main->previewPane();
    // The rendering comes some time after the change to the text. Read too early, the view could
    // be empty or behind the article.
    QTRY_VERIFY(pane->isUpToDate() && pane->rendering());
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(pane->view());
    QVERIFY(view);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Preview"));
    QVERIFY(view->state().readOnly);
    QAccessibleTextInterface *text = view->textInterface();
    QVERIFY(text);
    const QString read = text->text(0, text->characterCount());
    QVERIFY2(read.contains(QStringLiteral("Spring & news")), qPrintable(read));
    // The words stand partly inside and partly outside the bold tags, and must still be read as
    // one run of text.
    QVERIFY2(read.contains(QStringLiteral("Read on")), qPrintable(read));
    // The article contains no "&lt;", so a '<' in what is read can only be markup that was not
    // rendered.
    QVERIFY(!read.contains(QLatin1Char('<')));
}

// Makes the application object and runs the slots. The moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
