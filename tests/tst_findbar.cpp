// SPDX-License-Identifier: MIT
// The Edit menu on the real window: the find bar with its marks, Replace and Replace All as single
// undo steps that the drafts and colours follow, Go to Line, and the status bar's caret place and
// word count, kept up to date block by block.
#include "ArticleHeaderDialog.h"
#include "ArticleText.h"
#include "Document.h"
#include "DocumentDrafts.h"
#include "DocumentWordCount.h"
#include "EditBuffer.h"
#include "FindBar.h"
#include "FontStyleDialog.h"
#include "GoToLineDialog.h"
#include "MainWindow.h"
#include "MarkupColouring.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "StatusIndicators.h"
#include "TextAreaText.h"
#include "TextSelection.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextDocumentLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <memory>

using MenuItems::menuItem;
using TextAreaText::documentText;
using TextSelection::select;

namespace {

// The stretches of the block that the find marks cover (a background and no other change).
QList<QPair<int, int>> markedStretches(const QTextBlock &block)
{
    // Starts are counted from the beginning of the block, not of the document, so the expected
    // stretches are written as column and length. They come in the order of the block's format
    // list, which the tests compare exactly.
    QList<QPair<int, int>> marked;
    // The ranges hold the colours of the markup as well as the marks. A background brush is what
    // tells a mark apart, so a markup colour with a background would be taken for a mark here.
    for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
        if (range.format.hasProperty(QTextFormat::BackgroundBrush))
            marked.append({range.start, range.length});
    }
    return marked;
}

} // namespace

// Each test drives a freshly built set of program windows with real key events, menu commands or
// the bar's own calls, then reads the outcome from the selection, the document text, the status
// bar or the drawn pixels. Searching and counting can finish later than the key that set them off,
// so the tests call finishSearching() or finishCounting(), or poll with the QTRY macros, before
// they compare. The word count tests near the end work on a bare QTextDocument instead.
class tst_FindBar : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function, and once more for each
    // row of a _data table, so rows share no text, undo history or find pattern.
    void init();
    void cleanup();

    void typingFindsFromTheCaret();
    void otherMatchesDrawnOnTheirBackground();
    void nextAndPreviousGoRound();
    void wentRoundMessageGoesWithTheNextStep();
    void noMatchMovesNothing();
    void fieldTakesASelectionWithinOneLine();
    void skipMarkupOption();
    void matchesOnTheScreenAreMarkedOnly();
    void selectionShowsWhileTheBarHasTheFocus_data();
    void selectionShowsWhileTheBarHasTheFocus();
    void escapeClosesTheBar();
    void chordsFromADialogActOnTheMainWindow();
    void replaceIsOneUndoStep();
    void replaceAllIsOneUndoStep();
    void keyAfterAReplaceIsAStepOfItsOwn_data();
    void keyAfterAReplaceIsAStepOfItsOwn();
    void replaceAllInASelectionOfLines();
    void replaceAllKeepsTheCaretAndTheView_data();
    void replaceAllKeepsTheCaretAndTheView();
    void replaceAllColoursFollow();
    void replaceAllIsKeptInTheDraft();
    void unencodableReplacementIsRefused_data();
    void unencodableReplacementIsRefused();
    void editItemsAreEnabledWhenTheyCanAct();
    void contextMenuShowsNoChordForSelectAll();
    void goToLine_data();
    void goToLine();
    void goToLineEscapeMovesNothing();
    void goToLineShowsItsMessageWhole();
    void caretAndWords();
    void wordsOfWholeLinesSelected_data();
    void wordsOfWholeLinesSelected();
    void wordCountFollowsEdits_data();
    void wordCountFollowsEdits();
    void wordCountOfALargeArticle();
    void wordCountFollowsRandomEdits();
    void messagesShowBesideTheIndicators();

private:
    // The helpers go through m_windows on each call rather than keeping pointers.
    // replaceAllIsKeptInTheDraft() puts a second set of windows in its place half way, and the
    // same helpers then reach the new ones.
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *area() const { return window()->textArea; }
    FindBar *bar() const { return window()->findBar(); }
    // The bar's fields, label, boxes and button are found by object name. findChild() gives null
    // for a name that is not there and the callers use the result unchecked, so renaming a widget
    // in the bar means renaming it here.
    QLineEdit *findField() const { return bar()->findChild<QLineEdit *>(QStringLiteral("FindText")); }
    QLineEdit *replaceField() const { return bar()->findChild<QLineEdit *>(QStringLiteral("ReplaceText")); }
    QString matchInfo() const { return bar()->findChild<QLabel *>(QStringLiteral("MatchInfo"))->text(); }
    QString statusLabel(const char *name) const
    {
        return window()->statusBar()->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
    // The lower position comes first whichever end the caret is at, and a caret without a
    // selection gives the same number twice. A line break counts as one position, although the
    // texts are written with two characters for it.
    QPair<int, int> selection() const
    {
        return {area()->textCursor().selectionStart(), area()->textCursor().selectionEnd()};
    }
    // Keys go in at the field's cursor and add to what was typed before: "o" and then "ne" leave
    // "one" in the find field. The search is then finished on the spot, so that the selection and
    // the match count can be compared in the next line.
    void typeInto(QWidget *widget, const QString &text)
    {
        QTest::keyClicks(widget, text);
        bar()->finishSearching();
    }
    // The chord goes to whichever widget has the focus, as a real key would, so some widget must
    // have it. If the focus does not arrive, the macro leaves this helper alone: the test is
    // marked as failed but its caller goes on.
    void openFind()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(findField()->hasFocus());
    }

    // Owns the main window and the dialogs that the tests open from it; pointers taken from them
    // are good until cleanup() or until another set is assigned.
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_FindBar::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    // Key events, focus and the colours of the selection depend on the active window, so nothing
    // is sent before the window system has made it active.
    QVERIFY(QTest::qWaitForWindowActive(window()));
    area()->setFocus();
}

void tst_FindBar::cleanup()
{
    // Taken down here rather than at the next init(), so the windows of the last test are gone
    // before the application object is.
    m_windows.reset();
}

// The matches besides the one the bar stands on are drawn on a background of their own, in the
// line that holds the selection as in one that holds none.
void tst_FindBar::otherMatchesDrawnOnTheirBackground()
{
    // In document positions the three matches begin at 4, 15 and 30. The bar stands on the first,
    // the second shares its line, and the third is in a line without a selection.
    area()->setDocumentText(QStringLiteral("one needle, <b>needle</b>\r\ntwo needle"));
    openFind();
    typeInto(findField(), QStringLiteral("needle"));
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("needle"));
    QCOMPARE(area()->textCursor().selectionStart(), 4);
    area()->viewport()->repaint();
    const QImage shown = area()->viewport()->grab().toImage();
    const QPalette palette = area()->palette();
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // The expected mark colour lies half way between the base and the highlight, channel by
    // channel and rounded down: 255 and 48 give 151. The pixels are compared for equality, so the
    // drawing has to round the same way.
    const QColor marked((base.red() + highlight.red()) / 2, (base.green() + highlight.green()) / 2,
                        (base.blue() + highlight.blue()) / 2);
    // With a base and a highlight that are alike, plain background would count as marked and the
    // shares below would say nothing.
    QVERIFY(marked != base);
    // toPlainText() has one character for each line break, so an index into this text is also a
    // position in the document.
    const QString text = area()->document()->toPlainText();
    const int secondOnFirstLine = int(text.indexOf(QLatin1String("needle"), 5));
    const int onSecondLine = int(text.lastIndexOf(QLatin1String("needle")));
    // Gives the share of pixels in the mark colour in the cell of six characters, the length of
    // "needle", from the position on. Both ends must be on one screen line, as the cell runs from
    // one caret rectangle to the other. It starts a pixel to the right to leave out the caret's
    // own column.
    const auto markedShare = [&](int position) {
        QTextCursor cursor(area()->document());
        cursor.setPosition(position);
        const QRect start = area()->cursorRect(cursor);
        cursor.setPosition(position + 6);
        const QRect end = area()->cursorRect(cursor);
        int count = 0;
        int all = 0;
        for (int y = start.top(); y <= start.bottom(); ++y) {
            for (int x = start.left() + 1; x < end.left(); ++x, ++all)
                count += shown.pixelColor(x, y) == marked ? 1 : 0;
        }
        return double(count) / qMax(all, 1);
    };
    // The letters and their smoothed edges have other colours than the background, so a marked
    // word stays well below a share of 1.
    QVERIFY2(markedShare(secondOnFirstLine) > 0.4, qPrintable(QString::number(markedShare(secondOnFirstLine))));
    QVERIFY2(markedShare(onSecondLine) > 0.4, qPrintable(QString::number(markedShare(onSecondLine))));
    // Not the words around them.
    QCOMPARE(markedShare(0), 0.0);
}

void tst_FindBar::typingFindsFromTheCaret()
{
    area()->setDocumentText(QStringLiteral("one two\r\none two one"));
    // The caret goes between the "w" and the "o" of the first "two", so the "o" of "one" at 0 lies
    // behind it and the one at 6 is the next.
    select(area(), 5, 5);
    openFind();
    QVERIFY(bar()->isVisible());
    typeInto(findField(), QStringLiteral("o"));
    QCOMPARE(selection(), qMakePair(6, 7)); // the "o" of "two", at or after the caret
    typeInto(findField(), QStringLiteral("ne"));
    // "one" stands at 0, 8 and 16. The match at 8 is the second of three, which also shows that
    // the count covers the whole text and not just what follows the caret.
    QCOMPARE(selection(), qMakePair(8, 11));
    QCOMPARE(matchInfo(), QStringLiteral("2 of 3"));
    QVERIFY(!area()->document()->isModified());
    // Searching moves the selection and draws marks, but must leave no undo step behind; otherwise
    // the author's first undo would seem to do nothing.
    QVERIFY(!area()->document()->isUndoAvailable());
}

void tst_FindBar::nextAndPreviousGoRound()
{
    area()->setDocumentText(QStringLiteral("ab ab\r\nab"));
    openFind();
    typeInto(findField(), QStringLiteral("ab"));
    // The three matches are at 0, 3 and 6. Enter and F3 both go on by one, and the step after the
    // third comes back to 0.
    QCOMPARE(selection(), qMakePair(0, 2));
    QTest::keyClick(findField(), Qt::Key_Return);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(3, 5));
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(6, 8));
    QCOMPARE(matchInfo(), QStringLiteral("3 of 3"));
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(0, 2));
    QVERIFY(window()->statusBar()->currentMessage().contains(QStringLiteral("from the start")));
    // Standing on the first match, a step back goes round to the last, at 6, and the message names
    // the other end of the text.
    QTest::keyClick(findField(), Qt::Key_F3, Qt::ShiftModifier);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(6, 8));
    QVERIFY(window()->statusBar()->currentMessage().contains(QStringLiteral("from the end")));
    // Shift+Enter stays the Line Break chord in the bar: around the match.
    QTest::keyClick(findField(), Qt::Key_Return, Qt::ShiftModifier);
    // The selected "ab" at 6 to 8 gets a line of its own for the tag before it and after it. The
    // text area takes the change, while the find field, which had the focus, keeps its text.
    QCOMPARE(documentText(area()), QStringLiteral("ab ab\r\n\r\n<br>\r\nab\r\n<br>\r\n"));
    QCOMPARE(findField()->text(), QStringLiteral("ab"));
}

void tst_FindBar::wentRoundMessageGoesWithTheNextStep()
{
    area()->setDocumentText(QStringLiteral("ab ab"));
    openFind();
    typeInto(findField(), QStringLiteral("ab"));
    // With two matches, this step goes to 3 and the next one goes round to 0, which is what brings
    // up the message.
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(0, 2));
    QCOMPARE(window()->statusBar()->currentMessage(), QStringLiteral("Searched past the end: went on from the start"));
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(3, 5));
    // This step found its match without going round, so the message about the round before it
    // would now be untrue and has to be gone.
    QCOMPARE(window()->statusBar()->currentMessage(), QString());
    // A message of another kind shown meanwhile is not the bar's to take away.
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    // The F3 just before went round again, so the bar's own message was showing when this one took
    // its place. The bar must compare before clearing: if it cleared whatever stood there, this
    // text would be lost on the next step.
    window()->statusBar()->showMessage(QStringLiteral("Another message"));
    QTest::keyClick(findField(), Qt::Key_F3);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(3, 5));
    QCOMPARE(window()->statusBar()->currentMessage(), QStringLiteral("Another message"));
}

void tst_FindBar::noMatchMovesNothing()
{
    area()->setDocumentText(QStringLiteral("alpha beta"));
    select(area(), 1, 3);
    openFind();
    typeInto(findField(), QStringLiteral("gamma"));
    // The selection made before the search is still there, so an author who mistypes a word does
    // not lose the place.
    QCOMPARE(selection(), qMakePair(1, 3));
    QCOMPARE(matchInfo(), QStringLiteral("No matches"));
    // The field shows that nothing was found by a background other than the text area's, and no
    // message box interrupts the typing.
    QVERIFY(findField()->palette().color(QPalette::Base) != area()->palette().color(QPalette::Base));
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_FindBar::fieldTakesASelectionWithinOneLine()
{
    area()->setDocumentText(QStringLiteral("one two\r\nthree"));
    select(area(), 4, 7);
    openFind();
    QCOMPARE(findField()->text(), QStringLiteral("two"));
    bar()->closeBar();
    // Positions 4 to 12 cover "two", the line break and "thre". The field keeps the "two" of the
    // first opening rather than taking this or being emptied.
    select(area(), 4, 12);
    openFind();
    QCOMPARE(findField()->text(), QStringLiteral("two")); // a selection of two lines is no pattern
}

void tst_FindBar::skipMarkupOption()
{
    area()->setDocumentText(QStringLiteral("<link param=\"name\">name</link>"));
    openFind();
    auto *skip = bar()->findChild<QCheckBox *>(QStringLiteral("SkipMarkup"));
    QVERIFY(!skip->isChecked());
    typeInto(findField(), QStringLiteral("name"));
    QCOMPARE(selection(), qMakePair(13, 17));
    // The caret goes back to the start because the search runs from it, so the match at 19 is
    // found by passing over the one at 13 and not by starting behind it.
    select(area(), 0, 0);
    skip->setChecked(true);
    bar()->finishSearching();
    // The "name" at 13 to 17 is the value inside the tag and is passed over; the one at 19 to 23
    // is the text between the tags. The count leaves the first out as well, hence "1 of 1".
    QCOMPARE(selection(), qMakePair(19, 23));
    QCOMPARE(matchInfo(), QStringLiteral("1 of 1"));
}

void tst_FindBar::matchesOnTheScreenAreMarkedOnly()
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("line %1 with a word\r\n").arg(i);
    area()->setDocumentText(text);
    openFind();
    typeInto(findField(), QStringLiteral("word"));
    // There are 5,000 matches, one in each line. Above a thousand the label gives neither an exact
    // number nor the place of the current match.
    QCOMPARE(matchInfo(), QStringLiteral("1,000+ matches"));
    // repaint() draws at once instead of at the next turn of the event loop, so the marks of the
    // visible lines are up to date when they are read below.
    area()->viewport()->repaint();
    const QTextBlock first = area()->document()->firstBlock();
    QCOMPARE(markedStretches(first), (QList<QPair<int, int>>{{14, 4}}));
    // Far from the screen nothing was read, and the document itself never changed.
    QVERIFY(markedStretches(area()->document()->findBlockByNumber(4000)).isEmpty());
    // The marks live in the layout of the blocks and not in the character formats of the document.
    // Formats set through a cursor would mark the text as modified and add undo steps.
    QVERIFY(!area()->document()->isModified());
    QVERIFY(!area()->document()->isUndoAvailable());
    QCOMPARE(documentText(area()), text);
    // Typing in a line on the screen marks it anew.
    QTextCursor cursor(first);
    cursor.insertText(QStringLiteral("word "));
    area()->viewport()->repaint();
    // The five characters put in at the front are a match of their own at 0 and push the old one
    // from 14 to 19.
    QCOMPARE(markedStretches(area()->document()->firstBlock()), (QList<QPair<int, int>>{{0, 4}, {19, 4}}));
    // Closing the bar takes the marks away, and another repaint makes sure that none is drawn
    // back.
    bar()->closeBar();
    area()->viewport()->repaint();
    QVERIFY(markedStretches(area()->document()->firstBlock()).isEmpty());
}

void tst_FindBar::selectionShowsWhileTheBarHasTheFocus_data()
{
    QTest::addColumn<bool>("replaceInLines");
    QTest::newRow("the match the bar stands on") << false;
    QTest::newRow("lines selected before Replace") << true;
}

// Drawn in the selection's colours, though the focus is in the bar's field rather than in the text.
void tst_FindBar::selectionShowsWhileTheBarHasTheFocus()
{
    QFETCH(bool, replaceInLines);
    area()->setDocumentText(QStringLiteral("one needle\r\ntwo needle\r\nthree"));
    if (replaceInLines) {
        // The selection runs from the first "needle" to the third letter of the second, over two
        // lines, so opening Replace leaves it as it is. Both rows have position 4 as their first
        // selected character.
        select(area(), 4, 18);
        window()->runCommand(MenuTable::Command::Replace);
        QTRY_VERIFY(findField()->hasFocus());
    } else {
        openFind();
        typeInto(findField(), QStringLiteral("needle"));
        QCOMPARE(selection(), qMakePair(4, 10));
    }
    QVERIFY(!area()->hasFocus());
    // The first selected character's cell: the glyph covers part of it, the selection's
    // background the rest.
    QTextCursor first(area()->document());
    first.setPosition(selection().first);
    const QRect caret = area()->cursorRect(first);
    // The cell of the letter "n", with which both selections begin. Its width comes from the font,
    // less the column where the caret may be drawn.
    const QRect cell(caret.left() + 1, caret.top(), area()->fontMetrics().horizontalAdvance(QLatin1Char('n')) - 1,
                     caret.height());
    const QImage shown = area()->viewport()->grab().toImage();
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    QVERIFY(highlight != QApplication::palette().color(QPalette::Active, QPalette::Base));
    int highlighted = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x)
            highlighted += shown.pixelColor(x, y) == highlight ? 1 : 0;
    }
    // A third is enough to tell a selected cell from a plain one, and leaves room for the strokes
    // of the letter, whose pixels are not in the highlight colour.
    QVERIFY2(highlighted > cell.width() * cell.height() / 3,
             qPrintable(QStringLiteral("%1 of %2").arg(highlighted).arg(cell.width() * cell.height())));
    // A dialog that takes the focus leaves the selection undrawn, as ever.
    window()->runCommand(MenuTable::Command::ArticleHeader);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->articleHeaderDialog()));
    // The same cell is looked at again, so the text must not have scrolled or changed in between.
    // The active window is waited for first, since the drawing of the selection depends on it.
    QCOMPARE(area()->viewport()->grab().toImage().pixelColor(cell.center()),
             QApplication::palette().color(QPalette::Active, QPalette::Base));
}

void tst_FindBar::escapeClosesTheBar()
{
    area()->setDocumentText(QStringLiteral("x needle y"));
    openFind();
    typeInto(findField(), QStringLiteral("needle"));
    QTest::keyClick(findField(), Qt::Key_Escape);
    QVERIFY(!bar()->isVisible());
    // The focus may come back a moment after the bar has closed, so it is polled. The cast is
    // needed because the macro compares two values of the same type.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
    QCOMPARE(selection(), qMakePair(2, 8));
    // The pattern outlives the bar: Find Next can still act on it.
    // editItemsAreEnabledWhenTheyCanAct() has the opposite case, where nothing was searched yet
    // and the item is disabled.
    QVERIFY(menuItem(window(), QStringLiteral("FindNext1"))->isEnabled());
}

void tst_FindBar::chordsFromADialogActOnTheMainWindow()
{
    area()->setDocumentText(QStringLiteral("ab ab"));
    openFind();
    typeInto(findField(), QStringLiteral("ab"));
    bar()->closeBar();
    window()->runCommand(MenuTable::Command::ArticleHeader);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->articleHeaderDialog()));
    // The chord goes to the field that has the focus in the dialog, the hardest case, as a line
    // edit could take the key for itself. Its text is kept to compare afterwards.
    QWidget *field = m_windows->articleHeaderDialog()->focusWidget();
    auto *edit = qobject_cast<QLineEdit *>(field);
    QVERIFY(edit);
    const QString before = edit->text();
    QTest::keyClick(field, Qt::Key_F3);
    bar()->finishSearching();
    QCOMPARE(selection(), qMakePair(3, 5));
    QCOMPARE(edit->text(), before);
    // F3 in the dialog also brings the main window to the front, where the match it found can be
    // seen.
    QVERIFY(QTest::qWaitForWindowActive(window()));
    // Ctrl+F keeps its meaning: the advanced font style dialog.
    QTest::keyClick(area(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->fontStyleDialog()));
    QVERIFY(!bar()->isVisible());
    // Ctrl+F and Ctrl+Shift+F differ by one modifier. Sent from the dialog that the first has
    // opened, the second must reach the main window and open the bar there.
    QTest::keyClick(m_windows->fontStyleDialog()->focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QVERIFY(bar()->isVisible());
    QTRY_VERIFY(findField()->hasFocus());
}

void tst_FindBar::replaceIsOneUndoStep()
{
    const QString text = QStringLiteral("cat cat cat");
    area()->setDocumentText(text);
    QTest::keyClick(area(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(findField()->hasFocus());
    QVERIFY(replaceField()->isVisible());
    typeInto(findField(), QStringLiteral("cat"));
    // Tab must lead straight from the find field to the replace field, so that both can be filled
    // in without the mouse.
    QTest::keyClick(findField(), Qt::Key_Tab);
    QVERIFY(replaceField()->hasFocus());
    QTest::keyClicks(replaceField(), QStringLiteral("dog"));
    // Enter in this field replaces the match the bar stands on and selects the next one, whereas
    // in the find field it just goes on.
    QTest::keyClick(replaceField(), Qt::Key_Return);
    bar()->finishSearching();
    QCOMPARE(documentText(area()), QStringLiteral("dog cat cat"));
    QCOMPARE(selection(), qMakePair(4, 7)); // on to the next
    // A single undo must bring back the whole text. If the removal of "cat" and the insertion of
    // "dog" were separate steps, the text would be left without either.
    area()->undo();
    QCOMPARE(documentText(area()), text);
}

void tst_FindBar::replaceAllIsOneUndoStep()
{
    // "cat" occurs seven times. Two are inside the tag and one inside the entity, which Skip
    // Markup leaves alone, and one is the beginning of "cats", which Whole Words leaves alone.
    // That makes three replacements.
    const QString text = QStringLiteral("cat\r\n<cat x=cat>cat &cat; cats\r\ncat");
    area()->setDocumentText(text);
    window()->runCommand(MenuTable::Command::Replace);
    typeInto(findField(), QStringLiteral("cat"));
    bar()->findChild<QCheckBox *>(QStringLiteral("SkipMarkup"))->setChecked(true);
    bar()->findChild<QCheckBox *>(QStringLiteral("WholeWords"))->setChecked(true);
    replaceField()->setText(QStringLiteral("lion"));
    bar()->findChild<QPushButton *>(QStringLiteral("ReplaceAllButton"))->click();
    QCOMPARE(documentText(area()), QStringLiteral("lion\r\n<cat x=cat>lion &cat; cats\r\nlion"));
    QCOMPARE(window()->statusBar()->currentMessage(), QStringLiteral("Replaced 3 matches"));
    QVERIFY(area()->document()->isModified());
    area()->undo();
    QCOMPARE(documentText(area()), text);
    // Nothing is left to undo after one step, so all three replacements were in it, and setting
    // the document's text had added no step of its own.
    QVERIFY(!area()->document()->isUndoAvailable());
}

void tst_FindBar::keyAfterAReplaceIsAStepOfItsOwn_data()
{
    QTest::addColumn<bool>("all");      // Replace All, or Replace
    QTest::addColumn<int>("caret");     // where the key is typed, in the text before the replace
    QTest::addColumn<QString>("typed"); // the text after the replace and the key
    // "cat" and "dog" are equally long, so a caret set before the replace stands at the same
    // number after it: 7 is before the full stop in "cat cat." and in "dog dog." alike.
    QTest::newRow("Replace All, after the last match") << true << 7 << QStringLiteral("dog dogs.");
    QTest::newRow("Replace All, after the first match") << true << 3 << QStringLiteral("dogs dog.");
    QTest::newRow("Replace All, away from the matches") << true << 8 << QStringLiteral("dog dog.s");
    QTest::newRow("Replace, of the last match") << false << 4 << QStringLiteral("cat dogs.");
}

// Ctrl+Z right after a key that followed a replace takes back the key alone, then the replace.
void tst_FindBar::keyAfterAReplaceIsAStepOfItsOwn()
{
    QFETCH(bool, all);
    QFETCH(int, caret);
    QFETCH(QString, typed);
    // Qt's document can join an insertion to the one right before it into a single undo step. The
    // rows that type directly after a replacement try just that, and the row at position 8 types
    // somewhere else.
    const QString text = QStringLiteral("cat cat.");
    area()->setDocumentText(text);
    window()->runCommand(MenuTable::Command::Replace);
    typeInto(findField(), QStringLiteral("cat"));
    replaceField()->setText(QStringLiteral("dog"));
    if (all) {
        select(area(), caret, caret);
        bar()->replaceAll();
    } else {
        // Selects the second "cat", at 4 to 7, in place of the first one, which the search had
        // gone to. Replace acts on the selected match.
        select(area(), caret, caret + 3);
        bar()->replace();
    }
    // The keys below go to the text area as they would for an author who clicks back into the
    // text. Replace has moved the selection on by then, while Replace All has left the caret in
    // place.
    area()->setFocus();
    if (!all)
        select(area(), caret + 3, caret + 3); // the caret after what replaced the match
    QTest::keyClick(area(), Qt::Key_S);
    QCOMPARE(documentText(area()), typed);
    QTest::keyClick(area(), Qt::Key_Z, Qt::ControlModifier);
    // After the first undo the replacement must still be there in full. If the key had been joined
    // to it, this step would already show the text with "cat" again.
    QCOMPARE(documentText(area()), all ? QStringLiteral("dog dog.") : QStringLiteral("cat dog."));
    QTest::keyClick(area(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(area()), text);
}

void tst_FindBar::replaceAllInASelectionOfLines()
{
    area()->setDocumentText(QStringLiteral("a\r\na\r\na\r\na"));
    // Positions 2 to 5 are an "a", a line break and an "a". A selection over several lines limits
    // Replace All to itself, so the first and the last line stay. A selection within one line does
    // not limit it, as the next test shows with "1500" selected.
    select(area(), 2, 5); // the second and third lines
    window()->runCommand(MenuTable::Command::Replace);
    // The text is set without finishing a search, so replaceAll() has to find the matches itself
    // rather than count on an earlier search being done.
    findField()->setText(QStringLiteral("a"));
    replaceField()->setText(QStringLiteral("bb"));
    bar()->replaceAll();
    QCOMPARE(documentText(area()), QStringLiteral("a\r\nbb\r\nbb\r\na"));
}

void tst_FindBar::replaceAllKeepsTheCaretAndTheView_data()
{
    QTest::addColumn<QString>("undoBy"); // how the author takes it back
    QTest::newRow("Ctrl+Z") << QStringLiteral("key");
    QTest::newRow("Edit menu") << QStringLiteral("menu");
}

// Replace All over a long article: the status bar and the pointer say that it is under way, and
// the caret and the view stay where they were, on the replace, its undo and its redo.
void tst_FindBar::replaceAllKeepsTheCaretAndTheView()
{
    QFETCH(QString, undoBy);
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 with a word or two, and the word again\r\n").arg(i);
    area()->setDocumentText(text);
    // The caret in line 1500, the view a little above it, away from both ends of the article.
    const int lineStart = area()->document()->findBlockByNumber(1500).position();
    select(area(), lineStart + 5, lineStart + 9); // "1500"
    area()->centerCursor();
    const int top = area()->verticalScrollBar()->value();
    // Makes sure the view is far from the start of the article. At the top, a view that was thrown
    // back to the beginning would go unnoticed.
    QVERIFY(top > 1000);
    window()->runCommand(MenuTable::Command::Replace);
    findField()->setText(QStringLiteral("word"));
    replaceField()->setText(QStringLiteral("longer words"));

    QStringList messages;
    connect(window()->statusBar(), &QStatusBar::messageChanged, this,
            [&messages](const QString &message) { messages.append(message); });
    bool busyWhileReplacing = false;
    // contentsChange is emitted while the replace is at work, the one moment when the wait cursor
    // and the message can be seen together. Checked after replaceAll() has returned, both would be
    // gone.
    const QMetaObject::Connection watch = connect(area()->document(), &QTextDocument::contentsChange, this, [&] {
        busyWhileReplacing = QGuiApplication::overrideCursor() &&
                             QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor &&
                             window()->statusBar()->currentMessage() == FindBar::replacingMessage();
    });
    bar()->replaceAll();
    // The undo and the redo below change the document again and are not part of what is watched.
    disconnect(watch);
    QVERIFY(busyWhileReplacing);
    // An override cursor stays on the whole application until it is restored, so one left behind
    // would show in every window.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(messages.value(0), FindBar::replacingMessage());
    // 3,000 lines with two matches each make 6,000. The result takes the place of the message that
    // said the replace was under way.
    QCOMPARE(window()->statusBar()->currentMessage(), QStringLiteral("Replaced 6,000 matches"));

    // Line 1500 took 2 × 8 more characters in each line before it.
    const int moved = lineStart + 5 + 1500 * 16;
    QCOMPARE(selection(), qMakePair(moved, moved + 4));
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("1500"));
    QCOMPARE(area()->verticalScrollBar()->value(), top);

    area()->setFocus();
    if (undoBy == QLatin1String("key"))
        QTest::keyClick(area(), Qt::Key_Z, Qt::ControlModifier);
    else
        window()->runCommand(MenuTable::Command::Undo);
    // The selection and the view are compared after the undo as well as the text, because an undo
    // of Qt's document would by itself put the caret at the place of a change.
    QCOMPARE(documentText(area()), text);
    QCOMPARE(selection(), qMakePair(lineStart + 5, lineStart + 9));
    QCOMPARE(area()->verticalScrollBar()->value(), top);

    if (undoBy == QLatin1String("key"))
        QTest::keyClick(area(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    else
        window()->runCommand(MenuTable::Command::Redo);
    // Redo has to bring back the place from after the replace, not the one from before it, where
    // other text stands by now.
    QCOMPARE(selection(), qMakePair(moved, moved + 4));
    QCOMPARE(area()->verticalScrollBar()->value(), top);

    // A caret inside a replaced match goes after what replaced it.
    area()->undo();
    select(area(), lineStart + 17, lineStart + 17); // within the first "word"
    bar()->replaceAll();
    // Position 17 in the line is where its first "word" begins. The replacement is 12 characters
    // long, so the caret ends 29 characters into the line, which is itself 24,000 further on than
    // before.
    const int after = lineStart + 1500 * 16 + int(QStringLiteral("line 1500 with a longer words").size());
    QCOMPARE(selection(), qMakePair(after, after));
}

void tst_FindBar::replaceAllColoursFollow()
{
    // "word" at column 2 becomes a tag, so the block needs a colour it did not have before. A
    // block whose colours were kept from before the replace would have no range there.
    area()->setDocumentText(QStringLiteral("x word y\r\nword"));
    area()->viewport()->repaint();
    window()->runCommand(MenuTable::Command::Replace);
    findField()->setText(QStringLiteral("word"));
    replaceField()->setText(QStringLiteral("<b>"));
    bar()->replaceAll();
    area()->viewport()->repaint();
    const QTextBlock first = area()->document()->firstBlock();
    QVERIFY(area()->markupColouring()->isColoured(first));
    bool tagColoured = false;
    // A find mark could begin at column 2 as well. Ranges with a background are left out, so that
    // just a colour given to the tag counts.
    for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(first))
        tagColoured = tagColoured || (range.start == 2 && !range.format.hasProperty(QTextFormat::BackgroundBrush));
    QVERIFY(tagColoured);
}

void tst_FindBar::replaceAllIsKeptInTheDraft()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/vellora-dtp"));
    // Just the parent folder is made here; the folder for the drafts inside it does not exist yet
    // when keep() is given its path.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("state"))));
    // Called before anything is typed, so that both the typing and the replacement after it go
    // into the draft.
    window()->drafts()->keep(folder);
    QTest::keyClicks(area(), QStringLiteral("one fish two fish"));
    window()->runCommand(MenuTable::Command::Replace);
    findField()->setText(QStringLiteral("fish"));
    replaceField()->setText(QStringLiteral("bird"));
    bar()->replaceAll();
    // Writes what is still waiting to be saved, so that the test does not depend on a timer of the
    // drafts.
    window()->drafts()->flush();
    // Stands for a second start of the program. The new windows are built first and the assignment
    // then destroys the old ones, after which window() and area() mean the new ones.
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    window()->drafts()->keep(folder);
    // The new window was given no text, so what it shows came from the folder, with the
    // replacements in it and not just the typed words.
    QCOMPARE(documentText(area()), QStringLiteral("one bird two bird"));
}

void tst_FindBar::unencodableReplacementIsRefused_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("Replace") << false;
    QTest::newRow("Replace All") << true;
}

void tst_FindBar::unencodableReplacementIsRefused()
{
    QFETCH(bool, all);
    const QString text = QStringLiteral("snow snow");
    area()->setDocumentText(text);
    window()->runCommand(MenuTable::Command::Replace);
    // The search selects the first "snow", so Replace has a match to act on and the refusal comes
    // from the replacement text alone.
    typeInto(findField(), QStringLiteral("snow"));
    replaceField()->setText(QStringLiteral("caf\u00e9 \u2603"));
    if (all)
        bar()->replaceAll();
    else
        bar()->replace();
    // The refusal comes before the document is touched. Replacing and then undoing would leave the
    // same text, but the checks on the undo step and the modified flag would tell.
    QCOMPARE(documentText(area()), text);
    QVERIFY(!area()->document()->isUndoAvailable());
    QVERIFY(!area()->document()->isModified());
    QVERIFY2(window()->statusBar()->currentMessage().contains(QStringLiteral("\u2603")),
             qPrintable(window()->statusBar()->currentMessage()));
    // The character is named in the bar too, next to the field where it has to be corrected, as
    // the message in the status bar can be replaced by another.
    QVERIFY(matchInfo().contains(QStringLiteral("\u2603")));
}

void tst_FindBar::editItemsAreEnabledWhenTheyCanAct()
{
    // Looks the item up by name and asks it afresh on each call, so a state read before an edit is
    // not taken for the one after it.
    const auto enabled = [this](const char *name) {
        return menuItem(window(), QString::fromLatin1(name))->isEnabled();
    };
    // The clipboard outlives the windows and may hold something from before. Emptied here, it gets
    // the "ab" that the end of the test pastes from the Copy item.
    QApplication::clipboard()->clear();
    // In an empty, untouched document with no pattern there is nothing to undo, cut, copy, delete
    // or find again, while Select All and Find stay available.
    QVERIFY(!enabled("Undo1"));
    QVERIFY(!enabled("Redo1"));
    QVERIFY(!enabled("Cut1"));
    QVERIFY(!enabled("Copy1"));
    QVERIFY(!enabled("Delete1"));
    QVERIFY(!enabled("FindNext1"));
    QVERIFY(!enabled("FindPrevious1"));
    QVERIFY(enabled("SelectAll1"));
    QVERIFY(enabled("Find1"));
    QTest::keyClicks(area(), QStringLiteral("abc"));
    QVERIFY(enabled("Undo1"));
    select(area(), 0, 2);
    QVERIFY(enabled("Cut1"));
    QVERIFY(enabled("Copy1"));
    QVERIFY(enabled("Delete1"));
    menuItem(window(), QStringLiteral("Copy1"))->trigger();
    // News of a changed clipboard may come by way of the event loop, so the item is given time to
    // become enabled.
    QTRY_VERIFY(enabled("Paste1"));
    // Delete takes out the selected "ab" and leaves the clipboard alone, which still holds it for
    // the paste into the dialog's field.
    menuItem(window(), QStringLiteral("Delete1"))->trigger();
    QCOMPARE(documentText(area()), QStringLiteral("c"));
    menuItem(window(), QStringLiteral("Undo1"))->trigger();
    QCOMPARE(documentText(area()), QStringLiteral("abc"));
    QVERIFY(enabled("Redo1"));
    // Ctrl+V in a dialog field pastes into the field.
    window()->runCommand(MenuTable::Command::ArticleHeader);
    QVERIFY(QTest::qWaitForWindowActive(m_windows->articleHeaderDialog()));
    auto *edit = qobject_cast<QLineEdit *>(m_windows->articleHeaderDialog()->focusWidget());
    QVERIFY(edit);
    edit->clear();
    // The main window has the same chord in its Edit menu. The text must go into the field that
    // has the focus, and the article must stay as it was.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    QCOMPARE(documentText(area()), QStringLiteral("abc"));
}

// Ctrl+A is the article header's chord, not Select All.
void tst_FindBar::contextMenuShowsNoChordForSelectAll()
{
    area()->setDocumentText(QStringLiteral("some text"));
    QStringList items;
    bool shown = false;
    // Set before the key is sent, because an open menu can hold up the test until it is closed.
    // The timer still runs then, reads the items and closes the menu; with no menu open it leaves
    // shown false and the test fails.
    QTimer::singleShot(100, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        shown = true;
        for (const QAction *action : menu->actions()) {
            // The shortcut is put right behind the text, so an item with a chord would read
            // "Select AllCtrl+A" and not equal the plain "Select All" looked for below.
            if (!action->isSeparator())
                items.append(action->text() + action->shortcut().toString());
        }
        menu->close();
    });
    QTest::keyClick(area(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(shown);
    QVERIFY2(items.contains(QStringLiteral("Select All")), qPrintable(items.join(QLatin1Char('|'))));
    // The other items keep the desktop's keys, which are no chords.
    QVERIFY2(
        items.contains(QStringLiteral("&Copy\t") + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText)),
        qPrintable(items.join(QLatin1Char('|'))));
}

void tst_FindBar::goToLine_data()
{
    // Lines are counted from 1, so 0 is free to stand for an entry that is refused. The text in
    // the test has four lines, which makes "4" the last good entry and "5" the first one past the
    // end.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("line"); // 0: refused
    QTest::newRow("first") << "1" << 1;
    QTest::newRow("last") << "4" << 4;
    QTest::newRow("blanks around") << " 3 " << 3;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("past the end") << "5" << 0;
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("not a number") << "two" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("too large for a number") << "99999999999999999999" << 0;
}

void tst_FindBar::goToLine()
{
    QFETCH(QString, typed);
    QFETCH(int, line);
    area()->setDocumentText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
    select(area(), 1, 1);
    QString refusal;
    // The check is first called by itself, then the same entry goes through the dialog. The
    // refusal text from here is compared with the one in the dialog, so the dialog has to use the
    // same limit of four lines.
    const std::optional<int> parsed = GoToLineDialog::lineNumber(typed, 4, &refusal);
    QCOMPARE(parsed.value_or(0), line);
    // There is a message exactly when there is no number: an accepted entry must leave the text
    // empty.
    QCOMPARE(refusal.isEmpty(), line != 0);

    QTest::keyClick(area(), Qt::Key_G, Qt::ControlModifier);
    GoToLineDialog *dialog = window()->goToLineDialog();
    QTRY_VERIFY(dialog->isVisible());
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("LineNumber"));
    QTRY_VERIFY(field->hasFocus());
    field->setText(typed);
    QTest::keyClick(field, Qt::Key_Return);
    // A refused entry keeps the dialog open with its message and leaves the caret alone, so that
    // the author can correct it. The dialog is closed by hand before the row ends.
    if (line == 0) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("LineNumberRefusal"))->text(), refusal);
        QCOMPARE(selection(), qMakePair(1, 1));
        dialog->reject();
        return;
    }
    QTRY_VERIFY(!dialog->isVisible());
    // Block numbers start at 0 and the entries at 1. The caret goes to the beginning of the line,
    // although it stood at column 1 before.
    QCOMPARE(area()->textCursor().blockNumber(), line - 1);
    QCOMPARE(area()->textCursor().positionInBlock(), 0);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
}

void tst_FindBar::goToLineEscapeMovesNothing()
{
    area()->setDocumentText(QStringLiteral("one\r\ntwo"));
    select(area(), 2, 2);
    window()->runCommand(MenuTable::Command::GoToLine);
    GoToLineDialog *dialog = window()->goToLineDialog();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("LineNumber"));
    QTRY_VERIFY(field->hasFocus());
    field->setText(QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(selection(), qMakePair(2, 2));
}

// The box grows with its message, and counts the lines as the status bar does.
void tst_FindBar::goToLineShowsItsMessageWhole()
{
    QString refusal;
    QVERIFY(!GoToLineDialog::lineNumber(QStringLiteral("0"), 500926, &refusal));
    QVERIFY2(refusal.endsWith(QLatin1String("from 1 to 500,926.")), qPrintable(refusal));

    // 1,233 lines that each end in a line break leave one empty line after the last break, and it
    // is counted: 1,234 in all.
    area()->setDocumentText(QStringLiteral("line\r\n").repeated(1233));
    window()->runCommand(MenuTable::Command::GoToLine);
    GoToLineDialog *dialog = window()->goToLineDialog();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("LineNumber"));
    QTRY_VERIFY(field->hasFocus());
    // The field starts with the number of the line the caret is in, which is the first after the
    // text was set.
    QCOMPARE(field->text(), QStringLiteral("1"));
    QVERIFY(dialog->findChildren<QLabel *>().constFirst()->text().contains(QLatin1String("(1 to 1,234)")));
    field->setText(QStringLiteral("an answer long enough to need a second line of its message"));
    QTest::keyClick(field, Qt::Key_Return);
    auto *message = dialog->findChild<QLabel *>(QStringLiteral("LineNumberRefusal"));
    QVERIFY(message->isVisible());
    // The box takes its new size when the layout is next worked out, which can be after the key
    // has been handled, so the place of the message is polled.
    QTRY_VERIFY(dialog->rect().contains(message->geometry()));
    // Measures how tall the text is when wrapped at the width the label really has; the 10,000 is
    // just a height it cannot run into. A label lower than this would cut off its last line.
    const QRect needed =
        message->fontMetrics().boundingRect(QRect(0, 0, message->width(), 10000), Qt::TextWordWrap, message->text());
    QVERIFY2(message->height() >= needed.height(),
             qPrintable(QStringLiteral("%1 < %2").arg(message->height()).arg(needed.height())));
    // Guards the test itself: a message that fitted into one line would pass the check before
    // without the box having grown.
    QVERIFY(needed.height() > message->fontMetrics().height()); // more than one line
    // Each widget lies within the box, none over another.
    const QList<QWidget *> parts = {field, message, dialog->findChildren<QLabel *>().constFirst()};
    for (QWidget *part : parts)
        QVERIFY(dialog->rect().contains(part->geometry()));
    QVERIFY(!message->geometry().intersects(field->geometry()));
    dialog->reject();
}

void tst_FindBar::caretAndWords()
{
    area()->setDocumentText(QStringLiteral("<b>caf&eacute;</b> au lait\r\nsecond line"));
    window()->statusIndicators()->finishCounting();
    // The tags are not counted, and the entity is a letter of its word, so the first line has
    // three words and the second two.
    QCOMPARE(statusLabel("WordCount"), QStringLiteral("5 words"));
    // The second line begins at position 27, so the caret at 30 has three characters before it and
    // stands in column 4.
    select(area(), 28, 30);
    QCOMPARE(statusLabel("CaretPlace"), QStringLiteral("Line 2, Col 4"));
    // The end at 20 cuts "au" after its first letter. The part still counts as a word, which makes
    // two with the one before it.
    select(area(), 0, 20); // "<b>caf&eacute;</b> a"
    QCOMPARE(statusLabel("WordCount"), QStringLiteral("2 of 5 words"));
    select(area(), 0, 0);
    // Without a selection the label goes back to the plain total.
    QCOMPARE(statusLabel("WordCount"), QStringLiteral("5 words"));
    QTest::keyClicks(area(), QStringLiteral("new "));
    window()->statusIndicators()->finishCounting();
    QCOMPARE(statusLabel("WordCount"), QStringLiteral("6 words"));
    QCOMPARE(statusLabel("CaretPlace"), QStringLiteral("Line 1, Col 5"));
}

void tst_FindBar::wordsOfWholeLinesSelected_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the first line") << 0 << QStringLiteral("3 of 5 words");
    QTest::newRow("the last line") << 1 << QStringLiteral("2 of 5 words");
}

// Home, Shift+End: the selection ends exactly at the end of its line.
void tst_FindBar::wordsOfWholeLinesSelected()
{
    QFETCH(int, line);
    QFETCH(QString, shown);
    area()->setDocumentText(QStringLiteral("<b>caf&eacute;</b> au lait\r\nsecond line"));
    window()->statusIndicators()->finishCounting();
    // The caret starts four characters into the line, so that Home really has to move it to the
    // beginning.
    QTextCursor cursor(area()->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 4);
    area()->setTextCursor(cursor);
    QTest::keyClick(area(), Qt::Key_Home);
    QTest::keyClick(area(), Qt::Key_End, Qt::ShiftModifier);
    // The length of a block includes its paragraph end, also for the last block of a document, so
    // one is taken off to get the place where End stops.
    QCOMPARE(area()->textCursor().selectionEnd(), area()->document()->findBlockByNumber(line).position() +
                                                      area()->document()->findBlockByNumber(line).length() - 1);
    QCOMPARE(statusLabel("WordCount"), shown);
}

void tst_FindBar::wordCountFollowsEdits_data()
{
    // The text below has 41 characters, with line breaks at 7, 18, 19 and 35. Removing 3 from 7 on
    // joins the first two lines, removing 30 from 2 on takes whole lines and parts of two others,
    // and position 41 is the very end.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("a word typed") << 3 << 0 << " new";
    QTest::newRow("a line split") << 5 << 0 << "\n";
    QTest::newRow("lines joined") << 7 << 3 << "";
    QTest::newRow("lines pasted") << 0 << 0 << "a b\nc d\ne";
    QTest::newRow("many lines removed") << 2 << 30 << "";
    QTest::newRow("everything replaced") << 0 << 41 << "x";
    QTest::newRow("at the end") << 41 << 0 << " <b>tail</b>";
}

// The count of the changed blocks, added to the rest, is always the count of the whole text.
void tst_FindBar::wordCountFollowsEdits()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // it owns it
    document.setPlainText(QStringLiteral("one two\nthree four\n\nfive <i>six</i>\nseven"));
    DocumentWordCount count;
    count.setDocument(&document);
    count.finishNow();
    // "seven" is the seventh word: the empty line and the two tags add none.
    QCOMPARE(count.total(), 7);
    QTextCursor cursor(&document);
    // characterCount() includes the paragraph end that each document has, so the last place a
    // cursor can take is one less.
    cursor.setPosition(qMin(position, document.characterCount() - 1));
    cursor.setPosition(qMin(position + removed, document.characterCount() - 1), QTextCursor::KeepAnchor);
    // The cursor replaces its selection in one edit, so the single undo below brings the whole
    // text back, also for the rows that both remove and insert.
    cursor.insertText(inserted);
    count.finishNow();
    QVERIFY(count.isCounted());
    // The count kept up from block to block is held against one made from the whole text anew, so
    // an error in adding or taking away a block shows.
    QCOMPARE(count.total(), ArticleText::countWordsInText(document.toPlainText()));
    document.undo();
    count.finishNow();
    QCOMPARE(count.total(), 7);
}

// A large article is counted away from the event loop, piece by piece of the document's copy; the
// words of a stretch that spans pieces are those of its lines, cut words at either end included.
void tst_FindBar::wordCountOfALargeArticle()
{
    // Each line has five words: the one with the entity, the two inside the link, the number and
    // the hyphenated one, which counts once. The blank inside the quoted value must not make words
    // of the tag.
    QString text;
    for (int line = 0; line < 6000; ++line)
        text += QStringLiteral("caf&eacute; <link param=\"x y\">two words</link> %1 \u00e9t\u00e9-long\n").arg(line);
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // it owns it
    document.setPlainText(text);
    DocumentWordCount count;
    int counted = 0;
    count.setCountedHandler([&counted] { ++counted; });
    count.setDocument(&document);
    // The polling lets the event loop run, without which the count would not get on. finishNow()
    // is not used here, as this way of counting is the one under test.
    QTRY_VERIFY(count.isCounted());
    // The handler is called once for the whole count and not for each piece.
    QCOMPARE(counted, 1);
    QCOMPARE(count.total(), 6000 * 5);
    const QString plain = document.toPlainText();
    // The stretches include a cut within the first word, one from the first "two" (position 30)
    // over thousands of lines, one up to the end of the text and one of a single character.
    for (const auto &[from, to] :
         {std::pair{0, 3}, std::pair{2, 5}, std::pair{30, 200000}, std::pair{7, int(plain.size())},
          std::pair{16380, 16400}, std::pair{100000, 100001}}) {
        qint64 expected = 0;
        qsizetype lineStart = 0;
        for (const QString &line : plain.split(QLatin1Char('\n'))) {
            // The ends are turned into columns of each line. For a line before or after the
            // stretch they fall outside it: from 2 to 5 becomes -56 to -53 in the second line,
            // which starts at 58. countWords() is relied on to find nothing there.
            expected += ArticleText::countWords(line, int(from - lineStart), int(to - lineStart));
            // Splitting took the line break away, so one is added for it; otherwise each further
            // line would be a position off.
            lineStart += line.size() + 1;
        }
        QCOMPARE(count.wordsBetween(from, to), std::optional<qint64>(expected));
    }
    // A key counts its own piece again on the spot.
    QTextCursor cursor(document.findBlockByNumber(3000));
    cursor.insertText(QStringLiteral("more "));
    // No event loop runs between the edit and this line, so the total must already be complete,
    // one more than before.
    QVERIFY(count.isCounted());
    QCOMPARE(count.total(), 6000 * 5 + 1);
}

// Keys and small edits are counted from what they changed alone, against the count before them:
// whatever they do to the pieces (grow, split, join, go), the total stays that of the whole text.
void tst_FindBar::wordCountFollowsRandomEdits()
{
    QString text;
    for (int line = 0; line < 2500; ++line)
        text += QStringLiteral("word <b>two</b> caf&eacute; %1\n").arg(line);
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // it owns it
    document.setPlainText(text);
    DocumentWordCount count;
    count.setDocument(&document);
    count.finishNow();
    // The texts add to a word, part two words, split lines, bring in markup and, with the empty
    // one, take away without putting anything in.
    const QString inserts[] = {QStringLiteral("a"),           QStringLiteral(" "),
                               QStringLiteral("\n"),          QStringLiteral("new words\nand lines"),
                               QStringLiteral("<i>x</i>"),    QString(),
                               QStringLiteral("\u20ac euro"), QStringLiteral("tail\n\n")};
    // The seed is fixed, so each run makes the same edits, and the step named in a failure can be
    // reached again.
    QRandomGenerator random(41);
    for (int step = 0; step < 300; ++step) {
        const int length = document.characterCount() - 1;
        // About one step in eight undoes an earlier one, which can bring back thousands of
        // characters at once.
        if (random.bounded(8) == 0) {
            document.undo();
        } else {
            QTextCursor cursor(&document);
            const int from = random.bounded(length + 1);
            cursor.setPosition(from);
            // Three times in four at most 2 characters are replaced, as a key would do; otherwise
            // up to 19,999, enough to remove many lines. The end is held to the length of the
            // text, as a cursor cannot be set beyond it.
            cursor.setPosition(qMin(length, from + random.bounded(random.bounded(4) ? 3 : 20000)),
                               QTextCursor::KeepAnchor);
            cursor.insertText(inserts[random.bounded(int(std::size(inserts)))]);
        }
        count.finishNow();
        // Compared after each step and not just at the end, since a later edit could hide a wrong
        // count by removing the lines it came from.
        QVERIFY2(count.total() == ArticleText::countWordsInText(document.toPlainText()),
                 qPrintable(QStringLiteral("after step %1").arg(step)));
    }
}

void tst_FindBar::messagesShowBesideTheIndicators()
{
    area()->setDocumentText(QStringLiteral("a b"));
    window()->statusIndicators()->finishCounting();
    // A status bar hides its ordinary widgets while a message shows and keeps just its permanent
    // ones. The two labels have to be of the permanent kind to pass the checks below.
    window()->statusBar()->showMessage(QStringLiteral("Unsaved text is not being kept"));
    QCOMPARE(window()->statusBar()->currentMessage(), QStringLiteral("Unsaved text is not being kept"));
    auto *words = window()->statusBar()->findChild<QLabel *>(QStringLiteral("WordCount"));
    auto *caret = window()->statusBar()->findChild<QLabel *>(QStringLiteral("CaretPlace"));
    QVERIFY(words->isVisible());
    QVERIFY(caret->isVisible());
    QCOMPARE(words->text(), QStringLiteral("2 words"));
}

// Makes a main() with a QApplication, which the widgets need. As the class is declared in a source
// file and not in a header, its moc output has to be included after it, or the program does not
// link.
QTEST_MAIN(tst_FindBar)
#include "tst_findbar.moc"
