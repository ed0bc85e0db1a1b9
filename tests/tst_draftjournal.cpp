// SPDX-License-Identifier: MIT
// The drafts' journal without a window: what a start brings back over the file as it is on disk
// (the journal knows every save), damage said and never read past, the ranges that compaction and
// far-apart steps write, writes that fail on a full disk or a failing flush and are tried again,
// a draft taken over and the older one, leftovers of a killed write, a dying copy's lock, and
// folders created for this user alone whatever the umask.
#include "CodePage.h"
#include "DraftDisk.h"
#include "DraftFolder.h"
#include "DraftJournal.h"
#include "DraftKeeper.h"
#include "DraftKeyLog.h"
#include "DraftWriter.h"
#include "EditBuffer.h"
#include "TakenDrafts.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using DraftJournal::Edit;
using DraftJournal::Recovery;
using DraftJournal::SavePoint;
using TakenDrafts::takeDraft;
using TakenDrafts::textOf;
using TestFiles::readBytes;
using TestFiles::writeBytes;

// QFETCH and addColumn carry values in a QVariant, which needs the enum known as a meta type.
Q_DECLARE_METATYPE(Recovery::Outcome)

namespace {

// Gives the permission bits with the set-id and sticky bits, or -1 if the path cannot be read.
// lstat looks at a link itself, not at what it points to.
int mode(const QString &path)
{
    struct stat status {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Hidden files are included because temporaries have names that begin with a dot, and a test must
// see one left behind.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Gives an empty string unless there is exactly one journal, so a stray second draft makes the
// caller's checks fail instead of picking one by chance. Names beginning with a dot are not
// matched, as QDir::Hidden is not given.
QString journalIn(const QString &folder)
{
    const QStringList journals = QDir(folder).entryList({QStringLiteral("*.draft")}, QDir::Files);
    return journals.size() == 1 ? folder + QLatin1Char('/') + journals.first() : QString();
}

// Builds a journal's bytes without a Writer. A save is put after as many edits as it names: with
// three edits and saves at 0 and 2, the order is save, edit, edit, save, edit. The saves must be
// sorted by that number; one that is out of order or beyond the last edit is left out, with those
// after it.
QByteArray journalOf(const QByteArray &base, const QList<Edit> &edits, const QList<SavePoint> &saves = {})
{
    QByteArray journal =
        DraftJournal::journalStart() +
        DraftJournal::encodeHeader({QStringLiteral("/a.txt"), 1, base.size(), DraftJournal::baseHash(base)});
    qsizetype saved = 0;
    // Runs one step past the last edit, so that a save made after all of them is written too.
    for (qsizetype i = 0; i <= edits.size(); ++i) {
        while (saved < saves.size() && saves[saved].edits == i)
            journal += DraftJournal::encodeSave(saves[saved++]);
        if (i < edits.size())
            journal += DraftJournal::encodeEdit(edits[i]);
    }
    return journal;
}

// A save is known by the number of edits before it and by the size and hash of the bytes that went
// into the file.
SavePoint saveOf(qsizetype edits, const QByteArray &bytes)
{
    return {edits, bytes.size(), DraftJournal::baseHash(bytes)};
}

QByteArray bytesOf(const QString &text)
{
    return ArticleFile::encodeArticleText(text).bytes;
}

// A disk that fills up or stops flushing when the test says.
class FaultyDisk : public DraftJournal::Disk
{
public:
    // Atomic, so that a test can switch a fault while a write is running on another thread.
    std::atomic<bool> full = false;
    std::atomic<bool> failingFlush = false;
    std::atomic<bool> failingFolderFlush = false;

    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (full) {
            // As a disk that fills in the middle of a record does: part of it goes in.
            if (size > 1 && DraftJournal::Disk::write(fd, data, size / 2) < 0)
                return -1;
            // Set after the partial write, which may change errno itself. A record of 100 bytes
            // leaves 50 in the file and is still reported as failed, so the writer has to deal
            // with the torn half.
            errno = ENOSPC;
            return -1;
        }
        return DraftJournal::Disk::write(fd, data, size);
    }
    int fdatasync(int fd) override
    {
        // Unlike a full disk, this leaves the written bytes whole in the file; they are just not
        // promised to be on the disk.
        if (failingFlush) {
            errno = EIO;
            return -1;
        }
        return DraftJournal::Disk::fdatasync(fd);
    }
    int syncFolder(const QString &folder) override
    {
        // Stands apart from the file's own flush, so that a test can have a draft's contents
        // flushed while its name in the folder may still be lost.
        if (failingFolderFlush) {
            errno = EIO;
            return -1;
        }
        return DraftJournal::Disk::syncFolder(folder);
    }
};

} // namespace

class tst_DraftJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsRoundTrip();
    void heldKeysFollowTheEdits_data();
    void heldKeysFollowTheEdits();
    void baseHashIsSha256_data();
    void baseHashIsSha256();
    void damageIsSaid_data();
    void damageIsSaid();
    void recovery_data();
    void recovery();
    void changedRanges_data();
    void changedRanges();
    void openingText_data();
    void openingText();

    void writerRecordsSaves();
    void compactionWritesTheRangesOnce();
    void compactionAfterASaveKeepsWhatFollows();
    void failedWritesAreTriedAgainAndTold_data();
    void failedWritesAreTriedAgainAndTold();
    void failedFolderFlushKeepsTheFormerDraft();
    void takenDraftGoesOnlyOnceReplaced_data();
    void takenDraftGoesOnlyOnceReplaced();
    void heldKeysGoToTheDraftComingBack_data();
    void heldKeysGoToTheDraftComingBack();
    void olderDraftsOfTheSameFile_data();
    void olderDraftsOfTheSameFile();
    void leftoversOfAKilledWriteAreRemoved();
    void everyDraftIsListed();
    void draftsWrittenInQuickSuccessionAreListedInOrder();
    void lockOfAnEndingCopyIsWaitedFor_data();
    void lockOfAnEndingCopyIsWaitedFor();
    void foldersArePrivateWhateverTheUmask_data();
    void foldersArePrivateWhateverTheUmask();

    void farApartStepsAreKeptAsRanges_data();
    void farApartStepsAreKeptAsRanges();
    void keeperRecordsASave();
    void draftGoesOnlyWhenItsTextIsSafelySaved_data();
    void draftGoesOnlyWhenItsTextIsSafelySaved();
    void steadyTypingLagsASecondAtMost();

private:
    // Not created here: the code under test has to make it, and keeperRecordsASave() relies on it
    // being absent until something is typed.
    QString folder() const { return m_dir->filePath(QStringLiteral("state/vellora-dtp")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DraftJournal::init()
{
    // A new folder for each test and each data row, so no draft of one can be taken by the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_DraftJournal::cleanup()
{
    m_dir.reset();
}

// Journal records ---------------------------------------------------------------------------------

void tst_DraftJournal::recordsRoundTrip()
{
    const QList<Edit> edits{{0, 0, QStringLiteral("plain \u00e9\u201c\u2029line")}, // the code page
                            {1, 2, QStringLiteral("LF\n and \u2603")},              // UTF-16
                            {0, 1, QString()}};
    const QList<SavePoint> saves{saveOf(0, "base"), saveOf(2, "saved")};
    QByteArray journal = journalOf("base", edits, saves) + DraftJournal::encodeReplaced(QStringLiteral("0123abcd")) +
                         DraftJournal::encodeOvertaken(QStringLiteral("4567efgh"));
    const DraftJournal::Journal parsed = DraftJournal::parseJournal(journal);
    QVERIFY(!parsed.damaged);
    QCOMPARE(parsed.edits, edits);
    QCOMPARE(parsed.saves, saves);
    QCOMPARE(parsed.replaces, QStringList{QStringLiteral("0123abcd")});
    QCOMPARE(parsed.overtakenBy, QStringLiteral("4567efgh"));
    // Text that the code page holds takes a byte a character.
    QCOMPARE(DraftJournal::encodeEdit({0, 0, QString(1000, QLatin1Char('a'))}).size(), 8 + 9 + 1000);
}

// Keys held while a draft came back follow its edits; nothing is recorded after them, and a
// program that knows journals of the first kind only reads nothing of them.
void tst_DraftJournal::heldKeysFollowTheEdits_data()
{
    using DraftJournal::HeldKey;
    using DraftJournal::HeldKeys;
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("editsRead");
    QTest::addColumn<QList<HeldKeys>>("heldKeys");
    QTest::addColumn<bool>("damaged");
    const QByteArray runA(DraftJournal::RunIdSize, 'a');
    const QByteArray runB(DraftJournal::RunIdSize, 'b');
    const QList<HeldKey> typed{{Qt::Key_A, 0, QStringLiteral("a")},
                               {Qt::Key_Eacute, quint32(Qt::ShiftModifier), QStringLiteral("\u00c9")},
                               {Qt::Key_Backspace, 0, QStringLiteral("\b")},
                               {Qt::Key_Return, quint32(Qt::KeypadModifier), QStringLiteral("\r")},
                               {Qt::Key_Tab, 0, QStringLiteral("\t")},
                               {Qt::Key_unknown, 0, QStringLiteral("\u2603\U0001F600")}};
    const QByteArray edits = journalOf("base", {{0, 0, "x"}, {1, 0, "y"}});
    QTest::newRow("after the edits") << edits + DraftJournal::encodeHeldKeys(runA, typed) << 2
                                     << QList<HeldKeys>{{runA, typed}} << false;
    QTest::newRow("two runs, in order") << edits + DraftJournal::encodeHeldKeys(runA, typed.first(1)) +
                                               DraftJournal::encodeHeldKeys(runB, typed.mid(1))
                                        << 2 << QList<HeldKeys>{{runA, typed.first(1)}, {runB, typed.mid(1)}} << false;
    QTest::newRow("marked overtaken after them")
        << edits + DraftJournal::encodeHeldKeys(runA, typed) + DraftJournal::encodeOvertaken(QStringLiteral("n")) << 2
        << QList<HeldKeys>{{runA, typed}} << false;
    QTest::newRow("cut short by a crash")
        << (edits + DraftJournal::encodeHeldKeys(runA, typed)).chopped(3) << 2 << QList<HeldKeys>{} << false;
    QTest::newRow("an edit after them") << edits + DraftJournal::encodeHeldKeys(runA, typed) +
                                               DraftJournal::encodeEdit({0, 0, "z"})
                                        << 2 << QList<HeldKeys>{{runA, typed}} << true;
    QTest::newRow("a save after them") << edits + DraftJournal::encodeHeldKeys(runA, typed) +
                                              DraftJournal::encodeSave(saveOf(2, "xybase"))
                                       << 2 << QList<HeldKeys>{{runA, typed}} << true;
    QByteArray firstKind = edits + DraftJournal::encodeHeldKeys(runA, typed);
    firstKind.replace(0, DraftJournal::journalStart().size(), "VelloraDraft1\n");
    QTest::newRow("in a journal of the first kind") << firstKind << 0 << QList<HeldKeys>{} << true;
}

void tst_DraftJournal::heldKeysFollowTheEdits()
{
    QFETCH(QByteArray, journal);
    QFETCH(int, editsRead);
    QFETCH(QList<DraftJournal::HeldKeys>, heldKeys);
    QFETCH(bool, damaged);
    const DraftJournal::Journal parsed = DraftJournal::parseJournal(journal);
    QCOMPARE(parsed.edits.size(), editsRead);
    QCOMPARE(parsed.heldKeys, heldKeys);
    QCOMPARE(parsed.damaged, damaged);
    // Whole records end where the next would be appended.
    QVERIFY(parsed.end <= journal.size());
    if (!damaged)
        QCOMPARE(DraftJournal::parseJournal(journal.first(parsed.end)).heldKeys, heldKeys);
    // Keys that the file does not hold come back over it, though it holds the edits already.
    if (!damaged && editsRead == 2) {
        DraftJournal::Journal saved = parsed;
        saved.saves = {saveOf(2, "xybase")};
        const QByteArray file = "xybase";
        const Recovery recovery = DraftJournal::planRecovery(saved, QByteArray("base"), file.size(),
                                                             [&file] { return DraftJournal::baseHash(file); });
        QCOMPARE(recovery.outcome, heldKeys.isEmpty() ? Recovery::Outcome::Nothing : Recovery::Outcome::OntoFile);
        QVERIFY(recovery.edits.isEmpty());
        QCOMPARE(recovery.heldKeys, heldKeys);
    }
}

// Drafts written by earlier runs, and the whole-file check at start, hash the base with SHA-256:
// the digest must be that one, whatever computes it.
void tst_DraftJournal::baseHashIsSha256_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QByteArray large;
    for (int i = 0; i < 3 * 1024 * 1024 + 7; ++i)
        large.append(char(i * 131 % 251));
    QTest::newRow("3 MB and odd bytes") << large << QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex();
}

void tst_DraftJournal::baseHashIsSha256()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, digest);
    QCOMPARE(DraftJournal::baseHash(bytes).toHex(), digest);
}

void tst_DraftJournal::damageIsSaid_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("editsRead");
    QTest::addColumn<bool>("damaged");
    const QByteArray whole = journalOf("", {{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}});
    // The length of the last record, used below to find where the one before it ends.
    const qsizetype last = DraftJournal::encodeEdit({2, 0, "c"}).size();
    QByteArray middle = whole;
    // Flips one bit three bytes before the end of the second record. The first edit is still read;
    // the third, though whole, must not be, since it was made on text that the second had changed.
    middle[whole.size() - last - 3] = char(middle[whole.size() - last - 3] ^ 0x40);
    // Eight zero bytes stand where a record should begin, with a real record after them. Zeros
    // that run to the end are a harmless tail instead, as a row below shows.
    const QByteArray empty = journalOf("", {{0, 0, "a"}}) + QByteArray(8, '\0') + DraftJournal::encodeEdit({1, 0, "b"});
    // The first journals held their text as UTF-16 only.
    const auto firstKind = [](QByteArray journal) {
        // Swaps only the opening mark and leaves the records as they are, so the rows that use it
        // choose their text to fit or not to fit the older kind.
        return journal.replace(0, DraftJournal::journalStart().size(), "VelloraDraft1\n");
    };
    QTest::newRow("whole") << whole << 3 << false;
    // The third record lacks its last three bytes. A write cut off at the end is what a crash
    // leaves, so the two edits before it count and nothing is called damaged.
    QTest::newRow("last record cut short by a crash") << whole.left(whole.size() - 3) << 2 << false;
    QTest::newRow("zeros after the last record") << whole + QByteArray(40, '\0') << 3 << false;
    QTest::newRow("a record in the middle damaged") << middle << 1 << true;
    QTest::newRow("a record of no length, others after it") << empty << 1 << true;
    // The save claims five edits before it where there is one. Trusting it would bring back the
    // wrong edits after a save.
    QTest::newRow("a save that does not follow its edits")
        << journalOf("", {{0, 0, "a"}}) + DraftJournal::encodeSave(saveOf(5, "x")) << 1 << true;
    QTest::newRow("edits before any header")
        << DraftJournal::journalStart() + DraftJournal::encodeEdit({0, 0, "a"}) << 0 << true;
    // The snowman is not in the code page, so these edits are encoded as UTF-16, which the first
    // kind can hold.
    QTest::newRow("a journal of the first kind")
        << firstKind(journalOf("", {{0, 0, "\u2603"}, {1, 0, "\u2603"}})) << 2 << false;
    // Plain letters are encoded in the code page, a record unknown under the older mark, so
    // reading stops at the very first edit.
    QTest::newRow("a record that the first kind did not have") << firstKind(whole) << 0 << true;
}

void tst_DraftJournal::damageIsSaid()
{
    QFETCH(QByteArray, journal);
    QFETCH(int, editsRead);
    QFETCH(bool, damaged);
    const DraftJournal::Journal parsed = DraftJournal::parseJournal(journal);
    QCOMPARE(parsed.edits.size(), editsRead);
    QCOMPARE(parsed.damaged, damaged);
}

// The rules a start follows: the file on disk decides which edits come back.
void tst_DraftJournal::recovery_data()
{
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QList<SavePoint>>("saves");
    QTest::addColumn<QByteArray>("file"); // "<none>" for no file
    QTest::addColumn<Recovery::Outcome>("outcome");
    QTest::addColumn<QString>("expected"); // the file's text with the edits, or the whole text
    QTest::addColumn<bool>("damaged");
    const QByteArray base("one two");
    const QList<Edit> typed{{3, 0, " and"}, {0, 0, "<b>"}, {14, 0, "</b>"}}; // "<b>one and two</b>"
    using O = Recovery::Outcome;
    QTest::newRow("file as the draft began: all the edits")
        << typed << QList<SavePoint>{} << base << O::OntoFile << QStringLiteral("<b>one and two</b>") << false;
    QTest::newRow("no edits: nothing") << QList<Edit>{} << QList<SavePoint>{} << base << O::Nothing << QString()
                                       << false;
    QTest::newRow("saved, then killed before the draft went: nothing")
        << typed << QList<SavePoint>{saveOf(3, "<b>one and two</b>")} << QByteArray("<b>one and two</b>") << O::Nothing
        << QString() << false;
    QTest::newRow("saved, then typed: the edits after the save")
        << typed << QList<SavePoint>{saveOf(1, "one and two")} << QByteArray("one and two") << O::OntoFile
        << QStringLiteral("<b>one and two</b>") << false;
    QTest::newRow("two saves, the later one never reached the file")
        << typed << QList<SavePoint>{saveOf(1, "one and two"), saveOf(2, "<b>one and two")} << QByteArray("one and two")
        << O::OntoFile << QStringLiteral("<b>one and two</b>") << false;
    QTest::newRow("changed by another program: the whole text")
        << typed << QList<SavePoint>{saveOf(1, "one and two")} << QByteArray("someone else's") << O::Whole
        << QStringLiteral("<b>one and two</b>") << false;
    QTest::newRow("the same size as the save, other bytes: the whole text")
        << typed << QList<SavePoint>{saveOf(1, "one and two")} << QByteArray("one and tw0") << O::Whole
        << QStringLiteral("<b>one and two</b>") << false;
    QTest::newRow("removed: the whole text") << typed << QList<SavePoint>{} << QByteArray("<none>") << O::Whole
                                             << QStringLiteral("<b>one and two</b>") << false;
    QTest::newRow("an edit that does not fit: the ones before it, and said")
        << QList<Edit>{{3, 0, " and"}, {99, 0, "far"}, {0, 0, "x"}} << QList<SavePoint>{} << QByteArray("<none>")
        << O::Whole << QStringLiteral("one and two") << true;
}

void tst_DraftJournal::recovery()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(QList<SavePoint>, saves);
    QFETCH(QByteArray, file);
    QFETCH(Recovery::Outcome, outcome);
    QFETCH(QString, expected);
    QFETCH(bool, damaged);
    const QByteArray base("one two");
    const bool none = file == "<none>";
    int hashed = 0;
    const Recovery recovery = DraftJournal::planRecovery(DraftJournal::parseJournal(journalOf(base, edits, saves)),
                                                         base, none ? -1 : file.size(), [&] {
                                                             ++hashed;
                                                             return DraftJournal::baseHash(file);
                                                         });
    QCOMPARE(recovery.outcome, outcome);
    QCOMPARE(recovery.damaged, damaged);
    QVERIFY(hashed <= 1); // a large file is hashed once at most
    if (outcome == Recovery::Outcome::OntoFile)
        QCOMPARE(DraftJournal::replay(DraftJournal::textForBytes(file), recovery.edits).value(), expected);
    if (outcome == Recovery::Outcome::Whole)
        QCOMPARE(recovery.text, expected);
}

void tst_DraftJournal::changedRanges_data()
{
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QList<Edit>>("more");
    QTest::addColumn<int>("ranges");
    const int end = 100000;
    QTest::newRow("wrapped far apart") << QList<Edit>{} << QList<Edit>{{0, 0, "<b>"}, {end + 3, 0, "</b>"}} << 2;
    QTest::newRow("the wrap taken back") << QList<Edit>{{0, 0, "<b>"}, {end + 3, 0, "</b>"}}
                                         << QList<Edit>{{end + 3, 4, {}}, {0, 3, {}}} << 2;
    QTest::newRow("typed and rubbed out")
        << QList<Edit>{} << QList<Edit>{{10, 0, "abc"}, {11, 1, {}}, {500, 2, "Z"}, {10, 2, {}}} << 1;
    QTest::newRow("everything removed and typed anew") << QList<Edit>{} << QList<Edit>{{0, end, "new"}} << 1;
    QTest::newRow("edits after a save") << QList<Edit>{{50, 0, "saved"}} << QList<Edit>{{50, 5, {}}, {9000, 1, "q"}}
                                        << 2;
}

void tst_DraftJournal::changedRanges()
{
    QFETCH(QList<Edit>, edits);
    QFETCH(QList<Edit>, more);
    QFETCH(int, ranges);
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QChar(u'a' + i % 26);
    const std::optional<QList<Edit>> changed = DraftJournal::changedRanges(text, edits, more);
    QVERIFY(changed);
    QCOMPARE(changed->size(), ranges);
    const QString from = DraftJournal::replay(text, edits).value();
    QCOMPARE(DraftJournal::replay(from, *changed).value(), DraftJournal::replay(from, more).value());
    qsizetype written = 0;
    for (const Edit &edit : *changed)
        written += edit.inserted.size();
    QVERIFY2(written <= 10, qPrintable(QString::number(written)));
    // Found from the text's length alone, as a start does for a large article, they are the same.
    QCOMPARE(DraftJournal::changedRanges(text.size(), edits, more), changed);
    // Taken back by the ranges that put back what they replaced (a save while steps are undone).
    const QString to = DraftJournal::replay(from, *changed).value();
    QCOMPARE(DraftJournal::replay(to, DraftJournal::reversedRanges(from, *changed)).value(), from);
}

// Writer ------------------------------------------------------------------------------------------

// How a draft's text begins, from the start of its base alone: exact as far as it goes.
void tst_DraftJournal::openingText_data()
{
    QTest::addColumn<QByteArray>("baseStart");
    QTest::addColumn<qint64>("baseSize");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the whole base, no edits")
        << QByteArray("one\r\ntwo") << qint64(8) << QList<Edit>{} << QStringLiteral("one\u2029two");
    QTest::newRow("an edit inside") << QByteArray("one two") << qint64(7) << QList<Edit>{{4, 3, "2"}}
                                    << QStringLiteral("one 2");
    QTest::newRow("the base goes on: its last character may be half a CR LF")
        << QByteArray("one\r") << qint64(100) << QList<Edit>{} << QStringLiteral("one");
    QTest::newRow("an edit beyond what is known")
        << QByteArray("abcdef") << qint64(100) << QList<Edit>{{50, 2, "x"}} << QStringLiteral("abcde");
    QTest::newRow("an edit at the end of what is known")
        << QByteArray("abcdef") << qint64(100) << QList<Edit>{{5, 0, "X"}} << QStringLiteral("abcdeX");
    QTest::newRow("an edit reaching beyond it")
        << QByteArray("abcdef") << qint64(100) << QList<Edit>{{2, 10, "Z"}} << QStringLiteral("abZ");
    QTest::newRow("untitled") << QByteArray() << qint64(0) << QList<Edit>{{0, 0, "new"}, {0, 0, "a "}}
                              << QStringLiteral("a new");
    QTest::newRow("a hostile edit ends it")
        << QByteArray("abc") << qint64(3) << QList<Edit>{{-1, 0, "x"}, {0, 0, "y"}} << QStringLiteral("abc");
}

void tst_DraftJournal::openingText()
{
    QFETCH(QByteArray, baseStart);
    QFETCH(qint64, baseSize);
    QFETCH(QList<Edit>, edits);
    QFETCH(QString, expected);
    QCOMPARE(DraftJournal::openingText(baseStart, baseSize, edits), expected);
}

void tst_DraftJournal::writerRecordsSaves()
{
    const QByteArray base("hello world");
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/h.txt"), base);
        writer.append({{5, 0, ","}});
        QVERIFY(writer.recordSave("hello, world").get());
        writer.append({{12, 0, "!"}});
        writer.wait();
    }
    std::optional<DraftJournal::TakenDraft> draft = takeDraft(folder(), [](const auto &) { return true; });
    QVERIFY(draft);
    QCOMPARE(draft->saves, QList<SavePoint>{saveOf(1, "hello, world")});
    const QString file = m_dir->filePath(QStringLiteral("h.txt"));
    QVERIFY(writeBytes(file, "hello, world"));
    const Recovery recovery = draft->recovery(readBytes(file));
    QCOMPARE(recovery.outcome, Recovery::Outcome::OntoFile);
    QCOMPARE(recovery.edits, (QList<Edit>{{12, 0, "!"}}));
}

// A large article with one change at each end: compacting writes what changed, never the article
// between them; and the save it knows of is still known after.
void tst_DraftJournal::compactionWritesTheRangesOnce()
{
    QByteArray base;
    while (base.size() < 400000)
        base += "a line of the article\r\n";
    const QString baseText = DraftJournal::textForBytes(base);
    const QList<Edit> wrap{{0, 0, "<b>"}, {int(baseText.size()) + 3, 0, "</b>"}};
    const QByteArray saved = bytesOf(DraftJournal::replay(baseText, wrap).value());
    const QList<Edit> typing{{1000, 0, QStringLiteral("typed")}, {1000, 5, QString()}};
    qint64 appended = DraftJournal::journalStart().size() + 200;
    {
        DraftJournal::Writer writer(folder());
        writer.setCompactionSize(64 * 1024);
        writer.begin(QStringLiteral("/large.txt"), base);
        writer.append(wrap);
        QVERIFY(writer.recordSave(saved).get());
        // Typing and rubbing out in the middle, far more journal than difference.
        for (int round = 0; round < 3000; ++round)
            writer.append(typing);
        writer.append({{2000, 0, QStringLiteral("kept")}});
        writer.wait();
        for (const Edit &edit : wrap + typing)
            appended +=
                DraftJournal::encodeEdit(edit).size() * (edit.inserted == "typed" || edit.removed == 5 ? 3000 : 1);
        // Each compaction wrote a few records, never the article.
        QVERIFY2(writer.journalBytesWritten() < appended + 4096,
                 qPrintable(QStringLiteral("%1 written, %2 appended").arg(writer.journalBytesWritten()).arg(appended)));
    }
    QCOMPARE(filesIn(folder()).size(), 2); // no temporary left behind
    std::optional<DraftJournal::TakenDraft> draft = takeDraft(folder(), [](const auto &) { return true; });
    QVERIFY(draft);
    QCOMPARE(textOf(*draft).value(), DraftJournal::replay(baseText, wrap + QList<Edit>{{2000, 0, "kept"}}).value());
    QVERIFY2(draft->edits.size() < 3000, qPrintable(QString::number(draft->edits.size())));
    // Over the saved file, only what came after the save comes back.
    QCOMPARE(draft->saves.size(), 1);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    QVERIFY(writeBytes(file, saved));
    const Recovery recovery = draft->recovery(readBytes(file));
    QCOMPARE(recovery.outcome, Recovery::Outcome::OntoFile);
    QCOMPARE(DraftJournal::replay(DraftJournal::textForBytes(saved), recovery.edits).value(), textOf(*draft).value());
}

// Keys typed one at a time before a save become one range when the journal is compacted after it:
// the save then follows that one range, and what was typed after the save, and after a save that
// follows the compaction, still comes back.
void tst_DraftJournal::compactionAfterASaveKeepsWhatFollows()
{
    const QList<Edit> keys{{0, 0, "a"}, {1, 0, "b"}, {2, 0, "c"}};
    const QByteArray firstSave("abctext");
    QList<Edit> typedAfter;
    for (int key = 0; key < 12; ++key)
        typedAfter.append({int(firstSave.size()) + key, 0, "x"});
    const QByteArray secondSave = firstSave + QByteArray(12, 'x');
    {
        DraftJournal::Writer writer(folder());
        writer.setCompactionSize(256); // reached a few keys after the save
        writer.begin(QStringLiteral("/k.txt"), QByteArray("text"));
        for (const Edit &key : keys)
            writer.append({key});
        QVERIFY(writer.recordSave(firstSave).get());
        for (const Edit &key : typedAfter)
            writer.append({key});
        QVERIFY(writer.recordSave(secondSave).get());
        writer.append({{int(secondSave.size()), 0, "y"}});
        writer.wait();
    }
    const DraftJournal::Journal journal = DraftJournal::parseJournal(readBytes(journalIn(folder())));
    QVERIFY(!journal.damaged);
    QVERIFY2(journal.edits.size() < keys.size() + typedAfter.size(), "the journal was not compacted");
    QCOMPARE(journal.saves.size(), 2);
    QCOMPARE(journal.saves.first().edits, 1); // the three keys, as one range
    std::optional<DraftJournal::TakenDraft> draft = takeDraft(folder(), [](const auto &) { return true; });
    QVERIFY(draft);
    QVERIFY(!draft->damaged);
    // Over either save, what came after it comes back.
    for (const QByteArray &saved : {firstSave, secondSave}) {
        const Recovery recovery = draft->recovery(saved);
        QCOMPARE(recovery.outcome, Recovery::Outcome::OntoFile);
        QCOMPARE(DraftJournal::replay(DraftJournal::textForBytes(saved), recovery.edits).value(),
                 QString::fromLatin1(secondSave + "y"));
    }
}

void tst_DraftJournal::failedWritesAreTriedAgainAndTold_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a full disk") << "full";
    QTest::newRow("a failing flush") << "flush";
}

void tst_DraftJournal::failedWritesAreTriedAgainAndTold()
{
    QFETCH(QString, fault);
    auto disk = std::make_shared<FaultyDisk>();
    const auto breakDisk = [&](bool broken) {
        if (fault == "full")
            disk->full = broken;
        else
            disk->failingFlush = broken;
    };
    QStringList told;
    int recovered = 0; // how often writing worked again after it failed
    DraftJournal::Writer writer(folder(), disk);
    writer.setFailureHandler([&told](const QString &reason) { told << reason; });
    writer.setRecoveryHandler([&recovered] { ++recovered; });
    writer.begin(QStringLiteral("/f.txt"), QByteArray("f"));
    writer.append({{1, 0, "1"}});
    writer.wait();
    QVERIFY(told.isEmpty());
    QCOMPARE(recovered, 0);
    breakDisk(true);
    writer.append({{2, 0, "2"}});
    writer.append({{3, 0, "3"}});
    QVERIFY(!writer.recordSave("f123").get()); // the save must not go on
    writer.wait();
    QCOMPARE(told.size(), 1); // once, when it started failing
    QCOMPARE(recovered, 0);
    breakDisk(false);
    writer.append({{4, 0, "4"}});
    writer.wait();
    QCOMPARE(recovered, 1);
    // Everything, the edits that failed included, is in the journal now, and whole.
    DraftJournal::Journal journal = DraftJournal::parseJournal(readBytes(journalIn(folder())));
    QVERIFY(!journal.damaged);
    QCOMPARE(DraftJournal::replay(QStringLiteral("f"), journal.edits).value(), QStringLiteral("f1234"));
    QCOMPARE(journal.saves.size(), 1);
    QCOMPARE(told.size(), 1);
    // Failing again after it worked is told again.
    breakDisk(true);
    writer.append({{5, 0, "5"}});
    writer.wait();
    QCOMPARE(told.size(), 2);
    breakDisk(false);
    writer.append({{6, 0, "6"}});
    writer.append({{7, 0, "7"}});
    writer.wait();
    QCOMPARE(recovered, 2); // once each time
}

void tst_DraftJournal::failedFolderFlushKeepsTheFormerDraft()
{
    // The new draft's own bytes can be written here; what fails is making its name in the folder
    // lasting.
    auto disk = std::make_shared<FaultyDisk>();
    QStringList told;
    DraftJournal::Writer writer(folder(), disk);
    writer.setFailureHandler([&told](const QString &reason) { told << reason; });
    writer.begin(QStringLiteral("/one.txt"), QByteArray("one"));
    writer.append({{0, 0, "1"}});
    writer.wait();
    disk->failingFolderFlush = true;
    // A second begin() starts a draft for another file, and the writer would normally remove the
    // first one once the second is on disk.
    writer.begin(QStringLiteral("/two.txt"), QByteArray("two"));
    writer.append({{0, 0, "2"}});
    writer.wait();
    // The new draft may not survive a power cut, so the former one is not given up for it.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QLatin1String("power cut")), qPrintable(told.first()));
    // Both journals are still there, so whichever survives, one draft can be read at the next
    // start.
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files).size(), 2);
    disk->failingFolderFlush = false;
}

void tst_DraftJournal::takenDraftGoesOnlyOnceReplaced_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("the new draft is on disk") << false;
    QTest::newRow("the new draft could not begin") << true;
}

void tst_DraftJournal::takenDraftGoesOnlyOnceReplaced()
{
    QFETCH(bool, diskFull);
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/t.txt"), QByteArray("text"));
        writer.append({{4, 0, " typed"}});
    }
    std::optional<DraftJournal::TakenDraft> taken = takeDraft(folder(), [](const auto &) { return true; });
    QVERIFY(taken);
    const QString name = taken->name();
    {
        auto disk = std::make_shared<FaultyDisk>();
        disk->full = diskFull;
        DraftJournal::Writer writer(folder(), disk);
        writer.begin(QStringLiteral("/t.txt"), QByteArray("text"));
        writer.append({{4, 0, " typed"}});
        writer.removeTaken(std::move(*taken));
        writer.wait();
        disk->full = false;
    }
    const QStringList journals = QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files);
    QCOMPARE(journals.contains(name + QStringLiteral(".draft")), diskFull);
    std::optional<DraftJournal::TakenDraft> again = takeDraft(folder(), [](const auto &) { return true; });
    QVERIFY(again);
    QCOMPARE(textOf(*again).value(), QStringLiteral("text typed"));
    if (!diskFull)
        QCOMPARE(again->replaces, QStringList{name});
}

// Keys held while a draft comes back go to its journal, after its whole records, before it is taken
// and once it is; what another running copy holds gets none.
void tst_DraftJournal::heldKeysGoToTheDraftComingBack_data()
{
    QTest::addColumn<QString>("tail"); // what a crash left after the journal's last whole record
    QTest::addColumn<bool>("heldElsewhere");
    QTest::newRow("whole records") << QString() << false;
    QTest::newRow("a last record cut short") << QStringLiteral("torn") << false;
    QTest::newRow("zeros after the last record") << QStringLiteral("zeros") << false;
    QTest::newRow("held by another running copy") << QString() << true;
}

void tst_DraftJournal::heldKeysGoToTheDraftComingBack()
{
    QFETCH(QString, tail);
    QFETCH(bool, heldElsewhere);
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/t.txt"), QByteArray("text"));
        writer.append({{4, 0, " typed"}});
    }
    const QStringList journals = QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files);
    QCOMPARE(journals.size(), 1);
    const QString journal = folder() + QLatin1Char('/') + journals.first();
    if (tail == "torn")
        QVERIFY(writeBytes(journal, readBytes(journal) + DraftJournal::encodeEdit({0, 0, "lost"}).chopped(2)));
    else if (tail == "zeros")
        QVERIFY(writeBytes(journal, readBytes(journal) + QByteArray(40, '\0')));
    const int otherCopy = ::open(QFile::encodeName(journal).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(otherCopy >= 0);
    if (heldElsewhere)
        QCOMPARE(::flock(otherCopy, LOCK_EX | LOCK_NB), 0);

    const QByteArray run(DraftJournal::RunIdSize, 'r');
    const DraftJournal::HeldKey a{Qt::Key_A, 0, QStringLiteral("a")};
    const DraftJournal::HeldKey b{Qt::Key_B, quint32(Qt::ShiftModifier), QStringLiteral("B")};
    DraftJournal::KeyLog log(folder(), QStringLiteral("/t.txt"), run);
    log.append(a);
    log.wait();
    const auto written = [&journal] { return DraftJournal::parseJournal(readBytes(journal)); };
    QVERIFY(!written().damaged);
    QCOMPARE(written().edits.size(), 1);
    if (heldElsewhere) {
        QVERIFY(written().heldKeys.isEmpty());
        ::close(otherCopy);
        return;
    }
    ::close(otherCopy);
    QCOMPARE(written().heldKeys, (QList<DraftJournal::HeldKeys>{{run, {a}}}));
    // Taken meanwhile, as a start takes it: with the keys so far, and the next ones after them.
    std::optional<DraftJournal::TakenDraft> taken;
    {
        const std::unique_lock<std::mutex> letGo = log.letGo();
        taken = DraftJournal::Folder(folder()).take([](const auto &) { return true; }, 0);
    }
    QVERIFY(taken);
    QCOMPARE(taken->heldKeys, (QList<DraftJournal::HeldKeys>{{run, {a}}}));
    log.adopt(*taken);
    log.append(b);
    log.wait();
    QCOMPARE(written().heldKeys, (QList<DraftJournal::HeldKeys>{{run, {a}}, {run, {b}}}));
    QVERIFY(!written().damaged);
}

void tst_DraftJournal::olderDraftsOfTheSameFile_data()
{
    QTest::addColumn<QString>("older");
    QTest::addColumn<bool>("olderStays");
    QTest::newRow("taken over by the newer, left by a crash") << "replaced" << false;
    QTest::newRow("its text saved in the file") << "saved" << false;
    QTest::newRow("its own unsaved text") << "unsaved" << true;
}

void tst_DraftJournal::olderDraftsOfTheSameFile()
{
    QFETCH(QString, older);
    QFETCH(bool, olderStays);
    const QString file = m_dir->filePath(QStringLiteral("same.txt"));
    QVERIFY(writeBytes(file, "file"));
    QString olderName;
    {
        DraftJournal::Writer writer(folder());
        writer.begin(file, QByteArray("file"));
        writer.append({{4, 0, " older"}});
        if (older == "saved") {
            QVERIFY(writer.recordSave("file older").get());
            QVERIFY(writeBytes(file, "file older"));
        }
        writer.wait();
        olderName = writer.draftName();
    }
    QTest::qWait(20); // the newer is written later
    {
        DraftJournal::Writer writer(folder());
        writer.begin(file, readBytes(file));
        writer.append({{0, 0, "newer "}});
        if (older == "replaced") {
            std::optional<DraftJournal::TakenDraft> taken =
                DraftJournal::Folder(folder()).take([&](const DraftJournal::Header &h) { return h.fileName == file; });
            QVERIFY(taken);
            QCOMPARE(taken->name(), olderName);
            // The record is written, then a crash before the older one goes.
            writer.wait();
            const int fd =
                ::open(QFile::encodeName(folder() + QLatin1Char('/') + writer.draftName() + QStringLiteral(".draft"))
                           .constData(),
                       O_WRONLY | O_APPEND);
            QVERIFY(fd >= 0);
            const QByteArray record = DraftJournal::encodeReplaced(olderName);
            QCOMPARE(::write(fd, record.constData(), size_t(record.size())), ssize_t(record.size()));
            ::close(fd);
        }
        writer.wait();
    }
    std::optional<DraftJournal::TakenDraft> taken =
        takeDraft(folder(), [&](const DraftJournal::Header &h) { return h.fileName == file; });
    QVERIFY(taken);
    QVERIFY(taken->name() != olderName);
    QVERIFY(textOf(*taken).value().startsWith(QLatin1String("newer ")));
    QCOMPARE(QFileInfo::exists(folder() + QLatin1Char('/') + olderName + QStringLiteral(".draft")), olderStays);
}

void tst_DraftJournal::leftoversOfAKilledWriteAreRemoved()
{
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/kept.txt"), QByteArray("kept"));
        writer.append({{0, 0, "x"}});
    }
    // The files of a real draft, journal and base, which the cleaning must not touch.
    const QStringList kept = filesIn(folder());
    QCOMPARE(kept.size(), 2);
    // Two temporaries, of a base and of a journal, and a finished base with no journal beside it.
    for (const char *name : {".0001.base", ".0002.draft", "0003.base"})
        QVERIFY(writeBytes(folder() + QLatin1Char('/') + QLatin1String(name), QByteArray(1000, 'x')));
    // A temporary that a running copy is writing right now is locked, and stays.
    const QString busy = folder() + QStringLiteral("/.0004.base");
    QVERIFY(writeBytes(busy, "busy"));
    const int fd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // A flock lock belongs to the open file, not to the process, so opening the same path again in
    // removeLeftovers() meets it as a lock of another copy would.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    DraftJournal::Folder(folder()).removeLeftovers();
    ::close(fd);
    QStringList expected = QStringList(kept) << QStringLiteral(".0004.base");
    // Both lists are sorted the same way here, as the folder's own order by name need not agree
    // with that of QStringList.
    expected.sort();
    QStringList left = filesIn(folder());
    left.sort();
    QCOMPARE(left, expected);
}

// What a list of unsaved drafts shows: every draft, the latest first, whether another copy holds
// it and whether it can be read whole.
void tst_DraftJournal::everyDraftIsListed()
{
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/older.txt"), QByteArray("older"));
        writer.append({{0, 0, "1"}});
    }
    // Drafts are ordered by when they were written, so their times must differ.
    QTest::qWait(20);
    {
        DraftJournal::Writer writer(folder());
        // An untitled text has no file name and an empty base.
        writer.begin(QString(), QByteArray());
        writer.append({{0, 0, "untitled"}});
    }
    QTest::qWait(20);
    // Stays in scope to the end of the test, so its draft is still locked when the list is made.
    DraftJournal::Writer held(folder());
    held.begin(QStringLiteral("/held.txt"), QByteArray("held"));
    held.append({{0, 0, "2"}});
    held.wait();
    // The older one's copy of its file is gone.
    for (const QString &file : QDir(folder()).entryList({QStringLiteral("*.base")}, QDir::Files)) {
        // A base file's name does not tell which draft it serves, so it is found by its content,
        // which is the file's bytes as they are.
        if (readBytes(folder() + QLatin1Char('/') + file) == "older")
            QVERIFY(QFile::remove(folder() + QLatin1Char('/') + file));
    }
    const QList<DraftJournal::DraftInfo> drafts = DraftJournal::Folder(folder()).list();
    QCOMPARE(drafts.size(), 3);
    QCOMPARE(drafts[0].header.fileName, QStringLiteral("/held.txt"));
    QVERIFY(drafts[0].held);
    QVERIFY(!drafts[0].damaged);
    QCOMPARE(drafts[1].header.fileName, QString());
    QVERIFY(!drafts[1].held);
    QCOMPARE(drafts[2].header.fileName, QStringLiteral("/older.txt"));
    // Without its base the text cannot be rebuilt, yet the journal's header still gives the file
    // name, so the draft is listed and marked instead of being left out.
    QVERIFY(drafts[2].damaged);
}

// Drafts written within the file system's clock tick of each other (New, Open, typing on) are
// still listed the latest first, as a start without a file takes the latest.
void tst_DraftJournal::draftsWrittenInQuickSuccessionAreListedInOrder()
{
    // The first flush is slow, as on a loaded machine: the writes asked meanwhile then follow one
    // another at once, within the clock's tick.
    struct SlowFirstFlush : DraftJournal::Disk {
        bool slept = false;
        int fdatasync(int fd) override
        {
            if (!std::exchange(slept, true))
                QThread::msleep(100);
            return Disk::fdatasync(fd);
        }
    };
    DraftJournal::Writer writer(folder(), std::make_shared<SlowFirstFlush>());
    constexpr int Drafts = 12;
    for (int draft = 0; draft < Drafts; ++draft) {
        writer.begin(QStringLiteral("/d%1.txt").arg(draft), QByteArray("base"));
        writer.append({{0, 0, "x"}});
        writer.release();
    }
    writer.wait();
    const QList<DraftJournal::DraftInfo> drafts = DraftJournal::Folder(folder()).list();
    QCOMPARE(drafts.size(), Drafts);
    for (int at = 0; at < Drafts; ++at)
        QCOMPARE(drafts[at].header.fileName, QStringLiteral("/d%1.txt").arg(Drafts - 1 - at));
}

void tst_DraftJournal::lockOfAnEndingCopyIsWaitedFor_data()
{
    QTest::addColumn<bool>("ending");
    QTest::newRow("a copy that is ending") << true;
    QTest::newRow("a copy that keeps running") << false;
}

// The lock stays while the process that took it is gone and a child of it, which shares the open
// file, still ends: as a killed copy holds its drafts while it gives its memory back.
void tst_DraftJournal::lockOfAnEndingCopyIsWaitedFor()
{
    QFETCH(bool, ending);
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/held.txt"), QByteArray("held"));
        writer.append({{0, 0, "x"}});
    }
    // Worked out before the fork: the child may then keep to plain system calls, without
    // allocating memory it shares in a copied state.
    const QByteArray path = QFile::encodeName(journalIn(folder()));
    // Through this pipe the child tells that it holds the lock; without it the test could ask for
    // the draft too early and find it free.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens the journal itself, so that the lock belongs to its open file and not to
        // one of the test's. It leaves with _exit throughout, which runs none of the parent's
        // cleanup, such as removing the temporary folder.
        const int fd = ::open(path.constData(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            ::_exit(1);
        // The second child inherits the open file and with it the lock, and keeps both for 400 ms
        // after the first has gone.
        if (ending && ::fork() == 0) {
            ::usleep(400 * 1000);
            ::_exit(0);
        }
        // Written once the lock is taken and, in the ending row, the second child exists, so the
        // byte means that all is in place.
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(1);
        // Longer than the 1500 ms that the test is ready to wait, so the lock cannot come free by
        // itself in that time.
        if (!ending)
            ::usleep(3000 * 1000);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child has written. The parent's own writing end is closed first, so a child
    // that fails gives end of file here and not an endless wait.
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    ::close(ready[0]);
    // Collects the first child, so that the process that took the lock is fully gone and not left
    // as a zombie.
    if (ending)
        QCOMPARE(::waitpid(child, nullptr, 0), child);
    QElapsedTimer timer;
    timer.start();
    QList<DraftJournal::DraftInfo> held;
    // Waits up to 1500 ms, well over the 400 ms that the ending copy needs. Drafts that stay
    // locked are reported in held.
    std::optional<DraftJournal::TakenDraft> taken =
        DraftJournal::Folder(folder()).take([](const auto &) { return true; }, 1500, &held);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(taken.has_value(), ending);
    QCOMPARE(held.size(), ending ? 0 : 1);
    if (!ending) {
        QCOMPARE(held.first().header.fileName, QStringLiteral("/held.txt"));
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed))); // a running copy is not waited for
        ::kill(child, SIGKILL);
        // Reaps the killed child, so it does not outlive the test.
        QCOMPARE(::waitpid(child, nullptr, 0), child);
    }
}

void tst_DraftJournal::foldersArePrivateWhateverTheUmask_data()
{
    QTest::addColumn<int>("umask");
    QTest::newRow("000") << 0;
    QTest::newRow("022") << 022;
    // The hard case: 0700 under this umask becomes 0500, in which the owner cannot create the next
    // folder. The mode has to be put right after each step.
    QTest::newRow("277") << 0277;
}

void tst_DraftJournal::foldersArePrivateWhateverTheUmask()
{
    QFETCH(int, umask);
    const QString home = m_dir->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    const mode_t before = ::umask(mode_t(umask));
    const std::optional<QString> refused =
        DraftJournal::checkFolder(home + QStringLiteral("/.local/state/vellora-dtp"), true);
    ::umask(before);
    QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
    for (const char *folder : {"/.local", "/.local/state", "/.local/state/vellora-dtp"})
        QCOMPARE(mode(home + QLatin1String(folder)), 0700);
}

// Keeper ------------------------------------------------------------------------------------------

void tst_DraftJournal::farApartStepsAreKeptAsRanges_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("markup around a large selection") << "wrap";
    QTest::newRow("a step of ranges, its undo and redo") << "ranges";
}

// The journal replayed on the base is the text after each step, and each step writes what it
// changed, not the article between its ends.
void tst_DraftJournal::farApartStepsAreKeptAsRanges()
{
    QFETCH(QString, step);
    QByteArray base;
    while (base.size() < 300000)
        base += "a line of the article\r\n";
    EditBuffer area;
    area.setDocumentText(ArticleFile::decodeArticleBytes(base));
    DraftKeeper keeper(&area, folder());
    keeper.startBase(QStringLiteral("/far.txt"), base);
    QTest::keyClick(&area, Qt::Key_X); // the draft begins
    keeper.flush();
    const auto check = [&](const char *what) {
        keeper.flush();
        const DraftJournal::Journal journal = DraftJournal::parseJournal(readBytes(journalIn(folder())));
        QVERIFY2(DraftJournal::replay(DraftJournal::textForBytes(base), journal.edits) == area.rawText(), what);
    };
    // What the journal grows by: nothing here rewrites it.
    qint64 mark = 0;
    const auto startCounting = [&] {
        keeper.flush();
        mark = QFileInfo(journalIn(folder())).size();
    };
    const auto bytes = [&] {
        keeper.flush();
        return QFileInfo(journalIn(folder())).size() - mark;
    };
    if (step == "wrap") {
        area.selectAll();
        startCounting();
        area.ReplaceSelection(QStringLiteral("<b>") + area.SelectedText() + QStringLiteral("</b>"));
        QVERIFY2(bytes() < 200, qPrintable(QString::number(bytes())));
        check("wrapped");
        return;
    }
    const int end = area.document()->characterCount() - 1;
    startCounting();
    keeper.replaceRanges({{0, 1, "<i>"}, {end + 2, 0, "</i>"}, {5000, 4, "LINE"}});
    QVERIFY2(bytes() < 200, qPrintable(QString::number(bytes())));
    check("the step");
    // Undone, the step stays in the draft, which holds the newest text; redone, nothing is written.
    const QString stepText = area.rawText();
    startCounting();
    area.undo();
    QCOMPARE(area.rawText().left(2), QStringLiteral("xa"));
    QCOMPARE(bytes(), qint64(0));
    area.redo();
    QCOMPARE(bytes(), qint64(0));
    check("redone");
    // Typing after an undo drops the step that could have been redone: the undo is written then,
    // as the ranges it changed, with the key.
    area.undo();
    QTest::keyClick(&area, Qt::Key_Y);
    QVERIFY2(bytes() < 300, qPrintable(QString::number(bytes())));
    check("typed after the undo");
    QVERIFY(area.rawText() != stepText);
    area.undo();
    QTest::keyClick(&area, Qt::Key_Z);
    check("the typing undone, then a key");
}

void tst_DraftJournal::keeperRecordsASave()
{
    EditBuffer area;
    area.setDocumentText(QStringLiteral("saved text"));
    DraftKeeper keeper(&area, folder());
    keeper.startBase(QStringLiteral("/s.txt"), "saved text");
    // Nothing typed: no draft to tell.
    QVERIFY(keeper.recordSave("saved text").get());
    QVERIFY(!QFileInfo::exists(folder()));
    QTest::keyClicks(&area, QStringLiteral("new "));
    QVERIFY(keeper.recordSave(bytesOf(area.rawText())).get());
    QTest::keyClicks(&area, QStringLiteral("more "));
    keeper.flush();
    const DraftJournal::Journal journal = DraftJournal::parseJournal(readBytes(journalIn(folder())));
    const Recovery recovery =
        DraftJournal::planRecovery(journal, "saved text", 14, [] { return DraftJournal::baseHash("new saved text"); });
    QCOMPARE(recovery.outcome, Recovery::Outcome::OntoFile);
    QCOMPARE(DraftJournal::replay(QStringLiteral("new saved text"), recovery.edits).value(), area.rawText());
}

// The keeper's rules for a save: the draft goes only after a save that is on disk and holds its
// latest text (the newest of the history, which redo reaches); otherwise it stays, and a start
// finds in it only what the file does not hold.
void tst_DraftJournal::draftGoesOnlyWhenItsTextIsSafelySaved_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("draftStays");
    QTest::addColumn<QString>("comesBack"); // over the file as saved
    QTest::newRow("saved, on disk") << "durable" << false << QString();
    QTest::newRow("saved, not confirmed on disk") << "not-durable" << true << QString();
    QTest::newRow("typed while saving") << "typed" << true << "saved text, typed";
    QTest::newRow("not confirmed, then typed") << "not-durable-typed" << true << "saved text, typed";
    // The draft holds the text that redo reaches, which the file does not.
    QTest::newRow("undone, then saved") << "undone" << true << "saved !text";
    QTest::newRow("saved under another name, not confirmed") << "other-name" << true << QString();
}

void tst_DraftJournal::draftGoesOnlyWhenItsTextIsSafelySaved()
{
    QFETCH(QString, road);
    QFETCH(bool, draftStays);
    QFETCH(QString, comesBack);
    EditBuffer area;
    area.setDocumentText(QStringLiteral("text"));
    DraftKeeper keeper(&area, folder());
    keeper.startBase(QStringLiteral("/s.txt"), "text");
    area.moveCursor(QTextCursor::Start);
    QTest::keyClicks(&area, QStringLiteral("saved "));
    if (road == "undone") {
        QTest::keyClicks(&area, QStringLiteral("!"));
        area.undo(); // "!" is held back in the history, not in the draft's text
    }
    const QByteArray bytes = bytesOf(area.rawText());
    QVERIFY(keeper.recordSave(bytes).get());
    if (road == "typed") {
        area.moveCursor(QTextCursor::End);
        QTest::keyClicks(&area, QStringLiteral(", typed"));
    }
    const QString savedAs = road == "other-name" ? QStringLiteral("/other.txt") : QStringLiteral("/s.txt");
    keeper.saved(savedAs, bytes, road == "durable" || road == "typed" || road == "undone");
    if (road == "not-durable-typed") {
        area.moveCursor(QTextCursor::End);
        QTest::keyClicks(&area, QStringLiteral(", typed"));
    }
    keeper.flush();
    const QString journal = journalIn(folder());
    QCOMPARE(!journal.isEmpty(), draftStays);
    if (!draftStays)
        return;
    const DraftJournal::Journal kept = DraftJournal::parseJournal(readBytes(journal));
    QCOMPARE(kept.header->fileName, QStringLiteral("/s.txt"));
    const Recovery recovery =
        DraftJournal::planRecovery(kept, "text", bytes.size(), [&bytes] { return DraftJournal::baseHash(bytes); });
    if (comesBack.isEmpty()) {
        QCOMPARE(recovery.outcome, Recovery::Outcome::Nothing);
    } else {
        QCOMPARE(recovery.outcome, Recovery::Outcome::OntoFile);
        QCOMPARE(DraftJournal::replay(DraftJournal::textForBytes(bytes), recovery.edits).value(), comesBack);
    }
}

// Typing without a pause, a key every 300 ms, never leaves more than about a second of it off the
// disk: the write is timed from the first change not on disk, not from the last key.
void tst_DraftJournal::steadyTypingLagsASecondAtMost()
{
    EditBuffer area;
    area.setDocumentText(QStringLiteral("text"));
    DraftKeeper keeper(&area, folder());
    keeper.startBase(QStringLiteral("/typing.txt"), "text");
    QElapsedTimer clock;
    clock.start();
    QList<qint64> typedAt;
    // Ten keys make about three seconds of typing. If each key started the wait again, nothing
    // would be written in all that time and the check would fail.
    for (int key = 0; key < 10; ++key) {
        QTest::keyClick(&area, Qt::Key_A);
        // The time after the key was handled, so a slow key press does not count as delay of the
        // write.
        typedAt.append(clock.elapsed());
        QTest::qWait(300);
        const QString journal = journalIn(folder());
        // Counts on one edit for each key. No journal yet means that none is on disk.
        const qsizetype onDisk = journal.isEmpty() ? 0 : DraftJournal::parseJournal(readBytes(journal)).edits.size();
        const qint64 now = clock.elapsed();
        // A key is due once it is more than 1500 ms old: the second allowed, and half of one for a
        // slow machine. In the sixth pass, near 1800 ms, the first key has to be in the journal.
        qsizetype due = 0;
        for (const qint64 at : typedAt)
            due += now - at > 1500 ? 1 : 0;
        QVERIFY2(onDisk >= due, qPrintable(QStringLiteral("%1 keys on disk, %2 due").arg(onDisk).arg(due)));
    }
}

QTEST_MAIN(tst_DraftJournal)
#include "tst_draftjournal.moc"
