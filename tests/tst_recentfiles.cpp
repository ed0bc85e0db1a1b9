// SPDX-License-Identifier: MIT
// File > Open Recent: the list kept beside the settings file (its order, its length, files opened
// twice or gone, Clear List, another copy's changes), and the submenu that shows it.
#include "Application.h"
#include "Document.h"
#include "FakeFileDialogs.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "RecentFiles.h"
#include "TestFiles.h"
#include "TextAreaText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

using TestFiles::inodeOf;
using TestFiles::writeBytes;

} // namespace

// Checks the recent-files list at three levels: RecentFileList working on its file, the plain text
// and caption functions of RecentFiles, and the Open Recent submenu of a full set of program
// windows. The data-driven tests need no windows; the menu tests prepare files or a list first and
// then call start(), so the program comes up with them in place. The configuration folder is
// shared by the whole run, so init() removes the list file before each test, while documents live
// in a new folder each time. recentMenu() plays the user opening the submenu, and error messages
// are gathered in m_errors instead of being shown.
class tst_RecentFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void list_data();
    void list();
    void noFolderKeepsNothing();
    void fileText_data();
    void fileText();
    void menuCaption_data();
    void menuCaption();

    void menuShowsTheList();
    void choosingOneOpensIt();
    void fileGoneSinceTheMenuShowed();
    void clearList();
    void openedAndSavedFilesGoFirst();

private:
    // Usable only between init() and cleanup(), when m_dir exists. QtTest calls the _data slots
    // outside that span, so their rows hold bare names and list() turns them into paths.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Spelled out by hand, so it has to match where RecentFileList keeps its file inside folder().
    // list() counts writes by looking at this path, and with a wrong path it would count none.
    QString listPath() const { return m_configHome.filePath(QStringLiteral("vellora-dtp/recent-files")); }
    QString folder() const { return m_configHome.filePath(QStringLiteral("vellora-dtp")); }
    void start();
    QMenu *recentMenu() const;

    // Lives as long as the test object, because XDG_CONFIG_HOME is set once and points into it.
    QTemporaryDir m_configHome;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    // Borrowed: the document owns the dialogs once start() has handed them over, so this pointer
    // is good only while m_windows is.
    FakeFileDialogs *m_dialogs = nullptr;
    QStringList m_errors;
};

void tst_RecentFiles::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    // Set before any window or list is made, so that the program looks for its configuration here
    // and not in the real home folder of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
}

void tst_RecentFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Without this, a list left by the previous test or data row would still be there. The result
    // is ignored because there is often no file to remove.
    QFile::remove(listPath());
    m_errors.clear();
    Application::setErrorBoxSink([this](const QString &, const QString &text) { m_errors.append(text); });
}

void tst_RecentFiles::cleanup()
{
    // The windows go first, while the error sink and the folder they work with still exist. Only
    // then is the borrowed m_dialogs pointer cleared and the sink, which captures this object,
    // taken out.
    m_windows.reset();
    m_dialogs = nullptr;
    Application::setErrorBoxSink({});
    m_dir.reset();
}

void tst_RecentFiles::list_data()
{
    // Steps: "open NAME" adds it (an Open or a Save), "gone NAME" takes it off, "clear", and
    // "other NAME" adds it through another copy of the program.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // The number of steps that put a new list file on disk, so a row also fails when a step writes
    // without need.
    QTest::addColumn<int>("writes");

    QTest::newRow("newest first") << QStringList{"open a", "open b", "open c"} << QStringList{"c", "b", "a"} << 3;
    QStringList twelve;
    QStringList lastTen;
    for (int i = 1; i <= 12; ++i) {
        twelve << QStringLiteral("open f%1").arg(i);
        // Steps f1 to f12 leave f12 down to f3: the two oldest fall off the end, and prepending
        // builds the newest-first order. All twelve steps count as writes, since each changes the
        // list even when it is full.
        if (i > 2)
            lastTen.prepend(QStringLiteral("f%1").arg(i));
    }
    QTest::newRow("ten at most") << twelve << lastTen << 12;
    QTest::newRow("a file opened twice") << QStringList{"open a", "open b", "open a"} << QStringList{"a", "b"} << 3;
    // Opening "b" again leaves it where it is, at the front, so the third step adds no write. In
    // the row above, "a" has to move from second place to first, which does cost one.
    QTest::newRow("the first opened again writes nothing")
        << QStringList{"open a", "open b", "open b"} << QStringList{"b", "a"} << 2;
    QTest::newRow("a missing file taken off") << QStringList{"open a", "open b", "gone a"} << QStringList{"b"} << 3;
    QTest::newRow("taking off one not listed writes nothing")
        << QStringList{"open a", "gone b"} << QStringList{"a"} << 1;
    QTest::newRow("Clear List") << QStringList{"open a", "open b", "clear"} << QStringList{} << 3;
    QTest::newRow("Clear List of no list writes nothing") << QStringList{"clear"} << QStringList{} << 0;
    // The second open must start from what is on disk, not from a remembered list: "a", then "x,
    // a" from the other copy, then "b, x, a". A remembered list would give "b, a" and lose "x".
    QTest::newRow("another copy wrote meanwhile")
        << QStringList{"open a", "other x", "open b"} << QStringList{"b", "x", "a"} << 3;
    QTest::newRow("another copy cleared meanwhile")
        << QStringList{"open a", "open b", "other clear", "open c"} << QStringList{"c"} << 4;
}

void tst_RecentFiles::list()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QFETCH(int, writes);

    RecentFileList recent(folder());
    // Two objects on one folder stand for two running copies of the program; they share nothing
    // but the file.
    RecentFileList otherCopy(folder());
    int written = 0;
    for (const QString &step : steps) {
        // Everything after the first blank. For "clear" this is empty and unused; "other clear"
        // would yield the name "clear", which is why that step is compared whole before the
        // general "other " prefix is tried.
        const QString name = step.section(QLatin1Char(' '), 1);
        // A write is recognised by a new inode at the list's path. That works because the list is
        // replaced by another file and not rewritten in place, and it catches a replacement even
        // when the bytes are the same.
        const ino_t before = inodeOf(listPath());
        std::optional<QString> failure;
        if (step.startsWith(QLatin1String("open ")))
            failure = recent.add(path(name));
        else if (step.startsWith(QLatin1String("gone ")))
            failure = recent.remove(path(name));
        else if (step == QLatin1String("clear"))
            failure = recent.clear();
        else if (step == QLatin1String("other clear"))
            failure = otherCopy.clear();
        else if (step.startsWith(QLatin1String("other ")))
            failure = otherCopy.add(path(name));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        if (inodeOf(listPath()) != before)
            ++written;
    }
    QStringList paths;
    for (const QString &name : expected)
        paths << path(name);
    QCOMPARE(recent.files(), paths);
    QCOMPARE(written, writes);
    // Kept between runs.
    QCOMPARE(RecentFileList(folder()).files(), paths);
}

void tst_RecentFiles::noFolderKeepsNothing()
{
    // Braces, because with parentheses this line would declare a function. With no folder to write
    // to, add() still reports no failure and the list just stays empty.
    RecentFileList recent{QString()};
    QCOMPARE(recent.add(path(QStringLiteral("a"))), std::nullopt);
    QCOMPARE(recent.files(), QStringList());
}

void tst_RecentFiles::fileText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("one a line") << QByteArray("/a/b.txt\n/c d.txt\n") << QStringList{"/a/b.txt", "/c d.txt"};
    QTest::newRow("no end of line") << QByteArray("/a.txt") << QStringList{"/a.txt"};
    // Of six lines two survive: blank and relative ones are dropped, and the second "/a.txt" goes
    // because the first has already taken its place in the order.
    QTest::newRow("blank and relative lines, twice the same")
        << QByteArray("\n/a.txt\nrel.txt\n\n/a.txt\n/b.txt\n") << QStringList{"/a.txt", "/b.txt"};
    QByteArray many;
    QStringList firstTen;
    // Lines /f0 to /f13 are read down to /f9. The file holds the newest first, so cutting the tail
    // drops the oldest.
    for (int i = 0; i < 14; ++i) {
        many += "/f" + QByteArray::number(i) + '\n';
        if (i < 10)
            firstTen << QStringLiteral("/f%1").arg(i);
    }
    QTest::newRow("more than ten") << many << firstTen;
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void tst_RecentFiles::fileText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, files);
    QCOMPARE(RecentFiles::fromText(text), files);
    // The round trip holds because the expected lists are already in their final form: absolute,
    // without duplicates and at most ten long.
    QCOMPARE(RecentFiles::fromText(RecentFiles::toText(files)), files);
}

void tst_RecentFiles::menuCaption_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("first") << 0 << QStringLiteral("/x/notes.txt") << QStringLiteral("&1 notes.txt");
    QTest::newRow("ninth") << 8 << QStringLiteral("/x/a.txt") << QStringLiteral("&9 a.txt");
    // The index counts from 0 and the digit from 1, so index 8 shows 9 and index 9 would need 10;
    // it gets the single key 0 instead.
    QTest::newRow("tenth takes 0") << 9 << QStringLiteral("/x/a.txt") << QStringLiteral("&0 a.txt");
    // Qt takes a lone ampersand in menu text as the mark of a shortcut letter, so one that belongs
    // to the file's name has to be doubled.
    QTest::newRow("an ampersand shows as one") << 1 << QStringLiteral("/x/R&D.txt") << QStringLiteral("&2 R&&D.txt");
}

void tst_RecentFiles::menuCaption()
{
    QFETCH(int, index);
    QFETCH(QString, fileName);
    QFETCH(QString, caption);
    QCOMPARE(RecentFiles::menuCaption(index, fileName), caption);
}

void tst_RecentFiles::start()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    auto dialogs = std::make_unique<FakeFileDialogs>(m_windows->mainWindow());
    dialogs->keepErrors = true;
    // Taken before the move below, after which the local pointer is empty.
    m_dialogs = dialogs.get();
    m_windows->mainWindow()->document()->setFileDialogs(std::move(dialogs));
    m_windows->showMain();
}

QMenu *tst_RecentFiles::recentMenu() const
{
    QMenu *menu = MenuItems::menuItem(m_windows->mainWindow(), QStringLiteral("OpenRecent1"))->menu();
    // No popup is opened; callers that change the list file call this method again to see the
    // result.
    emit menu->aboutToShow(); // as opening it does
    return menu;
}

void tst_RecentFiles::menuShowsTheList()
{
    QVERIFY(writeBytes(path(QStringLiteral("here.txt")), "here"));
    const QString gone = path(QStringLiteral("gone.txt"));
    // gone.txt is listed but was not created, so its entry must appear and be disabled.
    QVERIFY(writeBytes(listPath(), QFile::encodeName(path(QStringLiteral("here.txt")) + u'\n' + gone + u'\n')));
    start();

    QMenu *menu = recentMenu();
    const QList<QAction *> items = menu->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->text(), QStringLiteral("&1 here.txt"));
    QCOMPARE(items[0]->toolTip(), path(QStringLiteral("here.txt")));
    QVERIFY(items[0]->isEnabled());
    QCOMPARE(items[1]->text(), QStringLiteral("&2 gone.txt"));
    QCOMPARE(items[1]->toolTip(), gone);
    QVERIFY(!items[1]->isEnabled());
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3]->text(), QStringLiteral("&Clear List"));
    QVERIFY(items[3]->isEnabled());
    // Captions hold just the file's name, so the full path is in the tool tip, and QMenu shows
    // tool tips of its actions only when told to.
    QVERIFY(menu->toolTipsVisible());

    // Another copy's list shows the next time the menu opens.
    QVERIFY(writeBytes(listPath(), QFile::encodeName(gone + u'\n')));
    QCOMPARE(recentMenu()->actions().first()->text(), QStringLiteral("&1 gone.txt"));
}

void tst_RecentFiles::choosingOneOpensIt()
{
    QVERIFY(writeBytes(path(QStringLiteral("first.txt")), "first"));
    QVERIFY(writeBytes(path(QStringLiteral("second.txt")), "caf\xe9\r\nsecond"));
    // Added in this order, first.txt ends up on top and second.txt at index 1, the entry chosen
    // below. Opening it must then swap the two.
    RecentFileList(folder()).add(path(QStringLiteral("second.txt")));
    RecentFileList(folder()).add(path(QStringLiteral("first.txt")));
    start();
    QVERIFY(m_windows->mainWindow()->textArea->toPlainText().isEmpty());

    recentMenu()->actions().at(1)->trigger();
    MainWindow *window = m_windows->mainWindow();
    QCOMPARE(window->document()->fileName(), path(QStringLiteral("second.txt")));
    QCOMPARE(TextAreaText::documentText(window->textArea), QStringLiteral(u"café\r\nsecond"));
    QVERIFY(m_dialogs->shown.isEmpty()); // no file dialog
    QVERIFY(m_errors.isEmpty());
    // Retried for a while, since the list may be brought up to date from the event loop after the
    // document has opened. The extra parentheses keep the macro from splitting the braces at the
    // comma.
    QTRY_COMPARE(RecentFileList(folder()).files(),
                 (QStringList{path(QStringLiteral("second.txt")), path(QStringLiteral("first.txt"))}));
}

void tst_RecentFiles::fileGoneSinceTheMenuShowed()
{
    const QString gone = path(QStringLiteral("gone.txt"));
    QVERIFY(writeBytes(gone, "soon gone"));
    QVERIFY(writeBytes(path(QStringLiteral("kept.txt")), "kept"));
    RecentFileList(folder()).add(path(QStringLiteral("kept.txt")));
    RecentFileList(folder()).add(gone);
    start();
    QAction *item = recentMenu()->actions().first();
    QVERIFY(item->isEnabled());
    // Removed after the menu was filled, so the entry is still enabled and the loss shows only
    // when the file is opened.
    QVERIFY(QFile::remove(gone));

    item->trigger();
    QCOMPARE(m_errors,
             QStringList{
                 QStringLiteral("Cannot open file %1: it is no longer there, and was taken off the list.").arg(gone)});
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
    QCOMPARE(RecentFileList(folder()).files(), QStringList{path(QStringLiteral("kept.txt"))});
}

void tst_RecentFiles::clearList()
{
    RecentFileList(folder()).add(path(QStringLiteral("a.txt")));
    start();
    QMenu *menu = recentMenu();
    menu->actions().last()->trigger();
    QCOMPARE(RecentFileList(folder()).files(), QStringList());
    const QList<QAction *> items = recentMenu()->actions();
    // With no files left there is no separator either, just a disabled Clear List.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0]->objectName(), QStringLiteral("ClearRecent1"));
    QVERIFY(!items[0]->isEnabled());
}

void tst_RecentFiles::openedAndSavedFilesGoFirst()
{
    QVERIFY(writeBytes(path(QStringLiteral("opened.txt")), "opened"));
    start();
    Document *document = m_windows->mainWindow()->document();
    // Answers in the order in which the dialogs ask: the first for Open, the second for Save As.
    m_dialogs->choices = {path(QStringLiteral("opened.txt")), path(QStringLiteral("saved.txt"))};
    m_windows->mainWindow()->runCommand(MenuTable::Command::Open);
    QTRY_COMPARE(RecentFileList(folder()).files(), QStringList{path(QStringLiteral("opened.txt"))});
    m_windows->mainWindow()->runCommand(MenuTable::Command::SaveAs);
    QCOMPARE(document->fileName(), path(QStringLiteral("saved.txt")));
    QTRY_COMPARE(RecentFileList(folder()).files(),
                 (QStringList{path(QStringLiteral("saved.txt")), path(QStringLiteral("opened.txt"))}));
    // A file that cannot be read is no recent article.
    m_dialogs->choices = {path(QStringLiteral("missing.txt"))};
    m_windows->mainWindow()->runCommand(MenuTable::Command::Open);
    // A late update of the list would come from the event loop, so it gets time to happen; without
    // the wait the size could be checked too early and a wrong entry missed.
    QTest::qWait(20);
    QCOMPARE(RecentFileList(folder()).files().size(), 2);
}

QTEST_MAIN(tst_RecentFiles)
#include "tst_recentfiles.moc"
