// SPDX-License-Identifier: MIT
// Article files without any window: the code page, the line-break rule, the refusal of characters
// outside the code page, and loads and saves that fail without losing a byte.
#include "ArticleFileSystem.h"
#include "TestFiles.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ArticleFile;

// A save that should succeed, with its message shown when it does not.
#define VERIFY_SAVED(call)                                                                                             \
    do {                                                                                                               \
        const std::optional<FileError> saveError = (call);                                                             \
        QVERIFY2(!saveError, saveError ? qPrintable(saveError->message) : "");                                         \
    } while (false)

using TestFiles::loadArticleFile;
using TestFiles::LoadResult;
using TestFiles::readBytes;
using TestFiles::saveArticleFile;
using TestFiles::writeBytes;

namespace {

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    return bytes;
}

// What every byte stands for: the web's Windows-1252, with the five bytes it leaves unassigned
// standing for the control characters of the same number.
char16_t expectedCharacter(int byte)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte);
}

// Ids for the files of other people and for the ordinary user that saves them. None need exist in
// the user database: the kernel only compares numbers.
constexpr uid_t OrdinaryUser = 65534;
constexpr gid_t OrdinaryUsersGroup = 65534;
constexpr uid_t OtherOwner = 4141;
constexpr gid_t SharedGroup = 4242;  // the ordinary user belongs to it
constexpr gid_t ForeignGroup = 4343; // the ordinary user does not

bool isRoot()
{
    return ::geteuid() == 0;
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a save did, seen from inside the process that made it.
struct SaveOutcome {
    bool ran = false;
    std::optional<FileError> error;
    QByteArray bytes;    // of the saved name afterwards
    QStringList entries; // of its folder afterwards
};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs the work in a child process and hands back what it saw, so that a save can be made with an
// ordinary user's ids or on a tiny file system of its own while the test process and the machine
// stay as they were (a mount made in the child's own namespace goes away with it).
SaveOutcome inChildProcess(const std::function<SaveOutcome()> &work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const SaveOutcome outcome = work();
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream << outcome.ran << outcome.error.has_value()
               << int(outcome.error ? outcome.error->kind : FileError::Kind{})
               << (outcome.error ? outcome.error->message : QString()) << outcome.bytes << outcome.entries;
        const char *data = out.constData();
        qsizetype left = out.size();
        while (left > 0) {
            const ssize_t written = ::write(channel[1], data, size_t(left));
            if (written <= 0)
                break;
            data += written;
            left -= written;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray in;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        in.append(buffer, got);
    }
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    SaveOutcome outcome;
    QDataStream stream(in);
    bool hasError = false;
    int kind = 0;
    QString message;
    stream >> outcome.ran >> hasError >> kind >> message >> outcome.bytes >> outcome.entries;
    if (hasError)
        outcome.error = FileError{FileError::Kind(kind), message};
    return outcome;
}

// In a child process: the ordinary user's ids, with the shared group as its only other group.
bool becomeOrdinaryUser()
{
    if (!isRoot())
        return true; // the test already runs as one
    const gid_t groups[] = {SharedGroup};
    return ::setgroups(1, groups) == 0 &&
           ::setresgid(OrdinaryUsersGroup, OrdinaryUsersGroup, OrdinaryUsersGroup) == 0 &&
           ::setresuid(OrdinaryUser, OrdinaryUser, OrdinaryUser) == 0;
}

// In a child process: a file system of that size on the folder, in a mount namespace of its own.
bool mountTinyDisk(const QString &folder, int kilobytes)
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
}

// In a child process: the file mounted on the name, in a mount namespace of its own.
bool bindMountFile(const QString &file, const QString &name)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(QFile::encodeName(file).constData(), QFile::encodeName(name).constData(), nullptr, MS_BIND,
                   nullptr) == 0;
}

bool canMountTinyDisk(const QString &folder)
{
    return inChildProcess([&] {
               SaveOutcome outcome;
               outcome.ran = mountTinyDisk(folder, 64);
               return outcome;
           })
        .ran;
}

// Fills the file system that holds the folder.
void fillDisk(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) > 0) {
    }
}

// Runs a program from a child process, where QProcess is not to be used; false when it fails.
bool runInChild(const QList<QByteArray> &arguments)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(const_cast<char *>(argument.constData()));
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a child process: the image mounted on the folder through a loop device, in a mount namespace of
// its own (the loop device goes when the namespace does).
bool mountImage(const QString &image, const QString &folder)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           runInChild({"mount", "-o", "loop", QFile::encodeName(image), QFile::encodeName(folder)});
}

struct Node {
    QString type; // "file", "link", "FIFO", "character device", "missing"
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

Node nodeAt(const QString &path, bool followLinks)
{
    struct stat status = {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
        return {QStringLiteral("missing")};
    const QString type = S_ISREG(status.st_mode)    ? QStringLiteral("file")
                         : S_ISLNK(status.st_mode)  ? QStringLiteral("link")
                         : S_ISFIFO(status.st_mode) ? QStringLiteral("FIFO")
                         : S_ISCHR(status.st_mode)  ? QStringLiteral("character device")
                                                    : QStringLiteral("other");
    return {type, status.st_uid, status.st_gid, mode_t(status.st_mode & 07777)};
}

constexpr uid_t Reviewer = 4545;    // named in access lists
constexpr uid_t FolderOwner = 4646; // owns a shared folder

// Runs a tool such as setfacl; false when it is missing or fails.
bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// All that a save may not change about a file, and the bytes that it must.
struct FileState {
    QByteArray bytes;
    uint owner = 0;
    uint group = 0;
    int mode = 0;
    quint64 inode = 0;
    quint64 links = 0;
    QByteArray accessList;                   // getfacl's listing
    QMap<QByteArray, QByteArray> attributes; // every extended attribute, access lists among them
    QByteArray inodeFlags;                   // lsattr's listing
};

FileState stateOf(const QString &path)
{
    FileState state;
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::stat(name.constData(), &status) != 0)
        return state;
    state.bytes = readBytes(path);
    state.owner = status.st_uid;
    state.group = status.st_gid;
    state.mode = int(status.st_mode & 07777);
    state.inode = status.st_ino;
    state.links = status.st_nlink;
    runTool(QStringLiteral("getfacl"), {QStringLiteral("-cpn"), path}, &state.accessList);
    runTool(QStringLiteral("lsattr"), {QStringLiteral("-d"), path}, &state.inodeFlags);
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(name.constData(), names.data(), size_t(names.size()));
    for (const QByteArray &attribute : names.first(qMax<ssize_t>(size, 0)).split('\0')) {
        if (attribute.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t length = ::getxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        state.attributes.insert(attribute, value.first(qMax<ssize_t>(length, 0)));
    }
    return state;
}

bool chownName(const QString &path, uid_t owner, gid_t group)
{
    return ::lchown(QFile::encodeName(path).constData(), owner, group) == 0;
}

bool chmodName(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A folder that others may write in, as /tmp is (sticky with mode 01777), owned by FolderOwner,
// for the tests of links planted there.
bool makeSharedFolder(const QString &shared, mode_t mode)
{
    return QDir().mkdir(shared) && chownName(shared, FolderOwner, FolderOwner) && chmodName(shared, mode);
}

// The owner that a test row names for a planted link: "other", "saver" or "folder owner".
uid_t linkOwnerNamed(const QString &who, uid_t saver)
{
    return who == QLatin1String("other") ? OtherOwner : who == QLatin1String("saver") ? saver : FolderOwner;
}

} // namespace

class tst_ArticleFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyByteHasOneCharacterAndComesBack();
    void longTextsFollowTheSameRules_data();
    void longTextsFollowTheSameRules();
    void lineBreaksBecomeCrLf_data();
    void lineBreaksBecomeCrLf();
    void unicodeSeparatorsAreLineBreaks();
    void emptyAndNulFilesSurviveOnDisk();
    void unencodableCharacterIsRefused_data();
    void unencodableCharacterIsRefused();
    void openFailures_data();
    void openFailures();
    void tooLargeFileIsRefusedWhole();
    void createFailures_data();
    void createFailures();
    void failedWriteLeavesOldFileAndNoLeftovers();
    void saveKeepsPermissionsAndOwner();
    void saveThroughALinkWritesItsTarget();
    void saveTargets_data();
    void saveTargets();
    void saveFailures_data();
    void saveFailures();
    void saveChangesOnlyTheBytes_data();
    void saveChangesOnlyTheBytes();
    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void plantedFolderLinksAreNotFollowed_data();
    void plantedFolderLinksAreNotFollowed();
    void linkSwappedInDuringSavesIsNeverWritten();
    void pipeSwappedInNeverHolds();
    void writeOnlyFileWithoutReservedRoom_data();
    void writeOnlyFileWithoutReservedRoom();
    void newFileInAnAppendOnlyFolder();
    void leftoverCopyOfAKilledSave_data();
    void leftoverCopyOfAKilledSave();
    void foldersAreMadeOnlyInTheSaversOwn_data();
    void foldersAreMadeOnlyInTheSaversOwn();
    void fileRewrittenWhileReadIsNeverMixed();
    void staleTemporariesGo();
    void namesAreShownVerbatim_data();
    void namesAreShownVerbatim();
    void nameWithLeadingColonIsAFile();
    void bareFileName_data();
    void bareFileName();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList folderEntries() const
    {
        return QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

void tst_ArticleFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ArticleFile::cleanup()
{
    m_dir.reset();
}

void tst_ArticleFile::everyByteHasOneCharacterAndComesBack()
{
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\r' || byte == '\n')
            continue;
        const QString text = decodeArticleBytes(QByteArray(1, char(byte)));
        QCOMPARE(text.size(), 1);
        QCOMPARE(text.at(0).unicode(), expectedCharacter(byte));
        QCOMPARE(characterForByte(uchar(byte)).unicode(), expectedCharacter(byte));
        QCOMPARE(byteForCharacter(expectedCharacter(byte)), std::optional<uchar>(uchar(byte)));
    }

    // All 256 values in one file: only the lone LF (0x0A) and lone CR (0x0D) change, each to CR LF.
    const QByteArray bytes = allByteValues();
    QByteArray expected = bytes;
    expected.replace(0x0D, 1, "\r\n");
    expected.replace(0x0A, 1, "\r\n");
    QVERIFY(writeBytes(path(QStringLiteral("all.txt")), bytes));
    const LoadResult loaded = loadArticleFile(path(QStringLiteral("all.txt")));
    QVERIFY(!loaded.error);
    QCOMPARE(loaded.text.size(), 258);
    VERIFY_SAVED(saveArticleFile(path(QStringLiteral("again.txt")), loaded.text));
    QCOMPARE(readBytes(path(QStringLiteral("again.txt"))), expected);
}

// Long runs go through faster paths than single bytes; they must give what the rule gives byte by
// byte, wherever a line break or a byte of 0x80 to 0x9F falls.
void tst_ArticleFile::longTextsFollowTheSameRules_data()
{
    QTest::addColumn<QByteArray>("alphabet");
    QTest::newRow("CR LF only") << QByteArray("abcdefgh<>\"&\xe9\xff\x80\x93\r\n");
    QTest::newRow("lone breaks") << QByteArray("abcdefghijklmnop\r\n\x80\x9d\x9f\xa0\t");
    QTest::newRow("every byte") << allByteValues();
}

void tst_ArticleFile::longTextsFollowTheSameRules()
{
    QFETCH(QByteArray, alphabet);
    QRandomGenerator random(42);
    for (int round = 0; round < 20; ++round) {
        QByteArray bytes;
        const int length = random.bounded(1, 3000);
        for (int i = 0; i < length; ++i) {
            // Keep CR LF pairs together in the first alphabet, which has no lone breaks.
            const char byte = alphabet.at(random.bounded(int(alphabet.size())));
            if (alphabet.startsWith("abcdefgh<") && (byte == '\r' || byte == '\n'))
                bytes.append("\r\n");
            else
                bytes.append(byte);
        }
        QString expectedText;
        QByteArray expectedBytes;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const uchar byte = uchar(bytes.at(i));
            if (byte == '\r' || byte == '\n') {
                expectedText += QStringLiteral("\r\n");
                expectedBytes += "\r\n";
                if (byte == '\r' && i + 1 < bytes.size() && bytes.at(i + 1) == '\n')
                    ++i;
            } else {
                expectedText += QChar(expectedCharacter(byte));
                expectedBytes += char(byte);
            }
        }
        const QString text = decodeArticleBytes(bytes);
        QCOMPARE(text, expectedText);
        QCOMPARE(encodeArticleText(text).bytes, expectedBytes);
    }
}

void tst_ArticleFile::lineBreaksBecomeCrLf_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("CR CR LF LF") << QByteArray("\r\r\n\n") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("mixed with high bytes")
        << QByteArray("\x80\r\xff\n\x9d\r\n") << QByteArray("\x80\r\n\xff\r\n\x9d\r\n");
}

void tst_ArticleFile::lineBreaksBecomeCrLf()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);

    const QString text = decodeArticleBytes(file);
    // The text already holds CR LF breaks, so the text area and the saved file agree on them.
    QCOMPARE(text.count(QLatin1Char('\r')), text.count(QStringLiteral("\r\n")));
    QCOMPARE(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
    const EncodeResult encoded = encodeArticleText(text);
    QVERIFY(!encoded.unencodable);
    QCOMPARE(encoded.bytes, saved);
    // Encoding applies the same rule to a text that was never decoded.
    QString raw;
    for (const char byte : file)
        raw.append(characterForByte(uchar(byte)));
    QCOMPARE(encodeArticleText(raw).bytes, saved);
}

// The text area shows them as line breaks and separates its own paragraphs with U+2029.
void tst_ArticleFile::unicodeSeparatorsAreLineBreaks()
{
    QCOMPARE(encodeArticleText(u"a\u2028b\u2029\r\n\u2029").bytes, QByteArray("a\r\nb\r\n\r\n\r\n"));
    const EncodeResult refused = encodeArticleText(u"a\u2029\u2028x\u0100");
    QVERIFY(refused.unencodable);
    QCOMPARE(int(refused.unencodable->line), 3);
    QCOMPARE(int(refused.unencodable->column), 2);
}

void tst_ArticleFile::emptyAndNulFilesSurviveOnDisk()
{
    const QString empty = path(QStringLiteral("empty.txt"));
    QVERIFY(writeBytes(empty, QByteArray()));
    LoadResult loaded = loadArticleFile(empty);
    QVERIFY(!loaded.error);
    QVERIFY(loaded.text.isEmpty());

    // An empty text replaces a file that held something with a file of 0 bytes.
    const QString full = path(QStringLiteral("full.txt"));
    QVERIFY(writeBytes(full, "old text"));
    VERIFY_SAVED(saveArticleFile(full, QString()));
    QVERIFY(QFile::exists(full));
    QCOMPARE(QFileInfo(full).size(), qint64(0));

    const QByteArray withNuls("\0a\0\0b\r\n\0", 8);
    const QString nul = path(QStringLiteral("nul.txt"));
    QVERIFY(writeBytes(nul, withNuls));
    loaded = loadArticleFile(nul);
    QVERIFY(!loaded.error);
    QCOMPARE(loaded.text, QStringView(u"\0a\0\0b\r\n\0", 8).toString());
    VERIFY_SAVED(saveArticleFile(nul, loaded.text));
    QCOMPARE(readBytes(nul), withNuls);
}

void tst_ArticleFile::unencodableCharacterIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("snowman") << QStringLiteral("a\u2603") << QStringLiteral("\"\u2603\" (U+2603)") << 1 << 2;
    QTest::newRow("C1 control that 0x80 does not stand for")
        << QStringLiteral("<b>\u0080") << QStringLiteral("U+0080") << 1 << 4;
    QTest::newRow("lines counted by CR LF, CR and LF")
        << QStringLiteral("x\r\ny\rz\n\u20ac\u0100") << QStringLiteral("\"\u0100\" (U+0100)") << 4 << 2;
    QTest::newRow("pair of surrogates counts once")
        << QStringLiteral("\u00e9\r\n\U0001F600\U0001F600") << QStringLiteral("\"\U0001F600\" (U+1F600)") << 2 << 1;
    QTest::newRow("character outside the plane")
        << QStringLiteral("ab\U0001F600") << QStringLiteral("\"\U0001F600\" (U+1F600)") << 1 << 3;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QStringLiteral("U+D800") << 1 << 1;
    QTest::newRow("invisible") << QStringLiteral("ab\u2029c\u200b") << QStringLiteral("U+200B") << 2 << 2;
}

void tst_ArticleFile::unencodableCharacterIsRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    QFETCH(int, line);
    QFETCH(int, column);

    const EncodeResult encoded = encodeArticleText(text);
    QVERIFY(encoded.unencodable);
    QCOMPARE(int(encoded.unencodable->line), line);
    QCOMPARE(int(encoded.unencodable->column), column);
    QVERIFY(encoded.bytes.isEmpty());

    const QString target = path(QStringLiteral("article.txt"));
    const QByteArray old("the old article\r\n\x80\x9d");
    QVERIFY(writeBytes(target, old));
    const std::optional<FileError> error = saveArticleFile(target, text);
    QVERIFY(error);
    QCOMPARE(error->kind, FileError::Kind::Unencodable);
    QCOMPARE(error->message, QStringLiteral("Cannot save file %1: the character %2 in line %3, column %4 is not in the "
                                            "Windows-1252 code page of article files; nothing was written")
                                 .arg(target, named)
                                 .arg(line)
                                 .arg(column));
    QCOMPARE(readBytes(target), old);
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("article.txt")});
}

void tst_ArticleFile::openFailures_data()
{
    QTest::addColumn<QString>("name");
    // Failures that hold for root too, where permission bits stop nothing.
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
    QTest::newRow("missing folder") << QStringLiteral("no such folder/a.txt");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("folder with slash") << QStringLiteral("folder/");
    QTest::newRow("path through a file") << QStringLiteral("plain.txt/a.txt");
}

void tst_ArticleFile::openFailures()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeBytes(path(QStringLiteral("plain.txt")), "x"));

    const QString fileName = path(name);
    const LoadResult loaded = loadArticleFile(fileName);
    QVERIFY(loaded.error);
    QCOMPARE(loaded.error->kind, FileError::Kind::CannotOpen);
    QCOMPARE(loaded.error->message, QStringLiteral("Cannot open file ") + fileName);
    QVERIFY(loaded.text.isEmpty());
}

void tst_ArticleFile::tooLargeFileIsRefusedWhole()
{
    const QString huge = path(QStringLiteral("huge.txt"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(MaximumFileSize + 1)); // sparse: takes no room on disk
    file.close();

    const LoadResult loaded = loadArticleFile(huge);
    QVERIFY(loaded.error);
    QCOMPARE(loaded.error->kind, FileError::Kind::TooLarge);
    QVERIFY2(loaded.error->message.startsWith(QStringLiteral("Cannot open file ") + huge + QLatin1Char(':')),
             qPrintable(loaded.error->message));
}

void tst_ArticleFile::createFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing folder") << QStringLiteral("no such folder/a.txt");
    QTest::newRow("folder where the file should be") << QStringLiteral("folder");
    QTest::newRow("path through a file") << QStringLiteral("plain.txt/a.txt");
}

void tst_ArticleFile::createFailures()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeBytes(path(QStringLiteral("plain.txt")), "x"));
    const QStringList before = folderEntries();

    const QString fileName = path(name);
    const std::optional<FileError> error = saveArticleFile(fileName, QStringLiteral("text"));
    QVERIFY(error);
    QCOMPARE(error->kind, FileError::Kind::CannotCreate);
    QCOMPARE(error->message, QStringLiteral("Cannot create file ") + fileName);
    QCOMPARE(folderEntries(), before);
    QVERIFY(QDir(path(QStringLiteral("folder"))).isEmpty());
    QCOMPARE(readBytes(path(QStringLiteral("plain.txt"))), QByteArray("x"));
}

// The file size limit of the process stops a write part way even for root, as a full disk would.
void tst_ArticleFile::failedWriteLeavesOldFileAndNoLeftovers()
{
    const QString target = path(QStringLiteral("article.txt"));
    const QByteArray old("<article title=\"old\">\r\n\xe9t\xe9\r\n");
    QVERIFY(writeBytes(target, old));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<FileError> error = saveArticleFile(target, QString(100000, QLatin1Char('x')));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(error);
    QCOMPARE(error->kind, FileError::Kind::WriteFailed);
    QVERIFY2(error->message.startsWith(QStringLiteral("Cannot write file ") + target), qPrintable(error->message));
    QVERIFY2(error->message.endsWith(QStringLiteral("the file on disk is unchanged")), qPrintable(error->message));
    QCOMPARE(readBytes(target), old);
    QCOMPARE(folderEntries(), QStringList{QStringLiteral("article.txt")});
}

void tst_ArticleFile::saveKeepsPermissionsAndOwner()
{
    const QString target = path(QStringLiteral("article.txt"));
    QVERIFY(writeBytes(target, "old"));
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(target, permissions));
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);

    VERIFY_SAVED(saveArticleFile(target, QStringLiteral("new")));
    QCOMPARE(readBytes(target), QByteArray("new"));
    QCOMPARE(QFile::permissions(target) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), permissions);
    if (root) {
        QCOMPARE(QFileInfo(target).ownerId(), 65534u);
        QCOMPARE(QFileInfo(target).groupId(), 65534u);
    }
}

void tst_ArticleFile::saveThroughALinkWritesItsTarget()
{
    const QString target = path(QStringLiteral("target.txt"));
    const QString link = path(QStringLiteral("link.txt"));
    QVERIFY(writeBytes(target, "old"));
    QVERIFY(QFile::link(target, link));

    VERIFY_SAVED(saveArticleFile(link, QStringLiteral("new")));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
}

// Qt reads names that start with ':' from its built-in resources; an article may be named so.
void tst_ArticleFile::nameWithLeadingColonIsAFile()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const std::optional<FileError> saved = saveArticleFile(QStringLiteral(":colon.txt"), QStringLiteral("\u00e9"));
    const LoadResult loaded = loadArticleFile(QStringLiteral(":colon.txt"));
    QVERIFY(QDir::setCurrent(previous));

    QVERIFY(!saved);
    QCOMPARE(readBytes(m_dir->path() + QStringLiteral("/:colon.txt")), QByteArray("\xe9"));
    QVERIFY(!loaded.error);
    QCOMPARE(loaded.text, QStringLiteral("\u00e9"));
}

// What a save does to each kind of thing that a name can stand for, and to the owner, group and
// permissions of a file that others share.
void tst_ArticleFile::saveTargets_data()
{
    constexpr uint Self = uint(-1);    // the ids of the process that runs the test
    QTest::addColumn<QString>("node"); // what stands at the name
    QTest::addColumn<uint>("owner");   // of the file before
    QTest::addColumn<uint>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<bool>("needsRoot");
    QTest::addColumn<QString>("refusal"); // empty: saved; else the message after the name
    QTest::addColumn<uint>("ownerAfter");
    QTest::addColumn<uint>("groupAfter");
    QTest::addColumn<int>("modeAfter"); // -1: a new file's

    const QString notPlain = QStringLiteral(": it is %1, not a plain file; nothing was written");
    QTest::newRow("plain file") << "file" << Self << Self << 0604 << false << false << QString() << Self << Self
                                << 0604;
    QTest::newRow("name of 255 bytes") << "long name" << Self << Self << 0640 << false << false << QString() << Self
                                       << Self << 0640;
    QTest::newRow("file of another owner, saved by root")
        << "file" << uint(OtherOwner) << uint(SharedGroup) << 0640 << false << true << QString() << uint(OtherOwner)
        << uint(SharedGroup) << 0640;
    QTest::newRow("symbolic link") << "link" << Self << Self << 0640 << false << false << QString() << Self << Self
                                   << 0640;
    QTest::newRow("dangling link") << "dangling link" << Self << Self << 0 << false << false << QString() << Self
                                   << Self << -1;
    QTest::newRow("FIFO") << "FIFO" << Self << Self << 0644 << false << false
                          << notPlain.arg(QStringLiteral("a named pipe")) << Self << Self << 0644;
    QTest::newRow("link to a FIFO") << "link to a FIFO" << Self << Self << 0644 << false << false
                                    << notPlain.arg(QStringLiteral("a named pipe")) << Self << Self << 0644;
    QTest::newRow("character device") << "character device" << Self << Self << 0666 << false << true
                                      << notPlain.arg(QStringLiteral("a character device")) << Self << Self << 0666;
    // A file that the saver may write but not give to its owner is written in place: it keeps its
    // owner, and its group keeps its access.
    QTest::newRow("shared group, saved by a member")
        << "file" << uint(OtherOwner) << uint(SharedGroup) << 0660 << true << true << QString() << uint(OtherOwner)
        << uint(SharedGroup) << 0660;
    QTest::newRow("group that the saver is not in")
        << "file" << uint(OtherOwner) << uint(ForeignGroup) << 0666 << true << true << QString() << uint(OtherOwner)
        << uint(ForeignGroup) << 0666;
}

void tst_ArticleFile::saveTargets()
{
    QFETCH(QString, node);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(int, mode);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(bool, needsRoot);
    QFETCH(QString, refusal);
    QFETCH(uint, ownerAfter);
    QFETCH(uint, groupAfter);
    QFETCH(int, modeAfter);
    if (needsRoot && !isRoot())
        QSKIP("only root can give files to others and make devices");
    if (::getgrgid(ForeignGroup))
        QSKIP("the group id chosen for a foreign group exists here");
    const auto self = [](uint id, uint own) { return id == uint(-1) ? own : id; };
    owner = self(owner, ::geteuid());
    group = self(group, ::getegid());
    ownerAfter = self(ownerAfter, ::geteuid());
    groupAfter = self(groupAfter, ::getegid());
    if (modeAfter < 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        modeAfter = int(0666 & ~mask);
    }

    // A folder that the ordinary user may write in, on a path that it may reach.
    QVERIFY(QFile::setPermissions(m_dir->path(),
                                  QFile::permissions(m_dir->path()) | QFileDevice::ExeOther | QFileDevice::ExeGroup));
    const QString folder = path(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString name = folder + QLatin1Char('/') +
                         (node == QLatin1String("long name") ? QString(251, QLatin1Char('n')) + QStringLiteral(".txt")
                                                             : QStringLiteral("article.txt"));
    QString target = name; // what the name stands for once links are followed
    const QByteArray old("old text\r\n");
    const QByteArray encodedTarget = QFile::encodeName(folder + QStringLiteral("/target.txt"));
    if (node == QLatin1String("file") || node == QLatin1String("long name")) {
        QVERIFY(writeBytes(name, old));
    } else if (node == QLatin1String("link")) {
        target = folder + QStringLiteral("/target.txt");
        QVERIFY(writeBytes(target, old));
        QVERIFY(QFile::link(QStringLiteral("target.txt"), name));
    } else if (node == QLatin1String("dangling link")) {
        target = folder + QStringLiteral("/target.txt");
        QVERIFY(QFile::link(QStringLiteral("target.txt"), name));
    } else if (node == QLatin1String("FIFO")) {
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (node == QLatin1String("link to a FIFO")) {
        target = folder + QStringLiteral("/target.txt");
        QCOMPARE(::mkfifo(encodedTarget.constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("target.txt"), name));
    } else if (node == QLatin1String("character device")) {
        QCOMPARE(::mknod(QFile::encodeName(name).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    const QByteArray targetName = QFile::encodeName(target);
    if (QFileInfo::exists(target)) {
        if (isRoot())
            QCOMPARE(::chown(targetName.constData(), owner, group), 0);
        QCOMPARE(::chmod(targetName.constData(), mode_t(mode)), 0);
    }
    const Node nameBefore = nodeAt(name, false);
    const Node before = nodeAt(target, true);
    QStringList entriesAfter = entriesOf(folder);
    if (!entriesAfter.contains(QStringLiteral("target.txt")))
        entriesAfter.append(QStringLiteral("target.txt"));
    entriesAfter.sort();

    const QString text = QStringLiteral("new text\r\n\u00e9");
    std::optional<FileError> error;
    if (asOrdinaryUser) {
        const SaveOutcome outcome = inChildProcess([&] {
            SaveOutcome seen;
            seen.ran = becomeOrdinaryUser();
            if (seen.ran)
                seen.error = saveArticleFile(name, text);
            return seen;
        });
        QVERIFY2(outcome.ran, "could not take the ordinary user's ids");
        error = outcome.error;
    } else {
        error = saveArticleFile(name, text);
    }

    const Node after = nodeAt(target, true);
    QCOMPARE(nodeAt(name, false).type,
             nameBefore.type == QLatin1String("missing") ? QStringLiteral("file") : nameBefore.type);
    if (refusal.isEmpty()) {
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QCOMPARE(readBytes(target), QByteArray("new text\r\n\xe9"));
        QCOMPARE(after.type, QStringLiteral("file"));
        QCOMPARE(uint(after.owner), ownerAfter);
        QCOMPARE(uint(after.group), groupAfter);
        QCOMPARE(int(after.mode), modeAfter);
    } else {
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Cannot save file ") + name + refusal);
        QCOMPARE(after.type, before.type);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
        QCOMPARE(after.mode, before.mode);
        if (before.type == QLatin1String("file"))
            QCOMPARE(readBytes(target), old);
    }
    // No temporary file is left beside it.
    QStringList entries = entriesOf(folder);
    if (!entries.contains(QStringLiteral("target.txt")))
        entries.append(QStringLiteral("target.txt"));
    entries.sort();
    QCOMPARE(entries, entriesAfter);
}

// Failures part way: the message carries the system's own reason, the bytes on disk stay as they
// were and no temporary file is left. Each runs in a child process, which may take the ordinary
// user's ids, mount a 64 KB file system or lower its file size limit without touching the test.
void tst_ArticleFile::saveFailures_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("nameLength"); // 0: s.txt
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("message"); // %1 the name, %2 its folder, %3 the reason
    QTest::addColumn<int>("error");

    const QString writeFailed = QStringLiteral("Cannot write file %1 (%3); the file on disk is unchanged");
    QTest::newRow("disk full before the save") << "full disk" << 0 << true << writeFailed << ENOSPC;
    QTest::newRow("disk full during the write") << "tiny disk" << 0 << true << writeFailed << ENOSPC;
    // Written in place: the old text comes back from its copy, and the copy goes.
    QTest::newRow("disk full during the write, file with two names")
        << "tiny disk, two names" << 0 << true << writeFailed << ENOSPC;
    QTest::newRow("file size limit, name of 255 bytes") << "size limit" << 255 << true << writeFailed << EFBIG;
    QTest::newRow("new file, file size limit")
        << "size limit" << 0 << false << QStringLiteral("Cannot write file %1 (%3); no file was written") << EFBIG;
    QTest::newRow("read-only folder, no state folder")
        << "read-only folder" << 0 << true
        << QStringLiteral("Cannot save file %1: it has to be written in place, and a copy of its old text could not "
                          "be made first (%3); the file on disk is unchanged")
        << EACCES;
    QTest::newRow("read-only folder, new file")
        << "read-only folder" << 0 << false << QStringLiteral("Cannot create file %1") << 0;
}

void tst_ArticleFile::saveFailures()
{
    QFETCH(QString, setting);
    QFETCH(int, nameLength);
    QFETCH(bool, fileExists);
    QFETCH(QString, message);
    QFETCH(int, error);
    const bool twoNames = setting == QLatin1String("tiny disk, two names");
    const bool tinyDisk = setting == QLatin1String("full disk") || setting == QLatin1String("tiny disk") || twoNames;
    const QString folder = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(folder));
    if (tinyDisk && (!isRoot() || !canMountTinyDisk(folder)))
        QSKIP("a file system of its own can be mounted only by root, and only where mounting is allowed");
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFileDevice::ExeOther));
    const QString name =
        folder + QLatin1Char('/') +
        (nameLength > 0 ? QString(nameLength - 4, QLatin1Char('s')) + QStringLiteral(".txt") : QStringLiteral("s.txt"));
    const QByteArray old("hello world"); // 11 bytes
    const QString text(200 * 1024, QLatin1Char('x'));

    if (!tinyDisk && fileExists)
        QVERIFY(writeBytes(name, old));
    if (setting == QLatin1String("read-only folder")) {
        if (isRoot()) {
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), OrdinaryUser, OrdinaryUsersGroup), 0);
            if (fileExists)
                QCOMPARE(::chown(QFile::encodeName(name).constData(), OrdinaryUser, OrdinaryUsersGroup), 0);
        }
        if (fileExists)
            QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }

    const SaveOutcome outcome = inChildProcess([&] {
        SaveOutcome seen;
        if (tinyDisk) {
            seen.ran =
                mountTinyDisk(folder, 64) && (!fileExists || writeBytes(name, old)) &&
                (!twoNames || ::link(QFile::encodeName(name).constData(),
                                     QFile::encodeName(folder + QStringLiteral("/second.txt")).constData()) == 0);
            if (setting == QLatin1String("full disk"))
                fillDisk(folder);
        } else if (setting == QLatin1String("size limit")) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{};
            seen.ran = getrlimit(RLIMIT_FSIZE, &small) == 0;
            small.rlim_cur = 4096;
            seen.ran = seen.ran && setrlimit(RLIMIT_FSIZE, &small) == 0;
        } else {
            seen.ran = becomeOrdinaryUser();
            // Where the copy of the old text would go instead, and cannot.
            qputenv("XDG_STATE_HOME", QFile::encodeName(folder + QStringLiteral("/state")));
        }
        if (!seen.ran)
            return seen;
        seen.error = saveArticleFile(name, text);
        seen.bytes = readBytes(name);
        seen.entries = entriesOf(folder);
        return seen;
    });
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    QVERIFY2(outcome.ran, "could not set up the child process");
    QVERIFY(outcome.error);
    // Filled in by hand, so that the expectation shares no code with what it checks.
    QString expectedMessage = message;
    expectedMessage.replace(QStringLiteral("%3"), reason(error)).replace(QStringLiteral("%2"), folder);
    QCOMPARE(outcome.error->message, expectedMessage.replace(QStringLiteral("%1"), name));
    QCOMPARE(outcome.bytes, fileExists ? old : QByteArray("<unreadable>"));
    QStringList expected;
    if (fileExists)
        expected.append(QFileInfo(name).fileName());
    if (setting == QLatin1String("full disk"))
        expected.append(QStringLiteral("filler"));
    if (twoNames)
        expected.append(QStringLiteral("second.txt"));
    expected.sort();
    QCOMPARE(outcome.entries, expected);
}

// A save on a file that others share changes its bytes and nothing else: not its owner, group,
// permissions, access list, attributes or links, whoever saves it. Where a new file cannot be
// given all of that, the old one is written in place, and that is seen in the inode kept.
void tst_ArticleFile::saveChangesOnlyTheBytes_data()
{
    QTest::addColumn<QString>("kind");    // what the file has that others rely on
    QTest::addColumn<QString>("saver");   // "root", "owner" (an ordinary user), "member", "named user"
    QTest::addColumn<bool>("sameFile");   // written in place: the inode must stay
    QTest::addColumn<QString>("refusal"); // empty: saved

    QTest::newRow("access list, saved by root") << "access list"
                                                << "root" << false << QString();
    QTest::newRow("access list, saved by its owner") << "access list"
                                                     << "owner" << false << QString();
    QTest::newRow("access list, saved by a user it names") << "access list"
                                                           << "named user" << true << QString();
    QTest::newRow("user attributes, saved by root") << "user attributes"
                                                    << "root" << false << QString();
    QTest::newRow("user attributes, saved by the owner") << "user attributes"
                                                         << "owner" << false << QString();
    QTest::newRow("security attribute, saved by the owner") << "security attribute"
                                                            << "owner" << true << QString();
    QTest::newRow("hard link, saved by root") << "hard link"
                                              << "root" << true << QString();
    QTest::newRow("hard link, saved by the owner") << "hard link"
                                                   << "owner" << true << QString();
    QTest::newRow("colleague's file in a shared group folder") << "colleague"
                                                               << "member" << true << QString();
    QTest::newRow("colleague's file that the group may only write") << "write only"
                                                                    << "member" << true << QString();
    QTest::newRow("folder that takes no new file") << "read-only folder"
                                                   << "owner" << true << QString();
    // A new file takes an access list from such a folder, which the saved file must not have.
    QTest::newRow("no access list in a folder with a default one, saved by root") << "default access list"
                                                                                   << "root" << false << QString();
    QTest::newRow("no access list in a folder with a default one, saved by the owner")
        << "default access list"
        << "owner" << false << QString();
    // Writing a file clears its set-id bits and its capability; they are given back after the write.
    QTest::newRow("set-user-ID bit, saved by root") << "set-user-ID"
                                                    << "root" << false << QString();
    QTest::newRow("set-user-ID bit, saved by the owner") << "set-user-ID"
                                                         << "owner" << false << QString();
    QTest::newRow("set-group-ID bit and a hard link, saved by the owner") << "set-group-ID, hard link"
                                                                          << "owner" << true << QString();
    QTest::newRow("colleague's set-group-ID file, saved by a member")
        << "colleague's set-group-ID"
        << "member" << true
        << ": writing it clears its set-group-ID bit, which only its owner may set again; nothing was written";
    // Without the group's execute bit the set-group-ID bit marks mandatory locking, which a write
    // leaves alone: the file is written in place and keeps its mode.
    QTest::newRow("colleague's set-group-ID file without group execute, saved by a member")
        << "colleague's set-group-ID, no group execute"
        << "member" << true << QString();
    QTest::newRow("file capability, saved by root") << "capability"
                                                    << "root" << false << QString();
    QTest::newRow("file capability and a hard link, saved by root") << "capability, hard link"
                                                                    << "root" << true << QString();
    QTest::newRow("file capability, saved by the owner")
        << "capability"
        << "owner" << true
        << ": writing it takes away its file capability (security.capability), which only an administrator may "
           "give back; nothing was written";
    // The flags after the kind: no dump, no access times, synchronous writes; then secure
    // deletion, undeletable, no tail merging. None of them goes to a new file by itself.
    QTest::newRow("inode flags, saved by root") << "inode flags dAS"
                                                << "root" << false << QString();
    QTest::newRow("inode flags, saved by the owner") << "inode flags dAS"
                                                     << "owner" << false << QString();
    QTest::newRow("inode flags u, s and t, saved by root") << "inode flags ust"
                                                           << "root" << false << QString();
    QTest::newRow("inode flags u, s and t, saved by the owner") << "inode flags ust"
                                                                << "owner" << false << QString();
    // A file that is a mount point of its own (a container's configuration) cannot be replaced.
    QTest::newRow("bind-mounted file, saved by root") << "bind mount"
                                                      << "root" << true << QString();
    QTest::newRow("bind-mounted file, saved by the owner") << "bind mount"
                                                           << "owner" << true << QString();
    // A folder that lets no file be renamed or removed: the copy of the old text goes to the state
    // folder, which must be the saver's own.
    QTest::newRow("append-only folder, saved by the owner") << "append-only folder"
                                                            << "owner" << true << QString();
    QTest::newRow("append-only folder, saved by root with another user's state folder")
        << "append-only folder"
        << "root" << true
        << ": it has to be written in place, and a copy of its old text could not be made first (%state belongs "
           "to another user); the file on disk is unchanged";
    QTest::newRow("folder that may be written but not read") << "unreadable folder"
                                                             << "owner" << false << QString();
}

void tst_ArticleFile::saveChangesOnlyTheBytes()
{
    QFETCH(QString, kind);
    QFETCH(QString, saver);
    QFETCH(bool, sameFile);
    QFETCH(QString, refusal);
    if (!isRoot())
        QSKIP("setting up files of other owners needs root");
    if (!runTool(QStringLiteral("getfacl"), {QStringLiteral("-cpn"), m_dir->path()}))
        QSKIP("getfacl is missing (Debian's acl package)");

    QVERIFY(chmodName(m_dir->path(), 0755));
    const QString folder = path(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(chmodName(folder, 0777));
    const QString stateHome = path(QStringLiteral("state"));
    QVERIFY(QDir().mkdir(stateHome));
    QVERIFY(chownName(stateHome, OrdinaryUser, OrdinaryUsersGroup));
    QVERIFY(chmodName(stateHome, 0700));
    const QString name = folder + QStringLiteral("/article.txt");
    const QString otherName = folder + QStringLiteral("/second name.txt");
    QVERIFY(writeBytes(name, "old text\r\n"));

    const bool ordinaryOwner = saver == QLatin1String("owner");
    const uid_t owner = ordinaryOwner ? OrdinaryUser : OtherOwner;
    QVERIFY(chownName(name, owner, SharedGroup));
    QVERIFY(chmodName(name, 0640));
    const auto setFacl = [&](const QString &entries) {
        return runTool(QStringLiteral("setfacl"), {QStringLiteral("-m"), entries, name});
    };
    const auto setAttribute = [&](const QString &attribute, const QString &value) {
        return runTool(QStringLiteral("setfattr"),
                       {QStringLiteral("-n"), attribute, QStringLiteral("-v"), value, name});
    };
    if (kind == QLatin1String("access list")) {
        // Shown as 0660+: the group's bits are the mask, and the group itself may read nothing.
        QString entries = QStringLiteral("u:%1:rw-,g::---,m::rw-").arg(Reviewer);
        if (saver == QLatin1String("named user"))
            entries += QStringLiteral(",u:%1:rw-").arg(OrdinaryUser);
        if (!setFacl(entries))
            QSKIP("this file system takes no access lists, or setfacl is missing");
    } else if (kind == QLatin1String("user attributes")) {
        if (!setAttribute(QStringLiteral("user.origin"), QStringLiteral("newsroom")) ||
            !setAttribute(QStringLiteral("user.xdg.comment"), QStringLiteral("kept")))
            QSKIP("this file system takes no user attributes, or setfattr is missing");
    } else if (kind == QLatin1String("security attribute")) {
        if (!setAttribute(QStringLiteral("security.vellora"), QStringLiteral("label")))
            QSKIP("this file system takes no security attributes, or setfattr is missing");
    } else if (kind == QLatin1String("hard link")) {
        QCOMPARE(::link(QFile::encodeName(name).constData(), QFile::encodeName(otherName).constData()), 0);
    } else if (kind == QLatin1String("colleague") || kind == QLatin1String("write only")) {
        QVERIFY(chownName(folder, OtherOwner, SharedGroup));
        QVERIFY(chmodName(folder, 02770));
        QVERIFY(chmodName(name, kind == QLatin1String("colleague") ? 0660 : 0620));
    } else if (kind == QLatin1String("read-only folder")) {
        QVERIFY(chmodName(name, 0644));
        QVERIFY(chownName(folder, OrdinaryUser, OrdinaryUsersGroup));
        QVERIFY(chmodName(folder, 0555));
    } else if (kind == QLatin1String("default access list")) {
        if (!runTool(QStringLiteral("setfacl"),
                     {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:%1:rwx").arg(Reviewer), folder}))
            QSKIP("this file system takes no access lists, or setfacl is missing");
    } else if (kind == QLatin1String("set-user-ID")) {
        QVERIFY(chmodName(name, 04750));
    } else if (kind == QLatin1String("set-group-ID, hard link")) {
        QVERIFY(chmodName(name, 02750));
        QCOMPARE(::link(QFile::encodeName(name).constData(), QFile::encodeName(otherName).constData()), 0);
    } else if (kind.startsWith(QLatin1String("colleague's set-group-ID"))) {
        QVERIFY(chownName(folder, OtherOwner, SharedGroup));
        QVERIFY(chmodName(folder, 02770));
        QVERIFY(chmodName(name, kind.endsWith(QLatin1String("no group execute")) ? 02660 : 02770));
    } else if (kind.startsWith(QLatin1String("capability"))) {
        if (!runTool(QStringLiteral("setcap"), {QStringLiteral("cap_net_raw+ep"), name}))
            QSKIP("this file system takes no file capabilities, or setcap is missing (Debian's libcap2-bin)");
        if (kind.endsWith(QLatin1String("hard link")))
            QCOMPARE(::link(QFile::encodeName(name).constData(), QFile::encodeName(otherName).constData()), 0);
    } else if (kind.startsWith(QLatin1String("inode flags "))) {
        if (!runTool(QStringLiteral("chattr"), {QLatin1Char('+') + kind.section(u' ', 2), name}))
            QSKIP("this file system has no such inode flags, or chattr is missing (Debian's e2fsprogs)");
    } else if (kind == QLatin1String("append-only folder")) {
        if (!runTool(QStringLiteral("chattr"), {QStringLiteral("+a"), folder}))
            QSKIP("this file system has no append-only folders, or chattr is missing (Debian's e2fsprogs)");
    } else if (kind == QLatin1String("unreadable folder")) {
        QVERIFY(chownName(folder, OrdinaryUser, OrdinaryUsersGroup));
        QVERIFY(chmodName(folder, 0300));
    }
    const auto appendOnlyNoMore = qScopeGuard([&] {
        if (kind == QLatin1String("append-only folder"))
            runTool(QStringLiteral("chattr"), {QStringLiteral("-a"), folder});
    });
    // A bind mount: the file lives elsewhere and is mounted on the name, in the saver's own view.
    const bool bindMount = kind == QLatin1String("bind mount");
    const QString mountedFile = path(QStringLiteral("mounted.txt"));
    const QString checked = bindMount ? mountedFile : name; // the file whose state is compared
    if (bindMount) {
        QVERIFY(QFile::rename(name, mountedFile));
        QVERIFY(writeBytes(name, QByteArray()));
        const SaveOutcome canMount = inChildProcess([&] {
            SaveOutcome seen;
            seen.ran = bindMountFile(mountedFile, name);
            return seen;
        });
        if (!canMount.ran)
            QSKIP("bind mounts need root in a mount namespace of its own, which this machine does not allow");
    }
    const FileState before = stateOf(checked);
    const QStringList entriesBefore = entriesOf(folder);

    const QString text = QStringLiteral("new text\r\n\u00e9");
    const auto save = [&] {
        SaveOutcome seen;
        seen.ran = (!bindMount || bindMountFile(mountedFile, name)) &&
                   (saver == QLatin1String("root") || becomeOrdinaryUser());
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
        if (seen.ran)
            seen.error = saveArticleFile(name, text);
        return seen;
    };
    const SaveOutcome outcome = inChildProcess(save);
    QVERIFY2(outcome.ran, "could not take the ordinary user's ids");
    const FileState after = stateOf(checked);
    if (kind == QLatin1String("append-only folder"))
        QVERIFY(runTool(QStringLiteral("chattr"), {QStringLiteral("-a"), folder}));
    QVERIFY(chmodName(folder, 0755));

    if (refusal.isEmpty()) {
        QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message) : "");
        QCOMPARE(after.bytes, QByteArray("new text\r\n\xe9"));
    } else {
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->message,
                 QStringLiteral("Cannot save file ") + name + QString(refusal).replace(QStringLiteral("%state"), stateHome));
        QCOMPARE(after.bytes, before.bytes);
    }
    if (bindMount)
        QCOMPARE(readBytes(name), QByteArray()); // the mount point itself, under the mount
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.mode, before.mode);
    QCOMPARE(after.accessList, before.accessList);
    QCOMPARE(after.attributes, before.attributes);
    QCOMPARE(after.inodeFlags, before.inodeFlags);
    QCOMPARE(after.links, before.links);
    if (sameFile)
        QCOMPARE(after.inode, before.inode);
    if (kind == QLatin1String("hard link"))
        QCOMPARE(readBytes(otherName), after.bytes);
    // Neither a temporary file nor the copy of the old text is left, beside it or in the state folder.
    QCOMPARE(entriesOf(folder), entriesBefore);
    QCOMPARE(entriesOf(stateHome + QStringLiteral("/vellora-dtp")), QStringList());
}

// The kernel's protected_symlinks rule, applied whatever the machine's setting: in a sticky folder
// that anyone may write in, a link is followed only when it belongs to the saver or to the folder's
// owner. A planted link would otherwise let anyone make root overwrite or create a file anywhere.
void tst_ArticleFile::plantedLinksAreNotFollowed_data()
{
    QTest::addColumn<QString>("linkOwner"); // "other", "saver", "folder owner"
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<bool>("followed");

    QTest::newRow("another user's link, saved by root") << "other" << 01777 << false << false << false;
    QTest::newRow("another user's dangling link, saved by root") << "other" << 01777 << true << false << false;
    QTest::newRow("another user's link, saved by an ordinary user") << "other" << 01777 << false << true << false;
    QTest::newRow("the saver's own link") << "saver" << 01777 << false << false << true;
    QTest::newRow("the folder owner's link") << "folder owner" << 01777 << false << false << true;
    QTest::newRow("another user's link in a folder that is not sticky") << "other" << 0777 << false << false << true;
}

void tst_ArticleFile::plantedLinksAreNotFollowed()
{
    QFETCH(QString, linkOwner);
    QFETCH(int, folderMode);
    QFETCH(bool, dangling);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(bool, followed);
    if (!isRoot())
        QSKIP("planting a link of another user needs root");

    QVERIFY(chmodName(m_dir->path(), 0755));
    const QString shared = path(QStringLiteral("shared"));
    QVERIFY(makeSharedFolder(shared, mode_t(folderMode)));
    // The file that the link points at: one that the saver may write, so that only the rule stops it.
    const QString target = path(QStringLiteral("private.txt"));
    const QByteArray secret("root's own text\r\n");
    if (!dangling) {
        QVERIFY(writeBytes(target, secret));
        QVERIFY(chmodName(target, asOrdinaryUser ? 0666 : 0640));
    }
    const QString name = shared + QStringLiteral("/notes.txt");
    QVERIFY(QFile::link(target, name));
    const uid_t owner = linkOwnerNamed(linkOwner, asOrdinaryUser ? OrdinaryUser : 0);
    QVERIFY(chownName(name, owner, owner));

    const SaveOutcome outcome = inChildProcess([&] {
        SaveOutcome seen;
        seen.ran = !asOrdinaryUser || becomeOrdinaryUser();
        if (seen.ran)
            seen.error = saveArticleFile(name, u"planted");
        return seen;
    });
    QVERIFY(outcome.ran);
    QCOMPARE(nodeAt(name, false).type, QStringLiteral("link"));
    if (followed) {
        QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message) : "");
        QCOMPARE(readBytes(target), QByteArray("planted"));
        return;
    }
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->kind, FileError::Kind::LinkNotFollowed);
    QVERIFY2(outcome.error->message.endsWith(QStringLiteral("nothing was written")),
             qPrintable(outcome.error->message));
    QCOMPARE(nodeAt(target, false).type, dangling ? QStringLiteral("missing") : QStringLiteral("file"));
    if (!dangling)
        QCOMPARE(readBytes(target), secret);
    QCOMPARE(entriesOf(shared), QStringList{QStringLiteral("notes.txt")});
}

// The shared-folder rule holds for every link on the path, not only for the last one: with the
// kernel's own rule off, a link planted one folder up would lead root's save anywhere.
void tst_ArticleFile::plantedFolderLinksAreNotFollowed_data()
{
    QTest::addColumn<QString>("linkOwner"); // "other", "saver", "folder owner"
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("throughASecondLink"); // the saver's own link that leads to the planted one
    QTest::addColumn<bool>("followed");

    QTest::newRow("another user's link to a folder") << "other" << 01777 << false << false;
    QTest::newRow("the saver's link leading to another user's") << "other" << 01777 << true << false;
    QTest::newRow("the saver's own link to a folder") << "saver" << 01777 << false << true;
    QTest::newRow("the folder owner's link to a folder") << "folder owner" << 01777 << false << true;
    QTest::newRow("another user's link in a folder that is not sticky") << "other" << 0777 << false << true;
}

void tst_ArticleFile::plantedFolderLinksAreNotFollowed()
{
    QFETCH(QString, linkOwner);
    QFETCH(int, folderMode);
    QFETCH(bool, throughASecondLink);
    QFETCH(bool, followed);
    if (!isRoot())
        QSKIP("planting a link of another user needs root");

    QVERIFY(chmodName(m_dir->path(), 0755));
    const QString shared = path(QStringLiteral("shared"));
    QVERIFY(makeSharedFolder(shared, mode_t(folderMode)));
    const QString privateFolder = path(QStringLiteral("private"));
    QVERIFY(QDir().mkdir(privateFolder));
    const QString target = privateFolder + QStringLiteral("/target.txt");
    const QByteArray secret("root's own text\r\n");
    QVERIFY(writeBytes(target, secret));
    const QString planted = shared + QStringLiteral("/evil");
    QVERIFY(QFile::link(privateFolder, planted));
    const uid_t owner = linkOwnerNamed(linkOwner, 0);
    QVERIFY(chownName(planted, owner, owner));
    QString name = planted + QStringLiteral("/target.txt");
    if (throughASecondLink) {
        QVERIFY(QFile::link(QStringLiteral("evil"), shared + QStringLiteral("/mine")));
        name = shared + QStringLiteral("/mine/target.txt");
    }

    const std::optional<FileError> error = saveArticleFile(name, u"planted");
    if (followed) {
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QCOMPARE(readBytes(target), QByteArray("planted"));
        return;
    }
    QVERIFY(error);
    QCOMPARE(error->kind, FileError::Kind::LinkNotFollowed);
    QCOMPARE(error->message, QStringLiteral("Cannot save file ") + name + QStringLiteral(": the folder ") + planted +
                                 QStringLiteral(" on its path is a symbolic link in the shared folder ") + shared +
                                 QStringLiteral(" that belongs neither to you nor to the folder's owner, and such a "
                                                "link is not followed; nothing was written"));
    QCOMPARE(readBytes(target), secret);
    QCOMPARE(entriesOf(privateFolder), QStringList{QStringLiteral("target.txt")});
}

// Another user swaps a named pipe in for the file while it is opened and saved: nothing waits for
// someone to write to the pipe, and the pipe is never taken for the file.
void tst_ArticleFile::pipeSwappedInNeverHolds()
{
    const QByteArray name = QFile::encodeName(path(QStringLiteral("article.txt")));
    const QByteArray pipe = QFile::encodeName(path(QStringLiteral(".pipe")));
    const QByteArray plain = QFile::encodeName(path(QStringLiteral(".plain")));
    QVERIFY(writeBytes(QFile::decodeName(name), "first"));

    const SaveOutcome outcome = inChildProcess([&] {
        SaveOutcome seen;
        ::alarm(120); // a wait on the pipe ends the child, and the test fails
        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop) {
                // Mostly a plain file, so that saves and opens get past their first look.
                if (::mkfifo(pipe.constData(), 0666) == 0)
                    ::rename(pipe.constData(), name.constData());
                std::this_thread::yield();
                const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (fd >= 0) {
                    ::close(fd);
                    ::rename(plain.constData(), name.constData());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        QElapsedTimer running;
        running.start();
        for (int round = 0; running.elapsed() < 3000; ++round) {
            const std::optional<FileError> error =
                round % 2 ? saveArticleFile(QFile::decodeName(name), u"saved") : loadArticleFile(QFile::decodeName(name)).error;
            const bool expected = !error || error->kind == FileError::Kind::CannotOpen ||
                                  error->kind == FileError::Kind::NotPlainFile ||
                                  error->kind == FileError::Kind::ChangedWhileSaved;
            if (!expected && !seen.error)
                seen.error = error;
        }
        stop = true;
        swapper.join();
        seen.ran = true;
        return seen;
    });
    QVERIFY2(outcome.ran, "Open or Save waited on the pipe");
    QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message) : "");
}

// A colleague's file that the saver may write but not read, on a file system that cannot reserve
// room (ext2, ext4 without extents): the room is made by writing past the old end first, so that a
// disk too full for the new text refuses the save and the colleague's text stays whole.
void tst_ArticleFile::writeOnlyFileWithoutReservedRoom_data()
{
    QTest::addColumn<QList<QByteArray>>("makeFileSystem");
    QTest::addColumn<bool>("diskFull");

    const QList<QByteArray> ext2 = {"mkfs.ext2", "-q", "-F"};
    const QList<QByteArray> ext4WithoutExtents = {"mkfs.ext4", "-q", "-F", "-O", "^extent,^64bit"};
    QTest::newRow("ext2, room enough") << ext2 << false;
    QTest::newRow("ext2, disk too full") << ext2 << true;
    QTest::newRow("ext4 without extents, room enough") << ext4WithoutExtents << false;
    QTest::newRow("ext4 without extents, disk too full") << ext4WithoutExtents << true;
}

void tst_ArticleFile::writeOnlyFileWithoutReservedRoom()
{
    QFETCH(QList<QByteArray>, makeFileSystem);
    QFETCH(bool, diskFull);
    if (!isRoot())
        QSKIP("mounting a file system of its own needs root");
    const QString image = path(QStringLiteral("disk.img"));
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::WriteOnly) && imageFile.resize(8 * 1024 * 1024));
    imageFile.close();
    if (!runInChild(makeFileSystem + QList<QByteArray>{QFile::encodeName(image)}))
        QSKIP("mkfs.ext2 or mkfs.ext4 is missing (Debian's e2fsprogs)");
    QVERIFY(chmodName(m_dir->path(), 0755));
    const QString disk = path(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    const QString folder = disk + QStringLiteral("/work");
    const QString name = folder + QStringLiteral("/article.txt");
    const QByteArray old(1'000'000, 'o');
    const QString text(2'621'440, QLatin1Char('n'));

    const SaveOutcome outcome = inChildProcess([&] {
        SaveOutcome seen;
        if (!mountImage(image, disk)) {
            seen.error = FileError{FileError::Kind::CannotOpen, QStringLiteral("no loop device")};
            return seen;
        }
        seen.ran = QDir().mkdir(folder) && chownName(folder, OtherOwner, SharedGroup) && chmodName(folder, 02770) &&
                   writeBytes(name, old) && chownName(name, OtherOwner, SharedGroup) && chmodName(name, 0620);
        if (diskFull) {
            // Room for less than the new text needs beyond the old one.
            fillDisk(disk);
            QFile filler(disk + QStringLiteral("/filler"));
            seen.ran = seen.ran && filler.resize(filler.size() - 512 * 1024);
        }
        if (!seen.ran)
            return seen;
        const SaveOutcome saved = inChildProcess([&] {
            SaveOutcome member;
            member.ran = becomeOrdinaryUser();
            if (member.ran)
                member.error = saveArticleFile(name, text);
            return member;
        });
        seen.ran = saved.ran;
        seen.error = saved.error;
        seen.bytes = readBytes(name);
        seen.entries = entriesOf(folder);
        return seen;
    });
    if (!outcome.ran && outcome.error && outcome.error->message == QLatin1String("no loop device"))
        QSKIP("no loop device can be mounted here");
    QVERIFY2(outcome.ran, "could not set up the file system or take the ordinary user's ids");
    QCOMPARE(outcome.entries, QStringList{QStringLiteral("article.txt")});
    if (!diskFull) {
        QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message) : "");
        QCOMPARE(outcome.bytes, QByteArray(text.size(), 'n'));
        return;
    }
    QVERIFY(outcome.error);
    QCOMPARE(outcome.error->message, QStringLiteral("Cannot write file ") + name + QStringLiteral(" (") +
                                         reason(ENOSPC) + QStringLiteral("); the file on disk is unchanged"));
    QCOMPARE(outcome.bytes.size(), old.size());
    QVERIFY(outcome.bytes == old);
}

// A folder that takes new files but lets none be renamed or removed: a new file is written under its
// own name, an existing one in place with the copy of its old text in the state folder, and nothing
// else is left in the folder.
void tst_ArticleFile::newFileInAnAppendOnlyFolder()
{
    if (!isRoot())
        QSKIP("only root can make a folder append-only");
    const QString folder = path(QStringLiteral("log"));
    QVERIFY(QDir().mkdir(folder));
    const QString existing = folder + QStringLiteral("/old.txt");
    QVERIFY(writeBytes(existing, "old text"));
    if (!runTool(QStringLiteral("chattr"), {QStringLiteral("+a"), folder}))
        QSKIP("this file system has no append-only folders, or chattr is missing (Debian's e2fsprogs)");
    const auto appendOnlyNoMore =
        qScopeGuard([&] { runTool(QStringLiteral("chattr"), {QStringLiteral("-a"), folder}); });
    const QString stateHome = path(QStringLiteral("state"));
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
    const auto stateBack = qScopeGuard([&] { qputenv("XDG_STATE_HOME", previousState); });

    const QString fresh = folder + QStringLiteral("/new.txt");
    VERIFY_SAVED(saveArticleFile(fresh, u"new text"));
    VERIFY_SAVED(saveArticleFile(existing, u"newer text"));
    QCOMPARE(readBytes(fresh), QByteArray("new text"));
    QCOMPARE(readBytes(existing), QByteArray("newer text"));
    QCOMPARE(entriesOf(folder), (QStringList{QStringLiteral("new.txt"), QStringLiteral("old.txt")}));
    QCOMPARE(entriesOf(stateHome + QStringLiteral("/vellora-dtp")), QStringList());
}

// A save in place that is killed part way leaves the copy of the old text. It is found again for
// its file and in its folder, says whether the file is whole, stays while it is not, and goes once
// the file is whole again: when the old text is put back, or when a save has written the file.
void tst_ArticleFile::leftoverCopyOfAKilledSave_data()
{
    QTest::addColumn<QString>("why");  // why the save is made in place
    QTest::addColumn<QString>("then"); // "saved again", "old text put back"

    QTest::newRow("second hard link, saved again") << "hard link"
                                                   << "saved again";
    QTest::newRow("second hard link, old text put back") << "hard link"
                                                         << "old text put back";
    QTest::newRow("folder that takes no new file, saved again") << "read-only folder"
                                                                << "saved again";
}

void tst_ArticleFile::leftoverCopyOfAKilledSave()
{
    QFETCH(QString, why);
    QFETCH(QString, then);
    if (!isRoot())
        QSKIP("the copy in the state folder needs a folder of another owner");
    QVERIFY(chmodName(m_dir->path(), 0755));
    const QString folder = path(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + QStringLiteral("/article.txt");
    const QByteArray old(1024 * 1024, 'o');
    QVERIFY(writeBytes(name, old));
    const bool inState = why == QLatin1String("read-only folder");
    const QString stateHome = path(QStringLiteral("state"));
    QVERIFY(QDir().mkdir(stateHome));
    QVERIFY(chownName(stateHome, OrdinaryUser, OrdinaryUsersGroup));
    QVERIFY(chmodName(stateHome, 0700));
    if (inState) {
        QVERIFY(chownName(name, OrdinaryUser, OrdinaryUsersGroup));
        QVERIFY(chownName(folder, OrdinaryUser, OrdinaryUsersGroup));
        QVERIFY(chmodName(folder, 0555));
    } else {
        QCOMPARE(::link(QFile::encodeName(name).constData(),
                        QFile::encodeName(folder + QStringLiteral("/second.txt")).constData()),
                 0);
    }
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome));
    const auto stateBack = qScopeGuard([&] { qputenv("XDG_STATE_HOME", previousState); });
    const QString copyFolder = inState ? stateHome + QStringLiteral("/vellora-dtp") : folder;
    const auto copiesThere = [&] {
        return entriesOf(copyFolder).filter(QRegularExpression(QStringLiteral("^\\.vellora-backup-[a-z0-9]{8}$")));
    };
    const auto saveAs = [&](const QString &text) {
        SaveOutcome seen;
        seen.ran = !inState || becomeOrdinaryUser();
        if (seen.ran)
            seen.error = saveArticleFile(name, text);
        return seen;
    };

    // Killed as soon as the copy is there, while the new text is written.
    const QString text(48 * 1024 * 1024, QLatin1Char('n'));
    bool killed = false;
    for (int attempt = 0; attempt < 10 && !killed; ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            saveAs(text);
            ::_exit(0);
        }
        QElapsedTimer waited;
        waited.start();
        while (!killed && waited.elapsed() < 20000 && ::waitpid(child, nullptr, WNOHANG) == 0) {
            if (!copiesThere().isEmpty()) {
                ::kill(child, SIGKILL);
                killed = true;
            }
        }
        ::waitpid(child, nullptr, 0);
        if (!killed)
            QVERIFY(writeBytes(name, old) || inState); // it finished first: the old text again
    }
    QVERIFY2(killed, "the save always finished before it could be killed");
    const QStringList copies = copiesThere();
    QCOMPARE(copies.size(), 1);
    const QString copyPath = copyFolder + QLatin1Char('/') + copies.constFirst();
    QCOMPARE(readBytes(copyPath), old);
    const QByteArray now = readBytes(name);
    const bool whole = now == old || now == QByteArray(text.size(), 'n');

    std::vector<LeftoverCopy> found = findLeftoverCopies(name);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.front().copyPath, copyPath);
    QCOMPARE(found.front().fileName, name);
    QCOMPARE(found.front().fileWhole, whole);
    found = findLeftoverCopies(copyFolder);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found.front().copyPath, copyPath);
    if (!whole) {
        QVERIFY(!removeLeftoverCopy(found.front()));
        QCOMPARE(copiesThere(), copies);
    }

    if (then == QLatin1String("old text put back")) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(file.write(old), old.size());
        file.close();
        found = findLeftoverCopies(name);
        QCOMPARE(found.size(), size_t(1));
        QVERIFY(found.front().fileWhole);
        QVERIFY(removeLeftoverCopy(found.front()));
    } else {
        const SaveOutcome outcome = inChildProcess([&] { return saveAs(QStringLiteral("whole at last")); });
        QVERIFY(outcome.ran);
        QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message) : "");
        QCOMPARE(readBytes(name), QByteArray("whole at last"));
    }
    QCOMPARE(copiesThere(), QStringList());
    QVERIFY(findLeftoverCopies(name).empty());
    QVERIFY(chmodName(folder, 0755));
}

// The state folder and those above it are made only inside the saver's own folders: root with a
// user's HOME must not leave folders of root's in that user's home.
void tst_ArticleFile::foldersAreMadeOnlyInTheSaversOwn_data()
{
    QTest::addColumn<uint>("homeOwner");
    QTest::addColumn<int>("homeMode");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<bool>("made");

    QTest::newRow("the saver's own home") << 0u << 0755 << false << true;
    QTest::newRow("another user's home") << uint(OrdinaryUser) << 0755 << false << false;
    QTest::newRow("another user's home that anyone may write in") << uint(OrdinaryUser) << 0777 << false << false;
    // As XDG_STATE_HOME=/tmp would have it: anyone could have made the name there first.
    QTest::newRow("another user's shared sticky folder") << uint(FolderOwner) << 01777 << false << false;
    QTest::newRow("root's shared sticky folder, for an ordinary user") << 0u << 01777 << true << false;
}

void tst_ArticleFile::foldersAreMadeOnlyInTheSaversOwn()
{
    QFETCH(uint, homeOwner);
    QFETCH(int, homeMode);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(bool, made);
    if (!isRoot())
        QSKIP("a home of another user needs root");
    QVERIFY(chmodName(m_dir->path(), 0755)); // for the ordinary user to reach it
    const QString home = path(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QVERIFY(chownName(home, homeOwner, homeOwner));
    QVERIFY(chmodName(home, mode_t(homeMode)));
    const QString state = home + QStringLiteral("/.local/state/vellora-dtp");

    std::optional<QString> refused;
    if (asOrdinaryUser) {
        const SaveOutcome outcome = inChildProcess([&] {
            SaveOutcome seen;
            seen.ran = becomeOrdinaryUser();
            if (const std::optional<QString> why = seen.ran ? makeOwnFolder(state) : std::nullopt)
                seen.error = FileError{FileError::Kind{}, *why};
            return seen;
        });
        QVERIFY2(outcome.ran, "could not take the ordinary user's ids");
        if (outcome.error)
            refused = outcome.error->message;
    } else {
        refused = makeOwnFolder(state);
    }
    if (made) {
        QVERIFY2(!refused, refused ? qPrintable(*refused) : "");
        QCOMPARE(nodeAt(state, false).type, QStringLiteral("other")); // a folder
        QCOMPARE(nodeAt(state, false).mode, mode_t(0700));
        QCOMPARE(nodeAt(home + QStringLiteral("/.local"), false).owner, ::geteuid());
        return;
    }
    QVERIFY(refused);
    QCOMPARE(*refused, home + QStringLiteral(" belongs to another user"));
    QCOMPARE(entriesOf(home), QStringList());
}

// Another user swaps a link in and out of the name while saves go on: whatever the timing, what
// the link points at is never written, and a save either replaces the name or is refused.
void tst_ArticleFile::linkSwappedInDuringSavesIsNeverWritten()
{
    if (!isRoot())
        QSKIP("planting a link of another user needs root");
    QVERIFY(chmodName(m_dir->path(), 0755));
    const QString shared = path(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(chmodName(shared, 01777));
    const QString target = path(QStringLiteral("private.txt"));
    QVERIFY(writeBytes(target, "root's own text"));
    const QByteArray name = QFile::encodeName(shared + QStringLiteral("/notes.txt"));
    const QByteArray link = QFile::encodeName(shared + QStringLiteral("/.link"));
    const QByteArray plain = QFile::encodeName(shared + QStringLiteral("/.plain"));
    QVERIFY(writeBytes(QFile::decodeName(name), "first"));

    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop) {
            if (::symlink(QFile::encodeName(target).constData(), link.constData()) == 0 &&
                ::lchown(link.constData(), OtherOwner, OtherOwner) == 0)
                ::rename(link.constData(), name.constData());
            std::this_thread::yield();
            const int fd = ::open(plain.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::close(fd);
                ::rename(plain.constData(), name.constData());
            }
            // Long enough with a plain file at the name for some saves to get past their first look.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int saved = 0;
    int refused = 0;
    QList<FileError> unexpected;
    for (int round = 0; round < 400; ++round) {
        const std::optional<FileError> error = saveArticleFile(QFile::decodeName(name), u"saved text");
        if (!error)
            ++saved;
        else if (error->kind == FileError::Kind::LinkNotFollowed || error->kind == FileError::Kind::ChangedWhileSaved)
            ++refused;
        else
            unexpected.append(*error);
    }
    stop = true;
    swapper.join();
    QVERIFY2(unexpected.isEmpty(), unexpected.isEmpty() ? "" : qPrintable(unexpected.first().message));
    QCOMPARE(readBytes(target), QByteArray("root's own text"));
    QVERIFY(saved + refused == 400);
}

// A file that another program rewrites while it is read is never taken as a mix of the two
// versions: a read in steps that has given out its start is refused.
void tst_ArticleFile::fileRewrittenWhileReadIsNeverMixed()
{
    const QString name = path(QStringLiteral("large.txt"));
    const qsizetype size = 3 * 1024 * 1024;
    const QByteArray first(size, 'a');
    const QByteArray second(size, 'b');
    QVERIFY(writeBytes(name, first));

    ArticleReader reader(name);
    QVERIFY(!reader.error());
    QVERIFY(reader.read(32 * 1024 + 1));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite)); // in place, as many programs save
        QCOMPARE(file.write(second), size);
    }
    QVERIFY(!reader.read());
    QCOMPARE(reader.error()->kind, FileError::Kind::ChangedWhileRead);
    QCOMPARE(reader.error()->message, QStringLiteral("Cannot open file ") + name +
                                          QStringLiteral(": another program was writing it while it was read; "
                                                         "the document was left as it was"));
}

// A save that was killed leaves its temporary file; the next save in that folder removes it, but
// not one that a running save holds, nor the copy of a file's old text, nor anyone's other files.
void tst_ArticleFile::staleTemporariesGo()
{
    const QStringList kept = {QStringLiteral(".vellora-backup-k3pt0000"), QStringLiteral(".vellora-held0000"),
                              QStringLiteral(".vellora-notours99"), QStringLiteral("article.txt")};
    for (const QString &entry :
         kept + QStringList{QStringLiteral(".vellora-stale000"), QStringLiteral(".vellora-0dead000")})
        QVERIFY(writeBytes(path(entry), "x"));
    QFile held(path(QStringLiteral(".vellora-held0000")));
    QVERIFY(held.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

    VERIFY_SAVED(saveArticleFile(path(QStringLiteral("article.txt")), u"new"));
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(folderEntries(), expected);
}

// A '%' with digits in a name is part of the name: every message shows it as it stands, and the
// numbers in the message stay right.
void tst_ArticleFile::namesAreShownVerbatim_data()
{
    QTest::addColumn<QString>("bareName");
    QTest::newRow("%2F") << QStringLiteral("Issue%2F3.txt");
    QTest::newRow("%1") << QStringLiteral("%1.txt");
    QTest::newRow("%3 and %256F") << QStringLiteral("a%3b%256F.txt");
    QTest::newRow("%1 %2 %3 %4") << QStringLiteral("%1%2%3%4");
}

void tst_ArticleFile::namesAreShownVerbatim()
{
    QFETCH(QString, bareName);
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) | QFileDevice::ExeOther));
    const auto freshFolder = [this](const QString &folderName) {
        QDir(m_dir->path()).mkdir(folderName);
        return path(folderName) + QLatin1Char('/');
    };

    // Open: missing, and too large.
    QString name = freshFolder(QStringLiteral("missing")) + bareName;
    QCOMPARE(loadArticleFile(name).error->message, QStringLiteral("Cannot open file ") + name);
    name = freshFolder(QStringLiteral("large")) + bareName;
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(MaximumFileSize + 1));
    }
    QCOMPARE(loadArticleFile(name).error->message, QStringLiteral("Cannot open file ") + name +
                                                       QStringLiteral(": it is larger than 256 MB, the most that "
                                                                      "the editor takes"));

    // Save: a folder that is missing, a character outside the code page, a pipe.
    name = path(QStringLiteral("gone/")) + bareName;
    QCOMPARE(saveArticleFile(name, u"x")->message, QStringLiteral("Cannot create file ") + name);
    name = freshFolder(QStringLiteral("unencodable")) + bareName;
    QCOMPARE(saveArticleFile(name, u"ab\r\ncd\u0100")->message,
             QStringLiteral("Cannot save file ") + name +
                 QStringLiteral(": the character \"\u0100\" (U+0100) in line 2, column 3 is not in the Windows-1252 "
                                "code page of article files; nothing was written"));
    name = freshFolder(QStringLiteral("pipe")) + bareName;
    QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    QCOMPARE(checkSaveTarget(name)->message, QStringLiteral("Cannot save file ") + name +
                                                 QStringLiteral(": it is a named pipe, not a plain file; "
                                                                "nothing was written"));

    // Save: writing stops part way, and the folder takes no new file.
    name = freshFolder(QStringLiteral("limit")) + bareName;
    QVERIFY(writeBytes(name, "old"));
    SaveOutcome outcome = inChildProcess([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        SaveOutcome seen;
        seen.ran = setrlimit(RLIMIT_FSIZE, &small) == 0;
        seen.error = saveArticleFile(name, QString(10000, QLatin1Char('x')));
        return seen;
    });
    QVERIFY(outcome.ran && outcome.error);
    QCOMPARE(outcome.error->message, QStringLiteral("Cannot write file ") + name + QStringLiteral(" (") +
                                         reason(EFBIG) + QStringLiteral("); the file on disk is unchanged"));

    const QString folder = freshFolder(QStringLiteral("read-only"));
    name = folder + bareName;
    QVERIFY(writeBytes(name, "old"));
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
    if (isRoot())
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), OrdinaryUser, OrdinaryUsersGroup), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    outcome = inChildProcess([&] {
        SaveOutcome seen;
        seen.ran = becomeOrdinaryUser();
        qputenv("XDG_STATE_HOME", QFile::encodeName(folder + QStringLiteral("state")));
        if (seen.ran)
            seen.error = saveArticleFile(name, u"new");
        return seen;
    });
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QVERIFY(outcome.ran && outcome.error);
    QCOMPARE(outcome.error->message, QStringLiteral("Cannot save file ") + name +
                                         QStringLiteral(": it has to be written in place, and a copy of its old "
                                                        "text could not be made first (") +
                                         reason(EACCES) + QStringLiteral("); the file on disk is unchanged"));

    if (!isRoot())
        return; // the last message needs a link of another owner
    const QString shared = freshFolder(QStringLiteral("shared %1"));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    name = shared + bareName;
    QVERIFY(QFile::link(path(QStringLiteral("elsewhere.txt")), name));
    QCOMPARE(::lchown(QFile::encodeName(name).constData(), OtherOwner, OtherOwner), 0);
    QCOMPARE(saveArticleFile(name, u"new")->message,
             QStringLiteral("Cannot save file ") + name +
                 QStringLiteral(": it is a symbolic link in the shared folder ") + shared.chopped(1) +
                 QStringLiteral(" that belongs neither to you nor to the folder's owner, and such a link is not "
                                "followed; nothing was written"));
}

void tst_ArticleFile::bareFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("bare");
    QTest::newRow("absolute") << QStringLiteral("/home/ann/articles/a.txt") << QStringLiteral("a.txt");
    QTest::newRow("relative") << QStringLiteral("notes/a.txt") << QStringLiteral("a.txt");
    QTest::newRow("bare already") << QStringLiteral("a b.txt") << QStringLiteral("a b.txt");
    QTest::newRow("backslash is part of a Linux name")
        << QStringLiteral("notes\\a.txt") << QStringLiteral("notes\\a.txt");
    QTest::newRow("trailing slash") << QStringLiteral("notes/") << QString();
}

void tst_ArticleFile::bareFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, bare);
    QCOMPARE(ArticleFile::bareFileName(path), bare);
}

QTEST_GUILESS_MAIN(tst_ArticleFile)
#include "tst_articlefile.moc"
