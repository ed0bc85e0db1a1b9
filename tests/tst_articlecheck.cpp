// SPDX-License-Identifier: MIT
// The article check in the program: the structure kept up to date from the text area's edits and
// read on a thread for a long article, the underlines' kinds and tooltip on the text area, the
// Problems list with Enter to the tag and its state kept, the count, the moves between problems
// and to the matching tag, and the pictures' files looked for beside the article.
#include "CheckControl.h"
#include "CheckTexts.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "MarkupColouring.h"
#include "MarkupStyles.h"
#include "ProblemUnderlines.h"
#include "ProblemsPanel.h"
#include "ProgramWindows.h"
#include "SettingsFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeView>

#include <climits>
#include <memory>

using Structure::FilePresence;
using Structure::Problem;
using Structure::Severity;

namespace {

// setText joins its lines with this, while the document counts a line break as one character, so
// the positions used in the tests below leave out the carriage return.
const QString CRLF = QStringLiteral("\r\n");

// An article of that many lines with a pair left open on its first line and a closing tag that
// closes nothing on its last, each line with some well-formed markup.
QString longArticle(int lines)
{
    // longArticle(4000) makes 4002 lines: this one, the 4000 of the loop and the last. Its own
    // errors are two, the <i> here and the </u> at the end, and the counts expected of it start
    // from there.
    QString text = QStringLiteral("<i>open to the end") + CRLF;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Line <b>%1</b> of <font col=FFFFFF>text</font> and prose.").arg(i) + CRLF;
    return text + QStringLiteral("last</u>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data gives the
// rows for the one of the same name, and init and cleanup run around each row, so no row sees the
// text or settings of another.
class tst_ArticleCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countText_data();
    void countText();
    void editsKeepTheStructureOfTheText_data();
    void editsKeepTheStructureOfTheText();
    void longArticleIsReadOnAThreadWithTheEditsMadeMeanwhile();
    void underlinesTellErrorsFromWarnings();
    void everyLineOnTheScreenShowsItsProblems_data();
    void everyLineOnTheScreenShowsItsProblems();
    void pairOpenedFarAboveRedrawsTheScreen();
    void toolTipSaysTheProblem();
    void caretInAProblemSaysItInTheStatusBar();
    void listRowsAndEnterToTheTag();
    void listStateIsKeptBetweenRuns();
    void listStateReadAsEveryChoiceIs_data();
    void listStateReadAsEveryChoiceIs();
    void countOpensTheList();
    void nextAndPreviousProblemGoRound();
    void matchingTagIsMarkedAndReached();
    void picturesAreLookedForBesideTheArticle_data();
    void picturesAreLookedForBesideTheArticle();
    void missingPictureIsAProblemOnceLookedFor();

private:
    // These go through m_windows each time and keep no pointer, since listStateIsKeptBetweenRuns
    // puts a second ProgramWindows in place of the first.
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *area() const { return window()->textArea; }
    CheckControl *check() const { return window()->articleCheck(); }
    void setText(const QString &text);
    // The structure of the text as it stands, read afresh.
    QList<Problem> problemsReadAfresh() const;

    // Declared before m_windows so that it is destroyed after it: the folder has to outlast the
    // windows whose settings lie in it. cleanup keeps to the same order.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_ArticleCheck::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Set before the windows are made, so that settings read as they start come from this fresh
    // folder and not from that of the user running the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    // Key clicks, focus and the drawn pixels need a window that is really on the screen, so no
    // test starts before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void tst_ArticleCheck::cleanup()
{
    m_windows.reset();
    m_home.reset();
}

// Puts in a text and brings all that follows from it up to date before returning: finishReading
// completes the reading, and updateListNow then fills the list and the count from the finished
// structure. The order matters, as a list filled first would show the problems of the text before.
// A test that wants to see the check still at work calls setDocumentText itself.
void tst_ArticleCheck::setText(const QString &text)
{
    area()->setDocumentText(text);
    check()->check().finishReading();
    check()->updateListNow();
}

QList<Problem> tst_ArticleCheck::problemsReadAfresh() const
{
    Structure::ArticleStructure fresh;
    // The raw text parts its lines with U+2029, which is swapped for the line feed given to the
    // structure. One character replaces one, so the columns stay the same. The fresh structure
    // gets no answers about pictures' files, so compare with it only for texts that name no
    // picture.
    fresh.setText(area()->rawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    return fresh.problems();
}

void tst_ArticleCheck::countText_data()
{
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << 0 << "";
    QTest::newRow("both") << 2 << 3 << "2 errors, 3 warnings";
    QTest::newRow("one of each") << 1 << 1 << "1 error, 1 warning";
    QTest::newRow("errors only") << 4 << 0 << "4 errors";
    QTest::newRow("a warning only") << 0 << 1 << "1 warning";
}

void tst_ArticleCheck::countText()
{
    QFETCH(int, errors);
    QFETCH(int, warnings);
    QFETCH(QString, text);
    QCOMPARE(CheckTexts::countText(errors, warnings), text);
}

void tst_ArticleCheck::editsKeepTheStructureOfTheText_data()
{
    // Position and removed count characters of the text set in the test, whose five lines begin at
    // 0, 7, 15, 28 and 33, each line break being one character.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed"); // -1 for all that follows
    QTest::addColumn<QString>("typed");
    // Typed straight after <b>, it closes that tag at once and leaves the </b> of the second line
    // with nothing to close.
    QTest::newRow("a closing tag typed") << 3 << 0 << "</b>";
    QTest::newRow("an opening tag typed far above") << 0 << 0 << "<u>";
    // Characters 6 and 7 are the line break and the t of "two", so the first two lines become
    // "<b>onewo</b>" and five lines become four.
    QTest::newRow("lines joined") << 6 << 2 << "";
    // Takes characters 2 to 15, from the > of <b> to the < of <i>. What is left of the first three
    // lines is "<bi>three</i>", so a new tag arises from the ends of two old ones and </i> loses
    // its partner.
    QTest::newRow("lines taken away across a pair") << 2 << 14 << "";
    // Goes in after the t of "two" and adds two lines, with tags left open between <b> and its
    // </b>.
    QTest::newRow("lines put in") << 8 << 0 << "x\n<table>\n<row height=5>";
    QTest::newRow("everything replaced") << 0 << -1 << "<cell width=1 br>\n</font>";
    // Leaves "<b>one" and "two", so the <b> has lost its closing tag.
    QTest::newRow("the end taken away") << 10 << -1 << "";
}

// Each change re-reads only the lines it touched, and what follows from them is as a fresh
// reading of the whole text finds it.
void tst_ArticleCheck::editsKeepTheStructureOfTheText()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, typed);
    setText(QStringLiteral("<b>one") + CRLF + "two</b>" + CRLF + "<i>three</i>" + CRLF + "four" + CRLF +
            "<font col=12345>five</font>");
    QVERIFY(check()->check().isReady());
    QTextCursor cursor = area()->textCursor();
    cursor.setPosition(position);
    // characterCount includes the paragraph separator that ends the document, so one less is the
    // last position a cursor can take. The caret stays at the far end and the anchor at position,
    // which makes the selection that the next keys replace.
    cursor.setPosition(removed < 0 ? area()->document()->characterCount() - 1 : position + removed,
                       QTextCursor::KeepAnchor);
    area()->setTextCursor(cursor);
    // With text to type, the first key replaces the selection. With none, Delete has to take it
    // away; the split then gives a single empty string and the loop below types nothing.
    if (typed.isEmpty())
        QTest::keyClick(area(), Qt::Key_Delete);
    const QStringList lines = typed.split(QLatin1Char('\n'));
    // Return is pressed between the pieces and not after the last, so the edits reach the check
    // key by key, as from an author, and not as one change.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(area(), Qt::Key_Return);
        QTest::keyClicks(area(), lines.at(i));
    }
    // Lines and blocks must stay one to one, since the underlines and the list find a problem's
    // block by its line number.
    QCOMPARE(check()->check().structure().lineCount(), area()->document()->blockCount());
    QCOMPARE(check()->check().structure().problems(), problemsReadAfresh());
}

void tst_ArticleCheck::longArticleIsReadOnAThreadWithTheEditsMadeMeanwhile()
{
    // setDocumentText and not setText, which would wait for the reading to finish and leave
    // nothing to see of the time before.
    area()->setDocumentText(longArticle(4000));
    // Not read yet: the check says so, and knows no problem meanwhile.
    QVERIFY(!check()->check().isReady());
    check()->setListShown(true);
    QVERIFY(check()->panel()->isChecking());
    QVERIFY(check()->check().structure().problems().isEmpty());
    // An edit made while the reading is under way is given to it afterwards.
    QTRY_VERIFY(!check()->check().isReady());
    // Waits a little past ReadAfterMs so that the edit falls after the reading was due to begin.
    // Should the reading be over by then, the results checked below are the same.
    QTest::qWait(ArticleCheck::ReadAfterMs + 20);
    // The cursor stands at the start of block 10, before its own <b>. The </b> typed there closes
    // nothing, which makes three errors with the open <i> and the last </u>.
    QTextCursor cursor(area()->document()->findBlockByNumber(10));
    area()->setTextCursor(cursor);
    QTest::keyClicks(area(), QStringLiteral("</b>"));
    QTRY_VERIFY_WITH_TIMEOUT(check()->check().isReady(), 20000);
    QCOMPARE(check()->check().structure().problems(), problemsReadAfresh());
    QCOMPARE(check()->check().structure().errorCount(), 3);
    QTRY_VERIFY(!check()->panel()->isChecking());
    // The list follows the structure with some delay, so its rows are waited for, and the count on
    // the button is read once they are there.
    QTRY_COMPARE(check()->panel()->model().rowCount(), 3);
    QCOMPARE(check()->countButton()->text(), QStringLiteral("3 errors"));

    // A paste of a great many lines is read on the thread too, and then holds.
    QString pasted;
    // Ten lines more than ReadAgainLines, so that the change is too long to be read again on the
    // spot. The pasted lines are well formed; the </font> after them closes nothing and is the
    // fourth error.
    for (int i = 0; i < ArticleCheck::ReadAgainLines + 10; ++i)
        pasted += QStringLiteral("<b>pasted</b>\n");
    QTextCursor(area()->document()->findBlockByNumber(20)).insertText(pasted + QStringLiteral("</font>"));
    // Waits for the thread's reading and what has to be done with it, so that the structure can be
    // compared straight away.
    check()->check().finishReading();
    QVERIFY(check()->check().isReady());
    QCOMPARE(check()->check().structure().lineCount(), area()->document()->blockCount());
    QCOMPARE(check()->check().structure().problems(), problemsReadAfresh());
    QCOMPARE(check()->check().structure().errorCount(), 4);
}

void tst_ArticleCheck::underlinesTellErrorsFromWarnings()
{
    setText(QStringLiteral("a</b> <font col=12345>x</font>"));
    QTextBlock block = area()->document()->firstBlock();
    area()->viewport()->repaint();
    // The colouring may come after the repaint that asks for it, so it is waited for before the
    // block's formats are read.
    QTRY_VERIFY(area()->markupColouring()->isColoured(block));
    QList<QTextLayout::FormatRange> waves;
    // The block's formats hold the colours of the markup as well; those with a WaveColour are the
    // underlines.
    for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
        if (range.format.hasProperty(MarkupColouring::WaveColour))
            waves.append(range);
    }
    QCOMPARE(waves.size(), 2);
    // The error a solid wave, the warning a dotted one, in colours apart from each other and from
    // the misspellings' and broken markup's, and plain on the background.
    const QTextLayout::FormatRange &error = waves.at(0);
    const QTextLayout::FormatRange &warning = waves.at(1);
    // In "a</b> <font col=12345>x</font>" the stray tag takes columns 1 to 4 and the font tag
    // begins at 6. A warning that starts beyond 6 therefore lies inside the tag, at its value, and
    // not on the whole of it.
    QCOMPARE(error.start, 1);
    QCOMPARE(error.length, 4);
    QVERIFY(!error.format.boolProperty(MarkupColouring::WaveDotted));
    QVERIFY(warning.start > 6);
    QVERIFY(warning.format.boolProperty(MarkupColouring::WaveDotted));
    const QColor base = area()->palette().color(QPalette::Base);
    for (const QTextLayout::FormatRange &range : waves)
        QVERIFY(MarkupStyles::contrastRatio(range.format.colorProperty(MarkupColouring::WaveColour), base) >= 3.0);
    QVERIFY(error.format.colorProperty(MarkupColouring::WaveColour) !=
            warning.format.colorProperty(MarkupColouring::WaveColour));

    // Drawn: the error's wave is unbroken, the warning's has gaps, both at least two pixels high.
    const QImage shot = area()->viewport()->grab().toImage();
    const QTextLine line = block.layout()->lineAt(0);
    // Counts the pixel columns under a range that hold the wave's exact colour, and gives the
    // count with the range's width; height becomes the distance from the highest such pixel to the
    // lowest. If none is found, top is still INT_MAX and bottom -1, so height comes out negative
    // and the checks for two pixels fail.
    const auto markedColumns = [&](const QTextLayout::FormatRange &range, int &height) {
        const QColor colour = range.format.colorProperty(MarkupColouring::WaveColour);
        const QRect caret = area()->cursorRect(QTextCursor(block));
        // cursorToX counts from the layout's own edge, while the picture counts from the
        // viewport's. The caret rectangle at the block's start gives the shift between them: with
        // cursorToX(0) at 0 and the caret at 4, a range at 30 begins at pixel 34.
        const int left = qRound(line.cursorToX(range.start)) + caret.left() - qRound(line.cursorToX(0));
        const int right = qRound(line.cursorToX(range.start + range.length)) + caret.left() - qRound(line.cursorToX(0));
        int marked = 0;
        int top = INT_MAX;
        int bottom = -1;
        for (int x = left; x < right; ++x) {
            bool any = false;
            // Looks two pixels below the caret as well, since a wave may reach under the line of
            // text, but not past the picture's last row.
            for (int y = caret.top(); y <= caret.bottom() + 2 && y < shot.height(); ++y) {
                if (shot.pixelColor(x, y) == colour) {
                    any = true;
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
            }
            marked += any ? 1 : 0;
        }
        height = bottom - top + 1;
        return std::pair(marked, right - left);
    };
    int height = 0;
    const auto [errorMarked, errorWidth] = markedColumns(error, height);
    QVERIFY(height >= 2);
    // One column may be missing, as rounding the two ends can take in a pixel that the wave does
    // not cover.
    QVERIFY2(errorMarked >= errorWidth - 1, qPrintable(QStringLiteral("%1 of %2").arg(errorMarked).arg(errorWidth)));
    const auto [warningMarked, warningWidth] = markedColumns(warning, height);
    QVERIFY(height >= 2);
    QVERIFY(warningMarked > 0);
    // A quarter of the columns or more must be gaps: of 40, at most 30 may be marked. An unbroken
    // wave would fail here, and one not drawn at all fails just before.
    QVERIFY2(warningMarked <= warningWidth * 3 / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(warningMarked).arg(warningWidth)));

    // Dark too.
    QPalette dark = area()->palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    area()->setPalette(dark);
    // The formats are asked for again after the palette is set, so this checks that the colours
    // follow the new background and are not those chosen for the light one.
    for (const QTextCharFormat &format : {check()->underlines().errorFormat(), check()->underlines().warningFormat()})
        QVERIFY(MarkupStyles::contrastRatio(format.colorProperty(MarkupColouring::WaveColour),
                                            dark.color(QPalette::Base)) >= 3.0);
}

// A tag typed far above the screen closes nothing there, yet changes the problems of the lines
// shown: they are drawn again.
void tst_ArticleCheck::everyLineOnTheScreenShowsItsProblems_data()
{
    QTest::addColumn<int>("firstShown");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("the start") << 0 << false;
    QTest::newRow("far down") << 700 << false;
    QTest::newRow("far down, a line fixed") << 700 << true;
}

// Each line on the screen is drawn with the problems that the structure knows on it, neither fewer
// nor those of another line, and after an edit with those of the text as it now stands.
void tst_ArticleCheck::everyLineOnTheScreenShowsItsProblems()
{
    QFETCH(int, firstShown);
    QFETCH(bool, fixed);
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += (i % 3 == 0 ? QStringLiteral("a</b> stray, line ") : QStringLiteral("prose, line ")) +
                QString::number(i) + CRLF;
    setText(text);
    QTextCursor cursor(area()->document()->findBlockByNumber(firstShown));
    area()->setTextCursor(cursor);
    // The scroll bar's value is a line number here, which puts firstShown at the top or near it.
    // The check on first below fails if the screen stands further down.
    area()->verticalScrollBar()->setValue(firstShown);
    area()->viewport()->repaint();
    if (fixed) {
        // The stray end tag of the third line on the screen taken away.
        cursor.setPosition(area()->document()->findBlockByNumber(firstShown + 2).position() + 1);
        cursor.setPosition(cursor.position() + 4, QTextCursor::KeepAnchor);
        QCOMPARE(cursor.selectedText(), QStringLiteral("</b>"));
        area()->setTextCursor(cursor);
        QTest::keyClick(area(), Qt::Key_Delete);
        check()->check().finishReading();
        area()->viewport()->repaint();
    }
    const QRect screen = area()->viewport()->rect();
    const int first = area()->cursorForPosition(screen.topLeft()).blockNumber();
    const int last = area()->cursorForPosition(screen.bottomLeft()).blockNumber();
    // More than ten lines must lie between first and last, or the loop would prove little.
    QVERIFY(first <= firstShown + 1 && last - first > 10);
    const Structure::ArticleStructure &structure = check()->check().structure();
    int problemLines = 0;
    for (int line = first; line <= last; ++line) {
        const QTextBlock block = area()->document()->findBlockByNumber(line);
        QTRY_VERIFY(area()->markupColouring()->isColoured(block));
        QList<QPair<int, int>> drawn;
        // ProblemMark picks out the underlines made from the structure's problems, so that other
        // formats on the line do not enter the comparison.
        for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
            if (range.format.hasProperty(ProblemUnderlines::ProblemMark))
                drawn.append({range.start, range.length});
        }
        QList<QPair<int, int>> known;
        // The range's end is not part of it, so line to line + 1 asks for one line. A problem of
        // no length is drawn one character wide, hence the qMax. The lists are compared in order,
        // so a problem drawn twice fails as well.
        for (const Problem &problem : structure.problems(line, line + 1))
            known.append({problem.column, qMax(problem.length, 1)});
        QCOMPARE(drawn, known);
        problemLines += known.isEmpty() ? 0 : 1;
    }
    // Keeps the test from passing on a screen where nothing was drawn and nothing was known.
    QVERIFY(problemLines > 3);
    if (fixed)
        QVERIFY(structure.problems(firstShown + 2, firstShown + 3).isEmpty());
}

void tst_ArticleCheck::pairOpenedFarAboveRedrawsTheScreen()
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("prose line") + CRLF;
    setText(text + QStringLiteral("the end</b>"));
    QTextCursor end = area()->textCursor();
    // Scrolls down to the last line, so that the first one, edited below, is off the screen.
    end.movePosition(QTextCursor::End);
    area()->setTextCursor(end);
    area()->ensureCursorVisible();
    // The caret out of the tag, whose partner would otherwise have its line drawn again anyway.
    const QTextBlock last = area()->document()->lastBlock();
    area()->setTextCursor(QTextCursor(last.previous()));
    // Reads the formats anew at each call, as the waiting macros need. The block stays the same
    // one through the edits far above it.
    const auto waves = [&last] {
        int count = 0;
        for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(last))
            count += range.format.hasProperty(ProblemUnderlines::ProblemMark) ? 1 : 0;
        return count;
    };
    area()->viewport()->repaint();
    QTRY_COMPARE(waves(), 1);

    // A cursor of its own on the document, at position 0, so that the edit moves neither the
    // author's caret nor the view.
    QTextCursor top(area()->document());
    top.insertText(QStringLiteral("<b>"));
    // Asked for with no wait: an edit this small is read as it is made, and the new <b> pairs with
    // the </b> on the last line. What needs waiting for is the drawing.
    QCOMPARE(check()->check().structure().errorCount(), 0);
    area()->viewport()->repaint();
    QTRY_COMPARE(waves(), 0);
    // The cursor stands after the three characters it put in; it goes back to the start to select
    // and remove them, which makes the </b> stray again.
    top.movePosition(QTextCursor::Start);
    top.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 3);
    top.removeSelectedText();
    area()->viewport()->repaint();
    QTRY_COMPARE(waves(), 1);
}

void tst_ArticleCheck::toolTipSaysTheProblem()
{
    setText(QStringLiteral("prose a</b> more prose"));
    const QTextBlock block = area()->document()->firstBlock();
    QTextCursor at(block);
    // The stray tag takes columns 7 to 10, so 8 is inside it, and 2 further down is inside
    // "prose".
    at.setPosition(8);
    const QPoint inTag = area()->cursorRect(at).center();
    QHelpEvent over(QEvent::ToolTip, inTag, area()->viewport()->mapToGlobal(inTag));
    QApplication::sendEvent(area()->viewport(), &over);
    const Problem problem = check()->check().structure().problems().constFirst();
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Error: ") + problem.message);

    at.setPosition(2);
    const QPoint inProse = area()->cursorRect(at).center();
    QHelpEvent away(QEvent::ToolTip, inProse, area()->viewport()->mapToGlobal(inProse));
    QApplication::sendEvent(area()->viewport(), &away);
    // A tooltip is hidden after a short delay, so this waits for it to go.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_ArticleCheck::caretInAProblemSaysItInTheStatusBar()
{
    setText(QStringLiteral("prose a</b> more prose"));
    QStatusBar *const bar = window()->statusBar();
    QTextCursor cursor = area()->textCursor();
    cursor.setPosition(9);
    area()->setTextCursor(cursor);
    const Problem problem = check()->check().structure().problems().constFirst();
    QCOMPARE(bar->currentMessage(), QStringLiteral("Error: ") + problem.message);
    // Position 16 is after "more", outside the tag, and the message must go as the caret leaves.
    cursor.setPosition(16);
    area()->setTextCursor(cursor);
    QCOMPARE(bar->currentMessage(), QString());
}

void tst_ArticleCheck::listRowsAndEnterToTheTag()
{
    setText(QStringLiteral("<b>one") + CRLF + "two <font col=12345>x</font>" + CRLF + "three</u>");
    check()->setListShown(true);
    QTreeView *const view = check()->panel()->view();
    QVERIFY(view->isVisible());
    const QAbstractItemModel *const model = view->model();
    QCOMPARE(model->rowCount(), 3);
    // Gives the first three cells, line, column and kind, and leaves out the message, whose
    // wording is not what is tested here.
    const auto row = [model](int row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        return cells.mid(0, 3);
    };
    // In document order, lines and columns counted from 1.
    QCOMPARE(row(0), (QStringList{"1", "1", "Error"}));
    QCOMPARE(row(1).mid(0, 1), QStringList{"2"});
    QCOMPARE(row(1).at(2), QStringLiteral("Warning"));
    QCOMPARE(row(2), (QStringList{"3", "6", "Error"}));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Message"));

    view->setFocus();
    // Row 2 is the </u> of the third line. Its column 6 in the list is 5 counted from 0, which is
    // where the selection must begin, with the focus back in the text for typing.
    view->setCurrentIndex(model->index(2, 0));
    QTest::keyClick(view, Qt::Key_Return);
    const QTextBlock last = area()->document()->lastBlock();
    QCOMPARE(area()->textCursor().selectionStart(), last.position() + 5);
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("</u>"));
    QVERIFY(area()->hasFocus());

    // As the author types, the list follows.
    QTextCursor end = area()->textCursor();
    end.movePosition(QTextCursor::End);
    area()->setTextCursor(end);
    QTest::keyClicks(area(), QStringLiteral("</b>"));
    QTRY_COMPARE(model->rowCount(), 3);
    QTRY_COMPARE(row(0).at(0), QStringLiteral("2"));
}

void tst_ArticleCheck::listStateIsKeptBetweenRuns()
{
    const QString folder = SettingsFile::settingsFolder();
    QVERIFY(!folder.isEmpty());
    // A key that the program does not know must come through each save unharmed; it is read back
    // after the list is opened and after it is closed. writeFile gives something that tests as
    // false when it succeeds.
    QVERIFY(!SettingsFile::writeFile(folder, SettingsFile::fileName(), "some-later-key=7\n"));
    // Closed, the list is not made at all until it is first asked for.
    QVERIFY(!window()->findChild<ProblemsPanel *>());
    QVERIFY(!window()->menuItem(MenuTable::Command::ProblemsList)->isChecked());
    window()->menuItem(MenuTable::Command::ProblemsList)->trigger();
    QVERIFY(check()->isListShown());
    QCOMPARE(window()->findChild<ProblemsPanel *>(), check()->panel());
    QVERIFY(window()->menuItem(MenuTable::Command::ProblemsList)->isChecked());
    QVERIFY(SettingsFile::read(folder).value(u"some-later-key") == QStringLiteral("7"));
    // Read from the file right after the menu item, while the window is still open: the choice is
    // saved when it is made and not at the end of the run.
    QVERIFY(CheckControl::readListShown(folder));

    // The second windows are built before the first are destroyed, so they can find the list open
    // only from what was already saved. The folder in m_home stays, which makes this a second run
    // for the same user.
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(check()->isListShown());
    // Closed from its own close button, it stays closed.
    check()->panel()->close();
    QVERIFY(!window()->menuItem(MenuTable::Command::ProblemsList)->isChecked());
    QVERIFY(!CheckControl::readListShown(folder));
    QVERIFY(SettingsFile::read(folder).value(u"some-later-key") == QStringLiteral("7"));
}

void tst_ArticleCheck::listStateReadAsEveryChoiceIs_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("shown");
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("true") << QByteArray("problems-list=true\n") << true;
    QTest::newRow("on, with blanks") << QByteArray(" problems-list = on \n") << true;
    QTest::newRow("1") << QByteArray("problems-list=1\n") << true;
    // A key given twice takes its last value, here off.
    QTest::newRow("the last line says") << QByteArray("problems-list=true\nproblems-list=off\n") << false;
    // A value that is neither yes nor no leaves the list closed, as having no line does.
    QTest::newRow("no choice") << QByteArray("problems-list=maybe\n") << false;
}

void tst_ArticleCheck::listStateReadAsEveryChoiceIs()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, shown);
    const QString folder = SettingsFile::settingsFolder();
    QVERIFY(!SettingsFile::writeFile(folder, SettingsFile::fileName(), text));
    QCOMPARE(CheckControl::readListShown(folder), shown);
}

void tst_ArticleCheck::countOpensTheList()
{
    setText(QStringLiteral("ok"));
    // With no problem the count is hidden, so the button cannot be clicked in a text without any.
    QVERIFY(!check()->countButton()->isVisible());
    setText(QStringLiteral("a</b></i> <font col=1>x</font>"));
    QVERIFY(check()->countButton()->isVisible());
    QCOMPARE(check()->countButton()->text(), QStringLiteral("2 errors, 1 warning"));
    QCOMPARE(check()->countButton()->accessibleName(), QStringLiteral("Problems in the article"));
    QTest::mouseClick(check()->countButton(), Qt::LeftButton);
    QVERIFY(check()->isListShown());
    QCOMPARE(check()->panel()->model().rowCount(), 3);
}

void tst_ArticleCheck::nextAndPreviousProblemGoRound()
{
    setText(QStringLiteral("x</b>") + CRLF + "prose" + CRLF + "<font col=1>y</font>");
    QStatusBar *const bar = window()->statusBar();
    const QTextBlock third = area()->document()->findBlockByNumber(2);
    // The caret starts at the top, so the first move finds the </b> of the first line and the
    // second skips the prose line.
    window()->runCommand(MenuTable::Command::NextProblem);
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("</b>"));
    window()->runCommand(MenuTable::Command::NextProblem);
    // The whole tag that holds the value.
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("<font col=1>"));
    QCOMPARE(area()->textCursor().selectionStart(), third.position());
    QVERIFY(!bar->currentMessage().contains(QLatin1String("Passed")));
    // No problem follows the font tag, so the search goes on from the top and the status bar says
    // so. The move back from the first problem does the same the other way round.
    window()->runCommand(MenuTable::Command::NextProblem);
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("</b>"));
    QVERIFY(bar->currentMessage().startsWith(QLatin1String("Passed the end of the article")));
    window()->runCommand(MenuTable::Command::PreviousProblem);
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("<font col=1>"));
    QVERIFY(bar->currentMessage().startsWith(QLatin1String("Passed the top of the article")));
    window()->runCommand(MenuTable::Command::PreviousProblem);
    QCOMPARE(area()->textCursor().selectedText(), QStringLiteral("</b>"));

    setText(QStringLiteral("clean <b>text</b>"));
    window()->runCommand(MenuTable::Command::NextProblem);
    QCOMPARE(bar->currentMessage(), CheckTexts::noProblemsText());
}

void tst_ArticleCheck::matchingTagIsMarkedAndReached()
{
    setText(QStringLiteral("a <b>bold") + CRLF + "still</b> and <i>none"); // <i> has no partner
    QTextCursor cursor = area()->textCursor();
    cursor.setPosition(3);
    area()->setTextCursor(cursor);
    const std::optional<Structure::PairMatch> &match = check()->underlines().match();
    QVERIFY(match);
    // There are two levels here: match is set when the caret is in a tag, and its partner when
    // that tag has one. The caret at 3 is inside <b>, which takes columns 2 to 4.
    QVERIFY(match->partner);
    // Lines of the structure count from 0, unlike those shown in the list, so this is the second
    // line.
    QCOMPARE(match->partner->line, 1);
    // Both tags marked, in the pair's colours.
    area()->viewport()->repaint();
    // Gives the background of the pair's mark that covers the column, or an invalid colour if
    // there is none, so a missing mark cannot pass for a marked tag.
    const auto markedAt = [this](int line, int column) {
        const QTextBlock block = area()->document()->findBlockByNumber(line);
        for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
            if (range.format.hasProperty(ProblemUnderlines::PairMark) && range.start <= column &&
                column < range.start + range.length)
                return range.format.background().color();
        }
        return QColor();
    };
    QTRY_COMPARE(markedAt(0, 3), check()->underlines().matchedFormat().background().color());
    QCOMPARE(markedAt(1, 6), check()->underlines().matchedFormat().background().color());

    window()->runCommand(MenuTable::Command::GoToMatchingTag);
    const QTextBlock second = area()->document()->findBlockByNumber(1);
    // The command puts the caret at the start of the partner, column 5 of "still</b>", and selects
    // nothing. Being on that tag, the caret can go back with the same command, to 2.
    QCOMPARE(area()->textCursor().position(), second.position() + 5);
    QVERIFY(!area()->textCursor().hasSelection());
    window()->runCommand(MenuTable::Command::GoToMatchingTag);
    QCOMPARE(area()->textCursor().position(), 2);

    // A tag with no partner is shown as such.
    cursor.setPosition(second.position() + 16);
    area()->setTextCursor(cursor);
    QVERIFY(check()->underlines().match() && !check()->underlines().match()->partner);
    area()->viewport()->repaint();
    QTRY_COMPARE(markedAt(1, 16), check()->underlines().unmatchedFormat().background().color());
    window()->runCommand(MenuTable::Command::GoToMatchingTag);
    QCOMPARE(window()->statusBar()->currentMessage(), CheckTexts::noPartnerText());
}

void tst_ArticleCheck::picturesAreLookedForBesideTheArticle_data()
{
    QTest::addColumn<QString>("name");
    // Presence travels as an int, so that FilePresence need not be known to Qt's metatype system.
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("onDisk");
    QTest::newRow("there") << "a.jpg" << int(FilePresence::Exists) << "";
    QTest::newRow("in a folder") << "pics/b.png" << int(FilePresence::Exists) << "";
    // A name that differs in its letters' case alone is told apart from a missing one, and the
    // answer gives the spelling on disk, with its folder when the name has one.
    QTest::newRow("other case") << "A.JPG" << int(FilePresence::OnlyOtherCase) << "a.jpg";
    QTest::newRow("other case in a folder") << "pics/B.png" << int(FilePresence::OnlyOtherCase) << "pics/b.png";
    QTest::newRow("missing") << "c.jpg" << int(FilePresence::Missing) << "";
    QTest::newRow("a folder, not a file") << "pics" << int(FilePresence::Missing) << "";
}

void tst_ArticleCheck::picturesAreLookedForBesideTheArticle()
{
    QFETCH(QString, name);
    QFETCH(int, presence);
    QFETCH(QString, onDisk);
    const QDir folder(m_home->path());
    QVERIFY(folder.mkpath(QStringLiteral("pics")));
    for (const char *file : {"a.jpg", "pics/b.png"}) {
        // An empty file will do, since its being there is all that is looked at; the destructor
        // closes it.
        QFile made(folder.filePath(QString::fromLatin1(file)));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const Structure::FileAnswer answer = PictureFiles::lookFor(folder.path(), name);
    QCOMPARE(int(answer.presence), presence);
    QCOMPARE(answer.nameOnDisk, onDisk);
}

void tst_ArticleCheck::missingPictureIsAProblemOnceLookedFor()
{
    const QDir folder(m_home->path());
    const QString article = folder.filePath(QStringLiteral("article.txt"));
    QFile file(article);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<image file=there.jpg>\r\n<image file=gone.jpg>\r\n");
    file.close();
    QFile there(folder.filePath(QStringLiteral("there.jpg")));
    QVERIFY(there.open(QIODevice::WriteOnly));
    there.close();
    QVERIFY(window()->document()->openFile(article));
    QTRY_COMPARE(check()->check().structure().warningCount(), 1);
    QCOMPARE(check()->check().structure().problems().constFirst().line, 1);
    // The folder changes: the file that came is no longer a problem.
    QFile came(folder.filePath(QStringLiteral("gone.jpg")));
    QVERIFY(came.open(QIODevice::WriteOnly));
    came.close();
    // Nothing tells the program of the new file; it has to notice the change in the folder itself,
    // which may take longer than the macro's usual wait.
    QTRY_COMPARE_WITH_TIMEOUT(check()->check().structure().warningCount(), 0, 10000);
}

// Makes the QApplication that the windows need and runs the tests. The moc file is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_ArticleCheck)
#include "tst_articlecheck.moc"
