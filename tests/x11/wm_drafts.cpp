// SPDX-License-Identifier: MIT
// Drafts as an author meets them, with the real program under a window manager: text typed with
// real keys survives kill -9, the signals of a logout and Alt+F4, and comes back at the next start
// as one step of the undo history (Ctrl+Z the file as saved, Ctrl+Shift+Z the text, Ctrl+S saves
// it); Ctrl+Z after that and closing keep the draft, and so does Ctrl+O of another file; File >
// Unsaved Drafts opens and discards drafts by keys; a saved text leaves no draft, even when the
// program is killed right after the save; a second running copy takes nothing of the first's.
#include "../TestFiles.h"
#include "RunningProgram.h"
#include "X11Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <csignal>

using TestFiles::readBytes;
using TestFiles::writeBytes;
using X11Tools::run;

// One run of the program, with its state folder where the test says.
using Program = RunningProgram;

class tst_WmDrafts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textSurvivesTheEnd_data();
    void textSurvivesTheEnd();
    void savedTextLeavesNoDraft();
    void undoAfterRecoveryKeepsTheDraft();
    void openAnotherKeepsTheDraft();
    void unsavedDraftsOpensAndDiscards();
    void killedRightAfterSaveLeavesNoStaleDraft();
    void fileChangedMeanwhile();
    void twoCopiesKeepTheirOwn();
    void emptyUntitledJournalHidesNothing();
    void largeArticle();
    void unwritableFolder();

private:
    QString stateHome() const { return m_dir->filePath(QStringLiteral("state")); }
    QString draftFolder() const { return stateHome() + QStringLiteral("/vellora-dtp"); }
    QStringList journals() const { return QDir(draftFolder()).entryList({QStringLiteral("*.draft")}, QDir::Files); }
    // Started again with the file: the text came back over the file as saved.
    // `restoredStart` and `restoredEnd` are how the text that comes back begins and ends.
    void checkBroughtBack(const QString &file, const QByteArray &saved, const QByteArray &restoredStart,
                          const QByteArray &restoredEnd);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_WmDrafts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_WmDrafts::cleanup()
{
    m_dir.reset();
}

void tst_WmDrafts::checkBroughtBack(const QString &file, const QByteArray &saved, const QByteArray &restoredStart,
                                    const QByteArray &restoredEnd)
{
    Program again(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(again.activate());
    // Ctrl+Z: the file as saved.
    QVERIFY(again.keys({QStringLiteral("ctrl+z"), QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(file), saved, 20000);
    // Ctrl+Shift+Z: the text again, and Ctrl+S saves it.
    QVERIFY(again.keys({QStringLiteral("ctrl+shift+z"), QStringLiteral("ctrl+s")}));
    // The save waits until the journal knows of it: with a large article, until its base copy,
    // begun by the redo, is on disk.
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(file) != saved, 20000);
    QVERIFY2(readBytes(file).startsWith(restoredStart), readBytes(file).left(80).constData());
    QVERIFY(readBytes(file).endsWith(restoredEnd));
    QVERIFY(again.keys({QStringLiteral("alt+F4")}));
    QVERIFY(again.endedWell());
    QVERIFY2(journals().isEmpty(), qPrintable(journals().join(u',')));
}

void tst_WmDrafts::textSurvivesTheEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("commands"); // after typing "abc"
    QTest::addColumn<QByteArray>("typedStart");
    QTest::newRow("kill -9 a second later") << "kill" << QStringList() << QByteArray("abc");
    QTest::newRow("Alt+F4 at once") << "alt+F4" << QStringList() << QByteArray("abc");
    QTest::newRow("SIGTERM at once, after a chord")
        << "term" << QStringList{QStringLiteral("ctrl+b")} << QByteArray("abc<b></b>");
    QTest::newRow("SIGHUP at once, after a dialog")
        << "hup" << QStringList{QStringLiteral("ctrl+h"), QStringLiteral("Return")} << QByteArray("abc<br>\r\n<hr");
    QTest::newRow("SIGINT at once") << "int" << QStringList() << QByteArray("abc");
    QTest::newRow("File > Exit") << "exit" << QStringList() << QByteArray("abc");
}

void tst_WmDrafts::textSurvivesTheEnd()
{
    QFETCH(QString, end);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, typedStart);
    const QString file = m_dir->filePath(QStringLiteral("article.txt"));
    const QByteArray saved("saved line\r\nsecond line");
    QVERIFY(writeBytes(file, saved));
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("abc")));
        if (!commands.isEmpty())
            QVERIFY(program.keys(commands));
        if (end == "kill") {
            // A draft is at most a second behind once typing pauses.
            QTest::qWait(2500);
            program.signal(SIGKILL);
            QVERIFY(program.ended(5000));
        } else if (end == "alt+F4") {
            QVERIFY(program.keys({QStringLiteral("alt+F4")}));
            QVERIFY(program.endedWell()); // nothing asks
        } else if (end == "exit") {
            QVERIFY(program.keys({QStringLiteral("alt+f"), QStringLiteral("x")}));
            QVERIFY(program.endedWell());
        } else {
            program.signal(end == "term" ? SIGTERM : end == "hup" ? SIGHUP : SIGINT);
            QVERIFY(program.endedWell());
        }
    }
    QCOMPARE(readBytes(file), saved);
    QCOMPARE(journals().size(), 1);
    checkBroughtBack(file, saved, typedStart, saved);
}

void tst_WmDrafts::savedTextLeavesNoDraft()
{
    const QString file = m_dir->filePath(QStringLiteral("saved.txt"));
    QVERIFY(writeBytes(file, "text"));
    Program program(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(program.activate());
    QVERIFY(program.type(QStringLiteral("new ")));
    QTest::qWait(1500);
    QCOMPARE(journals().size(), 1);
    QVERIFY(program.keys({QStringLiteral("ctrl+s"), QStringLiteral("alt+F4")}));
    QVERIFY(program.endedWell());
    QCOMPARE(readBytes(file), QByteArray("new text"));
    QVERIFY(journals().isEmpty());
    QVERIFY(QDir(draftFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Ctrl+Z after a recovery, as the status bar invites, then closed: the draft holds the newest
// text all the same, and the next start brings it back.
void tst_WmDrafts::undoAfterRecoveryKeepsTheDraft()
{
    const QString file = m_dir->filePath(QStringLiteral("recovered.txt"));
    const QByteArray saved("as saved");
    QVERIFY(writeBytes(file, saved));
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("typed ")));
        program.signal(SIGTERM);
        QVERIFY(program.endedWell());
    }
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.keys({QStringLiteral("ctrl+z"), QStringLiteral("alt+F4")}));
        QVERIFY(program.endedWell());
    }
    QCOMPARE(readBytes(file), saved);
    QCOMPARE(journals().size(), 1);
    checkBroughtBack(file, saved, QByteArray("typed as saved"), saved);
}

// Typed, then Ctrl+O of another file, and closed: the first file's text stays a draft, which a
// start with that file brings back.
void tst_WmDrafts::openAnotherKeepsTheDraft()
{
    const QString first = m_dir->filePath(QStringLiteral("first.txt"));
    const QString second = m_dir->filePath(QStringLiteral("second.txt"));
    QVERIFY(writeBytes(first, "first"));
    QVERIFY(writeBytes(second, "second"));
    {
        Program program(stateHome(), {QStringLiteral("--"), first});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("typed ")));
        QVERIFY(program.open(second));
        // The second file is shown, and the keys are the text area's again.
        QVERIFY(program.type(QStringLiteral("x")));
        QVERIFY(program.keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(second), QByteArray("xsecond"), 20000);
        QVERIFY(program.keys({QStringLiteral("alt+F4")}));
        QVERIFY(program.endedWell());
    }
    QCOMPARE(readBytes(first), QByteArray("first"));
    QCOMPARE(journals().size(), 1);
    checkBroughtBack(first, QByteArray("first"), QByteArray("typed first"), QByteArray("first"));
}

// File > Unsaved Drafts, driven by keys: Enter opens the draft listed first over its file, and
// Discard... removes another once the author says Yes.
void tst_WmDrafts::unsavedDraftsOpensAndDiscards()
{
    const QString first = m_dir->filePath(QStringLiteral("a.txt"));
    const QString second = m_dir->filePath(QStringLiteral("b.txt"));
    QVERIFY(writeBytes(first, "A text"));
    QVERIFY(writeBytes(second, "B text"));
    Program program(stateHome(), {QStringLiteral("--"), first});
    QVERIFY(program.activate());
    QVERIFY(program.type(QStringLiteral("typed ")));
    QVERIFY(program.open(second));
    QVERIFY(program.type(QStringLiteral("b ")));
    QTest::qWait(1500);
    QCOMPARE(journals().size(), 2);

    // The list holds the drafts of files other than the one shown: the first file's alone.
    QVERIFY(program.keys({QStringLiteral("alt+f"), QStringLiteral("d")}));
    QVERIFY(program.waitForBox());
    QVERIFY(program.keysToBox({QStringLiteral("Return")}));
    QVERIFY(program.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(first), QByteArray("typed A text"), 20000);

    // Now the second file's draft is the other one; it goes only after Yes.
    QVERIFY(program.keys({QStringLiteral("alt+f"), QStringLiteral("d")}));
    QVERIFY(program.waitForBox());
    QVERIFY(program.keysToBox({QStringLiteral("alt+d")}));
    QTest::qWait(1000); // the question
    QVERIFY(program.keysToBox({QStringLiteral("alt+y")}));
    QTRY_COMPARE_WITH_TIMEOUT(journals().size(), 0, 10000);
    QVERIFY(program.keysToBox({QStringLiteral("Escape")}));
    QVERIFY(program.keys({QStringLiteral("alt+F4")}));
    QVERIFY(program.endedWell());
    QCOMPARE(readBytes(first), QByteArray("typed A text"));
    QCOMPARE(readBytes(second), QByteArray("B text"));
}

// Killed at once after Ctrl+S: the journal knew of the save before the file changed, so the next
// start lays no older text over the saved one.
void tst_WmDrafts::killedRightAfterSaveLeavesNoStaleDraft()
{
    const QString file = m_dir->filePath(QStringLiteral("killed.txt"));
    QVERIFY(writeBytes(file, "text"));
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("first ")));
        QTest::qWait(2500); // on disk
        QVERIFY(program.type(QStringLiteral("second ")));
        QVERIFY(program.keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE(readBytes(file), QByteArray("first second text"));
        program.signal(SIGKILL);
        QVERIFY(program.ended(5000));
    }
    Program again(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(again.activate());
    // Whatever the window shows is saved: it is the file as saved.
    QVERIFY(again.keys({QStringLiteral("ctrl+s"), QStringLiteral("alt+F4")}));
    QVERIFY(again.endedWell());
    QCOMPARE(readBytes(file), QByteArray("first second text"));
    QVERIFY2(journals().isEmpty(), qPrintable(journals().join(u',')));
}

// The draft comes back whole over the file as it now is, which Ctrl+Z shows.
void tst_WmDrafts::fileChangedMeanwhile()
{
    const QString file = m_dir->filePath(QStringLiteral("changed.txt"));
    QVERIFY(writeBytes(file, "as loaded"));
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("typed ")));
        program.signal(SIGTERM);
        QVERIFY(program.endedWell());
    }
    QVERIFY(writeBytes(file, "written by another program"));
    checkBroughtBack(file, QByteArray("written by another program"), QByteArray("typed as loaded"),
                     QByteArray("typed as loaded"));
}

void tst_WmDrafts::twoCopiesKeepTheirOwn()
{
    const QString file = m_dir->filePath(QStringLiteral("shared.txt"));
    QVERIFY(writeBytes(file, "shared"));
    Program first(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(first.activate());
    QVERIFY(first.type(QStringLiteral("first ")));
    QTest::qWait(2500);
    QCOMPARE(journals().size(), 1);
    {
        // The second copy finds the first one's draft held: it shows the file as it is.
        Program second(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(second.activate());
        QVERIFY(second.type(QStringLiteral("second ")));
        QVERIFY(second.keys({QStringLiteral("alt+F4")}));
        QVERIFY(second.endedWell());
    }
    QCOMPARE(journals().size(), 2);
    first.signal(SIGKILL);
    QVERIFY(first.ended(5000));
    // The latest draft comes back at a start (the second copy's); the first copy's only when asked for.
    Program third(stateHome(), {});
    QVERIFY(third.activate());
    QVERIFY(third.keys({QStringLiteral("ctrl+s"), QStringLiteral("alt+F4")}));
    QVERIFY(third.endedWell());
    QCOMPARE(readBytes(file), QByteArray("second shared"));
    QCOMPARE(journals().size(), 1);
    // The first copy's draft is older than the text saved from the second's: a start shows the
    // file as saved, and File > Unsaved Drafts opens that draft when the author asks for it.
    Program fourth(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(fourth.activate());
    QVERIFY(fourth.keys({QStringLiteral("ctrl+s")}));
    QTest::qWait(1000);
    QCOMPARE(readBytes(file), QByteArray("second shared"));
    QVERIFY(fourth.keys({QStringLiteral("alt+f"), QStringLiteral("d")}));
    QVERIFY(fourth.waitForBox());
    QVERIFY(fourth.keysToBox({QStringLiteral("Return")}));
    QVERIFY(fourth.keys({QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(file), QByteArray("first shared"), 20000);
    QVERIFY(fourth.keys({QStringLiteral("alt+F4")}));
    QVERIFY(fourth.endedWell());
    QVERIFY2(journals().isEmpty(), qPrintable(journals().join(u',')));
}

// Killed right after Ctrl+N and the first keys of an untitled text: the untitled document's
// journal, whose header is written before its first edits, may hold none of them. It never hides
// the draft of the file typed in before: a start without a file brings that back, and the empty
// journal goes.
void tst_WmDrafts::emptyUntitledJournalHidesNothing()
{
    const QString file = m_dir->filePath(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "A text"));
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("typed ")));
        QTest::qWait(2500); // on disk
        QCOMPARE(journals().size(), 1);
        QVERIFY(program.keys({QStringLiteral("ctrl+n")}));
        QVERIFY(program.type(QStringLiteral("untitled text")));
        QTRY_COMPARE_WITH_TIMEOUT(journals().size(), 2, 10000);
        program.signal(SIGKILL);
        QVERIFY(program.ended(5000));
    }
    // Whether or not its first edits reached it before the kill, the untitled journal is cut back
    // to its header, as a kill between the two writes leaves it.
    int cut = 0;
    for (const QString &name : journals()) {
        const QString path = draftFolder() + QLatin1Char('/') + name;
        QByteArray journal = readBytes(path);
        constexpr qsizetype Start = 14;          // the journal's first line
        constexpr qsizetype UntitledHeader = 49; // a header record naming no file
        if (journal.size() < Start + 8 || qFromLittleEndian<quint32>(journal.constData() + Start) != UntitledHeader)
            continue;
        journal.truncate(Start + 8 + UntitledHeader);
        QVERIFY(writeBytes(path, journal));
        ++cut;
    }
    QCOMPARE(cut, 1);
    {
        Program again(stateHome(), {});
        QVERIFY(again.activate());
        QVERIFY(again.keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(file), QByteArray("typed A text"), 10000);
        QVERIFY(again.keys({QStringLiteral("alt+F4")}));
        QVERIFY(again.endedWell());
    }
    QVERIFY2(journals().isEmpty(), qPrintable(journals().join(u',')));
}

void tst_WmDrafts::largeArticle()
{
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    QByteArray saved;
    for (int line = 0; saved.size() < 10 * 1024 * 1024; ++line)
        saved += "line " + QByteArray::number(line) + " <b>caf\xe9</b> of a large article\r\n";
    QVERIFY(writeBytes(file, saved));
    {
        Program program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("abc")));
        // The copy of the file goes to disk with the first change (a while on a busy disk); the
        // journal's edits a second after that.
        QTRY_VERIFY_WITH_TIMEOUT(!journals().isEmpty(), 20000);
        QTest::qWait(2500);
        program.signal(SIGKILL);
        QVERIFY(program.ended(5000));
    }
    checkBroughtBack(file, saved, QByteArray("abc"), saved);
}

void tst_WmDrafts::unwritableFolder()
{
    // The state folder would have to be made under a plain file: nothing can be kept, whoever runs
    // the test, and the program works as before.
    QVERIFY(writeBytes(stateHome(), "a file"));
    const QString file = m_dir->filePath(QStringLiteral("plain.txt"));
    QVERIFY(writeBytes(file, "plain"));
    Program program(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(program.activate());
    QVERIFY(program.type(QStringLiteral("still ")));
    QTest::qWait(1500);
    QVERIFY(program.keys({QStringLiteral("ctrl+s"), QStringLiteral("alt+F4")}));
    QVERIFY(program.endedWell());
    QCOMPARE(readBytes(file), QByteArray("still plain"));
}

QTEST_MAIN(tst_WmDrafts)
#include "wm_drafts.moc"
