// SPDX-License-Identifier: MIT
// The settings file that the parts of the program share: what a key says among the others' lines,
// the lines a write sets and those it keeps as they were, and the file on disk (missing, unreadable,
// its mode, a write that changes nothing, a write that fails).
#include "SettingsFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestFiles::inodeOf;
using TestFiles::modeOf;
using TestFiles::readBytes;
using TestFiles::writeBytes;

// "key=value" sets the key (the last "=" ends it), a lone "key" takes it out.
QList<SettingsFile::Change> changesOf(const QStringList &texts)
{
    QList<SettingsFile::Change> changes;
    for (const QString &text : texts) {
        // Splitting at the last "=" lets a test ask for a key that itself contains one: "a=b=c"
        // becomes key "a=b" with value "c". SettingsFile splits a line of the file at its first
        // "=" instead.
        const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
        if (equals < 0)
            changes.append({text, std::nullopt});
        else
            changes.append({text.left(equals), text.sliced(equals + 1)});
    }
    return changes;
}

} // namespace

// Checks SettingsFile first on bytes in memory, through Contents, withChanges() and saysAlready(),
// and then on real files through read() and write(). changesOf() turns the short texts in the data
// rows into the changes to ask for. The file tests look at the bytes, the mode and the inode: a
// new inode means the file was replaced, the same one that it was left alone.
class tst_SettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void whatAKeySays_data();
    void whatAKeySays();
    void changesInText_data();
    void changesInText();
    void missingFileIsMadeForTheUserAlone();
    void writeKeepsOtherLinesAndMode_data();
    void writeKeepsOtherLinesAndMode();
    void writeOnlyOnAChange();
    void fileThatCannotBeReadIsLeftAlone_data();
    void fileThatCannotBeReadIsLeftAlone();
    void failedWriteLeavesTheOldFile_data();
    void failedWriteLeavesTheOldFile();

private:
    // init() makes only the parent folder. Tests that need this one create it themselves, and the
    // test of the missing file depends on its absence.
    QString folder() const { return m_config->path() + QStringLiteral("/vellora-dtp"); }
    QString file() const { return SettingsFile::settingsFile(folder()); }

    std::unique_ptr<QTemporaryDir> m_config;
};

void tst_SettingsFile::init()
{
    // Assigning a new folder deletes the one of the previous test or data row, so no settings
    // carry over.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
}

void tst_SettingsFile::whatAKeySays_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("flag"); // -1: says neither on nor off
    QTest::newRow("no text") << QByteArray() << QStringList() << -1;
    QTest::newRow("a value among others'")
        << QByteArray("check-spelling=false\nkey=3\nline-numbers=on\n") << QStringList{"3"} << -1;
    QTest::newRow("blanks and a carriage return around") << QByteArray("  key =  on \r\n") << QStringList{"on"} << 1;
    QTest::newRow("blank lines, and a last line without its end")
        << QByteArray("\n\n  \t\nother=1\nkey=off") << QStringList{"off"} << 0;
    // values() lists both lines in file order, while value() and flag() go by the last one, here
    // "0", which reads as off.
    QTest::newRow("a key twice: the last says") << QByteArray("key=true\nkey=0\n") << QStringList{"true", "0"} << 0;
    // Here value() and flag() part ways: value() gives the last line, "maybe", but flag() passes
    // over it as neither on nor off and takes the earlier "1".
    QTest::newRow("the last that says on or off") << QByteArray("key=1\nkey=maybe\n") << QStringList{"1", "maybe"} << 1;
    // The words are matched with their case, and "yes" is not among them, so neither line decides
    // the flag.
    QTest::newRow("words that are no choice") << QByteArray("key=TRUE\nkey=yes\n") << QStringList{"TRUE", "yes"} << -1;
    QTest::newRow("a key alike") << QByteArray("keys=true\nkey-x=1\nthe key=1\n") << QStringList() << -1;
    QTest::newRow("a line without \"=\" is all key") << QByteArray("key\n") << QStringList{""} << -1;
    QTest::newRow("a value with \"=\" in it") << QByteArray("key=a=b\n") << QStringList{"a=b"} << -1;
}

void tst_SettingsFile::whatAKeySays()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, values);
    QFETCH(int, flag);
    const SettingsFile::Contents contents(text);
    QCOMPARE(contents.values(u"key"), values);
    QCOMPARE(contents.value(u"key"), values.isEmpty() ? std::nullopt : std::optional<QString>(values.last()));
    // The column holds three states in one number: -1 becomes no value at all, 1 becomes true and
    // 0 becomes false.
    QCOMPARE(contents.flag(u"key"), flag < 0 ? std::nullopt : std::optional<bool>(flag == 1));
}

void tst_SettingsFile::changesInText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("saidAlready");
    QTest::newRow("into no text") << QByteArray() << QStringList{"k=v", "l=w"} << false << QByteArray("k=v\nl=w\n")
                                  << false;
    QTest::newRow("after the others' lines")
        << QByteArray("b=2\n# a note\n") << QStringList{"k=v"} << false << QByteArray("b=2\n# a note\nk=v\n") << false;
    QTest::newRow("before them") << QByteArray("b=2\n") << QStringList{"k=v", "l=w"} << true
                                 << QByteArray("k=v\nl=w\nb=2\n") << false;
    // The text is handled as bytes and not decoded, so blanks, a carriage return, empty lines and
    // bytes that are not valid UTF-8 come out as they went in.
    QTest::newRow("the others' lines byte for byte")
        << QByteArray("  b = 2 \r\n\n \n\xff\xfe not UTF-8\nk=old\n") << QStringList{"k=v"} << false
        << QByteArray("  b = 2 \r\n\n \n\xff\xfe not UTF-8\nk=v\n") << false;
    // Every line of the key goes, also " k = 3" with its blanks, and one new line is added at the
    // end, after "b=2".
    QTest::newRow("a key that was there twice")
        << QByteArray("k=1\nb=2\n k = 3\n") << QStringList{"k=4"} << false << QByteArray("b=2\nk=4\n") << false;
    QTest::newRow("a key taken out") << QByteArray("k=1\nb=2\nk\n") << QStringList{"k"} << false << QByteArray("b=2\n")
                                     << false;
    QTest::newRow("a last line without its end")
        << QByteArray("b=2") << QStringList{"k=v"} << false << QByteArray("b=2\nk=v\n") << false;
    QTest::newRow("a key alike stays") << QByteArray("kk=1\n") << QStringList{"k=v"} << false
                                       << QByteArray("kk=1\nk=v\n") << false;
    // withChanges() would still move the line behind "b=2", so comparing its result with the old
    // text is no way to tell whether a write is needed; saysAlready() answers that.
    QTest::newRow("said already") << QByteArray("k=v\nb=2\n") << QStringList{"k=v"} << false << QByteArray("b=2\nk=v\n")
                                  << true;
    QTest::newRow("said already, with blanks")
        << QByteArray(" k = v \n") << QStringList{"k=v"} << false << QByteArray("k=v\n") << true;
    // Both lines say the wanted value, yet this counts as a change, because a key that is set must
    // end up on one line.
    QTest::newRow("said twice is one line too many")
        << QByteArray("k=v\nk=v\n") << QStringList{"k=v"} << false << QByteArray("k=v\n") << false;
    QTest::newRow("a key to take out that is not there")
        << QByteArray("b=2\n") << QStringList{"k"} << false << QByteArray("b=2\n") << true;
    QTest::newRow("one of two keys changes")
        << QByteArray("k=v\nl=w\n") << QStringList{"k=v", "l=x"} << false << QByteArray("k=v\nl=x\n") << false;
}

void tst_SettingsFile::changesInText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, changes);
    QFETCH(bool, atStart);
    QFETCH(QByteArray, written);
    QFETCH(bool, saidAlready);
    const QList<SettingsFile::Change> asked = changesOf(changes);
    const SettingsFile::Place place = atStart ? SettingsFile::Place::Start : SettingsFile::Place::End;
    QCOMPARE(SettingsFile::withChanges(text, asked, place), written);
    QCOMPARE(SettingsFile::saysAlready(text, asked), saidAlready);
    // What was written must itself count as said already; otherwise the same write made again
    // would replace the file each time.
    QVERIFY(SettingsFile::saysAlready(written, asked));
}

void tst_SettingsFile::missingFileIsMadeForTheUserAlone()
{
    QCOMPARE(SettingsFile::read(folder()).value(u"k"), std::nullopt);
    // Reading must not create the folder as a side effect; the write below makes both folder and
    // file.
    QVERIFY(!QFile::exists(folder()));
    QCOMPARE(SettingsFile::write(folder(), changesOf({"k=v"})), std::nullopt);
    QCOMPARE(readBytes(file()), QByteArray("k=v\n"));
    QCOMPARE(modeOf(file()), 0600);
    QCOMPARE(SettingsFile::read(folder()).value(u"k"), QStringLiteral("v"));
    // Nothing to keep makes no file.
    QVERIFY(QFile::remove(file()));
    // Taking a key out of a file that does not exist is a success with nothing to do.
    QCOMPARE(SettingsFile::write(folder(), changesOf({"k"})), std::nullopt);
    QVERIFY(!QFile::exists(file()));
}

void tst_SettingsFile::writeKeepsOtherLinesAndMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("the user's alone") << 0600;
    QTest::newRow("readable by the group") << 0640;
    QTest::newRow("readable by all") << 0644;
}

void tst_SettingsFile::writeKeepsOtherLinesAndMode()
{
    QFETCH(int, mode);
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeBytes(file(), "b=2\n  # the author's note \n\nk=old\n"));
    // The mode is set explicitly because that of a newly written file depends on the umask of the
    // process. The replacement has to take it over, so 0640 must still be 0640 afterwards.
    QCOMPARE(::chmod(QFile::encodeName(file()).constData(), mode_t(mode)), 0);
    const ino_t before = inodeOf(file());
    QCOMPARE(SettingsFile::write(folder(), changesOf({"k=new"})), std::nullopt);
    QCOMPARE(readBytes(file()), QByteArray("b=2\n  # the author's note \n\nk=new\n"));
    QCOMPARE(modeOf(file()), mode);
    // Replaced whole: another file in its place, and no temporary one left beside it.
    QVERIFY(inodeOf(file()) != before);
    // Hidden entries are listed too, since a temporary file may have a name that starts with a
    // dot.
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{SettingsFile::fileName()});
}

void tst_SettingsFile::writeOnlyOnAChange()
{
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeBytes(file(), "b=2\n k = v \n"));
    const ino_t before = inodeOf(file());
    // "k" has its value already, written with blanks, and "gone" is not there to take out. So the
    // file stays, and with it the blanks that a rewrite would have dropped.
    QCOMPARE(SettingsFile::write(folder(), changesOf({"k=v", "gone"})), std::nullopt);
    QCOMPARE(inodeOf(file()), before);
    QCOMPARE(readBytes(file()), QByteArray("b=2\n k = v \n"));
}

void tst_SettingsFile::fileThatCannotBeReadIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
    QTest::newRow("larger than a settings file") << QStringLiteral("large");
    QTest::newRow("not readable") << QStringLiteral("unreadable");
}

void tst_SettingsFile::fileThatCannotBeReadIsLeftAlone()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(folder()));
    QByteArray bytes = "k=v\n";
    if (kind == u"folder") {
        QVERIFY(QDir().mkpath(file()));
    } else {
        // The first line is still a good "k=v", so a reader that took just the start of the file
        // would find the key; the read below must find nothing.
        if (kind == u"large")
            bytes += QByteArray(100 * 1024, '#') + '\n';
        QVERIFY(writeBytes(file(), bytes));
        if (kind == u"unreadable") {
            // Root is not held back by file permissions, so the case cannot be set up for that
            // user.
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            // Writing stays permitted, so it has to be the failed read that makes write() give up.
            QVERIFY(QFile::setPermissions(file(), QFileDevice::WriteOwner));
        }
    }
    QCOMPARE(SettingsFile::read(folder()).value(u"k"), std::nullopt);
    // Writing over it would lose what it holds.
    const std::optional<QString> failure = SettingsFile::write(folder(), changesOf({"k=w"}));
    QVERIFY(failure.has_value());
    QVERIFY2(failure->contains(file()), qPrintable(*failure));
    if (kind == u"folder") {
        QVERIFY(QFileInfo(file()).isDir());
    } else {
        // Read permission is given back first, or the check of the bytes could not open the file.
        QVERIFY(QFile::setPermissions(file(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readBytes(file()), bytes);
    }
}

void tst_SettingsFile::failedWriteLeavesTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("changes");
    QTest::newRow("a folder that others may change") << QStringLiteral("open folder") << QStringList{"k=w"};
    QTest::newRow("a folder that cannot be written") << QStringLiteral("read-only folder") << QStringList{"k=w"};
    // With no kind the folder and the file are in order, so the change itself has to be refused: a
    // line break in the value would start a second line.
    QTest::newRow("a value with a line break") << QString() << QStringList{"k=w\nx"};
    QTest::newRow("a key with \"=\" in it") << QString() << QStringList{"a=b=c"};
    QTest::newRow("a key with blanks around") << QString() << QStringList{" k =w"};
    QTest::newRow("no key") << QString() << QStringList{"=w"};
}

void tst_SettingsFile::failedWriteLeavesTheOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, changes);
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray bytes = "b=2\nk=v\n";
    QVERIFY(writeBytes(file(), bytes));
    const QByteArray path = QFile::encodeName(folder());
    if (kind == u"open folder") {
        QCOMPARE(::chmod(path.constData(), 0777), 0);
    } else if (kind == u"read-only folder") {
        if (::geteuid() == 0)
            QSKIP("root writes in every folder");
        // Without write permission on the folder no new file can be made in it, although the old
        // file itself could still be written.
        QCOMPARE(::chmod(path.constData(), 0500), 0);
    }
    const std::optional<QString> failure = SettingsFile::write(folder(), changesOf(changes));
    // Restored before any check, because a failing QVERIFY leaves the function at once and the
    // temporary folder could then not be emptied.
    QCOMPARE(::chmod(path.constData(), 0700), 0);
    QVERIFY(failure.has_value());
    QCOMPARE(readBytes(file()), bytes);
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{SettingsFile::fileName()});
}

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
