// SPDX-License-Identifier: MIT
// Spelling driven by real X11 key and mouse events (XTEST, through xdotool) on the gb and us
// layouts: F7 and Shift+F7 go to the next and previous misspelt word, the Menu key and Shift+F10
// open the context menu at the caret with the first suggestion highlighted, and the first item of
// the menu that a right-click opens replaces the word; a language kept or chosen from the menu
// underlines every line shown, of a large article still going in too. Against the installed en_GB
// and en_US dictionaries, with the user's word list and the program's settings in folders of the
// test's own.
#include "Document.h"
#include "CheckControl.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "MarkupColouring.h"
#include "ProgramWindows.h"
#include "Speller.h"
#include "SpellingControl.h"
#include "SpellingUnderlines.h"
#include "SpellingWords.h"
#include "TextAreaText.h"
#include "X11Tools.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <functional>

#include <memory>

using X11Tools::run;

using TextAreaText::documentText;

namespace {

const QByteArray Article = "<p align=l>We recieve <b>mail</b> each mornng.\r\nNothing wrong here.\r\n";

} // namespace

class tst_SpellingKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nextAndPreviousMisspelling_data();
    void nextAndPreviousMisspelling();
    void contextMenuFromTheKeyboard_data();
    void contextMenuFromTheKeyboard();
    void rightClickMenuReplacesTheWord();
    void languageKeptOrChosenChecksEveryLineShown();
    void languageWhileALargeArticleLoads_data();
    void languageWhileALargeArticleLoads();

private:
    // The menu runs an event loop of its own, inside the test's wait: what is done with it is
    // done from there, once it is open.
    void whenMenuOpens(const std::function<void(QMenu *)> &act);
    bool press(const QString &keys);
    void writeSettings(const QByteArray &text);
    // The lines on the screen whose underlines differ from the checker's verdicts on their words,
    // as "line: underlined of misspelt"; the long paragraph's only where it is shown.
    QStringList linesUnderlinedWrongly() const;
    EditBuffer *textArea() const { return m_windows->mainWindow()->textArea; }

    QTemporaryDir m_folder;
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_SpellingKeys::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_folder.isValid());
    qputenv("ENCHANT_CONFIG_DIR", QFile::encodeName(m_folder.filePath(QStringLiteral("enchant"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("config"))));
}

void tst_SpellingKeys::init()
{
    const QString path = m_folder.filePath(QStringLiteral("article.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Article), Article.size());
    file.close();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), path});
    Speller::Setup setup;
    setup.onlyLanguages = QStringList{QStringLiteral("en_GB"), QStringLiteral("en_US")};
    SpellingControl *spelling = m_windows->mainWindow()->spelling();
    spelling->start(std::make_unique<Speller>(setup));
    QVERIFY(spelling->chooseLanguage(QStringLiteral("en_GB")));
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    textArea()->setFocus();
}

void tst_SpellingKeys::cleanup()
{
    m_windows.reset();
}

void tst_SpellingKeys::whenMenuOpens(const std::function<void(QMenu *)> &act)
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [poll, act] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        // Let it settle on the screen first.
        QTest::qWait(150);
        act(menu);
    });
    poll->start(50);
}

bool tst_SpellingKeys::press(const QString &keys)
{
    return X11Tools::pressKeys(keys);
}

void tst_SpellingKeys::nextAndPreviousMisspelling_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("gb") << QStringLiteral("gb");
    QTest::newRow("us") << QStringLiteral("us");
}

void tst_SpellingKeys::nextAndPreviousMisspelling()
{
    QFETCH(QString, layout);
    QVERIFY(X11Tools::useKeyboardLayout(layout));
    const auto selected = [this] { return textArea()->textCursor().selectedText(); };
    QVERIFY(press(QStringLiteral("F7")));
    QTRY_COMPARE(selected(), QStringLiteral("recieve"));
    QVERIFY(press(QStringLiteral("F7")));
    QTRY_COMPARE(selected(), QStringLiteral("mornng"));
    // Round past the end.
    QVERIFY(press(QStringLiteral("F7")));
    QTRY_COMPARE(selected(), QStringLiteral("recieve"));
    QVERIFY(press(QStringLiteral("shift+F7")));
    QTRY_COMPARE(selected(), QStringLiteral("mornng"));
    // Typing replaces the selected word, as after Find.
    QVERIFY(press(QStringLiteral("m o r n i n g")));
    QTRY_VERIFY(documentText(textArea()).contains(QLatin1String("each morning.")));
}

void tst_SpellingKeys::contextMenuFromTheKeyboard_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("keys");
    for (const QString &layout : {QStringLiteral("gb"), QStringLiteral("us")}) {
        QTest::addRow("%s Menu key", qPrintable(layout)) << layout << QStringLiteral("Menu");
        QTest::addRow("%s Shift+F10", qPrintable(layout)) << layout << QStringLiteral("shift+F10");
    }
}

void tst_SpellingKeys::contextMenuFromTheKeyboard()
{
    QFETCH(QString, layout);
    QFETCH(QString, keys);
    QVERIFY(X11Tools::useKeyboardLayout(layout));
    QTextCursor cursor = textArea()->textCursor();
    cursor.setPosition(int(textArea()->document()->firstBlock().text().indexOf(QLatin1String("recieve"))) + 3);
    textArea()->setTextCursor(cursor);
    QString highlighted;
    bool pressed = false;
    whenMenuOpens([&](QMenu *menu) {
        highlighted = menu->activeAction() ? menu->activeAction()->text() : QString();
        pressed = press(QStringLiteral("Return"));
    });
    QVERIFY(press(keys));
    QTRY_VERIFY(pressed);
    QCOMPARE(highlighted, QStringLiteral("receive"));
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(documentText(textArea()).startsWith(QLatin1String("<p align=l>We receive <b>")));
    // One step of the text area's undo.
    QVERIFY(press(QStringLiteral("ctrl+z")));
    QTRY_COMPARE(documentText(textArea()), QString::fromLatin1(Article));
}

void tst_SpellingKeys::rightClickMenuReplacesTheWord()
{
    QVERIFY(X11Tools::useKeyboardLayout(QStringLiteral("gb")));
    const QTextBlock block = textArea()->document()->firstBlock();
    QTextCursor at(textArea()->document());
    at.setPosition(block.position() + int(block.text().indexOf(QLatin1String("mornng"))) + 2);
    const QPoint word = textArea()->viewport()->mapToGlobal(textArea()->cursorRect(at).center());
    QString firstItem;
    bool clicked = false;
    whenMenuOpens([&](QMenu *menu) {
        QAction *first = menu->actions().value(0);
        if (!first)
            return;
        firstItem = first->text();
        const QPoint item = menu->mapToGlobal(menu->actionGeometry(first).center());
        clicked =
            run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(item.x()),
                                            QString::number(item.y()), QStringLiteral("click"), QStringLiteral("1")});
    });
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(word.x()),
                                            QString::number(word.y()), QStringLiteral("click"), QStringLiteral("3")}));
    QTRY_VERIFY(clicked);
    QCOMPARE(firstItem, QStringLiteral("morning"));
    QTRY_VERIFY(documentText(textArea()).contains(QLatin1String("each morning.")));
    QVERIFY(!QApplication::activePopupWidget());
}

// The program as it starts, its checker after the first paint with the language kept in the
// settings, and then the language chosen from the menu, back and forth: every line shown is
// checked in the language chosen, whatever the lines held before.
void tst_SpellingKeys::languageKeptOrChosenChecksEveryLineShown()
{
    m_windows.reset();
    QByteArray text;
    for (int i = 0; i < 20; ++i)
        text += "The caf\xe9 and caf&eacute; of COLOUR, Se\xf1or, fianc\xe9"
                "e and cr\xe8me.\r\n";
    const QString path = m_folder.filePath(QStringLiteral("languages.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();
    QDir().mkpath(m_folder.filePath(QStringLiteral("config/vellora-dtp")));
    QFile settings(m_folder.filePath(QStringLiteral("config/vellora-dtp/settings.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("check-spelling=true\nspelling-language=en_US\n");
    settings.close();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), path});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    SpellingControl *spelling = m_windows->mainWindow()->spelling();
    QTRY_VERIFY(spelling->isStarted());
    const auto underlinedLines = [this] {
        QStringList found;
        for (QTextBlock block = textArea()->document()->firstBlock(); block.isValid() && block.blockNumber() < 8;
             block = block.next()) {
            QStringList words;
            for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
                if (range.format.hasProperty(MarkupColouring::WaveColour))
                    words.append(block.text().mid(range.start, range.length));
            }
            found.append(words.join(QLatin1Char('|')));
        }
        return found;
    };
    const QStringList inUs(8, QStringLiteral("caf\u00e9|caf&eacute;|COLOUR|Se\u00f1or|fianc\u00e9e|cr\u00e8me"));
    QTRY_COMPARE(underlinedLines(), inUs);
    // The caret's blinking is no difference.
    textArea()->setCursorWidth(0);
    const auto screenMatchesAFreshPaint = [this] {
        QTest::qWait(300);
        QWidget *viewport = textArea()->viewport();
        const QRect where(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        QScreen *screen = viewport->screen();
        const QImage before = screen->grabWindow(0, where.x(), where.y(), where.width(), where.height()).toImage();
        viewport->repaint();
        QTest::qWait(300);
        const QImage after = screen->grabWindow(0, where.x(), where.y(), where.width(), where.height()).toImage();
        return before == after;
    };
    QVERIFY(screenMatchesAFreshPaint());
    for (int round = 0; round < 4; ++round) {
        // Edit > Spelling > Language by the keyboard: the first language, then the second.
        QVERIFY(press(QStringLiteral("alt+e s l Home Return")));
        QTRY_COMPARE(underlinedLines(), QStringList(8, QString()));
        QVERIFY2(screenMatchesAFreshPaint(), "en_GB");
        QVERIFY(press(QStringLiteral("alt+e s l Home Down Return")));
        QTRY_COMPARE(underlinedLines(), inUs);
        QVERIFY2(screenMatchesAFreshPaint(), qPrintable(QString::number(round)));
    }
}

void tst_SpellingKeys::writeSettings(const QByteArray &text)
{
    QDir().mkpath(m_folder.filePath(QStringLiteral("config/vellora-dtp")));
    QFile settings(m_folder.filePath(QStringLiteral("config/vellora-dtp/settings.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QCOMPARE(settings.write(text), text.size());
}

QStringList tst_SpellingKeys::linesUnderlinedWrongly() const
{
    SpellingControl *spelling = m_windows->mainWindow()->spelling();
    Speller *speller = spelling->speller();
    const QColor underline = spelling->underlines()->colour();
    QWidget *viewport = textArea()->viewport();
    const int shownFrom = textArea()->cursorForPosition(QPoint(0, 0)).position();
    const int shownTo = textArea()->cursorForPosition(QPoint(viewport->width(), viewport->height())).position();
    QStringList wrong;
    for (QTextBlock block = textArea()->document()->findBlock(shownFrom);
         block.isValid() && block.position() <= shownTo; block = block.next()) {
        const int from = qMax(0, shownFrom - block.position());
        const int to = qMin(int(block.text().size()), shownTo - block.position());
        QList<SpellingWords::Misspelling> underlined;
        for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
            if (range.start + range.length > from && range.start < to &&
                range.format.colorProperty(MarkupColouring::WaveColour) == underline &&
                !range.format.boolProperty(MarkupColouring::WaveDotted))
                underlined.append({range.start, range.length});
        }
        const QList<SpellingWords::Misspelling> misspelt = SpellingWords::misspellings(
            block.text(), from, to, [speller](QStringView word) { return speller->isCorrect(word); });
        if (underlined != misspelt)
            wrong.append(QStringLiteral("%1: %2 of %3")
                             .arg(block.blockNumber() + 1)
                             .arg(underlined.size())
                             .arg(misspelt.size()));
    }
    return wrong;
}

void tst_SpellingKeys::languageWhileALargeArticleLoads_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("keys"); // pressed as soon as the checker has started
    QTest::newRow("kept") << QByteArray("check-spelling=true\nspelling-language=en_US\n") << QString();
    QTest::newRow("chosen from the menu")
        << QByteArray("check-spelling=true\nspelling-language=en_GB\n") << QStringLiteral("alt+e s l Home Down Return");
    QTest::newRow("chosen, unwrapped") << QByteArray("check-spelling=true\nspelling-language=en_GB\nword-wrap=false\n")
                                       << QStringLiteral("alt+e s l Home Down Return");
}

// The real start with an article of some megabytes that is still going in when the checker starts
// and the language is chosen: every line on the screen is underlined as the checker judges its
// words, the lines with markup and entities and a long paragraph among them, and the screen shows it.
void tst_SpellingKeys::languageWhileALargeArticleLoads()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, keys);
    m_windows.reset();
    const QList<QByteArray> lines = {
        "The caf\xe9 and caf&eacute; of COLOUR, Se\xf1or, fianc\xe9"
        "e and cr\xe8me",
        "<p align=l>A <b>caf\xe9</b> with <i>COLOUR</i> and colour, the speling of colour",
        "<link page=colour target=main>Read about colour</link> and the speling of colour.",
        "Na&iuml;ve fianc&eacute;e, cr&egrave;me br&ucirc;l&eacute;e, Se&ntilde;or and COLOR",
    };
    QByteArray paragraph;
    while (paragraph.size() <= MarkupColouring::LongBlock)
        paragraph += lines.at(paragraph.size() % lines.size()) + ' ';
    QByteArray text;
    for (int i = 0; i < 100000; ++i)
        text += (i == 5 ? paragraph : lines.at(i % lines.size())) + ' ' + QByteArray::number(i) + ".\r\n";
    const QString path = m_folder.filePath(QStringLiteral("large.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    file.close();
    writeSettings(settings);
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), path});
    m_windows->showMain();
    SpellingControl *spelling = m_windows->mainWindow()->spelling();
    QTRY_VERIFY(spelling->isStarted());
    QVERIFY(m_windows->mainWindow()->document()->isLoading());
    if (!keys.isEmpty())
        QVERIFY(press(keys));
    QTRY_COMPARE(spelling->speller()->language(), QStringLiteral("en_US"));
    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    QTRY_VERIFY2(linesUnderlinedWrongly().isEmpty(), qPrintable(linesUnderlinedWrongly().join(QStringLiteral(", "))));
    // The article check's first reading of a long text, on its thread, marks the screen when it is
    // done: the screen is compared once nothing more is coming.
    QTRY_VERIFY(m_windows->mainWindow()->articleCheck()->check().isReady());
    textArea()->setCursorWidth(0);
    QTest::qWait(300);
    QWidget *viewport = textArea()->viewport();
    const QRect where(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    QScreen *screen = viewport->screen();
    const QImage before = screen->grabWindow(0, where.x(), where.y(), where.width(), where.height()).toImage();
    viewport->repaint();
    QTest::qWait(300);
    QCOMPARE(screen->grabWindow(0, where.x(), where.y(), where.width(), where.height()).toImage(), before);
}

QTEST_MAIN(tst_SpellingKeys)
#include "spelling_keys.moc"
