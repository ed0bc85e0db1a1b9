// SPDX-License-Identifier: MIT
// Drafts of unsaved text: the journal's records, torn appends, replay and compaction, the folder's
// permissions and locks, and the main window that records what is typed and, started again, brings
// it back as one step of the undo history.
#include "Application.h"
#include "CodePage.h"
#include "Document.h"
#include "DocumentDrafts.h"
#include "DraftFolder.h"
#include "DraftJournal.h"
#include "DraftWriter.h"
#include "EditBuffer.h"
#include "FakeFileDialogs.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "TakenDrafts.h"
#include "TestFiles.h"
#include "TextAreaText.h"
#include "UnsavedDraftsDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using DraftJournal::Edit;

using MenuItems::menuItem;
using TakenDrafts::takeDraft;
using TakenDrafts::textOf;
using TestFiles::readBytes;
using TestFiles::writeBytes;
using TextAreaText::documentText;

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// nine permission bits with set-user, set-group and sticky. A path that cannot be examined gives
// -1, a value no real mode can have.
int mode(const QString &path)
{
    struct stat status {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Hidden files are listed too, so a leftover whose name starts with a dot still shows up in the
// counts. A folder that does not exist gives an empty list, so "no drafts" also holds before the
// folder is ever created.
QStringList draftFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// An article large enough that the program loads it in parts and takes its draft off the main thread.
QByteArray largeArticle()
{
    QByteArray bytes;
    for (int line = 0; bytes.size() < 3 * 1024 * 1024; ++line)
        bytes += "line " + QByteArray::number(line) + " of a large article\r\n";
    return bytes;
}

// The drafts' folder as it is on disk at a moment, for a run that ends there as a kill would end it.
QMap<QString, QByteArray> folderOnDisk(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : draftFiles(folder))
        files.insert(name, readBytes(folder + QLatin1Char('/') + name));
    return files;
}

bool putFolderBack(const QString &folder, const QMap<QString, QByteArray> &files)
{
    for (const QString &name : draftFiles(folder)) {
        if (!QFile::remove(folder + QLatin1Char('/') + name))
            return false;
    }
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QString path = folder + QLatin1Char('/') + file.key();
        if (!writeBytes(path, file.value()) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    return true;
}

} // namespace

class tst_Drafts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // The journal
    void recordsRoundTrip_data();
    void recordsRoundTrip();
    void tornLastRecord_data();
    void tornLastRecord();
    void replayAndDifference_data();
    void replayAndDifference();
    void textForBytesIsWhatTheTextAreaHolds_data();
    void textForBytesIsWhatTheTextAreaHolds();
    void writerKeepsDraftThatCanBeTaken();
    void draftTakenWithoutItsCopy_data();
    void draftTakenWithoutItsCopy();
    void compactionKeepsTheText();
    void beginReplacesTheFormerDraft();
    void lockedDraftIsNotTaken();
    void folderPermissions_data();
    void folderPermissions();

    // The main window
    void typedTextComesBack_data();
    void typedTextComesBack();
    void randomEditsReplayToTheText();
    void fileChangedOrRemoved_data();
    void fileChangedOrRemoved();
    void noDraftWhenTextIsOnDisk_data();
    void noDraftWhenTextIsOnDisk();
    void draftOutlivesUndoOpenAndNew_data();
    void draftOutlivesUndoOpenAndNew();
    void typingAfterRecoveryIsAStepOfItsOwn();
    void largeFileDraftComesBackAfterItsLoad();
    void keysTypedWhileALargeDraftComesBackFollowIt_data();
    void keysTypedWhileALargeDraftComesBackFollowIt();
    void largeFileChangedMeanwhileComesBackWhole();
    void keysHeldForADraftOutliveTheRun_data();
    void keysHeldForADraftOutliveTheRun();
    void saveHeldWhileADraftComesBackLeavesNoDraft();
    void keysTypedWhileALargeFileGoesInAreKeptAtOnce_data();
    void keysTypedWhileALargeFileGoesInAreKeptAtOnce();
    void openingTheFileAgainBringsItsDraftBack();
    void unsavedDraftsOpensAndDiscards();
    void damagedDraftIsToldAndDiscarded_data();
    void damagedDraftIsToldAndDiscarded();
    void damagedDraftOverItsFileStays();
    void untitledDraftComesBackUntitled();
    void journalWithoutEditsHidesNothing();
    void undoingNewNamesTheDraftAgain();
    void draftWaitsForItsOwnFile();
    void startedByAnotherNameOfTheFile_data();
    void startedByAnotherNameOfTheFile();
    void latestDraftKnowsItsFileOnDisk();
    void unwritableFolderIsSaidOnce();
    void notKeptMessageLeavesOnceDraftsAreWritten_data();
    void notKeptMessageLeavesOnceDraftsAreWritten();
    void recordedSaveIsNotLaidOverTheFile_data();
    void recordedSaveIsNotLaidOverTheFile();
    void draftHeldByAnotherCopyIsNamed();
    void olderDraftOfTheSameFileIsOnlyListed();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("state/vellora-dtp")); }
    MainWindow *start(const QStringList &files = {});
    void restart(const QStringList &files = {});
    // A start with the file, or one with unsaved text of another file that then opens it.
    void startLoading(const QString &file, bool opened);
    EditBuffer *area() const { return m_windows->mainWindow()->textArea; }
    MainWindow *window() const { return m_windows->mainWindow(); }
    QString message() const { return m_windows->mainWindow()->statusBar()->currentMessage(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    FakeFileDialogs *m_dialogs = nullptr;
    QStringList m_errors;
};

// Error boxes are diverted into m_errors, so that a test can check that none appeared and no box
// waits for a click.
void tst_Drafts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("state"))));
    m_errors.clear();
    Application::setErrorBoxSink([this](const QString &, const QString &text) { m_errors.append(text); });
}

// The order matters. Destroying the windows can still write a draft into the folder or report an
// error, so they go while the folder and the sink exist. The sink captures this object and is
// taken out before the test ends.
void tst_Drafts::cleanup()
{
    m_windows.reset();
    Application::setErrorBoxSink({});
    m_dir.reset();
}

MainWindow *tst_Drafts::start(const QStringList &files)
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")} + files);
    MainWindow *window = m_windows->mainWindow();
    auto dialogs = std::make_unique<FakeFileDialogs>(window);
    dialogs->overwriteAnswer = FileDialogs::Answer::Yes;
    dialogs->changedOnDiskAnswer = FileDialogs::Answer::Yes;
    m_dialogs = dialogs.get();
    window->document()->setFileDialogs(std::move(dialogs));
    window->drafts()->keep(folder());
    return window;
}

void tst_Drafts::startLoading(const QString &file, bool opened)
{
    if (!opened) {
        start({file});
        return;
    }
    const QString small = m_dir->filePath(QStringLiteral("small.txt"));
    QVERIFY(writeBytes(small, "small"));
    start({small});
    QTest::keyClicks(area(), QStringLiteral("unsaved "));
    QVERIFY(window()->document()->openChosen(file));
}

// As a run that ends and a new one: the draft is written as on closing, and the window goes.
void tst_Drafts::restart(const QStringList &files)
{
    // The old windows must be gone before the new ones are made. Assigning in start() alone would
    // construct the second ProgramWindows while the first still lived, with its last edits perhaps
    // unwritten and its lock on the journal still held.
    m_windows.reset();
    start(files);
}

// Journal ----------------------------------------------------------------------------------------

void tst_Drafts::recordsRoundTrip_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::newRow("untitled, no edits") << QString() << QList<Edit>{};
    QTest::newRow("typing and removal") << QStringLiteral("/home/a/article.txt")
                                        << QList<Edit>{{0, 0, QStringLiteral("a")},
                                                       {1, 0, QStringLiteral("b")},
                                                       {0, 2, QString()}};
    // Text has to survive as plain UTF-16 units. The lone surrogate 0xD800 has no valid UTF-8
    // form, and the NUL would end a C string, so a record that passed through either would come
    // back changed.
    QTest::newRow("line breaks, stand-ins, surrogates, NUL")
        << QStringLiteral("/tmp/caf\u00e9 \u2603.txt")
        << QList<Edit>{{0, 0, QStringLiteral("x\u2029y\u2028")},
                       {3, 0, QString(QChar(0xFDD0)) + QChar(0xFFFD) + QString::fromUtf8("\xf0\x9f\x98\x80")},
                       {2, 1, QString(QChar(0)) + QChar(0xD800)}};
}

void tst_Drafts::recordsRoundTrip()
{
    // The values are arbitrary; they only have to differ from the defaults, so that a field lost
    // or swapped in encoding shows up in the comparison.
    QFETCH(QString, fileName);
    QFETCH(QList<Edit>, edits);
    const DraftJournal::Header header{fileName, 1234567, 42, DraftJournal::baseHash("x")};
    // A journal is a plain concatenation in this order: the start, one header, then the edits.
    // That is what lets the writer add an edit by appending to the file.
    QByteArray journal = DraftJournal::journalStart() + DraftJournal::encodeHeader(header);
    for (const Edit &edit : edits)
        journal += DraftJournal::encodeEdit(edit);
    const DraftJournal::Journal parsed = DraftJournal::parseJournal(journal);
    // The header is optional in the parse result, so it is checked before it is dereferenced
    // below.
    QVERIFY(parsed.header);
    QCOMPARE(*parsed.header, header);
    QCOMPARE(parsed.edits, edits);
}

// The last edit holds a single character, so its record is short. The cuts and the flipped bytes
// have to land inside that record: were one to reach the record before it, fewer than two edits
// would be left and the row would fail.
void tst_Drafts::tornLastRecord_data()
{
    QTest::addColumn<int>("cut");    // bytes cut off the end
    // 0 would be the very last byte, so 2 means the third from the end and 12 the thirteenth.
    QTest::addColumn<int>("flipAt"); // from the end; -1 for none
    QTest::addColumn<int>("editsLeft");
    QTest::newRow("whole") << 0 << -1 << 3;
    QTest::newRow("one byte short") << 1 << -1 << 2;
    QTest::newRow("only the length of the last") << 10 << -1 << 2;
    QTest::newRow("a damaged byte in the last") << 0 << 2 << 2;
    QTest::newRow("a damaged checksum of the last") << 0 << 12 << 2;
}

void tst_Drafts::tornLastRecord()
{
    QFETCH(int, cut);
    QFETCH(int, flipAt);
    QFETCH(int, editsLeft);
    const QList<Edit> edits{{0, 0, QStringLiteral("one")}, {3, 0, QStringLiteral("two")}, {6, 0, QStringLiteral("3")}};
    QByteArray journal = DraftJournal::journalStart() + DraftJournal::encodeHeader({});
    for (const Edit &edit : edits)
        journal += DraftJournal::encodeEdit(edit);
    journal.chop(cut);
    // XOR with a value other than zero always changes the byte, whatever it was. The cut has been
    // made already, so the position counts from the new end; no row uses both.
    if (flipAt >= 0)
        journal[journal.size() - 1 - flipAt] = char(journal[journal.size() - 1 - flipAt] ^ 0x5A);
    const DraftJournal::Journal parsed = DraftJournal::parseJournal(journal);
    QVERIFY(parsed.header);
    // Damage costs only the record it is in. The edits before it are still returned, in order, and
    // the header with them.
    QCOMPARE(parsed.edits, edits.first(editsLeft));
}

// Positions count UTF-16 units in the text as the edits before have left it, not in the base.
void tst_Drafts::replayAndDifference_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<QString>("expected"); // empty with `fits` false: the edits do not fit
    QTest::addColumn<bool>("fits");
    QTest::newRow("nothing") << QStringLiteral("abc") << QList<Edit>{} << QStringLiteral("abc") << true;
    // Step by step: the comma at 5 gives "hello, world", replacing five characters at 7 gives
    // "hello, there", and replacing the first gives "Jello, there". Position 7 is right only
    // because the comma has already moved the word by one.
    QTest::newRow("insert, replace, remove")
        << QStringLiteral("hello world")
        << QList<Edit>{{5, 0, QStringLiteral(",")}, {7, 5, QStringLiteral("there")}, {0, 1, QStringLiteral("J")}}
        << QStringLiteral("Jello, there") << true;
    // A line break is one unit, U+2029, so the three units removed are the whole text.
    QTest::newRow("all removed, typed anew")
        << QStringLiteral("a\u2029b") << QList<Edit>{{0, 3, QString()}, {0, 0, QStringLiteral("new")}}
        << QStringLiteral("new") << true;
    // Removing two from position 2 would end at 4, but the text has only three characters. Such an
    // edit is refused and not shortened to fit.
    QTest::newRow("beyond the end") << QStringLiteral("abc") << QList<Edit>{{2, 2, QString()}} << QString() << false;
    QTest::newRow("negative") << QStringLiteral("abc") << QList<Edit>{{-1, 0, QStringLiteral("x")}} << QString()
                              << false;
}

void tst_Drafts::replayAndDifference()
{
    QFETCH(QString, base);
    QFETCH(QList<Edit>, edits);
    QFETCH(QString, expected);
    QFETCH(bool, fits);
    // An empty optional means that some edit did not fit. No partly edited text is returned.
    const std::optional<QString> text = DraftJournal::replay(base, edits);
    QCOMPARE(text.has_value(), fits);
    if (!fits)
        return;
    QCOMPARE(*text, expected);
    // The one edit that stands for them all gives the same text and spans only what differs.
    const Edit difference = DraftJournal::differenceEdit(base, expected);
    // In the "nothing" row base and result are equal, so the difference has to be an edit that
    // changes nothing when replayed.
    QCOMPARE(DraftJournal::replay(base, {difference}).value(), expected);
    QVERIFY(difference.removed <= base.size());
}

// Edits are recorded as positions in the text area's raw text but replayed on text made from the
// file's bytes. If the two differed by even one character, for instance by counting CR LF as two,
// the edits after that point would land in the wrong place.
void tst_Drafts::textForBytesIsWhatTheTextAreaHolds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // In this sequence LF is byte 10 and CR byte 13, so they never meet as a pair; the pair is
    // covered by the row above it.
    QByteArray every;
    for (int byte = 0; byte < 256; ++byte)
        every += char(byte);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("CR LF, lone CR, lone LF, final break") << QByteArray("a\r\nb\rc\nd\r\n\r\n");
    QTest::newRow("CR at the end") << QByteArray("a\r");
    QTest::newRow("every byte") << every;
}

void tst_Drafts::textForBytesIsWhatTheTextAreaHolds()
{
    QFETCH(QByteArray, bytes);
    // A real text area, filled through the decoder, serves as the reference. Changing how either
    // one treats line breaks or unusual characters means changing textForBytes() with it.
    EditBuffer area;
    area.setDocumentText(ArticleFile::decodeArticleBytes(bytes));
    QCOMPARE(DraftJournal::textForBytes(bytes), area.rawText());
}

void tst_Drafts::writerKeepsDraftThatCanBeTaken()
{
    const QByteArray base("line one\r\nline two");
    const QList<Edit> edits{{4, 0, QStringLiteral("X")}, {0, 1, QStringLiteral("L")}};
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/a/b.txt"), base);
        writer.append(edits.first(1));
        writer.append(edits.mid(1));
        writer.wait();
        QCOMPARE(mode(folder()), 0700);
        const QStringList files = draftFiles(folder());
        QCOMPARE(files.size(), 2); // the journal and the copy of the file
        for (const QString &file : files)
            QCOMPARE(mode(folder() + QLatin1Char('/') + file), 0600);
        // Held by the writer: nobody else takes it.
        QVERIFY(!takeDraft(folder(), [](const auto &) { return true; }));
    }
    std::optional<DraftJournal::TakenDraft> draft =
        takeDraft(folder(), [](const DraftJournal::Header &h) { return h.fileName == "/a/b.txt"; });
    QVERIFY(draft);
    QCOMPARE(draft->baseBytes, base);
    QCOMPARE(draft->edits, edits);
    QCOMPARE(textOf(*draft).value(), QStringLiteral("LineX one\u2029line two"));
    draft->remove();
    QVERIFY(draftFiles(folder()).isEmpty());
}

// A draft taken without its copy of the file (a large article's, at start) is checked all the
// same, a part at a time: its text's length counts each CR LF once, also where the parts split it.
void tst_Drafts::draftTakenWithoutItsCopy_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<bool>("damaged");
    constexpr qsizetype Part = 1 << 20; // as the folder reads it
    QByteArray split(Part - 1, 'a');
    split += "\r\nb\r";
    split += QByteArray(Part, 'c') + "\r\n";
    QTest::newRow("small") << QByteArray("one\r\ntwo\rthree\n") << false;
    QTest::newRow("a CR LF split by the parts") << split << false;
    QTest::newRow("its copy damaged") << split << true;
}

void tst_Drafts::draftTakenWithoutItsCopy()
{
    QFETCH(QByteArray, base);
    QFETCH(bool, damaged);
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QStringLiteral("/a/b.txt"), base);
        writer.append({{0, 0, QStringLiteral("X")}});
        writer.wait();
    }
    if (damaged) {
        for (const QString &name : draftFiles(folder())) {
            if (!name.endsWith(QLatin1String(".base")))
                continue;
            QFile copy(folder() + QLatin1Char('/') + name);
            QVERIFY(copy.open(QIODevice::ReadWrite) && copy.seek(base.size() - 3) && copy.write("x") == 1);
        }
    }
    const auto any = [](const DraftJournal::Header &) { return true; };
    std::optional<DraftJournal::TakenDraft> draft = DraftJournal::Folder(folder()).take(any, 0, nullptr, false);
    QCOMPARE(bool(draft), !damaged);
    if (!draft)
        return;
    QVERIFY(draft->baseBytes.isNull());
    QCOMPARE(draft->baseLength, DraftJournal::textForBytes(base).size());
    QCOMPARE(draft->readBase().value(), base);
    QVERIFY(draft->baseIs(base));
    QVERIFY(!draft->baseIs(base.first(base.size() - 1) + "z"));
}

void tst_Drafts::compactionKeepsTheText()
{
    const QByteArray base("0123456789");
    QString text = DraftJournal::textForBytes(base);
    {
        DraftJournal::Writer writer(folder());
        writer.setCompactionSize(512);
        writer.begin(QStringLiteral("/c.txt"), base);
        // Typing and rubbing out again and again: far more journal than difference.
        for (int round = 0; round < 200; ++round) {
            const Edit typed{5, 0, QStringLiteral("abc")};
            const Edit rubbed{5, 3, QString()};
            writer.append({typed, rubbed});
        }
        writer.append({{10, 0, QStringLiteral("!")}});
        text += QLatin1Char('!');
        writer.wait();
        QVERIFY(writer.journalBytesWritten() > 4000);
    }
    const QStringList files = draftFiles(folder());
    QCOMPARE(files.size(), 2); // no temporary left behind
    std::optional<DraftJournal::TakenDraft> draft = takeDraft(folder(), [](const auto &) { return true; });
    QVERIFY(draft);
    QCOMPARE(textOf(*draft).value(), text);
    QVERIFY2(draft->edits.size() < 20, qPrintable(QString::number(draft->edits.size())));
}

void tst_Drafts::beginReplacesTheFormerDraft()
{
    DraftJournal::Writer writer(folder());
    writer.begin(QStringLiteral("/one.txt"), QByteArray("one"));
    writer.append({{0, 0, QStringLiteral("1")}});
    // An empty name and an empty base make an untitled draft. Beginning it has to remove both
    // files of the draft before; the count of one below would otherwise be three.
    writer.begin(QString(), QByteArray());
    writer.append({{0, 0, QStringLiteral("untitled")}});
    writer.wait();
    QCOMPARE(draftFiles(folder()).size(), 1); // an untitled draft has no copy of a file
    // Discarding works while the writer is still alive and holding its journal; nothing has to be
    // closed first.
    writer.discard();
    writer.wait();
    QVERIFY(draftFiles(folder()).isEmpty());
}

// flock locks belong to an open file, so another process and another open file of this one are
// refused alike; a child process shows it as a second running copy would meet it.
void tst_Drafts::lockedDraftIsNotTaken()
{
    DraftJournal::Writer writer(folder());
    writer.begin(QStringLiteral("/held.txt"), QByteArray("held"));
    writer.append({{0, 0, QStringLiteral("x")}});
    writer.wait();
    QString journal;
    for (const QString &file : draftFiles(folder())) {
        if (file.endsWith(QLatin1String(".draft")))
            journal = folder() + QLatin1Char('/') + file;
    }
    QVERIFY(!journal.isEmpty());
    const QByteArray path = QFile::encodeName(journal);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!takeDraft(folder(), [](const auto &) { return true; }));
    QCOMPARE(draftFiles(folder()).size(), 2); // nor deleted
}

void tst_Drafts::folderPermissions_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("usable");
    // The mode that the path itself must have afterwards. -1 is what mode() gives when nothing is
    // there, and -2 means not compared.
    QTest::addColumn<int>("modeAfter");
    QTest::newRow("created 0700 when missing") << "missing" << true << 0700;
    QTest::newRow("0700 already") << "0700" << true << 0700;
    // Refused and left as it was: the mode of a folder that already exists is not tightened behind
    // the user's back.
    QTest::newRow("readable by the group") << "0750" << false << 0750;
    QTest::newRow("a link to a folder") << "link" << false << -2;
    QTest::newRow("a file") << "file" << false << -2;
    QTest::newRow("under a file: cannot be created") << "under-file" << false << -1;
}

void tst_Drafts::folderPermissions()
{
    QFETCH(QString, setUp);
    QFETCH(bool, usable);
    QFETCH(int, modeAfter);
    QString path = m_dir->filePath(QStringLiteral("drafts"));
    const QByteArray encoded = QFile::encodeName(path);
    if (setUp == "0700" || setUp == "0750") {
        QCOMPARE(::mkdir(encoded.constData(), 0700), 0);
        // mkdir() passes its mode through the umask and chmod() does not, so the folder has
        // exactly the mode of the row, whatever the umask of the test run.
        QCOMPARE(::chmod(encoded.constData(), setUp == "0700" ? 0700 : 0750), 0);
    } else if (setUp == "link") {
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("elsewhere"))));
        // The target has the mode that would be accepted, so being a link is the only reason left
        // for refusing it.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->filePath(QStringLiteral("elsewhere"))).constData(), 0700), 0);
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("elsewhere")), path));
    } else if (setUp == "file") {
        QVERIFY(writeBytes(path, "x"));
    } else if (setUp == "under-file") {
        QVERIFY(writeBytes(path, "x"));
        // A path that goes through a plain file fails for every user, root included, which a
        // folder without write permission would not.
        path += QStringLiteral("/vellora-dtp");
    }
    // An empty result means usable; otherwise it holds the reason. In the "missing" row it is this
    // call that creates the folder, since the mode is compared before any writer exists.
    const std::optional<QString> refused = DraftJournal::checkFolder(path, true);
    QVERIFY2(refused.has_value() != usable, qPrintable(refused.value_or(QString())));
    if (modeAfter != -2)
        QCOMPARE(mode(path), modeAfter);
    // A writer there keeps nothing and says why, once per draft begun.
    QStringList reasons;
    DraftJournal::Writer writer(path);
    writer.setFailureHandler([&reasons](const QString &reason) { reasons << reason; });
    writer.begin(QStringLiteral("/f.txt"), QByteArray("f"));
    writer.append({{0, 0, QStringLiteral("x")}});
    writer.wait();
    // The begin and the append after it both fail, yet one reason is given for the two. The list
    // is read only after wait(), when no more calls from these requests are due.
    QCOMPARE(reasons.size(), usable ? 0 : 1);
}

// Main window ------------------------------------------------------------------------------------

void tst_Drafts::typedTextComesBack_data()
{
    // The rows reach the text in different ways: by keys, by a command that changes it from code,
    // by a command after typing that can be undone, and by replacing the selection. Each has to be
    // recorded.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("typed") << "typed" << QStringLiteral("xhello\r\nworld!");
    QTest::newRow("a line break typed") << "enter" << QStringLiteral("\r\nhello\r\nworld");
    QTest::newRow("markup from a chord") << "bold" << QStringLiteral("<b>hello</b>\r\nworld");
    QTest::newRow("markup after undoable typing") << "typed-bold" << QStringLiteral("<b>zhello</b>\r\nworld");
    QTest::newRow("a pasted stand-in") << "stand-in" << QStringLiteral("\uFDD0hello\r\nworld");
}

void tst_Drafts::typedTextComesBack()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);
    const QString file = m_dir->filePath(QStringLiteral("article.txt"));
    QVERIFY(writeBytes(file, "hello\r\nworld"));
    MainWindow *window = start({file});
    QVERIFY(draftFiles(folder()).isEmpty() || !QFileInfo::exists(folder()));
    EditBuffer *text = area();
    if (how == "typed") {
        QTest::keyClick(text, Qt::Key_X);
        text->moveCursor(QTextCursor::End);
        QTest::keyClick(text, Qt::Key_Exclam, Qt::ShiftModifier);
    } else if (how == "enter") {
        QTest::keyClick(text, Qt::Key_Return);
    } else if (how == "bold" || how == "typed-bold") {
        if (how == "typed-bold")
            QTest::keyClick(text, Qt::Key_Z);
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(how == "bold" ? 5 : 6, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        window->runCommand(MenuTable::Command::Bold);
    } else if (how == "stand-in") {
        text->ReplaceSelection(QString(QChar(0xFDD0)));
    }
    QCOMPARE(documentText(text), expected);
    restart({file});
    QCOMPARE(documentText(area()), expected);
    QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
    QVERIFY2(message().contains(QLatin1String("Ctrl+Z")), qPrintable(message()));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    // One step of the undo history: the file as saved, then the text again.
    area()->undo();
    QCOMPARE(documentText(area()), QStringLiteral("hello\r\nworld"));
    area()->redo();
    QCOMPARE(documentText(area()), expected);
    // Brought back again after another restart, untouched.
    restart({file});
    QCOMPARE(documentText(area()), expected);
    if (how == "stand-in")
        return; // Save refuses the character, as without drafts
    // Saved: the file holds it, and no draft is left.
    m_windows->mainWindow()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(file), expected.toLatin1());
    m_windows->mainWindow()->drafts()->flush();
    QVERIFY(draftFiles(folder()).isEmpty());
    restart({file});
    QVERIFY(message().isEmpty());
}

// Whatever the edits, the journal replayed on the file gives the newest text of the history.
void tst_Drafts::randomEditsReplayToTheText()
{
    const QString file = m_dir->filePath(QStringLiteral("random.txt"));
    QVERIFY(writeBytes(file, "first line\r\nsecond line\r\n\r\nfourth \xe9 line"));
    start({file});
    QRandomGenerator random(21);
    EditBuffer *text = area();
    for (int step = 0; step < 400; ++step) {
        QTextCursor cursor = text->textCursor();
        const int length = text->document()->characterCount() - 1;
        const int a = int(random.bounded(length + 1));
        const int b = int(random.bounded(length + 1));
        cursor.setPosition(a);
        cursor.setPosition(b, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        switch (random.bounded(7)) {
        case 0:
            QTest::keyClicks(text, QStringLiteral("ab"));
            break;
        case 1:
            QTest::keyClick(text, Qt::Key_Return);
            break;
        case 2:
            QTest::keyClick(text, Qt::Key_Backspace);
            break;
        case 3:
            text->undo();
            break;
        case 4:
            text->redo();
            break;
        case 5:
            text->ReplaceSelection(QStringLiteral("<i>") + text->SelectedText() + QStringLiteral("</i>\r\n"));
            break;
        case 6:
            QTest::keyClick(text, Qt::Key_Delete);
            break;
        }
        // The journal on disk, replayed on the file, is the newest text of the history after
        // every step (what redoing all gives); the step where it first is not shows the change
        // that was recorded wrong.
        int redone = 0;
        for (; text->document()->isRedoAvailable(); ++redone)
            text->redo();
        const QString newest = text->rawText();
        for (; redone > 0; --redone)
            text->undo();
        m_windows->mainWindow()->drafts()->flush();
        const QStringList journals = QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files);
        if (journals.isEmpty()) {
            QCOMPARE(newest, DraftJournal::textForBytes(readBytes(file)));
            continue;
        }
        QCOMPARE(journals.size(), 1);
        const DraftJournal::Journal journal =
            DraftJournal::parseJournal(readBytes(folder() + QLatin1Char('/') + journals.first()));
        const std::optional<QString> replayed =
            DraftJournal::replay(DraftJournal::textForBytes(readBytes(file)), journal.edits);
        QVERIFY2(replayed, qPrintable(QString::number(step)));
        QCOMPARE(*replayed, newest);
    }
    const QString expected = documentText(text);
    restart({file});
    QCOMPARE(documentText(area()), expected);
}

void tst_Drafts::fileChangedOrRemoved_data()
{
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("named");
    QTest::newRow("changed, started with it") << false << true;
    QTest::newRow("changed, started with no file") << false << false;
    QTest::newRow("removed, started with it") << true << true;
    QTest::newRow("removed, started with no file") << true << false;
}

void tst_Drafts::fileChangedOrRemoved()
{
    QFETCH(bool, removed);
    QFETCH(bool, named);
    const QString file = m_dir->filePath(QStringLiteral("changing.txt"));
    QVERIFY(writeBytes(file, "the file as loaded"));
    start({file});
    area()->moveCursor(QTextCursor::End);
    QTest::keyClicks(area(), QStringLiteral(", and typed"));
    m_windows.reset();
    if (removed)
        QVERIFY(QFile::remove(file));
    else
        QVERIFY(writeBytes(file, "someone else wrote this"));
    start(named ? QStringList{file} : QStringList{});
    QCOMPARE(documentText(area()), QStringLiteral("the file as loaded, and typed"));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    QVERIFY2(message().contains(removed ? QLatin1String("removed") : QLatin1String("changed")), qPrintable(message()));
    area()->undo();
    QCOMPARE(documentText(area()), removed ? QString() : QStringLiteral("someone else wrote this"));
    area()->redo();
    // Ctrl+S puts it where it came from.
    m_windows->mainWindow()->document()->save();
    QCOMPARE(readBytes(file), QByteArray("the file as loaded, and typed"));
}

void tst_Drafts::noDraftWhenTextIsOnDisk_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("saved") << "save";
    QTest::newRow("saved as") << "save-as";
    QTest::newRow("typed and rubbed out in an untitled document") << "untitled-empty";
}

void tst_Drafts::noDraftWhenTextIsOnDisk()
{
    QFETCH(QString, how);
    const QString file = m_dir->filePath(QStringLiteral("kept.txt"));
    QVERIFY(writeBytes(file, "on disk"));
    MainWindow *window = start(how == "untitled-empty" ? QStringList{} : QStringList{file});
    QTest::keyClicks(area(), QStringLiteral("ab"));
    window->drafts()->flush();
    QVERIFY(!draftFiles(folder()).isEmpty());
    if (how == "save") {
        window->document()->save();
    } else if (how == "save-as") {
        const QString other = m_dir->filePath(QStringLiteral("other.txt"));
        m_dialogs->choices = {other};
        window->document()->saveAs();
        QCOMPARE(readBytes(other), QByteArray("abon disk"));
    } else if (how == "untitled-empty") {
        QTest::keyClick(area(), Qt::Key_Backspace);
        QTest::keyClick(area(), Qt::Key_Backspace);
    }
    window->drafts()->flush();
    QVERIFY2(draftFiles(folder()).isEmpty(), qPrintable(draftFiles(folder()).join(u',')));
    restart(how == "untitled-empty" ? QStringList{} : QStringList{file});
    QVERIFY(message().isEmpty());
}

// The draft holds the newest text of the history: undoing back to the file, opening another file
// or New leave it on disk, and the next start with the file brings it back; so does a start after
// the brought-back text was undone again. A save while steps are undone keeps it too (the file
// holds the undone text, the draft the newer one that redo reaches), even when the program is
// killed right after the save.
void tst_Drafts::draftOutlivesUndoOpenAndNew_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QString>("saved");
    const QString typed = QStringLiteral("abon disk");
    const QString file = QStringLiteral("on disk");
    QTest::newRow("undone back to the file") << "undo" << typed << file;
    QTest::newRow("another file opened") << "open" << typed << file;
    QTest::newRow("New") << "new" << typed << file;
    QTest::newRow("New, then undone: one draft of the file") << "new-undo" << typed << file;
    QTest::newRow("undone back to the file, saved, killed") << "undo-save" << typed << file;
    QTest::newRow("one of two steps undone, saved, killed") << "undo-one-save" << QStringLiteral("abon disk!") << typed;
    QTest::newRow("saved, undone, saved again, killed") << "save-undo-save" << typed << file;
}

void tst_Drafts::draftOutlivesUndoOpenAndNew()
{
    QFETCH(QString, how);
    QFETCH(QString, newest);
    QFETCH(QString, saved);
    const QString file = m_dir->filePath(QStringLiteral("kept.txt"));
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    QVERIFY(writeBytes(file, "on disk"));
    QVERIFY(writeBytes(other, "other"));
    MainWindow *window = start({file});
    QTest::keyClicks(area(), QStringLiteral("ab"));
    if (how == "undo-one-save") {
        area()->moveCursor(QTextCursor::End); // typed elsewhere: a step of its own
        QTest::keyClicks(area(), QStringLiteral("!"));
    }
    window->drafts()->flush();
    // What a kill right after the save leaves in the drafts' folder.
    QHash<QString, QByteArray> killedWith;
    if (how.endsWith(QLatin1String("-save"))) {
        if (how == "save-undo-save")
            window->document()->save(); // the draft goes with it, and the undo makes one anew
        if (how == "undo-one-save")
            area()->undo();
        while (how != "undo-one-save" && area()->document()->isUndoAvailable())
            area()->undo();
        QCOMPARE(documentText(area()), saved);
        window->document()->save();
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(readBytes(file), saved.toLatin1());
        for (const QString &name : draftFiles(folder()))
            killedWith.insert(name, readBytes(folder() + QLatin1Char('/') + name));
        QVERIFY(!killedWith.isEmpty());
    } else if (how == "undo") {
        while (area()->document()->isUndoAvailable())
            area()->undo();
        QCOMPARE(documentText(area()), QStringLiteral("on disk"));
    } else if (how == "open") {
        QVERIFY(window->document()->openFile(other));
        QCOMPARE(documentText(area()), QStringLiteral("other"));
    } else {
        window->document()->newDocument();
        if (how == "new-undo") {
            area()->undo();
            QCoreApplication::processEvents(); // the drafts follow once the undo is over
            QCOMPARE(documentText(area()), QStringLiteral("abon disk"));
        }
    }
    window->drafts()->flush();
    const QStringList journals = QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files);
    QCOMPARE(journals.size(), 1);

    if (killedWith.isEmpty()) {
        restart({file});
    } else {
        m_windows.reset();
        for (const QString &name : draftFiles(folder()))
            QVERIFY(QFile::remove(folder() + QLatin1Char('/') + name));
        for (auto found = killedWith.cbegin(); found != killedWith.cend(); ++found) {
            QFile left(folder() + QLatin1Char('/') + found.key());
            QVERIFY(left.open(QIODevice::WriteOnly) && left.write(found.value()) == found.value().size());
            QVERIFY(left.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        start({file});
    }
    QCOMPARE(documentText(area()), newest);
    QVERIFY2(message().contains(QLatin1String("brought back: Ctrl+Z shows the file as saved")), qPrintable(message()));
    // Ctrl+Z as the status bar invites, then closed: the text comes back once more.
    area()->undo();
    QCOMPARE(documentText(area()), saved);
    restart({file});
    QCOMPARE(documentText(area()), newest);
    area()->undo();
    QCOMPARE(documentText(area()), saved);
    // Saved as the newest text, the draft goes.
    area()->redo();
    m_windows->mainWindow()->document()->save();
    m_windows->mainWindow()->drafts()->flush();
    QCOMPARE(readBytes(file), newest.toLatin1());
    QVERIFY2(draftFiles(folder()).isEmpty(), qPrintable(draftFiles(folder()).join(u',')));
}

// One undo after a recovery and a word typed takes back the word alone.
void tst_Drafts::typingAfterRecoveryIsAStepOfItsOwn()
{
    const QString file = m_dir->filePath(QStringLiteral("article.txt"));
    QVERIFY(writeBytes(file, "file text"));
    start({file});
    area()->moveCursor(QTextCursor::End);
    QTest::keyClicks(area(), QStringLiteral(" typed"));
    restart({file});
    QCOMPARE(documentText(area()), QStringLiteral("file text typed"));
    QTest::keyClicks(area(), QStringLiteral(" word"));
    QCOMPARE(documentText(area()), QStringLiteral("file text typed word"));
    area()->undo();
    QCOMPARE(documentText(area()), QStringLiteral("file text typed"));
    area()->undo();
    QCOMPARE(documentText(area()), QStringLiteral("file text"));
}

// A large start-up file shows its start before the rest is in; its draft comes back after that,
// checked off the main thread.
void tst_Drafts::largeFileDraftComesBackAfterItsLoad()
{
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start({file});
    window()->document()->finishLoading();
    QTRY_VERIFY(!window()->drafts()->isRestoring()); // there is none
    QTest::keyClicks(area(), QStringLiteral("typed "));
    restart({file});
    DocumentDrafts *const drafts = window()->drafts();
    QVERIFY(drafts->isRestoring());
    QVERIFY(!documentText(area()).startsWith(QLatin1String("typed ")));
    QTRY_VERIFY(!drafts->isRestoring());
    QVERIFY2(documentText(area()).startsWith(QLatin1String("typed line 0 ")),
             qPrintable(message() + documentText(area()).left(40)));
    QCOMPARE(documentText(area()).size(), bytes.size() + 6);
    QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
    area()->undo();
    QCOMPARE(documentText(area()).toLatin1(), bytes);
    // Saved as undone, then redone and saved again.
    window()->document()->save();
    QCOMPARE(readBytes(file), bytes);
    area()->redo();
    window()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(file), "typed " + bytes);
    window()->drafts()->flush();
    QVERIFY(draftFiles(folder()).isEmpty());
}

// Keys typed while a large file's draft is worked out off the main thread neither wait for it nor
// go under it: they go in after the draft's text, in the order typed, and into the draft.
void tst_Drafts::keysTypedWhileALargeDraftComesBackFollowIt_data()
{
    QTest::addColumn<bool>("closedMeanwhile");
    QTest::newRow("typed on") << false;
    QTest::newRow("the window closed meanwhile") << true;
}

void tst_Drafts::keysTypedWhileALargeDraftComesBackFollowIt()
{
    QFETCH(bool, closedMeanwhile);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start({file});
    window()->document()->finishLoading();
    QTRY_VERIFY(!window()->drafts()->isRestoring()); // there is none yet
    // Far from the start too, where only the length of the file's text lets an edit fit.
    area()->moveCursor(QTextCursor::End);
    QTest::keyClicks(area(), QStringLiteral("!"));
    area()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(area(), QStringLiteral("typed "));
    restart({file});
    DocumentDrafts *const drafts = window()->drafts();
    QTest::keyClicks(area(), QStringLiteral("thex"));
    QTest::keyClick(area(), Qt::Key_Backspace);
    QTest::keyClicks(area(), QStringLiteral("se "));
    QVERIFY(drafts->isRestoring()); // the keys did not wait for it
    if (closedMeanwhile) {
        window()->close(); // as the desktop closes it: the keys are kept all the same
        restart({file});
    }
    QTRY_VERIFY(!window()->drafts()->isRestoring());
    QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
    // At the caret that the draft's step leaves, after its last change.
    const QString start = QStringLiteral("typed line 0 of");
    const QString end = QStringLiteral("!these ");
    QVERIFY2(documentText(area()).startsWith(start), qPrintable(documentText(area()).left(40)));
    QVERIFY2(documentText(area()).endsWith(end), qPrintable(documentText(area()).right(40)));
    QCOMPARE(documentText(area()).size(), bytes.size() + 13);
    restart({file});
    QTRY_VERIFY(!window()->drafts()->isRestoring());
    QVERIFY2(documentText(area()).startsWith(start), qPrintable(documentText(area()).left(40)));
    QVERIFY2(documentText(area()).endsWith(end), qPrintable(documentText(area()).right(40)));
    // One step with the draft now: Ctrl+Z shows the file.
    area()->undo();
    QCOMPARE(documentText(area()).toLatin1(), bytes);
}

// Keys typed while a large file whose draft comes back goes in wait for the draft without
// completing the load, and each is in the draft's journal on disk as it comes: a run that ends
// there as a kill would (its drafts' folder as it was) brings the draft back with the keys after
// its text, as the run itself puts them, and a run that ends after that has them once, not twice.
void tst_Drafts::keysHeldForADraftOutliveTheRun_data()
{
    QTest::addColumn<bool>("opened");       // by File > Open over unsaved text, not named at the start
    QTest::addColumn<bool>("afterTheKeys"); // the run ends once the keys are in, not before
    QTest::newRow("the start-up file, ended before the draft is back") << false << false;
    QTest::newRow("the start-up file, ended once the keys are in") << false << true;
    QTest::newRow("opened over unsaved text, ended before the draft is back") << true << false;
    QTest::newRow("opened over unsaved text, ended once the keys are in") << true << true;
}

void tst_Drafts::keysHeldForADraftOutliveTheRun()
{
    QFETCH(bool, opened);
    QFETCH(bool, afterTheKeys);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start({file});
    window()->document()->finishLoading();
    QTRY_VERIFY(!window()->drafts()->isRestoring()); // there is none yet
    QTest::keyClicks(area(), QStringLiteral("typed "));
    m_windows.reset();

    startLoading(file, opened);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(window()->document()->isLoading());
    QTest::keyClicks(area(), QStringLiteral("ab"));
    QTest::keyClick(area(), Qt::Key_Backspace);
    QTest::keyClicks(area(), QStringLiteral("c"));
    QTest::keyClick(area(), Qt::Key_Return);
    QVERIFY(window()->document()->isLoading()); // the keys did not complete it
    const QByteArray typed = "typed ac\r\n" + bytes;
    if (afterTheKeys) {
        QTRY_VERIFY(!window()->document()->isLoading() && !window()->drafts()->isRestoring());
        QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
        QCOMPARE(documentText(area()).toLatin1(), typed);
    } else {
        QVERIFY(!documentText(area()).startsWith(QLatin1String("typed "))); // the draft is not back yet
    }
    window()->drafts()->flush();
    const QMap<QString, QByteArray> onDisk = folderOnDisk(folder());
    m_windows.reset();
    QVERIFY(putFolderBack(folder(), onDisk));

    // A key typed as it comes back follows the keys of the run before.
    start({file});
    QTest::keyClicks(area(), QStringLiteral("!"));
    window()->document()->finishLoading();
    QTRY_VERIFY(!window()->drafts()->isRestoring());
    QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
    QCOMPARE(documentText(area()).toLatin1(), "typed ac\r\n!" + bytes);
    window()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(file), "typed ac\r\n!" + bytes);
    // Brought back as steps over the file: all taken back, the file as it was.
    while (area()->document()->isUndoAvailable())
        area()->undo();
    QCOMPARE(documentText(area()).toLatin1(), bytes);
}

// Ctrl+S pressed while a large file's draft comes back saves the text brought back; the draft
// that came back goes with it, and a close after the save leaves no draft behind.
void tst_Drafts::saveHeldWhileADraftComesBackLeavesNoDraft()
{
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start({file});
    window()->document()->finishLoading();
    QTRY_VERIFY(!window()->drafts()->isRestoring());
    QTest::keyClicks(area(), QStringLiteral("typed "));
    m_windows.reset();

    start({file});
    QVERIFY(window()->document()->isLoading());
    QTest::keyClick(area(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY(!window()->document()->isLoading() && !window()->drafts()->isRestoring());
    QTRY_COMPARE(readBytes(file), "typed " + bytes);
    window()->drafts()->flush();
    m_windows.reset();
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files), QStringList());
    QVERIFY(m_errors.isEmpty());
}

// Keys typed while the rest of a large file goes in land at the caret at once, without completing
// the load, and are kept as edits over the file: a run that ends before the rest is in brings them
// back, and the save after that is the file with the keys, byte for byte.
void tst_Drafts::keysTypedWhileALargeFileGoesInAreKeptAtOnce_data()
{
    QTest::addColumn<bool>("opened");         // by File > Open over unsaved text, not named at the start
    QTest::addColumn<bool>("endedMeanwhile"); // the run ends before the rest is in
    QTest::newRow("the start-up file, loaded on") << false << false;
    QTest::newRow("the start-up file, ended meanwhile") << false << true;
    QTest::newRow("opened over unsaved text, loaded on") << true << false;
    QTest::newRow("opened over unsaved text, ended meanwhile") << true << true;
}

void tst_Drafts::keysTypedWhileALargeFileGoesInAreKeptAtOnce()
{
    QFETCH(bool, opened);
    QFETCH(bool, endedMeanwhile);
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    startLoading(file, opened);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(window()->document()->isLoading());
    QTest::keyClicks(area(), QStringLiteral("abx"));
    QTest::keyClick(area(), Qt::Key_Backspace);
    QTest::keyClicks(area(), QStringLiteral("c"));
    QTest::keyClick(area(), Qt::Key_Return);
    QVERIFY(window()->document()->isLoading()); // the keys did not wait for the rest
    QVERIFY2(documentText(area()).startsWith(QLatin1String("abc\r\nline 0 of")),
             qPrintable(documentText(area()).left(40)));
    const QByteArray typed = "abc\r\n" + bytes;
    if (endedMeanwhile) {
        // The draft holds the keys at their places in the whole file.
        restart({file});
        window()->document()->finishLoading();
        QTRY_VERIFY(!window()->drafts()->isRestoring());
        QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
    } else {
        // The rest goes in after them, a part at a time, and the caret stays after the keys.
        QTRY_VERIFY(!window()->document()->isLoading());
        QCOMPARE(area()->textCursor().position(), 4);
        QVERIFY(area()->document()->isModified());
    }
    QCOMPARE(documentText(area()).toLatin1(), typed);
    window()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(file), typed);
    window()->drafts()->flush();
    const QStringList left = draftFiles(folder());
    QVERIFY2(opened || left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

// A large start-up file that another program changed after the draft was made: the draft's text
// comes back whole, from its copy of the file read again, and Ctrl+Z shows the file as it is now.
void tst_Drafts::largeFileChangedMeanwhileComesBackWhole()
{
    const QString file = m_dir->filePath(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start({file});
    window()->document()->finishLoading();
    QTRY_VERIFY(!window()->drafts()->isRestoring()); // there is none yet
    QTest::keyClicks(area(), QStringLiteral("typed "));
    m_windows.reset();
    QVERIFY(writeBytes(file, "another program's " + bytes));
    start({file});
    QTRY_VERIFY(!window()->drafts()->isRestoring());
    QVERIFY2(message().contains(QLatin1String("the file changed on disk meanwhile")), qPrintable(message()));
    QCOMPARE(documentText(area()).size(), bytes.size() + 6);
    QVERIFY(documentText(area()).startsWith(QLatin1String("typed line 0 of")));
    area()->undo();
    QCOMPARE(documentText(area()).toLatin1(), "another program's " + bytes);
}

void tst_Drafts::openingTheFileAgainBringsItsDraftBack()
{
    const QString file = m_dir->filePath(QStringLiteral("first.txt"));
    const QString other = m_dir->filePath(QStringLiteral("second.txt"));
    QVERIFY(writeBytes(file, "first"));
    QVERIFY(writeBytes(other, "second"));
    MainWindow *window = start({file});
    QTest::keyClicks(area(), QStringLiteral("typed "));
    QVERIFY(window->document()->openFile(other));
    QCOMPARE(documentText(area()), QStringLiteral("second"));
    QVERIFY(window->document()->openFile(file));
    QCOMPARE(documentText(area()), QStringLiteral("typed first"));
    QVERIFY2(message().contains(QLatin1String("brought back")), qPrintable(message()));
    area()->undo();
    QCOMPARE(documentText(area()), QStringLiteral("first"));
}

// File > Unsaved Drafts lists the drafts that Open and New left, opens one over its file, and
// discards one only once the author confirms.
void tst_Drafts::unsavedDraftsOpensAndDiscards()
{
    const QString file = m_dir->filePath(QStringLiteral("a.txt"));
    const QString other = m_dir->filePath(QStringLiteral("b.txt"));
    QVERIFY(writeBytes(file, "A text"));
    QVERIFY(writeBytes(other, "B text"));
    MainWindow *window = start({file});
    QVERIFY(menuItem(window, QStringLiteral("UnsavedDrafts1")));
    QCOMPARE(menuItem(window, QStringLiteral("UnsavedDrafts1"))->text(), QStringLiteral("Unsaved &Drafts..."));
    QTest::keyClicks(area(), QStringLiteral("typed "));
    window->document()->newDocument();
    QTest::keyClicks(area(), QStringLiteral("loose   words"));
    QTest::keyClick(area(), Qt::Key_Return);
    QTest::keyClicks(area(), QStringLiteral("of an untitled text"));
    QVERIFY(window->document()->openFile(other));
    window->drafts()->flush();

    UnsavedDraftsDialog dialog(window->drafts(), window);
    dialog.refresh();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("DraftList"));
    QVERIFY(list);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QCOMPARE(list->count(), 2);
    // The latest first: the untitled text, then a.txt.
    QVERIFY2(list->item(0)->text().startsWith(QLatin1String("Untitled, ")), qPrintable(list->item(0)->text()));
    QVERIFY2(list->item(0)->text().endsWith(QLatin1String(": loose words of an untitled text")),
             qPrintable(list->item(0)->text()));
    QVERIFY2(list->item(1)->text().startsWith(QLatin1String("a.txt, ")), qPrintable(list->item(1)->text()));
    QVERIFY2(list->item(1)->text().endsWith(QLatin1String(": typed A text")), qPrintable(list->item(1)->text()));

    // Del asks first; No keeps the draft.
    QStringList asked;
    bool answer = false;
    dialog.confirmDiscard = [&](const QString &description) {
        asked.append(description);
        return answer;
    };
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(list->count(), 2);
    answer = true;
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->count(), 1);
    QCOMPARE(QDir(folder()).entryList({QStringLiteral("*.draft")}, QDir::Files).size(), 1);

    // Enter opens the chosen one over its file, as one step of the undo history.
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(window->document()->fileName(), file);
    QCOMPARE(documentText(area()), QStringLiteral("typed A text"));
    area()->undo();
    QCOMPARE(documentText(area()), QStringLiteral("A text"));
    area()->redo();

    // Nothing is left to list; Esc closes.
    dialog.refresh();
    dialog.show();
    QCOMPARE(list->count(), 0);
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("NoDrafts"))->isVisibleTo(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

// A damaged draft is listed with what is wrong with it. One whose copy of its file is gone says
// why it cannot be opened; one whose journal is damaged opens as what the records before the
// damage hold; both can be discarded, after the same question.
void tst_Drafts::damagedDraftIsToldAndDiscarded_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("listed");
    const QString missing =
        QStringLiteral(" (cannot be opened: its copy of the file as it was before the edits is missing)");
    const QString partly = QStringLiteral(" (partly damaged): first A text");
    QTest::newRow("its copy of the file gone: told, then discarded") << "base"
                                                                     << "discard" << missing;
    QTest::newRow("its copy of the file cut short: discarded")
        << "short-base"
        << "discard"
        << QStringLiteral(" (cannot be opened: its copy of the file as it was before the edits is damaged)");
    QTest::newRow("a record damaged: discarded") << "record"
                                                 << "discard" << partly;
    QTest::newRow("a record damaged: what it holds opens") << "record"
                                                           << "open" << partly;
    // Its size is right; its checksum is not, which taking it would find.
    const QString flipped =
        QStringLiteral(" (cannot be opened: its copy of the file as it was before the edits is damaged)");
    QTest::newRow("a byte of its copy of the file flipped: told, then discarded") << "flipped-base"
                                                                                  << "discard" << flipped;
    QTest::newRow("a byte of its copy of the file flipped: a start with the file says so") << "flipped-base"
                                                                                           << "start" << flipped;
    // The edits are whole: what they hold is shown, though nothing of it is applied.
    QTest::newRow("its header's checksum damaged: told with its first words, then discarded")
        << "header"
        << "discard"
        << QStringLiteral(" (cannot be opened: the record that names its file is damaged): first second third A text");
}

void tst_Drafts::damagedDraftIsToldAndDiscarded()
{
    QFETCH(QString, damage);
    QFETCH(QString, road);
    QFETCH(QString, listed);
    const QString file = m_dir->filePath(QStringLiteral("a.txt"));
    const QString other = m_dir->filePath(QStringLiteral("b.txt"));
    QVERIFY(writeBytes(file, "A text"));
    QVERIFY(writeBytes(other, "B text"));
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QFileInfo(file).canonicalFilePath(), QByteArray("A text"));
        writer.append({{0, 0, QStringLiteral("first ")}});
        writer.append({{6, 0, QStringLiteral("second ")}});
        writer.append({{13, 0, QStringLiteral("third ")}});
        writer.wait();
    }
    for (const QString &name : draftFiles(folder())) {
        const QString path = folder() + QLatin1Char('/') + name;
        if (name.endsWith(QLatin1String(".base")) && damage == "base")
            QVERIFY(QFile::remove(path));
        if (name.endsWith(QLatin1String(".base")) && damage == "short-base")
            QVERIFY(QFile::resize(path, 3));
        if (name.endsWith(QLatin1String(".draft")) && damage == "record") {
            // A byte of the middle record, "second ", goes wrong: only "first " can be trusted.
            QByteArray journal = readBytes(path);
            const qsizetype at =
                journal.size() - DraftJournal::encodeEdit({13, 0, QStringLiteral("third ")}).size() - 3;
            journal[at] = char(journal[at] ^ 0x40);
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(journal) == journal.size());
        }
        if (name.endsWith(QLatin1String(".base")) && damage == "flipped-base") {
            QByteArray base = readBytes(path);
            base[2] = char(base[2] ^ 0x01);
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(base) == base.size());
        }
        if (name.endsWith(QLatin1String(".draft")) && damage == "header") {
            // The first byte of the header record's checksum, after the journal's start and the
            // record's length.
            QByteArray journal = readBytes(path);
            const qsizetype at = DraftJournal::journalStart().size() + 4;
            journal[at] = char(journal[at] ^ 0x01);
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(journal) == journal.size());
        }
    }
    // What the list says is wrong, which Enter and a start say too.
    const QString why = listed.section(QLatin1String("cannot be opened: "), 1).section(u')', 0, 0);
    if (road == "start") {
        // Started with the file: the file as it is, and why its draft is not on it.
        start({file});
        QCOMPARE(documentText(area()), QStringLiteral("A text"));
        QVERIFY2(message().contains(QLatin1String("for a.txt cannot be opened: ") + why +
                                    QLatin1String(". File > Unsaved Drafts... lists it.")),
                 qPrintable(message()));
        QVERIFY2(!message().contains(QLatin1String("Another document")), qPrintable(message()));
        QCOMPARE(draftFiles(folder()).size(), 2);
        return;
    }
    MainWindow *window = start({other});
    UnsavedDraftsDialog dialog(window->drafts(), window);
    dialog.refresh();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("DraftList"));
    QVERIFY(list);
    QCOMPARE(list->count(), 1);
    QVERIFY2(list->item(0)->text().startsWith(QLatin1String("a.txt, ")), qPrintable(list->item(0)->text()));
    QVERIFY2(list->item(0)->text().endsWith(listed), qPrintable(list->item(0)->text()));
    QStringList told;
    dialog.tellCannotOpen = [&](const QString &text) { told.append(text); };
    QStringList asked;
    dialog.confirmDiscard = [&](const QString &description) {
        asked.append(description);
        return true;
    };

    if (road == "open") {
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(told.isEmpty());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(window->document()->fileName(), QFileInfo(file).canonicalFilePath());
        QCOMPARE(documentText(area()), QStringLiteral("first A text"));
        QVERIFY2(message().contains(QLatin1String("Part of it could not be read")), qPrintable(message()));
        area()->undo();
        QCOMPARE(documentText(area()), QStringLiteral("A text"));
        return;
    }
    if (damage != "record") {
        // Enter says why, and the list stays for Discard; the text shown is left alone.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QLatin1String("The unsaved text of a.txt cannot be opened: ") + why),
                 qPrintable(told.first()));
        QVERIFY(dialog.isVisible());
        QCOMPARE(documentText(area()), QStringLiteral("B text"));
    }
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(list->count(), 0);
    QVERIFY2(draftFiles(folder()).isEmpty(), qPrintable(draftFiles(folder()).join(u',')));
}

// A draft whose records are damaged from the first edit on holds nothing that can be read beyond
// the file; what it held besides is not known, so a start leaves it for the author and says so.
void tst_Drafts::damagedDraftOverItsFileStays()
{
    const QString file = m_dir->filePath(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "A text"));
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QFileInfo(file).canonicalFilePath(), QByteArray("A text"));
        writer.append({{6, 0, QStringLiteral(" first")}});
        writer.append({{12, 0, QStringLiteral(" second")}});
        writer.wait();
    }
    const QStringList before = draftFiles(folder());
    for (const QString &name : before) {
        if (!name.endsWith(QLatin1String(".draft")))
            continue;
        const QString path = folder() + QLatin1Char('/') + name;
        QByteArray journal = readBytes(path);
        const qsizetype at = journal.size() - DraftJournal::encodeEdit({12, 0, QStringLiteral(" second")}).size() - 3;
        journal[at] = char(journal[at] ^ 0x40);
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly) && damaged.write(journal) == journal.size());
    }
    start({file});
    QCOMPARE(documentText(area()), QStringLiteral("A text"));
    QVERIFY2(message().contains(QLatin1String("could not be read whole")), qPrintable(message()));
    m_windows.reset();
    QCOMPARE(draftFiles(folder()), before);
    // A newer draft of the file comes back over it, and it still stays beside it.
    start({file});
    QTest::keyClicks(area(), QStringLiteral("new "));
    restart({file});
    QCOMPARE(documentText(area()), QStringLiteral("new A text"));
    for (const QString &name : before)
        QVERIFY2(draftFiles(folder()).contains(name), qPrintable(name));
}

void tst_Drafts::untitledDraftComesBackUntitled()
{
    const QString file = m_dir->filePath(QStringLiteral("named.txt"));
    QVERIFY(writeBytes(file, "named"));
    MainWindow *window = start({file});
    window->document()->newDocument();
    QTest::keyClicks(area(), QStringLiteral("fresh text"));
    restart();
    QCOMPARE(documentText(area()), QStringLiteral("fresh text"));
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
    QVERIFY2(message().contains(QLatin1String("untitled")), qPrintable(message()));
    area()->undo();
    QCOMPARE(documentText(area()), QString());
}

// A run killed between an untitled draft's header and its first edits leaves a journal that holds
// nothing: a start without a file brings back the latest draft with text in it, and removes that
// one, which neither comes back nor is listed.
void tst_Drafts::journalWithoutEditsHidesNothing()
{
    const QString file = m_dir->filePath(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "A text"));
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QFileInfo(file).canonicalFilePath(), QByteArray("A text"));
        writer.append({{0, 0, QStringLiteral("typed ")}});
        writer.wait();
    }
    const QString empty = folder() + QStringLiteral("/emptyuntitled.draft");
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 5000;
    QVERIFY(writeBytes(empty, DraftJournal::journalStart() +
                                  DraftJournal::encodeHeader({QString(), later, 0, DraftJournal::baseHash({})})));
    {
        QFile newer(empty); // written after the other
        QVERIFY(newer.open(QIODevice::ReadWrite) &&
                newer.setFileTime(QDateTime::fromMSecsSinceEpoch(later), QFileDevice::FileModificationTime));
    }
    QCOMPARE(DraftJournal::Folder(folder()).list().size(), 1);
    start();
    QCOMPARE(documentText(area()), QStringLiteral("typed A text"));
    QCOMPARE(window()->document()->fileName(), QFileInfo(file).canonicalFilePath());
    QVERIFY(!QFileInfo::exists(empty));
}

// Started without a file, the latest draft comes back over the file that it names, as read then:
// Save asks before it writes over another program's save made after that.
void tst_Drafts::latestDraftKnowsItsFileOnDisk()
{
    const QString file = m_dir->filePath(QStringLiteral("article.txt"));
    QVERIFY(writeBytes(file, "file text"));
    start({file});
    QTest::keyClicks(area(), QStringLiteral("typed "));
    restart();
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    QCOMPARE(documentText(area()), QStringLiteral("typed file text"));

    QVERIFY(writeBytes(file, "another program's text"));
    m_dialogs->changedOnDiskAnswer = FileDialogs::Answer::No;
    m_windows->mainWindow()->document()->save();
    QCOMPARE(m_dialogs->questions, QStringList{FileDialogs::changedOnDiskQuestion(file)});
    QCOMPARE(readBytes(file), QByteArray("another program's text"));
    QVERIFY(m_errors.isEmpty());
}

// Undo after New gives the text its file's name back, and so its draft: it comes back named.
void tst_Drafts::undoingNewNamesTheDraftAgain()
{
    const QString file = m_dir->filePath(QStringLiteral("renamed.txt"));
    QVERIFY(writeBytes(file, "file text"));
    MainWindow *window = start({file});
    QTest::keyClicks(area(), QStringLiteral("typed "));
    window->document()->newDocument();
    QTest::keyClicks(area(), QStringLiteral("x"));
    while (!documentText(area()).isEmpty())
        area()->undo();
    area()->undo(); // New
    QCoreApplication::processEvents();
    QCOMPARE(window->document()->fileName(), file);
    QCOMPARE(documentText(area()), QStringLiteral("typed file text"));
    restart();
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    QCOMPARE(documentText(area()), QStringLiteral("typed file text"));
    area()->undo();
    QCOMPARE(documentText(area()), QStringLiteral("file text"));
}

void tst_Drafts::draftWaitsForItsOwnFile()
{
    const QString mine = m_dir->filePath(QStringLiteral("mine.txt"));
    const QString other = m_dir->filePath(QStringLiteral("other.txt"));
    QVERIFY(writeBytes(mine, "mine"));
    QVERIFY(writeBytes(other, "other"));
    start({mine});
    QTest::keyClicks(area(), QStringLiteral("typed "));
    restart({other});
    QCOMPARE(documentText(area()), QStringLiteral("other"));
    QVERIFY2(message().contains(QLatin1String("File > Unsaved Drafts...")), qPrintable(message()));
    restart({mine});
    QCOMPARE(documentText(area()), QStringLiteral("typed mine"));
}

void tst_Drafts::startedByAnotherNameOfTheFile_data()
{
    QTest::addColumn<QString>("typedWith");
    QTest::addColumn<QString>("startedWith");
    QTest::newRow("relative, then relative") << "notes/a.txt"
                                             << "notes/a.txt";
    QTest::newRow("relative, then absolute") << "notes/a.txt"
                                             << "<absolute>";
    QTest::newRow("a link, then the file") << "link.txt"
                                           << "notes/a.txt";
    QTest::newRow("the file, then a link") << "<absolute>"
                                           << "link.txt";
}

// A draft belongs to the file, not to the name it was opened by: a relative name (taken from the
// working folder) and a symbolic link both find it.
void tst_Drafts::startedByAnotherNameOfTheFile()
{
    QFETCH(QString, typedWith);
    QFETCH(QString, startedWith);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("notes")));
    const QString absolute = m_dir->filePath(QStringLiteral("notes/a.txt"));
    QVERIFY(writeBytes(absolute, "article"));
    QVERIFY(QFile::link(absolute, m_dir->filePath(QStringLiteral("link.txt"))));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const auto name = [&](const QString &given) { return given == "<absolute>" ? absolute : given; };
    start({name(typedWith)});
    QTest::keyClicks(area(), QStringLiteral("typed "));
    restart({name(startedWith)});
    const QString text = documentText(area());
    const QString shown = message();
    m_windows.reset();
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(text, QStringLiteral("typed article"));
    QVERIFY2(shown.contains(QLatin1String("brought back")), qPrintable(shown));
}

void tst_Drafts::unwritableFolderIsSaidOnce()
{
    // The state folder would lie under a plain file: it cannot be made, whoever runs the test.
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("state-file")), "x"));
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    MainWindow *window = m_windows->mainWindow();
    window->drafts()->keep(m_dir->filePath(QStringLiteral("state-file/vellora-dtp")));
    QVERIFY(message().isEmpty());
    QTest::keyClicks(area(), QStringLiteral("abc"));
    window->drafts()->flush();
    QTRY_VERIFY(message().startsWith(QLatin1String("Unsaved text is not being kept")));
    // The program works on as before, and says it only once.
    window->statusBar()->clearMessage();
    window->document()->newDocument();
    QTest::keyClicks(area(), QStringLiteral("more"));
    window->drafts()->flush();
    QTest::qWait(50);
    QVERIFY(message().isEmpty());
    QCOMPARE(documentText(area()), QStringLiteral("more"));
}

// Once drafts can be written again (a full disk has room again), the status bar no longer says
// that they are not; what it says of something else meanwhile stays.
void tst_Drafts::notKeptMessageLeavesOnceDraftsAreWritten_data()
{
    QTest::addColumn<QString>("shownMeanwhile");
    QTest::newRow("the message goes") << QString();
    QTest::newRow("another message shown meanwhile stays") << QStringLiteral("Something else");
}

void tst_Drafts::notKeptMessageLeavesOnceDraftsAreWritten()
{
    QFETCH(QString, shownMeanwhile);
    const QString stateFile = m_dir->filePath(QStringLiteral("state-file"));
    QVERIFY(writeBytes(stateFile, "x"));
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    MainWindow *window = m_windows->mainWindow();
    window->drafts()->keep(stateFile + QStringLiteral("/vellora-dtp"));
    QTest::keyClicks(area(), QStringLiteral("abc"));
    window->drafts()->flush();
    QTRY_VERIFY(message().startsWith(QLatin1String("Unsaved text is not being kept")));
    if (!shownMeanwhile.isEmpty())
        window->statusBar()->showMessage(shownMeanwhile);
    QVERIFY(QFile::remove(stateFile));
    QTest::keyClicks(area(), QStringLiteral("d"));
    window->drafts()->flush();
    QTRY_COMPARE(draftFiles(stateFile + QStringLiteral("/vellora-dtp")).size(), 1);
    QTRY_COMPARE(message(), shownMeanwhile);
    QTest::qWait(50);
    QCOMPARE(message(), shownMeanwhile);
}

// A crash after the journal was told of a save: the file on disk is that save, so only what was
// typed after it comes back, over the file, and never the older text over the newer.
void tst_Drafts::recordedSaveIsNotLaidOverTheFile_data()
{
    QTest::addColumn<QString>("typedAfterSave");
    QTest::addColumn<QString>("expected");
    QTest::newRow("killed right after the save: nothing comes back") << QString() << "base, saved";
    QTest::newRow("typed after the save: that comes back onto the file") << ", then more"
                                                                         << "base, saved, then more";
}

void tst_Drafts::recordedSaveIsNotLaidOverTheFile()
{
    QFETCH(QString, typedAfterSave);
    QFETCH(QString, expected);
    const QString file = m_dir->filePath(QStringLiteral("saved.txt"));
    QVERIFY(writeBytes(file, "base"));
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QFileInfo(file).canonicalFilePath(), QByteArray("base"));
        writer.append({{4, 0, QStringLiteral(", saved")}});
        QVERIFY(writer.recordSave(QByteArray("base, saved")).get());
        QVERIFY(writeBytes(file, "base, saved"));
        if (!typedAfterSave.isEmpty())
            writer.append({{11, 0, typedAfterSave}});
        writer.wait();
    }
    start({file});
    QCOMPARE(documentText(area()), expected);
    if (typedAfterSave.isEmpty()) {
        QVERIFY2(!message().contains(QLatin1String("brought back")), qPrintable(message()));
        QVERIFY(draftFiles(folder()).isEmpty());
    } else {
        QVERIFY2(message().contains(QLatin1String("Ctrl+Z shows the file as saved")), qPrintable(message()));
        area()->undo();
        QCOMPARE(documentText(area()), QStringLiteral("base, saved"));
    }
}

// A copy that keeps running holds its draft: a start of the same file passes it over and says so.
void tst_Drafts::draftHeldByAnotherCopyIsNamed()
{
    const QString file = m_dir->filePath(QStringLiteral("held.txt"));
    QVERIFY(writeBytes(file, "on disk"));
    {
        DraftJournal::Writer writer(folder());
        writer.begin(QFileInfo(file).canonicalFilePath(), QByteArray("on disk"));
        writer.append({{0, 0, QStringLiteral("typed ")}});
        writer.wait();
    }
    QString journal;
    for (const QString &name : draftFiles(folder())) {
        if (name.endsWith(QLatin1String(".draft")))
            journal = folder() + QLatin1Char('/') + name;
    }
    QVERIFY(!journal.isEmpty());
    int locked[2];
    QCOMPARE(::pipe(locked), 0);
    const QByteArray path = QFile::encodeName(journal);
    const pid_t child = ::fork();
    if (child == 0) {
        // Holds the journal as another running copy would, and says so.
        const int fd = ::open(path.constData(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(locked[1], "x", 1) != 1)
            ::_exit(1);
        ::sleep(30);
        ::_exit(0);
    }
    ::close(locked[1]);
    char byte = 0;
    const bool childLocked = ::read(locked[0], &byte, 1) == 1;
    ::close(locked[0]);
    if (childLocked)
        start({file});
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(childLocked);
    QCOMPARE(documentText(area()), QStringLiteral("on disk"));
    QVERIFY2(message().contains(QLatin1String("its unsaved text is open in another copy of the program")),
             qPrintable(message()));
    QCOMPARE(draftFiles(folder()).size(), 2); // left for that copy
}

// Two drafts of one file, left by two copies: the newer comes back, the older is named as the
// shown document's own (not another document's), and once the newer text is saved a start shows
// the file as saved, never the older draft over it; the older one stays, to be opened by hand.
void tst_Drafts::olderDraftOfTheSameFileIsOnlyListed()
{
    const QString file = m_dir->filePath(QStringLiteral("shared.txt"));
    QVERIFY(writeBytes(file, "on disk"));
    for (const QString &typed : {QStringLiteral("fromA "), QStringLiteral("fromB ")}) {
        DraftJournal::Writer writer(folder());
        writer.begin(QFileInfo(file).canonicalFilePath(), QByteArray("on disk"));
        writer.append({{0, 0, typed}});
        writer.wait();
        QTest::qWait(20); // the second is the newer one
    }
    MainWindow *window = start({file});
    QCOMPARE(documentText(area()), QStringLiteral("fromB on disk"));
    QVERIFY2(message().contains(QLatin1String("Older unsaved text of shared.txt is kept as well")),
             qPrintable(message()));
    QVERIFY2(!message().contains(QLatin1String("Another document")), qPrintable(message()));
    window->document()->save();
    QCOMPARE(readBytes(file), QByteArray("fromB on disk"));
    for (int again = 0; again < 2; ++again) {
        restart({file});
        QCOMPARE(documentText(area()), QStringLiteral("fromB on disk"));
        QVERIFY2(message().contains(QLatin1String("Older unsaved text of shared.txt")), qPrintable(message()));
    }
    const QList<DraftJournal::DraftInfo> listed = m_windows->mainWindow()->drafts()->otherDrafts();
    QCOMPARE(listed.size(), 1);
    QVERIFY(listed.first().overtaken);
    QVERIFY(m_windows->mainWindow()->drafts()->openDraft(listed.first()));
    QCOMPARE(documentText(area()), QStringLiteral("fromA on disk"));
}

// With Qt Widgets in use this macro creates a QApplication, which the windows and text areas need,
// and then runs the private slots.
QTEST_MAIN(tst_Drafts)
#include "tst_drafts.moc"
