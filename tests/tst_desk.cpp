// SPDX-License-Identifier: MIT
// The main window's desk: the notice of a file that looks like UTF-8 text with Convert and Keep
// (their undo and the bytes saved), "Modified" in the status bar, the new windows, and Help > Keys
// and Commands.
#include "Application.h"
#include "Document.h"
#include "EditBuffer.h"
#include "EncodingBar.h"
#include "FakeFileDialogs.h"
#include "KeyList.h"
#include "KeysWindow.h"
#include "MainWindow.h"
#include "MenuTable.h"
#include "ProgramWindows.h"
#include "TestFiles.h"
#include "TextAreaText.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using TextAreaText::documentText;

namespace {

using TestFiles::readBytes;
using TestFiles::writeBytes;

// The article holds two-byte characters (C3 A9 and C3 AF) and a three-byte one (E2 82 AC, the euro
// sign), and a CRLF line end. Read as Windows-1252, these become seven visible characters instead
// of three.
const QByteArray Utf8Article = "<b>caf\xc3\xa9</b>\r\nna\xc3\xafve \xe2\x82\xac";

} // namespace

// Each test gets a folder of its own from init() and builds the program's windows itself with
// start(), as a file given at start-up has to exist by then. Commands and keys are then sent to
// the real main window, while fake file dialogs and an error sink take the place of what a user
// would answer or read.
class tst_Desk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noticeShowsForUtf8Only_data();
    void noticeShowsForUtf8Only();
    void noticeOfALargeFile();
    void convertIsOneUndoStep();
    void keyAfterConvertIsAStepOfItsOwn();
    void convertRefusesWhatTheCodePageCannotHold();
    void keepLeavesTheBytes();

    void modifiedWhileTheTextDiffers();

    void newWindows();

    void keysListFollowsTheTable();
    void keysWindow();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void start(const QString &file = QString());
    // Needs start() to have run; before that, and after cleanup(), there are no windows to ask.
    MainWindow *window() const { return m_windows->mainWindow(); }
    bool noticeShown() const;
    QPushButton *noticeButton(const char *name) const;
    QString state() const;

    // Stays for the whole run, unlike m_dir, because the environment variable set once in
    // initTestCase() points to it.
    QTemporaryDir m_configHome;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    // Not owned: the object belongs to the document, which receives it in start(). It is valid as
    // long as m_windows is.
    FakeFileDialogs *m_dialogs = nullptr;
    // The texts of the error boxes since init(), in order; tests compare the whole list, so an
    // unexpected error fails them too.
    QStringList m_errors;
};

void tst_Desk::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    // Set before the first window exists, so that settings are looked up in the temporary folder
    // and the tests neither depend on the user's own nor change them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
}

void tst_Desk::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_errors.clear();
    Application::setErrorBoxSink([this](const QString &, const QString &text) { m_errors.append(text); });
}

void tst_Desk::cleanup()
{
    // The windows go first: they own the dialogs that m_dialogs points to, and they may have a
    // file of the folder open. The sink, which captures this object, and the folder follow once
    // nothing uses them.
    m_windows.reset();
    m_dialogs = nullptr;
    Application::setErrorBoxSink({});
    m_dir.reset();
}

void tst_Desk::start(const QString &file)
{
    // The first argument is the program's name, as on a real command line; the file, if there is
    // one, comes after it.
    QStringList arguments{QStringLiteral("vellora-dtp")};
    if (!file.isEmpty())
        arguments << file;
    m_windows = std::make_unique<ProgramWindows>(arguments);
    // The dialogs take the main window, so the windows must have been built by now; they are still
    // hidden, and the fake is in place before anything is shown.
    auto dialogs = std::make_unique<FakeFileDialogs>(window());
    dialogs->keepErrors = true;
    // Taken before the move below, which leaves the local pointer empty.
    m_dialogs = dialogs.get();
    window()->document()->setFileDialogs(std::move(dialogs));
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

bool tst_Desk::noticeShown() const
{
    // The window may have no bar at all, which counts as no notice.
    return window()->encodingBar() && window()->encodingBar()->isVisible();
}

QPushButton *tst_Desk::noticeButton(const char *name) const
{
    // Null without a bar. The name is the button's object name, so the tests do not depend on its
    // label.
    return window()->encodingBar() ? window()->encodingBar()->findChild<QPushButton *>(QString::fromLatin1(name))
                                   : nullptr;
}

QString tst_Desk::state() const
{
    // Empty while the text equals the file's; the label stays in place and only its text changes.
    return window()->statusBar()->findChild<QLabel *>(QStringLiteral("ModifiedIndicator"))->text();
}

void tst_Desk::noticeShowsForUtf8Only_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("UTF-8 with accents") << Utf8Article << true;
    // The byte E9 would open a three-byte sequence in UTF-8, but a space follows it, so the text
    // cannot be UTF-8. Plain ASCII, in the next row, reads the same either way and gives no reason
    // to ask.
    QTest::newRow("8-bit with accents") << QByteArray("caf\xe9 na\xefve") << false;
    QTest::newRow("ASCII") << QByteArray("plain") << false;
    // The mark alone is enough, even though the rest is ASCII.
    QTest::newRow("a byte order mark") << QByteArray("\xef\xbb\xbfplain") << true;
}

// On Open and at start-up alike; the next file shown decides again.
void tst_Desk::noticeShowsForUtf8Only()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    QVERIFY(writeBytes(path(QStringLiteral("article.txt")), bytes));
    // Ends in a lone E9, so this file does not bring up the notice. Opened between two showings of
    // the article, it proves that the bar goes away and comes back with the file.
    QVERIFY(writeBytes(path(QStringLiteral("plain.txt")), "plain 8-bit caf\xe9"));
    start(path(QStringLiteral("article.txt")));
    QCOMPARE(noticeShown(), shown);
    if (shown) {
        const auto *message = window()->encodingBar()->findChild<QLabel *>(QStringLiteral("EncodingMessage"));
        QCOMPARE(message->text(), QStringLiteral("This file looks like UTF-8 text. It is shown as the 8-bit text "
                                                 "articles are, and saved as it was read."));
        QVERIFY(window()->encodingBar()->geometry().bottom() <
                window()->textArea->mapTo(window(), QPoint(0, 0)).y() + window()->encodingBar()->height());
    }

    // The fake answers from this list in turn: the first Open gets plain.txt, the second the
    // article again.
    m_dialogs->choices = {path(QStringLiteral("plain.txt")), path(QStringLiteral("article.txt"))};
    window()->runCommand(MenuTable::Command::Open);
    QVERIFY(!noticeShown());
    window()->runCommand(MenuTable::Command::Open);
    QCOMPARE(noticeShown(), shown);
    window()->runCommand(MenuTable::Command::New);
    QVERIFY(!noticeShown());
}

// Checked once the whole file is in, which for a large one is after its start shows.
void tst_Desk::noticeOfALargeFile()
{
    // The one accented letter is in the last line, after 3 MiB of ASCII, so a verdict from the
    // start of the file would be wrong.
    QByteArray bytes;
    while (bytes.size() < 3 * 1024 * 1024)
        bytes += "plain ASCII line after line\r\n";
    bytes += "caf\xc3\xa9\r\n";
    QVERIFY(writeBytes(path(QStringLiteral("large.txt")), bytes));
    start(path(QStringLiteral("large.txt")));
    // Holds only while the file is larger than what is read before the window shows; the size
    // above is chosen for that, and a smaller file would make this check fail.
    QVERIFY(window()->document()->isLoading());
    QVERIFY(!noticeShown());
    // Keeps the event loop running until the notice appears, which the loading needs to go on.
    QTRY_VERIFY(noticeShown());
    QVERIFY(!window()->document()->isLoading());
}

void tst_Desk::convertIsOneUndoStep()
{
    const QString file = path(QStringLiteral("utf8.txt"));
    QVERIFY(writeBytes(file, Utf8Article));
    start(file);
    QVERIFY(noticeShown());
    const QString shown = documentText(window()->textArea);
    // Seven odd characters for the seven bytes: C3 A9 shows as Ã©, and the three bytes of the euro
    // sign as â‚¬.
    QCOMPARE(shown, QStringLiteral(u"<b>cafÃ©</b>\r\nnaÃ¯ve â‚¬"));

    QTest::mouseClick(noticeButton("ConvertToWindows1252"), Qt::LeftButton);
    QCOMPARE(documentText(window()->textArea), QStringLiteral(u"<b>café</b>\r\nnaïve €"));
    QVERIFY(!noticeShown());
    // The focus has left the button for the text, so that the next key is an edit and does not
    // press anything.
    QVERIFY(window()->textArea->hasFocus());
    QCOMPARE(state(), QStringLiteral("Modified"));
    window()->runCommand(MenuTable::Command::Save);
    // One byte for each character now: é is E9, ï is EF, and the euro sign has the code 80 in
    // Windows-1252.
    QCOMPARE(readBytes(file), QByteArray("<b>caf\xe9</b>\r\nna\xefve \x80"));
    QCOMPARE(state(), QString());

    // Ctrl+Z takes the whole conversion back, and the file's first bytes save again.
    QTest::keyClick(window()->textArea, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(window()->textArea), shown);
    window()->runCommand(MenuTable::Command::Save);
    QCOMPARE(readBytes(file), Utf8Article);
    // Redo still works although a save came between; saving must not cut the undo history.
    QTest::keyClick(window()->textArea, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(documentText(window()->textArea), QStringLiteral(u"<b>café</b>\r\nnaïve €"));
    QVERIFY(m_errors.isEmpty());
}

// A key typed right after the conversion is taken back alone, not with the conversion.
void tst_Desk::keyAfterConvertIsAStepOfItsOwn()
{
    const QString file = path(QStringLiteral("utf8.txt"));
    QVERIFY(writeBytes(file, Utf8Article));
    start(file);
    QVERIFY(noticeShown());
    QTest::mouseClick(noticeButton("ConvertToWindows1252"), Qt::LeftButton);
    const QString converted = QStringLiteral(u"<b>café</b>\r\nnaïve €");
    QCOMPARE(documentText(window()->textArea), converted);
    // The caret is at the start of the text after the conversion, so the letter lands before the
    // first tag.
    QTest::keyClicks(window()->textArea, QStringLiteral("x"));
    QCOMPARE(documentText(window()->textArea), QLatin1Char('x') + converted);
    QTest::keyClick(window()->textArea, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(window()->textArea), converted);
    QVERIFY(m_errors.isEmpty());
}

void tst_Desk::convertRefusesWhatTheCodePageCannotHold()
{
    const QString file = path(QStringLiteral("arrow.txt"));
    // The é fits Windows-1252 and the arrow, E2 86 92, does not. One such character is enough to
    // refuse the whole conversion.
    const QByteArray bytes = "caf\xc3\xa9\r\nthen \xe2\x86\x92 there";
    QVERIFY(writeBytes(file, bytes));
    start(file);
    const QString shown = documentText(window()->textArea);

    QTest::mouseClick(noticeButton("ConvertToWindows1252"), Qt::LeftButton);
    // Line and column count from 1: "then " fills columns 1 to 5 of the second line, so the arrow
    // is at 6.
    QCOMPARE(m_errors, QStringList{QStringLiteral(u"Windows-1252 cannot hold these characters of the UTF-8 text: "
                                                  u"\"→\" (U+2192) at line 2, column 6. Nothing was changed: replace "
                                                  u"them where the text shows them now, then convert again.")});
    QCOMPARE(documentText(window()->textArea), shown);
    // The text is not merely equal again, it was not touched: a conversion made and then taken
    // back would leave a step in the history.
    QVERIFY(!window()->textArea->document()->isUndoAvailable());
    // The bytes of the arrow are selected, as they show now.
    QCOMPARE(window()->textArea->SelectedText(), QStringLiteral(u"â†’"));
    // The notice stays after a refusal, so the conversion can be tried again once the character is
    // gone.
    QVERIFY(noticeShown());

    // Replaced (the selection typed over with "->"), it converts.
    QTest::keyClicks(window()->textArea, QStringLiteral("->"));
    QTest::mouseClick(noticeButton("ConvertToWindows1252"), Qt::LeftButton);
    QCOMPARE(documentText(window()->textArea), QStringLiteral(u"café\r\nthen -> there"));
    window()->runCommand(MenuTable::Command::Save);
    // The é in the first line was left alone by the failed attempt and is converted only now.
    QCOMPARE(readBytes(file), QByteArray("caf\xe9\r\nthen -> there"));
}

void tst_Desk::keepLeavesTheBytes()
{
    const QString file = path(QStringLiteral("kept.txt"));
    QVERIFY(writeBytes(file, Utf8Article));
    start(file);
    const QString shown = documentText(window()->textArea);
    QTest::mouseClick(noticeButton("KeepAsItIs"), Qt::LeftButton);
    QVERIFY(!noticeShown());
    QCOMPARE(documentText(window()->textArea), shown);
    // Keeping is a decision about the notice alone; it is no edit, so there is nothing to undo and
    // the state stays empty.
    QVERIFY(!window()->textArea->document()->isUndoAvailable());
    QCOMPARE(state(), QString());
    QVERIFY(window()->textArea->hasFocus());
    // Types a letter at the end and removes it, so that the save below writes text that has been
    // edited. The UTF-8 bytes must come through that unchanged, each one as a character of its
    // own.
    QTest::keyClick(window()->textArea, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(window()->textArea, Qt::Key_X);
    QTest::keyClick(window()->textArea, Qt::Key_Backspace);
    window()->runCommand(MenuTable::Command::Save);
    QCOMPARE(readBytes(file), Utf8Article);
}

void tst_Desk::modifiedWhileTheTextDiffers()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    start(file);
    const auto *indicator = window()->statusBar()->findChild<QLabel *>(QStringLiteral("ModifiedIndicator"));
    QVERIFY(indicator);
    QCOMPARE(indicator->accessibleName(), QStringLiteral("Document state"));
    QCOMPARE(state(), QString());

    QTest::keyClick(window()->textArea, Qt::Key_A);
    QCOMPARE(state(), QStringLiteral("Modified"));
    // Back to the file's text.
    QTest::keyClick(window()->textArea, Qt::Key_Z, Qt::ControlModifier);
    // The state follows the comparison with the file's text and not the mere fact that a key was
    // typed.
    QCOMPARE(state(), QString());
    QTest::keyClick(window()->textArea, Qt::Key_B);
    window()->runCommand(MenuTable::Command::Save);
    QCOMPARE(state(), QString());
    QTest::keyClick(window()->textArea, Qt::Key_Z, Qt::ControlModifier);
    // The saved text is now the one with the "b". Undoing past the save moves away from it, so the
    // same key that cleared the state above sets it here.
    QCOMPARE(state(), QStringLiteral("Modified"));

    // Another file, a large one that goes in part by part, and New.
    QByteArray large;
    while (large.size() < 3 * 1024 * 1024)
        large += "line after line\r\n";
    QVERIFY(writeBytes(path(QStringLiteral("large.txt")), large));
    m_dialogs->choices = {path(QStringLiteral("large.txt"))};
    window()->runCommand(MenuTable::Command::Open);
    // The parts of a large file are inserted into the text one after another; none of these
    // insertions may count as a change by the user.
    QTRY_VERIFY(!window()->document()->isLoading());
    QCOMPARE(state(), QString());
    QTest::keyClick(window()->textArea, Qt::Key_C);
    QCOMPARE(state(), QStringLiteral("Modified"));
    window()->runCommand(MenuTable::Command::New);
    QCOMPARE(state(), QString());
}

void tst_Desk::newWindows()
{
    start();
    QList<QStringList> started;
    bool starts = true;
    // Stands in for starting a second program: it notes the arguments and reports success or
    // failure by the variable, which is captured by reference and switched further down.
    window()->setProgramStarter([&](const QStringList &arguments) {
        started.append(arguments);
        return starts;
    });
    window()->runCommand(MenuTable::Command::NewWindow);
    // One start with no arguments, which means a window without a file.
    QCOMPARE(started, QList<QStringList>{QStringList{}});

    // Open in New Window asks for the file here and opens it there; the name goes absolute, as
    // the new program's working folder need not stay this one's.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The empty second answer stands for a cancelled dialog; it must not start anything, so the
    // count stays at 2.
    m_dialogs->choices = {QStringLiteral("other.txt"), QString()};
    window()->runCommand(MenuTable::Command::OpenInNewWindow);
    QCOMPARE(started.size(), 2);
    QCOMPARE(started.last(), QStringList{path(QStringLiteral("other.txt"))});
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.first().kind, FileDialog::Kind::Open);
    window()->runCommand(MenuTable::Command::OpenInNewWindow); // cancelled
    QCOMPARE(started.size(), 2);
    // The chosen file went to the new window alone; this one still has no file.
    QVERIFY(window()->document()->fileName().isEmpty());

    starts = false;
    window()->runCommand(MenuTable::Command::NewWindow);
    QCOMPARE(m_errors, QStringList{QStringLiteral("Cannot start a new window of the editor.")});
}

void tst_Desk::keysListFollowsTheTable()
{
    const QList<KeyList::Row> rows = KeyList::rows();
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.first().keys, QStringLiteral("Ctrl+N"));
    QCOMPARE(rows.first().command, QStringLiteral("File > New"));
    // Gives the first row with these keys, or an empty string, which then fails the comparison
    // with the expected command.
    const auto commandOf = [&](const QString &keys) {
        for (const KeyList::Row &row : rows) {
            if (row.keys == keys)
                return row.command;
        }
        return QString();
    };
    QCOMPARE(commandOf(QStringLiteral("Ctrl+B")), QStringLiteral("Insert > Font Style > Bold"));
    QCOMPARE(commandOf(QStringLiteral("Shift+F3")), QStringLiteral("Edit > Find Previous"));
    QCOMPARE(commandOf(QStringLiteral("Ctrl+Enter")), QStringLiteral("Insert > Page Break > Paragraph"));
    QCOMPARE(commandOf(QStringLiteral("Ctrl+7")), QStringLiteral("Insert > Special Characters > Tags > &"));
    QCOMPARE(commandOf(QStringLiteral("Shift+Ctrl+N")), QStringLiteral("Reserved: does nothing"));
    // Undo is a key of the text area and has no chord in the menu table, so its row is added from
    // elsewhere. Its text comes from the platform's own key sequence, not from a fixed string.
    QCOMPARE(commandOf(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)),
             QStringLiteral("Edit > Undo"));

    // Every chord once, in menu order; Ctrl+N is New's, before the reserved entry that bears it too.
    qsizetype next = 0;
    for (const MenuTable::Entry &entry : MenuTable::entries()) {
        // Leaves out items without a chord and those whose chord belongs to an earlier item; the
        // list names a key once, for the command that it runs.
        if (entry.chord == 0 || MenuTable::findChord(entry.chord) != &entry)
            continue;
        const QString keys = MenuTable::chordText(entry.chord);
        // Passes over rows that do not come from the table, such as Undo.
        while (next < rows.size() && rows.at(next).keys != keys)
            ++next;
        QVERIFY2(next < rows.size(), qPrintable(keys + QStringLiteral(" missing or out of order")));
        ++next;
    }
    QStringList keys;
    for (const KeyList::Row &row : rows)
        keys << row.keys;
    // Removing duplicates must remove nothing: if a key were listed twice, the list would now be
    // shorter than the rows.
    keys.removeDuplicates();
    QCOMPARE(keys.size(), rows.size());

    QVERIFY(KeyList::matches(rows.first(), QString()));
    // The words of the search are matched one by one and without regard to case: "Style >" stands
    // between the two in the command. The keys are searched as well, as the next check shows, and
    // a row must hold all the words, so "bold italics" fails.
    QVERIFY(KeyList::matches({QStringLiteral("Ctrl+B"), QStringLiteral("Insert > Font Style > Bold")},
                             QStringLiteral("font BOLD")));
    QVERIFY(KeyList::matches({QStringLiteral("Ctrl+B"), QStringLiteral("Insert > Font Style > Bold")},
                             QStringLiteral("ctrl+b")));
    QVERIFY(!KeyList::matches({QStringLiteral("Ctrl+B"), QStringLiteral("Insert > Font Style > Bold")},
                              QStringLiteral("bold italics")));
}

void tst_Desk::keysWindow()
{
    start();
    window()->runCommand(MenuTable::Command::KeysAndCommands);
    KeysWindow *keys = window()->keysWindow();
    QVERIFY(keys);
    QVERIFY(QTest::qWaitForWindowExposed(keys));
    QVERIFY(!keys->isModal());
    QCOMPARE(keys->windowTitle(), QStringLiteral("Keys and Commands"));
    auto *search = keys->findChild<QLineEdit *>(QStringLiteral("KeysSearch"));
    auto *list = keys->findChild<QTreeWidget *>(QStringLiteral("KeysList"));
    QVERIFY(search && list);
    // Waits, since the window system hands over the focus some time after the window is shown.
    QTRY_VERIFY(search->hasFocus());
    QCOMPARE(list->topLevelItemCount(), KeyList::rows().size());

    QTest::keyClicks(search, QStringLiteral("italics"));
    QStringList shown;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // The search hides rows and does not remove them, so the number of items stays the same
        // and visibility has to be asked of each.
        if (!list->topLevelItem(i)->isHidden())
            shown << list->topLevelItem(i)->text(0) + u' ' + list->topLevelItem(i)->text(1);
    }
    QCOMPARE(shown, QStringList{QStringLiteral("Ctrl+I Insert > Font Style > Italics")});

    // The text goes on taking keys while the window is open.
    window()->activateWindow();
    window()->textArea->setFocus();
    QTest::keyClick(window()->textArea, Qt::Key_Q);
    // The editor was started without a file, so the typed letter is the whole text.
    QCOMPARE(documentText(window()->textArea), QStringLiteral("q"));
    QVERIFY(keys->isVisible());

    keys->activateWindow();
    QTest::keyClick(search, Qt::Key_Escape);
    QVERIFY(!keys->isVisible());
    // Shown again as it was, the search chosen so that typing replaces it.
    window()->runCommand(MenuTable::Command::KeysAndCommands);
    // Escape only hides the window: the command brings back the same object, with the search text
    // that was left in it.
    QCOMPARE(window()->keysWindow(), keys);
    QVERIFY(keys->isVisible());
    QCOMPARE(search->selectedText(), QStringLiteral("italics"));
}

// These tests need a full application with widgets, focus and an event loop, unlike the tests of
// plain functions.
QTEST_MAIN(tst_Desk)
#include "tst_desk.moc"
