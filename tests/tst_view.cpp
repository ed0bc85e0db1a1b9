// SPDX-License-Identifier: MIT
// The View menu: the line numbers against the blocks on the screen, wrapped and not; the caret's
// line; word wrap and the rule for long words; the text's size within its limits, by menu and by
// Ctrl with the wheel; and every choice kept in the settings file, written only on a change.
#include "Document.h"
#include "EditBuffer.h"
#include "LineNumberGutter.h"
#include "LongWords.h"
#include "MainWindow.h"
#include "MenuTable.h"
#include "ProgramWindows.h"
#include "SettingsFile.h"
#include "SpellingSettings.h"
#include "TextZoom.h"
#include "ViewSettings.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

namespace {

using C = MenuTable::Command;

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lines of varied length, some far wider than the text area.
QString article(int lines)
{
    QStringList text;
    for (int i = 0; i < lines; ++i)
        text << QStringLiteral("line %1 ").arg(i + 1) + QStringLiteral("words ").repeated(i % 7 == 3 ? 40 : i % 3);
    return text.join(QLatin1Char('\n'));
}

} // namespace

class tst_View : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void digitsOfTheLastLine_data();
    void digitsOfTheLastLine();
    void numbersAreTheBlocksOnTheScreen_data();
    void numbersAreTheBlocksOnTheScreen();
    void gutterWidensAndFollowsTheSize();
    void gutterKeepsItsWidthWhileAFileComesIn();
    void gutterSettlesAfterZoomSteps_data();
    void gutterSettlesAfterZoomSteps();
    void longTextGutterWaitsForTheNextLayout_data();
    void longTextGutterWaitsForTheNextLayout();
    void caretLineIsHighlighted_data();
    void caretLineIsHighlighted();
    void wordWrapOffScrollsSideways();
    void longWordsStayWrappedAnywhere();

    void zoomSteps_data();
    void zoomSteps();
    void zoomByMenuAndWheel();

    void settingsText_data();
    void settingsText();
    void choicesAreKept();
    void fileWrittenOnlyOnAChange();

private:
    void start();
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *area() const { return window()->textArea; }
    QString settingsFile() const { return m_configHome.filePath(QStringLiteral("vellora-dtp/settings.conf")); }

    QTemporaryDir m_configHome;
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_View::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
}

void tst_View::init()
{
    QFile::remove(settingsFile());
}

void tst_View::cleanup()
{
    m_windows.reset();
}

void tst_View::start()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
}

void tst_View::digitsOfTheLastLine_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("digits");
    QTest::newRow("empty") << 1 << 2;
    QTest::newRow("nine") << 9 << 2;
    QTest::newRow("ninety-nine") << 99 << 2;
    QTest::newRow("a hundred") << 100 << 3;
    QTest::newRow("a million") << 1000000 << 7;
}

void tst_View::digitsOfTheLastLine()
{
    QFETCH(int, lines);
    QFETCH(int, digits);
    QCOMPARE(LineNumberGutter::digitsFor(lines), digits);
}

void tst_View::numbersAreTheBlocksOnTheScreen_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<double>("scrolledTo"); // a share of the scroll bar's range
    QTest::newRow("wrapped, top") << true << 0.0;
    QTest::newRow("wrapped, middle") << true << 0.5;
    QTest::newRow("unwrapped, top") << false << 0.0;
    QTest::newRow("unwrapped, end") << false << 1.0;
}

void tst_View::numbersAreTheBlocksOnTheScreen()
{
    QFETCH(bool, wrap);
    QFETCH(double, scrolledTo);
    start();
    window()->resize(500, 400);
    area()->setWordWrap(wrap);
    area()->setPlainText(article(300));
    QScrollBar *bar = area()->verticalScrollBar();
    bar->setValue(int(bar->maximum() * scrolledTo));
    const QTextBlock firstShown = area()->cursorForPosition(QPoint(0, 0)).block();
    QTextCursor caret(firstShown.next().next());
    area()->setTextCursor(caret);
    QCoreApplication::processEvents();

    LineNumberGutter *gutter = area()->lineNumberGutter();
    QVERIFY(gutter && gutter->isVisible());
    const QList<LineNumberGutter::Number> numbers = gutter->numbersShown(gutter->rect());
    // Every block that reaches into the viewport, by its number from 1, level with its first line
    // (where the caret stands at its start), however many screen lines it takes.
    const QTextBlock lastShown = area()->cursorForPosition(QPoint(0, area()->viewport()->height() - 1)).block();
    QList<int> expected;
    QList<int> tops;
    const int shift = area()->viewport()->y() - gutter->y();
    for (QTextBlock block = firstShown; block.isValid() && block.blockNumber() <= lastShown.blockNumber();
         block = block.next()) {
        expected << block.blockNumber() + 1;
        tops << area()->cursorRect(QTextCursor(block)).top() + shift;
    }
    QVERIFY(expected.size() > 3);
    QList<int> shown;
    int current = 0;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        shown << numbers[i].number;
        if (i < tops.size())
            QVERIFY2(qAbs(numbers[i].rect.top() - tops[i]) <= 1, qPrintable(QString::number(numbers[i].number)));
        if (numbers[i].current)
            current = numbers[i].number;
    }
    QCOMPARE(shown, expected);
    QCOMPARE(current, caret.blockNumber() + 1);
    if (wrap) {
        // A wrapped line takes more height than one number.
        bool tallBlock = false;
        for (QTextBlock block = firstShown; block.isValid() && !tallBlock; block = block.next())
            tallBlock = block.layout()->lineCount() > 1;
        QVERIFY(tallBlock);
    }
}

void tst_View::gutterWidensAndFollowsTheSize()
{
    start();
    area()->setPlainText(article(50));
    const int twoDigits = area()->lineNumberGutter()->width();
    QCOMPARE(area()->viewport()->x(), twoDigits + area()->contentsRect().left());
    area()->setPlainText(article(1200));
    QCoreApplication::processEvents();
    const int fourDigits = area()->lineNumberGutter()->width();
    QVERIFY2(fourDigits > twoDigits, qPrintable(QStringLiteral("%1 %2").arg(fourDigits).arg(twoDigits)));
    // A digit fewer narrows it to the digits left.
    area()->setPlainText(article(999));
    QCOMPARE(area()->lineNumberGutter()->width(), area()->lineNumberGutter()->widthFor(999));
    area()->setPlainText(article(1200));
    QCOMPARE(area()->lineNumberGutter()->width(), fourDigits);
    window()->runCommand(C::ZoomIn);
    window()->runCommand(C::ZoomIn);
    QCOMPARE(area()->lineNumberGutter()->font().pointSizeF(), area()->textPointSize());
    QTRY_VERIFY(area()->lineNumberGutter()->width() > fourDigits);
    window()->runCommand(C::LineNumbers);
    QVERIFY(!area()->lineNumberGutter()->isVisible());
    QCOMPARE(area()->viewport()->x(), area()->contentsRect().left());
    QVERIFY(!window()->menuItem(C::LineNumbers)->isChecked());
}

// Each widening of the strip lays the whole text out again: a file that comes in in parts gets the
// room for its last line's number from its start.
void tst_View::gutterKeepsItsWidthWhileAFileComesIn()
{
    start();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("long.txt"));
    QByteArray bytes;
    for (int i = 0; i < 150000; ++i)
        bytes += "line " + QByteArray::number(i % 10) + "\r\n";
    QVERIFY(writeBytes(file, bytes));
    LineNumberGutter *gutter = area()->lineNumberGutter();
    QList<int> widths;
    QVERIFY(window()->document()->openFile(file));
    QVERIFY(window()->document()->isLoading());
    while (window()->document()->isLoading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (widths.isEmpty() || widths.last() != gutter->width())
            widths << gutter->width();
    }
    QCOMPARE(area()->blockCount(), 150001);
    QCOMPARE(widths.size(), 1);
    QCOMPARE(widths.first(), gutter->widthFor(150001));
    // Another text takes the room for its own lines.
    window()->runCommand(C::New);
    QTRY_COMPARE(gutter->width(), gutter->widthFor(1));
}

void tst_View::gutterSettlesAfterZoomSteps_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("steps"); // below zero: smaller
    QTest::newRow("one step larger") << 150 << 10.0 << 1;
    QTest::newRow("many steps larger") << 12000 << 9.0 << 8;
    QTest::newRow("one step smaller") << 150 << 14.0 << -1;
    QTest::newRow("many steps smaller") << 12000 << 40.0 << -8;
    QTest::newRow("larger and back") << 1200 << 12.0 << 0;
}

// Each change of the strip's width lays the whole text out again: it keeps its width while the size
// changes step by step, its numbers drawn small enough to fit, and fits the last line's number in
// the text's own size once the size has settled.
void tst_View::gutterSettlesAfterZoomSteps()
{
    QFETCH(int, lines);
    QFETCH(double, from);
    QFETCH(int, steps);
    start();
    area()->setTextPointSize(from);
    area()->setPlainText(article(lines));
    LineNumberGutter *gutter = area()->lineNumberGutter();
    QTRY_COMPARE(gutter->width(), gutter->widthFor(lines));
    const int before = gutter->width();
    const int textWidth = area()->viewport()->width();
    const QString last = QString::number(lines);
    const auto numbersFit = [&] {
        return QFontMetricsF(gutter->numberFont()).horizontalAdvance(last) <= gutter->width();
    };
    const int stepsThere = steps == 0 ? 3 : steps;
    for (int i = 0; i < qAbs(stepsThere); ++i) {
        window()->runCommand(stepsThere > 0 ? C::ZoomIn : C::ZoomOut);
        QCOMPARE(gutter->width(), before);
        QCOMPARE(area()->viewport()->width(), textWidth);
        QVERIFY(numbersFit());
    }
    if (steps == 0) {
        for (int i = 0; i < stepsThere; ++i)
            window()->runCommand(C::ZoomOut);
    }
    QCOMPARE(area()->textPointSize(), TextZoom::stepped(from, steps));
    // Settled: the numbers in the text's size, in a strip at most a digit wider than they need.
    const auto settled = [&] {
        const int spare = gutter->width() - gutter->widthFor(lines);
        return spare >= 0 && spare < gutter->digitWidth() &&
               gutter->numberFont().pointSizeF() == area()->textPointSize();
    };
    QTRY_VERIFY2(settled(), qPrintable(QStringLiteral("%1 %2").arg(gutter->width()).arg(gutter->widthFor(lines))));
    QCOMPARE(area()->viewport()->x(), gutter->width() + area()->contentsRect().left());
    QVERIFY(numbersFit());
    if (steps == 0)
        QCOMPARE(gutter->width(), before);
}

void tst_View::longTextGutterWaitsForTheNextLayout_data()
{
    QTest::addColumn<int>("steps"); // below zero: smaller
    QTest::newRow("larger") << 2;
    QTest::newRow("smaller") << -3;
}

// A long text takes tens of milliseconds to lay out again at another width: after a change of the
// size alone the strip keeps its width, its numbers drawn to fit, and takes its own width when the
// text's width changes, in the same layout of the whole text.
void tst_View::longTextGutterWaitsForTheNextLayout()
{
    QFETCH(int, steps);
    start();
    window()->resize(600, 400);
    area()->setTextPointSize(14);
    const int lines = EditBuffer::LongText + 1;
    area()->setPlainText(QStringLiteral("line of words\n").repeated(lines - 1) + QStringLiteral("the last line"));
    LineNumberGutter *gutter = area()->lineNumberGutter();
    QTRY_COMPARE(gutter->width(), gutter->widthFor(lines));
    const int before = gutter->width();
    for (int i = 0; i < qAbs(steps); ++i)
        window()->runCommand(steps > 0 ? C::ZoomIn : C::ZoomOut);
    QTest::qWait(EditBuffer::ZoomSettling * 2);
    QCOMPARE(gutter->width(), before);
    QVERIFY(QFontMetricsF(gutter->numberFont()).horizontalAdvance(QString::number(lines)) <= gutter->width());

    // Qt's plain text layout asks its views to paint everything each time it lays the whole text out
    // at a new width.
    int wholeLayouts = 0;
    const QRectF everything(0, 0, 1000000000., 1000000000.);
    const QMetaObject::Connection counting =
        connect(area()->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
                [&](const QRectF &rect) { wholeLayouts += rect == everything; });
    window()->resize(640, 400);
    QTRY_COMPARE(gutter->width(), gutter->widthFor(lines));
    disconnect(counting);
    QCOMPARE(wholeLayouts, 1);
    QCOMPARE(gutter->numberFont().pointSizeF(), area()->textPointSize());
    QCOMPARE(area()->viewport()->x(), gutter->width() + area()->contentsRect().left());
    const QTextLayout *last = area()->document()->lastBlock().layout();
    area()->moveCursor(QTextCursor::End);
    area()->viewport()->repaint();
    QVERIFY(last->lineCount() > 0);
    QVERIFY(last->lineAt(0).width() <= area()->viewport()->width());
}

void tst_View::caretLineIsHighlighted_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("highlight");
    QTest::newRow("light") << QColor(Qt::white) << QColor(48, 140, 198);
    QTest::newRow("dark") << QColor(30, 30, 30) << QColor(61, 174, 233);
}

void tst_View::caretLineIsHighlighted()
{
    QFETCH(QColor, base);
    QFETCH(QColor, highlight);
    start();
    QPalette palette = area()->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Highlight, highlight);
    area()->setPalette(palette);
    area()->setPlainText(QStringLiteral("first\nsecond line\nthird"));
    QTextCursor caret(area()->document()->findBlockByNumber(1));
    area()->setTextCursor(caret);
    const QColor tone = EditBuffer::currentLineColour(area()->palette());
    QVERIFY(tone != base);
    // Faint: nearer the base than the highlight, so that text keeps its contrast on it.
    const auto distance = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    QVERIFY(distance(tone, base) < distance(tone, highlight) / 4);

    const auto pixelRightOf = [this](int blockNumber) {
        const QTextBlock block = area()->document()->findBlockByNumber(blockNumber);
        const QRect line = area()->cursorRect(QTextCursor(block));
        const QImage shot = area()->viewport()->grab().toImage();
        return shot.pixelColor(area()->viewport()->width() - 3, line.center().y());
    };
    QTRY_COMPARE(pixelRightOf(1), tone);
    QCOMPARE(pixelRightOf(0), base);
    // It follows the caret to another line.
    area()->moveCursor(QTextCursor::Start);
    QTRY_COMPARE(pixelRightOf(0), tone);
    QCOMPARE(pixelRightOf(1), base);
    window()->runCommand(C::HighlightCurrentLine);
    QTRY_COMPARE(pixelRightOf(0), base);
}

void tst_View::wordWrapOffScrollsSideways()
{
    start();
    window()->resize(400, 300);
    area()->setPlainText(article(20));
    QCoreApplication::processEvents();
    const int wrappedLines = area()->document()->findBlockByNumber(3).layout()->lineCount();
    QVERIFY(wrappedLines > 1);
    window()->runCommand(C::WordWrap);
    QVERIFY(!window()->menuItem(C::WordWrap)->isChecked());
    QCOMPARE(area()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(area()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    area()->viewport()->update();
    QTRY_VERIFY(area()->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(area()->document()->findBlockByNumber(3).layout()->lineCount(), 1);
    window()->runCommand(C::WordWrap);
    QCOMPARE(area()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(area()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Unwrapped, the text area still knows that the document holds a word to cut anywhere, so that
// wrapping it again never lays the word out at word boundaries; and edits meanwhile do not lose it.
void tst_View::longWordsStayWrappedAnywhere()
{
    start();
    const QString longWord(LongWords::Limit * 3, QLatin1Char('x'));
    // Typed far from the long word: only the text near an edit is read for a new one.
    area()->setPlainText(longWord + QStringLiteral("\n") + QStringLiteral("word ").repeated(LongWords::Limit));
    QCOMPARE(area()->wordWrapMode(), QTextOption::WrapAnywhere);
    area()->setWordWrap(false);
    QCOMPARE(area()->document()->defaultTextOption().wrapMode(), QTextOption::NoWrap);
    area()->moveCursor(QTextCursor::End);
    QTest::keyClicks(area(), QStringLiteral("more "));
    QCOMPARE(area()->wordWrapMode(), QTextOption::WrapAnywhere);
    EditBuffer::SetAsideDocument aside = area()->setDocumentAside();
    area()->restoreDocument(std::move(aside));
    area()->setWordWrap(true);
    QCOMPARE(area()->document()->defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
}

void tst_View::zoomSteps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("larger");
    QTest::addColumn<double>("smaller");
    QTest::newRow("smallest") << 6.0 << 7.0 << 6.0;
    QTest::newRow("below the smallest") << 2.0 << 7.0 << 6.0;
    QTest::newRow("a step") << 12.0 << 13.0 << 11.0;
    QTest::newRow("between steps") << 10.5 << 11.0 << 10.0;
    QTest::newRow("large steps") << 36.0 << 40.0 << 32.0;
    QTest::newRow("largest") << 72.0 << 72.0 << 64.0;
    QTest::newRow("above the largest") << 100.0 << 72.0 << 64.0;
}

void tst_View::zoomSteps()
{
    QFETCH(double, from);
    QFETCH(double, larger);
    QFETCH(double, smaller);
    QCOMPARE(TextZoom::larger(from), larger);
    QCOMPARE(TextZoom::smaller(from), smaller);
    QCOMPARE(TextZoom::stepped(from, 100), TextZoom::Largest);
    QCOMPARE(TextZoom::stepped(from, -100), TextZoom::Smallest);
}

void tst_View::zoomByMenuAndWheel()
{
    start();
    const qreal normal = area()->textPointSize();
    QCOMPARE(normal, area()->normalPointSize());
    const QFont menuFont = window()->menuBar()->font();
    const QFont statusFont = window()->statusBar()->font();
    window()->runCommand(C::ZoomIn);
    QCOMPARE(area()->textPointSize(), TextZoom::larger(normal));
    // The bars keep the desktop's size.
    QCOMPARE(window()->menuBar()->font(), menuFont);
    QCOMPARE(window()->statusBar()->font(), statusFont);
    for (int i = 0; i < 40; ++i)
        window()->runCommand(C::ZoomIn);
    QCOMPARE(area()->textPointSize(), TextZoom::Largest);
    for (int i = 0; i < 40; ++i)
        window()->runCommand(C::ZoomOut);
    QCOMPARE(area()->textPointSize(), TextZoom::Smallest);
    window()->runCommand(C::NormalSize);
    QCOMPARE(area()->textPointSize(), normal);

    // Ctrl with the wheel: a step for each notch, a touchpad's small turns adding up; without Ctrl
    // the wheel scrolls.
    const auto turn = [this](int angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(area()->viewport()->rect().center());
        QWheelEvent wheel(at, area()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area()->viewport(), &wheel);
    };
    turn(120, Qt::ControlModifier);
    QCOMPARE(area()->textPointSize(), TextZoom::larger(normal));
    turn(60, Qt::ControlModifier);
    QCOMPARE(area()->textPointSize(), TextZoom::larger(normal));
    turn(60, Qt::ControlModifier);
    QCOMPARE(area()->textPointSize(), TextZoom::stepped(normal, 2));
    turn(-240, Qt::ControlModifier);
    QCOMPARE(area()->textPointSize(), normal);
    turn(-120, Qt::NoModifier);
    QCOMPARE(area()->textPointSize(), normal);
}

void tst_View::settingsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("lineNumbers");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<double>("size"); // 0 for none
    // The file's text once the settings read are written into it.
    QTest::addColumn<QByteArray>("written");
    const QByteArray defaults = "line-numbers=true\nhighlight-current-line=true\nword-wrap=true\n";
    QTest::newRow("empty: the defaults") << QByteArray() << true << true << true << 0.0 << defaults;
    QTest::newRow("all off") << QByteArray("line-numbers=false\nhighlight-current-line=off\nword-wrap=0\n") << false
                             << false << false << 0.0
                             << QByteArray("line-numbers=false\nhighlight-current-line=false\nword-wrap=false\n");
    QTest::newRow("a size") << QByteArray("text-size=14\n") << true << true << true << 14.0
                            << defaults + "text-size=14\n";
    QTest::newRow("a size too large") << QByteArray("text-size=500") << true << true << true << 72.0
                                      << defaults + "text-size=72\n";
    QTest::newRow("a size that is no number")
        << QByteArray("text-size=big\n") << true << true << true << 0.0 << defaults;
    QTest::newRow("a value that is no choice")
        << QByteArray("word-wrap=maybe\n") << true << true << true << 0.0 << defaults;
    QTest::newRow("spelling's lines kept")
        << QByteArray("check-spelling=false\n line-numbers = false \nspelling-language=en_GB\n") << false << true
        << true << 0.0
        << QByteArray("check-spelling=false\nspelling-language=en_GB\nline-numbers=false\nhighlight-current-line=true\n"
                      "word-wrap=true\n");
}

void tst_View::settingsText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, lineNumbers);
    QFETCH(bool, highlight);
    QFETCH(bool, wrap);
    QFETCH(double, size);
    QFETCH(QByteArray, written);
    const ViewSettings::Settings settings = ViewSettings::fromText(text);
    QCOMPARE(settings.lineNumbers, lineNumbers);
    QCOMPARE(settings.highlightCurrentLine, highlight);
    QCOMPARE(settings.wordWrap, wrap);
    QCOMPARE(settings.textSize.value_or(0), size);
    QCOMPARE(ViewSettings::toText(settings, text), written);
    QCOMPARE(ViewSettings::fromText(written), settings);
}

void tst_View::choicesAreKept()
{
    start();
    QVERIFY(area()->lineNumbersShown());
    QVERIFY(area()->currentLineHighlighted());
    QVERIFY(area()->wordWrap());
    for (const C command : {C::LineNumbers, C::HighlightCurrentLine, C::WordWrap})
        QVERIFY(window()->menuItem(command)->isChecked());
    // The menu's items, as the author chooses them.
    window()->menuItem(C::LineNumbers)->trigger();
    window()->menuItem(C::WordWrap)->trigger();
    window()->menuItem(C::ZoomIn)->trigger();
    const qreal size = area()->textPointSize();
    // Spelling's choice, which another copy of the program wrote meanwhile, stays.
    QByteArray text = readBytes(settingsFile());
    QVERIFY(writeBytes(settingsFile(), "check-spelling=false\n" + text));
    window()->menuItem(C::HighlightCurrentLine)->trigger();
    m_windows.reset();
    QVERIFY(readBytes(settingsFile()).contains("check-spelling=false\n"));
    QCOMPARE(SpellingSettings::read(SettingsFile::settingsFolder()).checkSpelling, false);

    start();
    QVERIFY(!area()->lineNumbersShown());
    QVERIFY(!area()->currentLineHighlighted());
    QVERIFY(!area()->wordWrap());
    QCOMPARE(area()->textPointSize(), size);
    for (const C command : {C::LineNumbers, C::HighlightCurrentLine, C::WordWrap})
        QVERIFY(!window()->menuItem(command)->isChecked());
    // The desktop's size is kept as none, so that it follows the desktop's.
    window()->runCommand(C::NormalSize);
    QVERIFY(!ViewSettings::read(SettingsFile::settingsFolder()).textSize.has_value());
}

void tst_View::fileWrittenOnlyOnAChange()
{
    start();
    QVERIFY(!QFileInfo::exists(settingsFile()));
    // Already the desktop's size: nothing to keep.
    window()->runCommand(C::NormalSize);
    QVERIFY(!QFileInfo::exists(settingsFile()));
    window()->runCommand(C::ZoomOut);
    QVERIFY(QFileInfo::exists(settingsFile()));
    const QByteArray written = readBytes(settingsFile());
    QVERIFY(written.contains("text-size="));
    // The smallest size already: no step, no write.
    QVERIFY(writeBytes(settingsFile(), written + "# a comment of the author's\n"));
    for (int i = 0; i < 30; ++i)
        window()->runCommand(C::ZoomOut);
    const QByteArray smallest = readBytes(settingsFile());
    QFile::setPermissions(settingsFile(), QFileDevice::ReadOwner);
    const QDateTime before = QFileInfo(settingsFile()).lastModified();
    window()->runCommand(C::ZoomOut);
    QCOMPARE(QFileInfo(settingsFile()).lastModified(), before);
    QCOMPARE(readBytes(settingsFile()), smallest);
    QVERIFY(smallest.contains("# a comment of the author's\n"));
}

QTEST_MAIN(tst_View)
#include "tst_view.moc"
