// SPDX-License-Identifier: MIT
// Drafts on the roads that authors take less often, with the real program under a window manager:
// keys typed while a large article goes in or its draft comes back survive kill -9 as soon as any
// other key would; two copies killed on one file and a save after them never let the older draft
// come back over the saved text; and a Replace All of some hundred thousand matches comes back
// after a crash, and lets the program end, within seconds.
#include "../TestFiles.h"
#include "RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

using TestFiles::readBytes;
using TestFiles::writeBytes;

namespace {

// How a file begins, without reading a large one whole.
QByteArray startOf(const QString &path, qint64 size = 256)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray("<unreadable>");
}

QByteArray largeArticle(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + 64);
    for (int line = 0; bytes.size() < size; ++line)
        bytes += "line " + QByteArray::number(line) + " <b>caf\xe9</b> of a large article\r\n";
    return bytes;
}

} // namespace

class tst_WmDraftsFar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keysDuringALargeLoadSurvive_data();
    void keysDuringALargeLoadSurvive();
    void keysAsALargeDraftComesBackSurviveAKillASecondLater_data();
    void keysAsALargeDraftComesBackSurviveAKillASecondLater();
    void keysAsALargeArticleGoesInSurviveAKillASecondLater_data();
    void keysAsALargeArticleGoesInSurviveAKillASecondLater();
    void olderDraftNeverOverTheSavedText();
    void replaceAllOfManyMatches();

private:
    void typeAsItGoesInAndKill(const QString &file, const QString &other, const QString &keys, int journalsBeforeOpen);
    void saveAfterAStart(const QString &file, const QByteArray &expected);
    QString stateHome() const { return m_dir->filePath(QStringLiteral("state")); }
    QString draftFolder() const { return stateHome() + QStringLiteral("/vellora-dtp"); }
    QStringList journals() const { return QDir(draftFolder()).entryList({QStringLiteral("*.draft")}, QDir::Files); }
    qint64 journalBytes() const
    {
        qint64 total = 0;
        for (const QFileInfo &info : QDir(draftFolder()).entryInfoList({QStringLiteral("*.draft")}, QDir::Files))
            total += info.size();
        return total;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_WmDraftsFar::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_WmDraftsFar::cleanup()
{
    m_dir.reset();
}

// Started with the file, or with `other` whose unsaved text makes `journals` drafts before the file
// is opened over it; the keys typed as the file goes in, and the program killed a second later.
void tst_WmDraftsFar::typeAsItGoesInAndKill(const QString &file, const QString &other, const QString &keys,
                                            int journalsBeforeOpen)
{
    RunningProgram program(stateHome(), {QStringLiteral("--"), other.isEmpty() ? file : other});
    QVERIFY(program.activate());
    if (!other.isEmpty()) {
        QVERIFY(program.type(QStringLiteral("unsaved ")));
        QTRY_COMPARE_WITH_TIMEOUT(journals().size(), journalsBeforeOpen, 10000);
        QVERIFY(program.open(file));
    }
    QVERIFY(program.type(keys));
    QTest::qWait(1000);
    program.signal(SIGKILL);
    QVERIFY(program.ended(5000));
}

// A start with the file, Ctrl+S and Alt+F4: the file is then exactly that.
void tst_WmDraftsFar::saveAfterAStart(const QString &file, const QByteArray &expected)
{
    RunningProgram again(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(again.activate());
    QVERIFY(again.keys({QStringLiteral("ctrl+s")}));
    QTRY_VERIFY2_WITH_TIMEOUT(startOf(file).startsWith(expected.left(16)), startOf(file, 40).constData(), 30000);
    QVERIFY(again.keys({QStringLiteral("alt+F4")}));
    QVERIFY(again.endedWell(30000));
    QCOMPARE(readBytes(file), expected);
}

void tst_WmDraftsFar::keysDuringALargeLoadSurvive_data()
{
    QTest::addColumn<bool>("withDraft"); // started with the article, whose draft comes back
    QTest::newRow("typed as the window maps, while the draft comes back") << true;
    QTest::newRow("typed while File > Open reads the article") << false;
}

// Keys typed while the article goes in wait for it (and for its draft), and are not kept waiting
// again once they are in: they are on disk as soon as the draft that they go in is, a moment later,
// not a second after.
void tst_WmDraftsFar::keysDuringALargeLoadSurvive()
{
    QFETCH(bool, withDraft);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QString small = m_dir->filePath(QStringLiteral("small.txt"));
    const QByteArray saved = largeArticle(50 * 1024 * 1024);
    QVERIFY(writeBytes(file, saved));
    QVERIFY(writeBytes(small, "small"));
    if (withDraft) {
        RunningProgram program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("first ")));
        QTest::qWait(5000); // the load, and the draft's first second
        program.signal(SIGTERM);
        QVERIFY(program.endedWell());
    }
    {
        RunningProgram program(stateHome(), {QStringLiteral("--"), withDraft ? file : small});
        QVERIFY(program.activate());
        if (!withDraft) {
            QVERIFY(program.type(QStringLiteral("unsaved ")));
            QTRY_COMPARE_WITH_TIMEOUT(journals().size(), 1, 10000);
            QVERIFY(program.open(file));
        }
        QCOMPARE(journals().size(), 1);
        const QString former = journals().first();
        QVERIFY(program.type(withDraft ? QStringLiteral("abc") : QStringLiteral("QQQ")));
        // The draft that the keys go in is begun once they are in (its copy of the article first).
        QTRY_VERIFY_WITH_TIMEOUT(journals().size() > 1 || journals() != QStringList{former}, 30000);
        QTest::qWait(300);
        program.signal(SIGKILL);
        QVERIFY(program.ended(5000));
    }
    QCOMPARE(startOf(file), saved.left(256));
    RunningProgram again(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(again.activate());
    QVERIFY(again.keys({QStringLiteral("ctrl+s")}));
    const QByteArray typed = withDraft ? QByteArray("abc") : QByteArray("QQQ");
    QTRY_VERIFY2_WITH_TIMEOUT(startOf(file).contains(typed), startOf(file, 40).constData(), 30000);
    if (withDraft)
        QVERIFY2(startOf(file).contains("first "), startOf(file, 40).constData());
    QVERIFY(again.keys({QStringLiteral("alt+F4")}));
    QVERIFY(again.endedWell(30000));
}

void tst_WmDraftsFar::keysAsALargeDraftComesBackSurviveAKillASecondLater_data()
{
    QTest::addColumn<bool>("opened"); // by File > Open over unsaved text, not named at the start
    QTest::newRow("typed as the window maps") << false;
    QTest::newRow("typed as File > Open's dialog closes") << true;
}

// Keys typed while a large article goes in and its draft comes back reach that draft's journal on
// disk within a second, as any other key does: killed then, a start brings back the draft's text
// with the keys after it, and the save after that is byte for byte.
void tst_WmDraftsFar::keysAsALargeDraftComesBackSurviveAKillASecondLater()
{
    QFETCH(bool, opened);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QString small = m_dir->filePath(QStringLiteral("small.txt"));
    const QByteArray saved = largeArticle(50 * 1024 * 1024);
    QVERIFY(writeBytes(file, saved));
    QVERIFY(writeBytes(small, "small"));
    {
        RunningProgram program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.type(QStringLiteral("first ")));
        QTest::qWait(5000); // the load, and the draft's first second
        program.signal(SIGTERM);
        QVERIFY(program.endedWell());
    }
    QCOMPARE(journals().size(), 1);
    typeAsItGoesInAndKill(file, opened ? small : QString(), QStringLiteral("abc"), 2);
    QCOMPARE(startOf(file), saved.left(256));
    saveAfterAStart(file, "first abc" + saved);
}

void tst_WmDraftsFar::keysAsALargeArticleGoesInSurviveAKillASecondLater_data()
{
    QTest::addColumn<bool>("opened"); // by File > Open over unsaved text, not named at the start
    QTest::newRow("typed as the window maps") << false;
    QTest::newRow("typed as File > Open's dialog closes") << true;
}

// Keys typed while the rest of the article still goes in reach its draft on disk within a second,
// as any other key does, at the caret's place.
void tst_WmDraftsFar::keysAsALargeArticleGoesInSurviveAKillASecondLater()
{
    QFETCH(bool, opened);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QString small = m_dir->filePath(QStringLiteral("small.txt"));
    const QByteArray saved = largeArticle(50 * 1024 * 1024);
    QVERIFY(writeBytes(file, saved));
    QVERIFY(writeBytes(small, "small"));
    typeAsItGoesInAndKill(file, opened ? small : QString(), QStringLiteral("QQQ"), 1);
    QCOMPARE(startOf(file), saved.left(256));
    saveAfterAStart(file, "QQQ" + saved);
}

// Copy A and copy B on one file, each with a draft, killed; copy C brings B's (the newer) back and
// saves it, and is killed: a start after that shows the file as C saved it, never A's older text
// over it, and A's draft stays to be found.
void tst_WmDraftsFar::olderDraftNeverOverTheSavedText()
{
    const QString file = m_dir->filePath(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    {
        RunningProgram first(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(first.activate());
        QVERIFY(first.type(QStringLiteral("fromA ")));
        QTRY_COMPARE_WITH_TIMEOUT(journals().size(), 1, 10000);
        QTest::qWait(1500);
        RunningProgram second(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(second.activate());
        QVERIFY(second.type(QStringLiteral("fromB ")));
        QTRY_COMPARE_WITH_TIMEOUT(journals().size(), 2, 10000);
        QTest::qWait(1500);
        first.signal(SIGKILL);
        QVERIFY(first.ended(5000));
        second.signal(SIGKILL);
        QVERIFY(second.ended(5000));
    }
    {
        RunningProgram third(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(third.activate());
        QVERIFY(third.keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(file), QByteArray("fromB text"), 10000);
        third.signal(SIGKILL);
        QVERIFY(third.ended(5000));
    }
    for (int start = 0; start < 2; ++start) {
        RunningProgram again(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(again.activate());
        QVERIFY(again.keys({QStringLiteral("ctrl+s"), QStringLiteral("alt+F4")}));
        QVERIFY(again.endedWell());
        QCOMPARE(readBytes(file), QByteArray("fromB text"));
        QCOMPARE(journals().size(), 1);
    }
}

// A Replace All of 300,000 matches, the window closed at once: the program ends within seconds,
// with the text in its draft; a start after kill -9 brings it back within seconds, and ends as
// quickly when closed.
void tst_WmDraftsFar::replaceAllOfManyMatches()
{
    const QString file = m_dir->filePath(QStringLiteral("matches.txt"));
    QByteArray saved;
    for (int line = 0; line < 100000; ++line)
        saved += "the cat and the dog of the house\r\n";
    QVERIFY(writeBytes(file, saved));
    QByteArray replaced = saved;
    replaced.replace("the ", "a ");
    {
        RunningProgram program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.keys({QStringLiteral("ctrl+shift+h")}));
        QVERIFY(program.type(QStringLiteral("the ")));
        QVERIFY(program.keys({QStringLiteral("Tab")}));
        QVERIFY(program.type(QStringLiteral("a ")));
        QVERIFY(program.keys({QStringLiteral("alt+a")}));
        // The step's ranges are on their way to the journal: then closed.
        QTRY_VERIFY_WITH_TIMEOUT(journalBytes() > 1024 * 1024, 30000);
        QVERIFY(program.keys({QStringLiteral("alt+F4")}));
        QVERIFY(program.endedWell(10000));
    }
    QCOMPARE(readBytes(file), saved);
    QCOMPARE(journals().size(), 1);
    {
        RunningProgram program(stateHome(), {QStringLiteral("--"), file});
        QVERIFY(program.activate());
        QVERIFY(program.keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(file), replaced, 20000);
        // A step more, and killed.
        QVERIFY(program.type(QStringLiteral("x")));
        QTest::qWait(2500);
        program.signal(SIGKILL);
        QVERIFY(program.ended(5000));
    }
    RunningProgram program(stateHome(), {QStringLiteral("--"), file});
    QVERIFY(program.activate());
    QVERIFY(program.keys({QStringLiteral("ctrl+z"), QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(file), replaced, 20000);
    QVERIFY(program.keys({QStringLiteral("ctrl+shift+z"), QStringLiteral("alt+F4")}));
    QVERIFY(program.endedWell(10000));
    QCOMPARE(journals().size(), 1);
}

QTEST_MAIN(tst_WmDraftsFar)
#include "wm_drafts_far.moc"
