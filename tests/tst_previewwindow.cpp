// SPDX-License-Identifier: MIT
// The preview in the main window: shown and hidden by View > Preview and F12 with the focus left
// where it was, its state and width kept in the settings file among lines it does not own, the
// rendering kept in step with every kind of edit, the structure that the preview shares with the
// article check right for both after the same edits and loads, and the two ways between caret and
// preview.
#include "ArticleHeaderDialog.h"
#include "ArticleStructure.h"
#include "CheckControl.h"
#include "Document.h"
#include "EditBuffer.h"
#include "InsertDialog.h"
#include "MainWindow.h"
#include "PreviewFollower.h"
#include "PreviewPane.h"
#include "PreviewRendering.h"
#include "PreviewSettings.h"
#include "PreviewWindow.h"
#include "ProgramWindows.h"
#include "SettingsFile.h"
#include "TextAreaText.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using Preview::PaneSettings;

// Drives a real main window with key presses, menu commands and direct calls, and compares what
// the preview shows with a rendering made from scratch out of the same text. Qt Test runs init()
// before and cleanup() after each test function and data row, so each begins with hidden preview,
// default settings and new windows. The accessors go through m_windows on every call and so stay
// right when a test replaces the windows midway to play a second run. The preview catches up with
// an edit later, from the event loop, so a test has to call waitUpToDate() before it reads
// shownText(). The table-driven tests of settings lines and changed lines check plain functions
// and need no window.
class tst_PreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paneSettingsFromLines_data();
    void paneSettingsFromLines();
    void paneSettingsKeepOtherLines();
    void changedLinesOfAChange_data();
    void changedLinesOfAChange();
    void linesOfASnapshot_data();
    void linesOfASnapshot();

    void f12TogglesAndLeavesTheFocus();
    void f12WorksFromADialog();
    void shownAndWidthKeptBetweenRuns();
    void textTakesItsNewWidthOnce_data();
    void textTakesItsNewWidthOnce();
    void renderingFollowsEveryKindOfEdit();
    void previewAndCheckShareTheStructure_data();
    void previewAndCheckShareTheStructure();
    void clickInThePreviewPutsTheCaretAtItsSource();
    void caretMovesMarkThePreview();

private:
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *textArea() const { return window()->textArea; }
    Preview::PreviewPane *pane() const { return window()->previewPane(); }
    void waitUpToDate() const;
    // Both the check and the preview hold what a fresh reading of the text would.
    void verifySharedStructure(const char *step) const;
    // Reads through rendering() without testing it, so waitUpToDate() has to come first: it also
    // waits for a rendering to exist.
    QString shownText() const { return pane()->rendering()->document->toPlainText(); }

    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_PreviewWindow::init()
{
    // Removed before the windows are built: a shown state or width written by an earlier test
    // would otherwise open the preview here, and f12TogglesAndLeavesTheFocus() starts from a
    // hidden one.
    QFile::remove(SettingsFile::settingsFile(SettingsFile::settingsFolder()));
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    // The tests compare QApplication::focusWidget(), which names the text area only while its
    // window is the active one.
    QVERIFY(QTest::qWaitForWindowActive(window()));
    textArea()->setFocus();
}

void tst_PreviewWindow::cleanup()
{
    // Destroyed here and not left to the assignment in init(), which would build the next set of
    // windows while the old one still existed.
    m_windows.reset();
}

void tst_PreviewWindow::waitUpToDate() const
{
    // Polls while the event loop runs, which is what lets the pane do its pending work. A plain
    // QVERIFY would look once, before that work had a chance.
    QTRY_VERIFY(pane()->isUpToDate() && pane()->rendering());
}

void tst_PreviewWindow::paneSettingsFromLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("width");
    // Width 0 stands for no width kept. A value that cannot be used gives the same result as a
    // missing line: false for the state, 0 for the width.
    QTest::newRow("none") << QStringList() << false << 0;
    QTest::newRow("shown and wide") << QStringList{"preview-shown=true", "preview-width=420"} << true << 420;
    QTest::newRow("blanks around") << QStringList{"  preview-shown = true ", "preview-width= 300"} << true << 300;
    QTest::newRow("hidden") << QStringList{"preview-shown=false", "preview-width=300"} << false << 300;
    QTest::newRow("damaged values") << QStringList{"preview-shown=maybe", "preview-width=-5"} << false << 0;
    // More than a 32-bit int can hold (2147483647 at most), so it has to be refused as a whole and
    // not cut down to some other number.
    QTest::newRow("absurd width") << QStringList{"preview-width=99999999999"} << false << 0;
    QTest::newRow("not a number") << QStringList{"preview-width=wide"} << false << 0;
    // The key has to match in full: this one merely begins with a known key.
    QTest::newRow("another key alike") << QStringList{"preview-shownx=true"} << false << 0;
    QTest::newRow("on or off as every choice") << QStringList{"preview-shown=on", "preview-width=300"} << true << 300;
    QTest::newRow("the last line says") << QStringList{"preview-shown=1", "preview-shown=0"} << false << 0;
}

void tst_PreviewWindow::paneSettingsFromLines()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, shown);
    QFETCH(int, width);
    // Joined without a line break after the last line, so that line has to be read though nothing
    // ends it.
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    QCOMPARE(Preview::paneSettings(SettingsFile::Contents(text)), (PaneSettings{shown, width}));
    // What is written reads back the same.
    const PaneSettings settings{shown, width};
    // Written over the row's own lines, damaged and doubled ones included, so an old line that
    // survived and won over the new one would show up here.
    QCOMPARE(Preview::paneSettings(SettingsFile::Contents(Preview::withPaneSettings(text, settings))), settings);
}

void tst_PreviewWindow::paneSettingsKeepOtherLines()
{
    // Both known lines are taken out where they stood and written anew at the end, state before
    // width. The two foreign lines keep their order and their text.
    QCOMPARE(Preview::withPaneSettings("zoom=3\npreview-shown=true\nline-numbers=on\npreview-width=10\n", {false, 250}),
             QByteArray("zoom=3\nline-numbers=on\npreview-shown=false\npreview-width=250\n"));
}

void tst_PreviewWindow::changedLinesOfAChange_data()
{
    // The lines inserted are end - start + 1, and the lines removed are that number less the
    // growth of the text, after - before.
    QTest::addColumn<QList<int>>("given");    // start line, end line, lines before, lines after
    QTest::addColumn<QList<int>>("expected"); // first line, removed, inserted
    QTest::newRow("a key in a line") << QList<int>{4, 4, 10, 10} << QList<int>{4, 1, 1};
    QTest::newRow("a line break typed") << QList<int>{4, 5, 10, 11} << QList<int>{4, 1, 2};
    // One line is left where the change was (4 - 4 + 1) and the text shrank by two, so 1 + 2 = 3
    // lines were removed.
    QTest::newRow("lines joined") << QList<int>{4, 4, 10, 8} << QList<int>{4, 3, 1};
    QTest::newRow("lines pasted over lines") << QList<int>{0, 5, 3, 7} << QList<int>{0, 2, 6};
}

void tst_PreviewWindow::changedLinesOfAChange()
{
    QFETCH(QList<int>, given);
    QFETCH(QList<int>, expected);
    QCOMPARE(changedLines(given[0], given[1], given[2], given[3]),
             (ChangedLines{expected[0], expected[1], expected[2]}));
}

void tst_PreviewWindow::linesOfASnapshot_data()
{
    QTest::addColumn<QString>("text");
    // Put in at the middle of the text afterwards, as one edit.
    QTest::addColumn<QString>("pasted");
    // Comes to roughly 116,000 characters; the last row pastes ten times as much into the middle
    // of it, more than a million in one edit.
    QString manyLines;
    for (int i = 0; i < 3000; ++i)
        manyLines += QStringLiteral("line %1 of many, each of about forty\n").arg(i);
    const QString longLine = QString(40000, QLatin1Char('w'));
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one line") << QStringLiteral("one") << QString();
    // The line break at the end makes a third, empty line, which the snapshot must not drop.
    QTest::newRow("an empty last line") << QStringLiteral("a\nb\n") << QString();
    QTest::newRow("lines across many pieces") << manyLines << QString();
    QTest::newRow("a line longer than a piece")
        << QStringLiteral("before\n") + longLine + QStringLiteral("\nafter") << QString();
    // A change this large is left to be read a slice at a time.
    QTest::newRow("a paste not read yet") << manyLines << manyLines.repeated(10);
}

void tst_PreviewWindow::linesOfASnapshot()
{
    QFETCH(QString, text);
    QFETCH(QString, pasted);
    textArea()->setDocumentText(text);
    if (!pasted.isEmpty()) {
        // A cursor of its own on the document, so the paste arrives as one change and leaves the
        // text area's selection out of it.
        QTextCursor middle(textArea()->document());
        middle.setPosition(textArea()->document()->characterCount() / 2);
        middle.insertText(pasted);
        // Looked at before control goes back to the event loop, while part of the paste is still
        // unread. Were the snapshot whole already, this row would test nothing that the others do
        // not.
        QVERIFY(!DocumentText::of(textArea()->document())->snapshot().isWhole());
    }
    // Read from the document's own blocks, a way that does not go through the snapshot being
    // tested.
    const QStringList expected = textAreaLines(textArea(), 0, textArea()->document()->blockCount());
    QCOMPARE(snapshotLines(wholeSnapshot(textArea()->document())), expected);
}

void tst_PreviewWindow::f12TogglesAndLeavesTheFocus()
{
    QVERIFY(!window()->isPreviewShown());
    QTest::keyClick(textArea(), Qt::Key_F12);
    QVERIFY(window()->isPreviewShown());
    QVERIFY(window()->menuItem(MenuTable::Command::Preview)->isChecked());
    // QCOMPARE wants the same type on both sides, and focusWidget() gives a plain QWidget pointer.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
    QVERIFY(pane()->width() > 0);
    QVERIFY(textArea()->width() > 0);
    QCOMPARE(pane()->view()->accessibleName(), QStringLiteral("Preview"));
    QTest::keyClicks(textArea(), QStringLiteral("Hello"));
    QCOMPARE(TextAreaText::documentText(textArea()), QStringLiteral("Hello"));

    QTest::keyClick(textArea(), Qt::Key_F12);
    QVERIFY(!window()->isPreviewShown());
    QVERIFY(!window()->menuItem(MenuTable::Command::Preview)->isChecked());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
    // Hidden, the text area has the whole width again.
    QTRY_COMPARE(textArea()->width(), window()->splitter()->width());
}

void tst_PreviewWindow::f12WorksFromADialog()
{
    // The menu item belongs to the main window, so a key pressed in another window has to find its
    // way there, and the focus must stay in the dialog's field.
    InsertDialog *dialog = m_windows->articleHeaderDialog();
    dialog->showDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QWidget *field = dialog->findChild<QLineEdit *>();
    QVERIFY(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F12);
    QVERIFY(window()->isPreviewShown());
    QCOMPARE(QApplication::focusWidget(), field);
    dialog->hide();
}

void tst_PreviewWindow::shownAndWidthKeptBetweenRuns()
{
    const QString folder = SettingsFile::settingsFolder();
    // Written before the first command, so that saving the preview's settings has to merge with a
    // file that already holds a foreign line.
    QVERIFY(SettingsFile::writeFile(folder, QStringLiteral("settings.conf"), "someone-elses=line\n") == std::nullopt);
    window()->runCommand(MenuTable::Command::Preview);
    QVERIFY(window()->isPreviewShown());
    const int whole = window()->splitter()->width();
    // The sizes add up to the whole splitter and leave nothing for the handle. The text area is
    // expected to give up that room, the pane to keep its exact 200.
    window()->splitter()->setSizes({whole - 200, 200});
    QTRY_COMPARE(pane()->width(), 200);
    window()->runCommand(MenuTable::Command::Preview); // hidden: the width is kept
    // Shown again at the end, so the file read below says true and the second run has to open with
    // the preview.
    window()->runCommand(MenuTable::Command::Preview);
    QTRY_COMPARE(pane()->width(), 200);
    QFile file(SettingsFile::settingsFile(folder));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("someone-elses=line")));
    QVERIFY(lines.contains(QStringLiteral("preview-shown=true")));
    QVERIFY(lines.contains(QStringLiteral("preview-width=200")));

    // The first run has to be over before the second begins; assigning alone would build the new
    // windows first. The settings file is left in place this time, unlike in init().
    m_windows.reset();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(window()->isPreviewShown());
    QTRY_COMPARE(pane()->width(), 200);
    // Opening the preview at the start must not take the focus from the text area.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
}

void tst_PreviewWindow::textTakesItsNewWidthOnce_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("paneWidth"); // 0: half the splitter
    QTest::newRow("first time: half") << QByteArray() << 0;
    QTest::newRow("a kept width") << QByteArray("preview-width=230\n") << 230;
}

// Each change of the text area's width lays the whole text out again: opening the pane narrows the
// text once, to its width beside the pane and the handle, and the text wraps at that width.
void tst_PreviewWindow::textTakesItsNewWidthOnce()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, paneWidth);
    // init() has already built windows without this file, so it is written first and the windows
    // are then built again to start from it.
    QVERIFY(SettingsFile::writeFile(SettingsFile::settingsFolder(), QStringLiteral("settings.conf"), settings) ==
            std::nullopt);
    m_windows.reset();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    window()->resize(900, 500);
    // One block of 324 characters (27 times 12), so the first block's layout holds all the wrapped
    // lines that are counted below.
    textArea()->setPlainText(QStringLiteral("a line of words that wraps ").repeated(12));
    // The window's own resize has to be over before the filter goes in, or it would be counted as
    // a change made by opening the pane.
    QTRY_COMPARE(textArea()->width(), window()->splitter()->width());
    QCoreApplication::processEvents();
    // The pointer is used again after the pane has opened, which works because the text is not
    // edited in between.
    const QTextLayout *layout = textArea()->document()->firstBlock().layout();
    const int linesBefore = layout->lineCount();

    // Notes each new width of the widget it watches. Resizes that change only the height are left
    // out, and returning false lets the widget handle the event as usual.
    struct WidthChanges : QObject {
        QList<int> widths;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize) {
                const auto *resize = static_cast<const QResizeEvent *>(event);
                if (resize->size().width() != resize->oldSize().width())
                    widths << resize->size().width();
            }
            return false;
        }
    } changes;
    // The viewport is watched and not the text area itself, since the text wraps at the viewport's
    // width.
    textArea()->viewport()->installEventFilter(&changes);
    window()->runCommand(MenuTable::Command::Preview);
    waitUpToDate();
    // Two rounds, so that a resize posted while the first one runs still arrives before the filter
    // is removed and a second change of width cannot go unnoticed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    textArea()->viewport()->removeEventFilter(&changes);

    QSplitter *splitter = window()->splitter();
    QCOMPARE(changes.widths.size(), 1);
    QCOMPARE(changes.widths.first(), textArea()->viewport()->width());
    // Nothing of the splitter is left over or counted twice: text area, handle and pane fill it
    // exactly.
    QCOMPARE(textArea()->width() + splitter->handleWidth() + pane()->width(), splitter->width());
    if (paneWidth > 0)
        QCOMPARE(pane()->width(), paneWidth);
    else
        QVERIFY(qAbs(pane()->width() - textArea()->width()) <= 1);
    // Paints at once and not by a posted event, so the line layout read next is the one for the
    // new width.
    textArea()->viewport()->repaint();
    QVERIFY(layout->lineCount() > linesBefore);
    for (int i = 0; i < layout->lineCount(); ++i)
        QVERIFY(layout->lineAt(i).naturalTextWidth() <= textArea()->viewport()->width());
}

void tst_PreviewWindow::renderingFollowsEveryKindOfEdit()
{
    window()->setPreviewShown(true);
    // Renders all lines of the document in one go, with no history of edits behind it. The
    // comparison counts on these short texts being shown whole in the pane.
    const auto expected = [this] {
        const QStringList lines = textAreaLines(textArea(), 0, textArea()->document()->blockCount());
        Preview::RenderRange range;
        range.endLine = int(lines.size());
        return Preview::renderArticle(lines, range, {}).document->toPlainText();
    };
    // All steps fail on the same line, so the step's name in the message is what tells them apart.
    const auto check = [&](const char *step) {
        waitUpToDate();
        QVERIFY2(shownText() == expected(), step);
    };
    QTest::keyClicks(textArea(), QStringLiteral("first words"));
    check("typed");
    QTest::keyClick(textArea(), Qt::Key_Return);
    // Leaves the <b> open at the caret; the next step puts its </b> there, so the rendering is
    // checked with the pair half done and then complete.
    QTest::keyClicks(textArea(), QStringLiteral("<p>second <b>bold"));
    check("a line break and half a pair");
    textArea()->ReplaceSelection(QStringLiteral("</b> line\n<p>third\n<p>fourth"));
    check("lines put in by a command");
    QTextCursor cursor = textArea()->textCursor();
    cursor.setPosition(3);
    // Selects from the fourth character of the first line to two characters into "<p>fourth".
    // Deleting leaves the single line "fir>fourth", so one edit removes three line breaks and cuts
    // a tag in two.
    cursor.setPosition(textArea()->document()->lastBlock().position() + 2, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(cursor);
    QTest::keyClick(textArea(), Qt::Key_Delete);
    check("lines deleted across");
    textArea()->undo();
    check("undone");
    textArea()->redo();
    check("redone");
    window()->runCommand(MenuTable::Command::New);
    check("another document");
    QVERIFY(shownText().trimmed().isEmpty());
}

namespace {

// A <pre> opened on the first line and closed on the last, so that a window in the middle of the
// article shows its blanks only when it knows the pair open at its start; a table and a pair left
// open among its lines.
QString preArticle(int lines, const QString &first = QStringLiteral("<pre>"))
{
    // The last line is </pre> whatever first is. With another opening tag, that </pre> closes
    // nothing and the blanks are not inside a <pre>.
    QString text = first + QStringLiteral("\r\n");
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0)
            text += QStringLiteral("<p>\r\n");
        // The runs of four blanks are what the tests look for: they survive in the rendering only
        // inside a <pre>.
        text += QStringLiteral("line %1 with    wide    gaps and <b>bold</b>\r\n").arg(i);
        if (i == lines / 3)
            text += QStringLiteral("<table><row><cell>cell %1</table>\r\n").arg(i);
        if (i == lines / 4)
            text += QStringLiteral("<i>left open\r\n");
    }
    return text + QStringLiteral("</pre>");
}

} // namespace

void tst_PreviewWindow::verifySharedStructure(const char *step) const
{
    ArticleCheck &check = window()->articleCheck()->check();
    // A long text may still be on its way through the thread; this brings the reading to its end,
    // so that the structure can be compared now.
    check.finishReading();
    QVERIFY2(check.isReady(), step);
    const QStringList lines = textAreaLines(textArea(), 0, textArea()->document()->blockCount());
    // The yardstick: it is given all lines at once and has never seen an edit, so a mistake in
    // carrying edits over shows as a difference.
    Structure::ArticleStructure fresh;
    fresh.setLines(lines);
    QVERIFY2(check.structure().lineCount() == lines.size(), step);
    QVERIFY2(check.structure().problems() == fresh.problems(), step);
    QVERIFY2(check.structure().errorCount() == fresh.errorCount(), step);

    waitUpToDate();
    const Preview::LineWindow shown = pane()->shownLines();
    QVERIFY2(shown.endLine <= lines.size(), step);
    // The window has to follow the caret, or the preview would show another part of the article
    // than the one being edited.
    QVERIFY2(shown.contains(textArea()->textCursor().blockNumber()), step);
    Preview::RenderRange range;
    range.firstLine = shown.firstLine;
    range.endLine = shown.endLine;
    range.lineOffset = shown.firstLine;
    // The lines rendered below start in the middle of the article, so the pairs opened above them
    // have to be handed over. They come from the fresh structure, not from the one under test.
    range.openAtStart = fresh.openAt(shown.firstLine);
    for (const Structure::OpenPair &open : std::as_const(range.openAtStart))
        range.openingLines.append(lines.at(open.tag.line));
    const QString expected =
        Preview::renderArticle(lines.mid(shown.firstLine, shown.endLine - shown.firstLine), range, {})
            .document->toPlainText();
    QVERIFY2(shownText() == expected, step);
}

void tst_PreviewWindow::previewAndCheckShareTheStructure_data()
{
    QTest::addColumn<int>("lines");
    // The check reads a short text at once, and a long one on a thread with the edits made
    // meanwhile given to it afterwards.
    QTest::newRow("read at once") << 60;
    QTest::newRow("read on a thread") << 2000;
}

void tst_PreviewWindow::previewAndCheckShareTheStructure()
{
    QFETCH(int, lines);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("first.txt"));
    const QString second = folder.filePath(QStringLiteral("second.txt"));
    // The second article has more lines and opens with another tag, so anything left over from the
    // first one gives a wrong line count or wrongly kept blanks.
    for (const auto &[name, text] :
         {std::pair{first, preArticle(lines)}, std::pair{second, preArticle(lines + 7, QStringLiteral("<center>"))}}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
    }
    const auto open = [this](const QString &name) {
        QVERIFY(window()->document()->openFile(name));
        // The whole text has to be in before the middle is worked out from blockCount(). With 60
        // lines the article has 70 blocks, and the caret goes to block 35.
        QVERIFY(window()->document()->finishLoading());
        QTextCursor middle(textArea()->document()->findBlockByNumber(textArea()->document()->blockCount() / 2));
        middle.movePosition(QTextCursor::EndOfBlock);
        textArea()->setTextCursor(middle);
        // Shown before a long article's structure is read, which the preview is then told of.
        waitUpToDate();
    };

    window()->setPreviewShown(true);
    // A small window, so that even the short article is shown in part.
    pane()->setWindowBudget(2048);
    open(first);
    verifySharedStructure("opened");
    // Makes sure that the <pre> line is outside the window. Otherwise the kept blanks would not
    // prove that the pair open at its start is known.
    QVERIFY(pane()->shownLines().firstLine > 0);
    QVERIFY(shownText().contains(QStringLiteral("with    wide    gaps")));

    QTest::keyClicks(textArea(), QStringLiteral(" typed"));
    verifySharedStructure("typed in the window");
    // The first line, far above the window, holds the pair that the window is in.
    const QTextCursor caret = textArea()->textCursor();
    QTextCursor top(textArea()->document());
    // Selects the tag without its line break, so Delete leaves an empty first line and no line
    // number below it changes.
    top.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(top);
    QTest::keyClick(textArea(), Qt::Key_Delete);
    // The document moves this saved cursor along with later edits, so it returns to the same text
    // even after lines are put in above.
    textArea()->setTextCursor(caret);
    verifySharedStructure("the pair's tag taken away");
    QVERIFY(!shownText().contains(QStringLiteral("with    wide    gaps")));
    textArea()->undo();
    // Undo takes the caret to the place it changed, the first line. Set back, it brings the window
    // to the middle again, far from the edit.
    textArea()->setTextCursor(caret);
    verifySharedStructure("undone");
    QVERIFY(shownText().contains(QStringLiteral("with    wide    gaps")));
    textArea()->redo();
    textArea()->setTextCursor(caret);
    verifySharedStructure("redone");

    // Lines put in and taken away above the window.
    QTextCursor above(textArea()->document()->findBlockByNumber(2));
    textArea()->setTextCursor(above);
    // The two line breaks move everything below down by two lines, and the new <pre> puts the
    // window inside an open pair once more.
    textArea()->ReplaceSelection(QStringLiteral("<pre>\nput in\nabove"));
    textArea()->setTextCursor(caret);
    verifySharedStructure("lines put in above");

    open(second);
    verifySharedStructure("another article loaded");
    // This article opens with <center>, so kept blanks could only come from the structure of the
    // one before.
    QVERIFY(!shownText().contains(QStringLiteral("with    wide    gaps")));
    window()->runCommand(MenuTable::Command::New);
    verifySharedStructure("a new document");
    // The expected values are read anew from whatever text the undo leaves, so no particular text
    // is assumed.
    textArea()->undo();
    verifySharedStructure("the new document undone");
}

void tst_PreviewWindow::clickInThePreviewPutsTheCaretAtItsSource()
{
    window()->setPreviewShown(true);
    textArea()->ReplaceSelection(QStringLiteral("<p>one\n<table><row><cell>A<cell>B</table>"));
    waitUpToDate();
    // The signal is sent directly in place of a mouse click, with line and column counted from 0.
    // Column 16 lies inside the first <cell> tag, which takes up columns 12 to 17.
    emit pane()->sourcePositionClicked(1, 16);
    const QTextCursor caret = textArea()->textCursor();
    QCOMPARE(caret.blockNumber(), 1);
    QCOMPARE(caret.positionInBlock(), 16);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
    // A place beyond the text (an older rendering's) goes to the nearest one there is.
    emit pane()->sourcePositionClicked(1, 500);
    // A block's length() includes its separator, so the last place for the caret is one less: 34
    // in this line.
    QCOMPARE(textArea()->textCursor().positionInBlock(), textArea()->document()->findBlockByNumber(1).length() - 1);
    emit pane()->sourcePositionClicked(50, 0);
    QCOMPARE(textArea()->textCursor().blockNumber(), 1);
}

void tst_PreviewWindow::caretMovesMarkThePreview()
{
    window()->setPreviewShown(true);
    textArea()->ReplaceSelection(QStringLiteral("<p>alpha\n<p>omega"));
    waitUpToDate();
    QTextCursor cursor(textArea()->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    textArea()->setTextCursor(cursor);
    // The mark may follow the caret with a delay, so it is polled for.
    QTRY_VERIFY(!pane()->view()->extraSelections().isEmpty());
    // How far the mark reaches is left open: it may cover more than the word or just a part of it.
    QVERIFY(pane()->view()->extraSelections().constFirst().cursor.selectedText().contains(QStringLiteral("omega")) ||
            QStringLiteral("omega").contains(pane()->view()->extraSelections().constFirst().cursor.selectedText()));
}

// Makes the QApplication and runs the private slots in the order they are declared. The moc file
// is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(tst_PreviewWindow)
#include "tst_previewwindow.moc"
