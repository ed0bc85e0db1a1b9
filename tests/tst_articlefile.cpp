// SPDX-License-Identifier: MIT
// Article files without any window: the code page, the line-break rule, the refusal of characters
// outside the code page, and loads and saves that fail without losing a byte.
#include "ArticleFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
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
