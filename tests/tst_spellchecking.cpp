// SPDX-License-Identifier: MIT
// Spelling in the text area, against the installed en_GB and en_US dictionaries with the user's
// word list in a private folder: which words are underlined, the word being typed, the context
// menu's suggestions (one undo step), Add to Dictionary and Ignore All, Next and Previous
// Misspelling, Edit > Spelling with its kept choices, no dictionary, and the start after the
// first paint.
#include "Document.h"
#include "EditBuffer.h"
#include "FindBar.h"
#include "MainWindow.h"
#include "MarkupColouring.h"
#include "MarkupReader.h"
#include "MarkupStyles.h"
#include "MenuItems.h"
#include "PaintedRegion.h"
#include "ProblemUnderlines.h"
#include "ProgramWindows.h"
#include "Speller.h"
#include "SpellingControl.h"
#include "SpellingSettings.h"
#include "SpellingUnderlines.h"
#include "TextAreaText.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

using MenuItems::menuItem;
using TextAreaText::documentText;

namespace {

const QStringList TestLanguages = {QStringLiteral("en_GB"), QStringLiteral("en_US")};

std::unique_ptr<Speller> testSpeller(const QStringList &languages = TestLanguages)
{
    Speller::Setup setup;
    setup.onlyLanguages = languages;
    return std::make_unique<Speller>(setup);
}

// The stretches of the block that its layout underlines as misspelt, as text.
QStringList underlined(const QTextBlock &block)
{
    QStringList words;
    for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
        if (range.format.hasProperty(MarkupColouring::WaveColour) &&
            !range.format.hasProperty(ProblemUnderlines::ProblemMark))
            words.append(block.text().mid(range.start, range.length));
    }
    return words;
}

// Whether the block is drawn with the markup colours that its present text calls for (the
// underlines and other marks left out).
bool markupColoursFit(const QTextBlock &block, const MarkupStyles::Formats &formats)
{
    QList<QTextLayout::FormatRange> held = MarkupColouring::formatsOf(block);
    held.removeIf([](const QTextLayout::FormatRange &range) {
        return range.format.hasProperty(MarkupColouring::WaveColour) ||
               range.format.hasProperty(QTextFormat::BackgroundBrush);
    });
    QList<QTextLayout::FormatRange> wanted;
    for (const MarkupReader::Span &span : MarkupReader::readLine(block.text()))
        wanted.append({span.start, span.length, MarkupStyles::formatOf(formats, span.kind)});
    return held == wanted;
}

} // namespace

class tst_SpellChecking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void underlinesTheArticlesWordsOnly_data();
    void underlinesTheArticlesWordsOnly();
    void underliningChangesNothingElse();
    void underlineIsATallWaveOfItsOwnColour_data();
    void underlineIsATallWaveOfItsOwnColour();
    void wordBeingTypedMarkedOnceTheCaretLeaves();
    void suggestionIsOneUndoStep();
    void keyAfterASuggestionIsAStepOfItsOwn();
    void undoAndRedoOfReplaceAllCheckTheLineAgain_data();
    void undoAndRedoOfReplaceAllCheckTheLineAgain();
    void contextMenuFromTheKeyboard_data();
    void contextMenuFromTheKeyboard();
    void addToDictionaryKeepsTheWord();
    void ignoreAllLastsForTheRun();
    void nextAndPreviousMisspellingGoRound();
    void nextMisspellingReadsALargeArticleBetweenEvents();
    void checkSpellingAndLanguageKept();
    void languageChangeChecksEveryLineShown();
    void noDictionary();
    void startsAfterTheFirstPaint();
    void underlinesOnceTheCheckerIsMadeAfterThePaint();
    void dictionaryComesWithTheFirstWord_data();
    void dictionaryComesWithTheFirstWord();

private:
    // The program with that text, spelling started with the test's checker in en_GB, shown.
    EditBuffer *openText(const QByteArray &bytes, std::unique_ptr<Speller> speller = testSpeller());
    SpellingControl *spelling() const { return m_windows->mainWindow()->spelling(); }

    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_SpellChecking::initTestCase()
{
    QVERIFY(m_config.isValid());
    // The user's word lists and the program's settings stay in folders of the test's own.
    qputenv("ENCHANT_CONFIG_DIR", QFile::encodeName(m_config.filePath(QStringLiteral("enchant"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.filePath(QStringLiteral("config"))));
    const std::unique_ptr<Speller> speller = testSpeller();
    if (speller->languages() != TestLanguages)
        QFAIL("the en_GB and en_US dictionaries are needed: install hunspell-en-gb and hunspell-en-us");
}

void tst_SpellChecking::init()
{
    QDir(m_config.filePath(QStringLiteral("enchant"))).removeRecursively();
    QDir(m_config.filePath(QStringLiteral("config"))).removeRecursively();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_SpellChecking::cleanup()
{
    m_windows.reset();
    m_dir.reset();
}

EditBuffer *tst_SpellChecking::openText(const QByteArray &bytes, std::unique_ptr<Speller> speller)
{
    const QString path = m_dir->filePath(QStringLiteral("article.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return nullptr;
    file.close();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), path});
    spelling()->start(std::move(speller));
    if (spelling()->speller()->isAvailable() && !spelling()->chooseLanguage(QStringLiteral("en_GB")))
        return nullptr;
    m_windows->showMain();
    if (!QTest::qWaitForWindowExposed(m_windows->mainWindow()))
        return nullptr;
    EditBuffer *area = m_windows->mainWindow()->textArea;
    area->setFocus();
    return area;
}

void tst_SpellChecking::underlinesTheArticlesWordsOnly_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("misspelt");

    QTest::newRow("text") << QByteArray("Thiss is a tset of colour") << QStringList{"Thiss", "tset"};
    QTest::newRow("tags and attribute values")
        << QByteArray("<link desc=\"recieve\" colr=wrods>mispelt</link> <tabel>") << QStringList{"mispelt"};
    QTest::newRow("entities inside words")
        << QByteArray("caf&eacute; na&iuml;ve r&eacute;sum&eacute; mispelt&amp;wrods")
        << QStringList{"mispelt&amp;wrods"};
    QTest::newRow("digits and single letters") << QByteArray("abc123 2nd x q zzq") << QStringList{"zzq"};
    QTest::newRow("apostrophes and hyphens")
        << QByteArray("don't 'tset' well-known wel-knwon") << QStringList{"tset", "wel-knwon"};
    QTest::newRow("letters of 0x80-0xFF")
        << QByteArray("caf\xe9 na\xefve cafz\xe9") << QStringList{QStringLiteral("cafzé")};
    QTest::newRow("a broken tag") << QByteArray("<p x=\"recieve wrods <b>tset") << QStringList{"tset"};
    QTest::newRow("a bare value running into a tag") << QByteArray("<p x=recieve<b>tset") << QStringList{"tset"};
}

void tst_SpellChecking::underlinesTheArticlesWordsOnly()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, misspelt);
    // The caret stands on the second line, away from the words.
    EditBuffer *area = openText(line + "\r\n");
    QVERIFY(area);
    area->moveCursor(QTextCursor::End);
    QTRY_VERIFY2(underlined(area->document()->firstBlock()) == misspelt,
                 qPrintable(underlined(area->document()->firstBlock()).join(QLatin1Char('|'))));
}

void tst_SpellChecking::underlineIsATallWaveOfItsOwnColour_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("dark") << QColor(0x1e, 0x1e, 0x1e) << QColor(0xe0, 0xe0, 0xe0);
}

// As drawn at the text area's own font size: under every column of the word, at least two pixels
// from top to bottom, in a colour that is neither the broken markup's nor too faint to see.
void tst_SpellChecking::underlineIsATallWaveOfItsOwnColour()
{
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    EditBuffer *area = openText("Thiss is fine\r\n");
    QVERIFY(area);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    area->setPalette(palette);
    area->moveCursor(QTextCursor::End);
    QTRY_COMPARE(underlined(area->document()->firstBlock()), QStringList{"Thiss"});
    const QColor colour = spelling()->underlines()->colour();
    QVERIFY(MarkupStyles::contrastRatio(colour, base) >= SpellingUnderlines::MinimumContrast);
    const QColor broken =
        MarkupStyles::formatOf(area->markupColouring()->formats(), MarkupReader::Kind::Broken).foreground().color();
    QVERIFY(qAbs(colour.hueF() - broken.hueF()) > 0.05);

    QTextCursor at(area->document());
    const QRect start = area->cursorRect(at);
    at.setPosition(5);
    const QRect end = area->cursorRect(at);
    const QImage shown = area->viewport()->grab().toImage();
    QSet<int> rows;
    int columns = 0;
    for (int x = start.left() + 1; x < end.left(); ++x) {
        bool marked = false;
        for (int y = start.top(); y <= start.bottom() + 2; ++y) {
            if (shown.pixelColor(x, y) == colour) {
                rows.insert(y);
                marked = true;
            }
        }
        columns += marked ? 1 : 0;
    }
    const int width = end.left() - start.left() - 1;
    QVERIFY2(columns >= width * 9 / 10, qPrintable(QStringLiteral("%1 of %2 columns").arg(columns).arg(width)));
    QVERIFY2(rows.size() >= 2, qPrintable(QStringLiteral("%1 rows").arg(rows.size())));
    // Below the letters, not through them.
    QVERIFY(*std::min_element(rows.cbegin(), rows.cend()) >= start.top() + area->fontMetrics().ascent());
}

// The underlines, like the colours, live in what the text area draws only.
void tst_SpellChecking::underliningChangesNothingElse()
{
    EditBuffer *area = openText("Thiss is a tset\r\nand more wrods\r\n");
    QVERIFY(area);
    QTRY_COMPARE(underlined(area->document()->firstBlock()), (QStringList{"Thiss", "tset"}));
    QVERIFY(!area->document()->isModified());
    QVERIFY(!area->document()->isUndoAvailable());
    QCOMPARE(documentText(area), QStringLiteral("Thiss is a tset\r\nand more wrods\r\n"));
    QVERIFY(!m_windows->mainWindow()->windowTitle().contains(QLatin1Char('*')));
}

void tst_SpellChecking::wordBeingTypedMarkedOnceTheCaretLeaves()
{
    EditBuffer *area = openText("Start\r\n");
    QVERIFY(area);
    area->moveCursor(QTextCursor::End);
    QTest::keyClicks(area, QStringLiteral("A recieve"));
    const QTextBlock block = area->document()->lastBlock();
    QTest::qWait(50);
    QCOMPARE(underlined(block), QStringList());
    // Each letter more, drawn before the next, keeps it the word being typed, and repaints its
    // line alone (the last line also takes in the margin below it).
    for (const QString &letter : {QStringLiteral("s"), QStringLiteral("s")}) {
        const PaintedRegion painted(area->viewport());
        QTest::keyClicks(area, letter);
        QTRY_VERIFY(painted.paints() > 0);
        QCOMPARE(underlined(block), QStringList());
        QVERIFY(painted.region().boundingRect().height() < 2 * area->cursorRect().height());
    }
    QTest::keyClick(area, Qt::Key_Backspace);
    QTest::keyClick(area, Qt::Key_Backspace);
    // The space ends the word.
    QTest::keyClick(area, Qt::Key_Space);
    QTRY_COMPARE(underlined(block), QStringList{"recieve"});
    // Going back into it by the arrow keys leaves it marked; typing in it again does not.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(area, Qt::Key_Left);
    QTest::qWait(20);
    QCOMPARE(underlined(block), QStringList{"recieve"});
    QTest::keyClick(area, Qt::Key_Backspace);
    QTRY_COMPARE(underlined(block), QStringList());
    QCOMPARE(block.text(), QStringLiteral("A recive "));
    // Leaving it by a key that only moves the caret marks it.
    QTest::keyClick(area, Qt::Key_Home);
    QTRY_COMPARE(underlined(block), QStringList{"recive"});
}

void tst_SpellChecking::suggestionIsOneUndoStep()
{
    EditBuffer *area = openText("We recieve <tabel>mail</tabel>.\r\n");
    QVERIFY(area);
    const QList<QAction *> items = spelling()->contextMenuItems(5, this);
    QVERIFY(items.size() >= 4);
    QVERIFY(items.size() <= 8 + 3);
    QCOMPARE(items.first()->objectName(), QStringLiteral("Suggestion1"));
    QCOMPARE(items.first()->text(), QStringLiteral("receive"));
    QCOMPARE(items.at(items.size() - 2)->text(), QStringLiteral("Add to Dictionary"));
    QCOMPARE(items.last()->text(), QStringLiteral("Ignore All"));
    QVERIFY(!area->document()->isUndoAvailable());
    items.first()->trigger();
    QCOMPARE(documentText(area), QStringLiteral("We receive <tabel>mail</tabel>.\r\n"));
    QVERIFY(area->document()->isModified());
    QTRY_COMPARE(underlined(area->document()->firstBlock()), QStringList());
    area->undo();
    QCOMPARE(documentText(area), QStringLiteral("We recieve <tabel>mail</tabel>.\r\n"));
    QVERIFY(!area->document()->isUndoAvailable());
    area->redo();
    QCOMPARE(documentText(area), QStringLiteral("We receive <tabel>mail</tabel>.\r\n"));
    // A correct word, a tag's name and what stands between words offer nothing.
    QVERIFY(spelling()->contextMenuItems(1, this).isEmpty());
    QVERIFY(spelling()->contextMenuItems(10, this).isEmpty());
    QVERIFY(spelling()->contextMenuItems(13, this).isEmpty());
    qDeleteAll(items);
}

// Ctrl+Z right after a key typed behind the suggestion takes back the key alone.
void tst_SpellChecking::keyAfterASuggestionIsAStepOfItsOwn()
{
    EditBuffer *area = openText("We recieve mail.\r\n");
    QVERIFY(area);
    const QList<QAction *> items = spelling()->contextMenuItems(5, this);
    QVERIFY(!items.isEmpty());
    QCOMPARE(items.first()->text(), QStringLiteral("receive"));
    items.first()->trigger();
    qDeleteAll(items);
    QCOMPARE(area->textCursor().position(), 10); // after the word put in
    QTest::keyClick(area, Qt::Key_S);
    QCOMPARE(documentText(area), QStringLiteral("We receives mail.\r\n"));
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(area), QStringLiteral("We receive mail.\r\n"));
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(documentText(area), QStringLiteral("We recieve mail.\r\n"));
}

void tst_SpellChecking::undoAndRedoOfReplaceAllCheckTheLineAgain_data()
{
    QTest::addColumn<int>("linesAround");
    QTest::newRow("a few replacements") << 1;
    QTest::newRow("many") << 100;
}

// Undo and redo change the line as any edit does: its colours and underlines follow its new text.
void tst_SpellChecking::undoAndRedoOfReplaceAllCheckTheLineAgain()
{
    QFETCH(int, linesAround);
    // The lines around it change too, so that the change told spans it.
    const QByteArray around = QByteArray("A colour.\r\n").repeated(linesAround);
    EditBuffer *area = openText(
        around + "<link page=colour target=main>Read about colour</link> and the speling of colour.\r\n" + around);
    QVERIFY(area);
    MainWindow *const window = m_windows->mainWindow();
    const MarkupStyles::Formats &formats = area->markupColouring()->formats();
    const QTextBlock block = area->document()->findBlockByNumber(linesAround);
    // Each change leaves the caret at its last part: the line is brought back on the screen.
    const auto showLine = [area, &block] {
        area->setTextCursor(QTextCursor(block));
        area->centerCursor();
    };
    showLine();
    QTRY_COMPARE(underlined(block), QStringList{"speling"});
    QVERIFY(markupColoursFit(block, formats));

    window->runCommand(MenuTable::Command::Replace);
    QLineEdit *const findField = window->findBar()->findChild<QLineEdit *>(QStringLiteral("FindText"));
    QTest::keyClicks(findField, QStringLiteral("colour"));
    window->findBar()->finishSearching();
    window->findBar()->findChild<QLineEdit *>(QStringLiteral("ReplaceText"))->setText(QStringLiteral("color"));
    window->findBar()->findChild<QPushButton *>(QStringLiteral("ReplaceAllButton"))->click();
    QCOMPARE(block.text(),
             QStringLiteral("<link page=color target=main>Read about color</link> and the speling of color."));
    QTest::keyClick(findField, Qt::Key_Escape);
    QTRY_VERIFY(area->hasFocus());
    showLine();
    QTRY_COMPARE(underlined(block), (QStringList{"color", "speling", "color"}));
    QTRY_VERIFY(markupColoursFit(block, formats));

    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(block.text(),
             QStringLiteral("<link page=colour target=main>Read about colour</link> and the speling of colour."));
    showLine();
    QTRY_COMPARE(underlined(block), QStringList{"speling"});
    QTRY_VERIFY(markupColoursFit(block, formats));

    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(block.text(),
             QStringLiteral("<link page=color target=main>Read about color</link> and the speling of color."));
    showLine();
    QTRY_COMPARE(underlined(block), (QStringList{"color", "speling", "color"}));
    QTRY_VERIFY(markupColoursFit(block, formats));
}

void tst_SpellChecking::contextMenuFromTheKeyboard_data()
{
    QTest::addColumn<bool>("menuKey");
    // The window system sends the Menu key as a context menu event of the keyboard (the offscreen
    // platform does not: tests/x11 presses the real key).
    QTest::newRow("Menu key") << true;
    QTest::newRow("Shift+F10") << false;
}

void tst_SpellChecking::contextMenuFromTheKeyboard()
{
    QFETCH(bool, menuKey);
    EditBuffer *area = openText("We recieve mail.\r\n");
    QVERIFY(area);
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(5);
    area->setTextCursor(cursor);
    QString highlighted;
    int menus = 0;
    QTimer::singleShot(100, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        ++menus;
        highlighted = menu->activeAction() ? menu->activeAction()->text() : QString();
        QTest::keyClick(menu, Qt::Key_Return);
    });
    if (menuKey) {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), area->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(area, &event);
    } else {
        QTest::keyClick(area, Qt::Key_F10, Qt::ShiftModifier);
    }
    QTRY_COMPARE(menus, 1);
    QCOMPARE(highlighted, QStringLiteral("receive"));
    QTRY_COMPARE(documentText(area), QStringLiteral("We receive mail.\r\n"));
    QTest::qWait(50);
    QVERIFY(!QApplication::activePopupWidget());
}

void tst_SpellChecking::addToDictionaryKeepsTheWord()
{
    EditBuffer *area = openText("The Vellorian wrods\r\n");
    QVERIFY(area);
    const QTextBlock block = area->document()->firstBlock();
    QTRY_COMPARE(underlined(block), (QStringList{"Vellorian", "wrods"}));
    const QList<QAction *> items = spelling()->contextMenuItems(6, this);
    const auto add = std::find_if(items.begin(), items.end(), [](QAction *item) {
        return item->objectName() == QLatin1String("AddToDictionary1");
    });
    QVERIFY(add != items.end());
    (*add)->trigger();
    QTRY_COMPARE(underlined(block), QStringList{"wrods"});
    qDeleteAll(items);
    // In the user's word list of that language, which the next run (and other programs) read.
    QFile list(m_config.filePath(QStringLiteral("enchant/en_GB.dic")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().contains("Vellorian"));
    QVERIFY(testSpeller()->isCorrect(u"Vellorian"));
}

void tst_SpellChecking::ignoreAllLastsForTheRun()
{
    EditBuffer *area = openText("Zorbly once, Zorbly twice\r\n");
    QVERIFY(area);
    const QTextBlock block = area->document()->firstBlock();
    QTRY_COMPARE(underlined(block), (QStringList{"Zorbly", "Zorbly"}));
    const QList<QAction *> items = spelling()->contextMenuItems(2, this);
    QVERIFY(!items.isEmpty());
    items.last()->trigger();
    QTRY_COMPARE(underlined(block), QStringList());
    qDeleteAll(items);
    // Not in the user's word list, which other programs read.
    QFile list(m_config.filePath(QStringLiteral("enchant/en_GB.dic")));
    QVERIFY(!list.open(QIODevice::ReadOnly) || !list.readAll().contains("Zorbly"));
}

void tst_SpellChecking::nextAndPreviousMisspellingGoRound()
{
    EditBuffer *area = openText("One wrods here\r\n<b title=\"tset\">no errors</b>\r\nmore mispelt\r\n");
    QVERIFY(area);
    const auto selected = [area] { return area->textCursor().selectedText(); };
    QTest::keyClick(area, Qt::Key_F7);
    QCOMPARE(selected(), QStringLiteral("wrods"));
    QTest::keyClick(area, Qt::Key_F7);
    QCOMPARE(selected(), QStringLiteral("mispelt"));
    QTest::keyClick(area, Qt::Key_F7);
    QCOMPARE(selected(), QStringLiteral("wrods"));
    QCOMPARE(m_windows->mainWindow()->statusBar()->currentMessage(),
             QStringLiteral("Checked past the end: went on from the start"));
    QTest::keyClick(area, Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(selected(), QStringLiteral("mispelt"));
    QTest::keyClick(area, Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(selected(), QStringLiteral("wrods"));
    // That one did not go round: the message of the one before goes.
    QCOMPARE(m_windows->mainWindow()->statusBar()->currentMessage(), QString());
    // The menu shows the keys.
    QVERIFY(
        menuItem(m_windows->mainWindow(), QStringLiteral("NextMisspelling1"))->text().endsWith(QLatin1String("\tF7")));
    QVERIFY(menuItem(m_windows->mainWindow(), QStringLiteral("PreviousMisspelling1"))
                ->text()
                .endsWith(QLatin1String("\tShift+F7")));
}

// A large article is read a slice at a time: the word found is the same, and a key typed
// meanwhile ends the search where the author is.
void tst_SpellChecking::nextMisspellingReadsALargeArticleBetweenEvents()
{
    constexpr int Lines = 100000;
    QByteArray bytes;
    for (int line = 0; line < Lines; ++line)
        bytes += "All good words <b>here</b> and there\r\n";
    bytes += "one wrods\r\n";
    EditBuffer *area = openText(bytes);
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->mainWindow()->document()->isLoading(), 60000);
    const QStatusBar *statusBar = m_windows->mainWindow()->statusBar();
    area->moveCursor(QTextCursor::Start);
    QTest::keyClick(area, Qt::Key_F7);
    QVERIFY(spelling()->isLookingForMisspelling());
    QCOMPARE(statusBar->currentMessage(), SpellingControl::lookingMessage());
    // The same key again lets it go on.
    QTest::keyClick(area, Qt::Key_F7);
    QTRY_COMPARE_WITH_TIMEOUT(area->textCursor().selectedText(), QStringLiteral("wrods"), 60000);
    QCOMPARE(area->textCursor().blockNumber(), Lines);
    QVERIFY(!spelling()->isLookingForMisspelling());
    QCOMPARE(statusBar->currentMessage(), QString());

    area->moveCursor(QTextCursor::Start);
    QTest::keyClick(area, Qt::Key_F7);
    QVERIFY(spelling()->isLookingForMisspelling());
    QTest::keyClicks(area, QStringLiteral("x"));
    QVERIFY(!spelling()->isLookingForMisspelling());
    QTest::qWait(100);
    QCOMPARE(area->textCursor().position(), 1);
    QVERIFY(!area->textCursor().hasSelection());
    QCOMPARE(statusBar->currentMessage(), QString());
}

void tst_SpellChecking::checkSpellingAndLanguageKept()
{
    const QString settingsFile = m_config.filePath(QStringLiteral("config/vellora-dtp/settings.conf"));
    EditBuffer *area = openText("The color of colour\r\n");
    QVERIFY(area);
    const QTextBlock block = area->document()->firstBlock();
    QTRY_COMPARE(underlined(block), QStringList{"color"});
    QAction *check = menuItem(m_windows->mainWindow(), QStringLiteral("CheckSpelling1"));
    QVERIFY(check->isCheckable());
    QVERIFY(check->isChecked());
    QVERIFY(check->isEnabled());

    // Another language checks the screen again.
    QMenu *languages = menuItem(m_windows->mainWindow(), QStringLiteral("Language1"))->menu();
    QStringList names;
    for (QAction *action : languages->actions())
        names.append(action->text());
    QCOMPARE(names, (QStringList{"English (United Kingdom)", "English (United States)"}));
    languages->actions().at(1)->trigger();
    QVERIFY(languages->actions().at(1)->isChecked());
    QVERIFY(!languages->actions().at(0)->isChecked());
    QTRY_COMPARE(underlined(block), QStringList{"colour"});

    check->trigger();
    QVERIFY(!check->isChecked());
    QTRY_COMPARE(underlined(block), QStringList());
    QVERIFY(!menuItem(m_windows->mainWindow(), QStringLiteral("NextMisspelling1"))->isEnabled());
    QFile file(settingsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("check-spelling=false") && text.contains("spelling-language=en_US"), text.constData());
    file.close();

    // The next run starts with them.
    m_windows.reset();
    area = openText("The color of colour\r\n");
    QVERIFY(area);
    QVERIFY(!spelling()->isChecking());
    QVERIFY(!menuItem(m_windows->mainWindow(), QStringLiteral("CheckSpelling1"))->isChecked());
    menuItem(m_windows->mainWindow(), QStringLiteral("CheckSpelling1"))->trigger();
    QTRY_COMPARE(underlined(area->document()->firstBlock()), QStringList{"color"});
}

// What the former language accepted is checked again on every line shown, entities and capitals
// included, however the lines were checked before.
void tst_SpellChecking::languageChangeChecksEveryLineShown()
{
    QByteArray text;
    for (int i = 0; i < 30; ++i)
        text += "The caf\xe9 and caf&eacute; of COLOUR, Se\xf1or, fianc\xe9"
                "e and cr\xe8me.\r\n";
    EditBuffer *area = openText(text);
    QVERIFY(area);
    const auto underlinedOnScreen = [area] {
        QStringList found;
        for (QTextBlock block = area->document()->firstBlock(); block.isValid() && block.blockNumber() < 10;
             block = block.next())
            found.append(underlined(block).join(QLatin1Char('|')));
        return found;
    };
    QTRY_COMPARE(underlinedOnScreen(), QStringList(10, QString()));
    QVERIFY(spelling()->chooseLanguage(QStringLiteral("en_US")));
    const QString misspelt = QStringLiteral("caf\u00e9|caf&eacute;|COLOUR|Se\u00f1or|fianc\u00e9e|cr\u00e8me");
    QTRY_COMPARE(underlinedOnScreen(), QStringList(10, misspelt));
}

void tst_SpellChecking::noDictionary()
{
    EditBuffer *area = openText("Thiss is a tset\r\n", testSpeller({QStringLiteral("xx_XX")}));
    QVERIFY(area);
    MainWindow *window = m_windows->mainWindow();
    const QString why = QStringLiteral("No spelling dictionary is installed.");
    QCOMPARE(window->statusBar()->currentMessage(), why);
    for (const char *name : {"CheckSpelling1", "Language1", "NextMisspelling1", "PreviousMisspelling1"}) {
        QAction *item = menuItem(window, QString::fromLatin1(name));
        QVERIFY2(!item->isEnabled(), name);
        QCOMPARE(item->toolTip(), why);
    }
    QTest::qWait(50);
    QCOMPARE(underlined(area->document()->firstBlock()), QStringList());
    QVERIFY(spelling()->contextMenuItems(2, this).isEmpty());
    // Everything else works as before.
    QTest::keyClick(area, Qt::Key_F7);
    QVERIFY(!area->textCursor().hasSelection());
    QTest::keyClicks(area, QStringLiteral("ok "));
    QCOMPARE(area->document()->firstBlock().text(), QStringLiteral("ok Thiss is a tset"));
    QVERIFY(!QFile::exists(m_config.filePath(QStringLiteral("config/vellora-dtp/settings.conf"))));
}

void tst_SpellChecking::startsAfterTheFirstPaint()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    QVERIFY(!spelling()->isStarted());
    QVERIFY(!menuItem(m_windows->mainWindow(), QStringLiteral("CheckSpelling1"))->isEnabled());
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow()));
    QTRY_VERIFY(spelling()->isStarted());
    // Nothing was written for it: no settings, and no word list until a word is added to it.
    QVERIFY(spelling()->speller()->isAvailable());
    QVERIFY(menuItem(m_windows->mainWindow(), QStringLiteral("CheckSpelling1"))->isEnabled());
    QVERIFY(!QFile::exists(m_config.filePath(QStringLiteral("config/vellora-dtp"))));
    QVERIFY(!QFile::exists(m_config.filePath(QStringLiteral("enchant"))));
    // An empty text has no word to check: the dictionary waits for one.
    QVERIFY(!spelling()->isLoadingDictionary());
    QVERIFY(!spelling()->speller()->hasDictionary());
}

// Started with no file, the dictionary comes once there is a word, without a paint being asked
// for; Next Misspelling asked for before it is there goes on once it is.
void tst_SpellChecking::dictionaryComesWithTheFirstWord_data()
{
    QTest::addColumn<bool>("nextMisspelling");
    QTest::addColumn<bool>("closedMeanwhile");
    QTest::newRow("typed") << false << false;
    QTest::newRow("typed, then F7") << true << false;
    // The window goes while the dictionary is being loaded: nothing is left behind or used after.
    QTest::newRow("closed meanwhile") << false << true;
}

void tst_SpellChecking::dictionaryComesWithTheFirstWord()
{
    QFETCH(bool, nextMisspelling);
    QFETCH(bool, closedMeanwhile);
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    EditBuffer *area = m_windows->mainWindow()->textArea;
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow()));
    QTRY_VERIFY(spelling()->isStarted());
    QVERIFY(!spelling()->speller()->hasDictionary());
    QVERIFY(!spelling()->isLoadingDictionary());
    QTest::keyClicks(area, QStringLiteral("Thiss is a tset "));
    QVERIFY(spelling()->isLoadingDictionary() || spelling()->speller()->hasDictionary());
    if (closedMeanwhile) {
        m_windows.reset();
        return;
    }
    if (nextMisspelling) {
        area->moveCursor(QTextCursor::Start);
        spelling()->goToMisspelling(true);
        QTRY_COMPARE(area->textCursor().selectedText(), QStringLiteral("Thiss"));
    }
    QTRY_COMPARE(underlined(area->document()->firstBlock()),
                 (QStringList{QStringLiteral("Thiss"), QStringLiteral("tset")}));
    QVERIFY(spelling()->speller()->hasDictionary());
    QVERIFY(!QFile::exists(m_config.filePath(QStringLiteral("enchant"))));
}

// The checker is made on another thread after the first paint: once it is there, the words on
// the screen are underlined without another key or paint being asked for.
void tst_SpellChecking::underlinesOnceTheCheckerIsMadeAfterThePaint()
{
    const QString path = m_dir->filePath(QStringLiteral("article.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("Thiss is a tset\r\n") > 0);
    file.close();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), path});
    EditBuffer *area = m_windows->mainWindow()->textArea;
    area->moveCursor(QTextCursor::End);
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow()));
    QTRY_VERIFY(spelling()->isStarted());
    QVERIFY(spelling()->speller()->isAvailable());
    QTRY_COMPARE(underlined(area->document()->firstBlock()),
                 (QStringList{QStringLiteral("Thiss"), QStringLiteral("tset")}));
    QVERIFY(menuItem(m_windows->mainWindow(), QStringLiteral("CheckSpelling1"))->isChecked());
}

QTEST_MAIN(tst_SpellChecking)
#include "tst_spellchecking.moc"
