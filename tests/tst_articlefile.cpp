// SPDX-License-Identifier: MIT
// Article files without any window: the code page, the line-break rule, the refusal of characters
// outside the code page, and loads and saves that fail without losing a byte.
#include "ArticleFileSystem.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ArticleFile;

// A save that should succeed, with its message shown when it does not.
#define VERIFY_SAVED(call)                                                                                             \
    do {                                                                                                               \
        const std::optional<FileError> saveError = (call);                                                             \
        QVERIFY2(!saveError, saveError ? qPrintable(saveError->message) : "");                                         \
    } while (false)

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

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
    QTest::newRow("shared group, saved by a member")
        << "file" << uint(OtherOwner) << uint(SharedGroup) << 0660 << true << true << QString() << uint(OrdinaryUser)
        << uint(SharedGroup) << 0660;
    QTest::newRow("group that the saver is not in")
        << "file" << uint(OtherOwner) << uint(ForeignGroup) << 0666 << true << true
        << QStringLiteral(": the new file cannot be given the file's group %1 (%2), and the group's access must not "
                          "pass to another group; the file on disk is unchanged")
               .arg(QString::number(ForeignGroup), reason(EPERM))
        << uint(OtherOwner) << uint(ForeignGroup) << 0666;
    QTest::newRow("group that the saver is not in, granting nothing")
        << "file" << uint(OtherOwner) << uint(ForeignGroup) << 0606 << true << true << QString() << uint(OrdinaryUser)
        << uint(OrdinaryUsersGroup) << 0606;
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
    QTest::newRow("file size limit, name of 255 bytes") << "size limit" << 255 << true << writeFailed << EFBIG;
    QTest::newRow("new file, file size limit")
        << "size limit" << 0 << false << QStringLiteral("Cannot write file %1 (%3); no file was written") << EFBIG;
    QTest::newRow("read-only folder") << "read-only folder" << 0 << true
                                      << QStringLiteral("Cannot save file %1: cannot create a temporary file in the "
                                                        "folder %2 (%3); the file on disk is unchanged")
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
    const bool tinyDisk = setting == QLatin1String("full disk") || setting == QLatin1String("tiny disk");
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
            seen.ran = mountTinyDisk(folder, 64) && (!fileExists || writeBytes(name, old));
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
    expected.sort();
    QCOMPARE(outcome.entries, expected);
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
        if (seen.ran)
            seen.error = saveArticleFile(name, u"new");
        return seen;
    });
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QVERIFY(outcome.ran && outcome.error);
    QCOMPARE(outcome.error->message, QStringLiteral("Cannot save file ") + name +
                                         QStringLiteral(": cannot create a temporary file in the folder ") +
                                         folder.chopped(1) + QStringLiteral(" (") + reason(EACCES) +
                                         QStringLiteral("); the file on disk is unchanged"));

    if (!isRoot())
        return; // the last message needs a file of another owner
    name = freshFolder(QStringLiteral("group")) + bareName;
    QVERIFY(writeBytes(name, "old"));
    QCOMPARE(::chmod(QFile::encodeName(path(QStringLiteral("group"))).constData(), 0777), 0);
    QCOMPARE(::chown(QFile::encodeName(name).constData(), OtherOwner, ForeignGroup), 0);
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0666), 0);
    outcome = inChildProcess([&] {
        SaveOutcome seen;
        seen.ran = becomeOrdinaryUser();
        if (seen.ran)
            seen.error = saveArticleFile(name, u"new");
        return seen;
    });
    QVERIFY(outcome.ran && outcome.error);
    QVERIFY2(outcome.error->message.startsWith(QStringLiteral("Cannot save file ") + name +
                                               QStringLiteral(": the new file cannot be given the file's group ")),
             qPrintable(outcome.error->message));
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
