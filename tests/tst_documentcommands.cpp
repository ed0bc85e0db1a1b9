// SPDX-License-Identifier: MIT
// New, Open, Save, Save As and the start-up file, driven through the program's real windows with
// scripted answers in place of the file dialogs and the error box.
#include "Application.h"
#include "ArticleFileSystem.h"
#include "DesktopFileDialogs.h"
#include "Document.h"
#include "DocumentLoader.h"
#include "EditBuffer.h"
#include "FakeFileDialogs.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "TableDialog.h"
#include "TestFiles.h"
#include "TextAreaText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using MenuItems::menuItem;
using TestFiles::readBytes;
using TestFiles::writeBytes;
using TextAreaText::documentText;

namespace {

// The caption of a document without a name, compared as a whole.
const QString Untitled = QStringLiteral("VelloraDTP ;) - <Untitled>");

// Joined piece by piece rather than with arg(), so a name such as "%1 %2.txt" stays as it is.
QString captionFor(const QString &name)
{
    return QStringLiteral("VelloraDTP ;) - <") + name + QLatin1Char('>');
}

// An article well above one slice of loading, with CR LF breaks and bytes above 0x7F.
QByteArray largeArticle()
{
    // About 1.3 million bytes. Each byte, those above 0x7F included, becomes one character of the
    // document text, and the breaks are CR LF already. Tests can therefore compare text().size()
    // with the size of the file.
    QByteArray article;
    for (int line = 0; line < 40000; ++line)
        article += "line " + QByteArray::number(line) + " <b>caf\xe9 \x93quoted\x94</b>\r\n";
    return article;
}

// The same words in a few lines of the given length, far longer than a part of loading.
QByteArray longLines(int lines, int length)
{
    QByteArray article;
    for (int line = 0; line < lines; ++line) {
        // Filled past the length and then cut, so a line is exactly `length` bytes, if need be
        // ending inside a word or a tag. The break comes on top: longLines(1, 700'000) gives
        // 700,002 bytes.
        QByteArray text;
        while (text.size() < length)
            text += "caf\xe9 <b>" + QByteArray::number(line) + "</b> ";
        text.truncate(length);
        article += text + "\r\n";
    }
    return article;
}

// Notes whether the text area held the whole text when a key reached it, as the program's chord
// dispatch, installed after the start-up file begins loading, would see it.
class KeyProbe : public QObject
{
public:
    // While this is null no key is noted, so the probe can exist before the windows do.
    const EditBuffer *textArea = nullptr;
    // Counted in characters of the document text, which for these articles equals the number of
    // bytes in the file.
    qsizetype expectedSize = 0;
    QList<bool> wholeTextAtKey;
    // Only looks on: returning false lets the event go on to its receiver.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && textArea)
            wholeTextAtKey.append(documentText(textArea).size() >= expectedSize);
        return false;
    }
};

// Notes how many characters the text area held when it first painted.
class FirstPaintProbe : public QObject
{
public:
    explicit FirstPaintProbe(const EditBuffer *textArea) : m_textArea(textArea) {}
    // -1 means that nothing was painted yet; the filter writes it once and leaves it alone after
    // that.
    int charactersAtFirstPaint = -1;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter runs before the widget handles the event, so this is the text that the first
        // paint has to lay out. characterCount() includes the document's closing paragraph
        // separator and is thus one more than the text's length.
        if (event->type() == QEvent::Paint && charactersAtFirstPaint < 0)
            charactersAtFirstPaint = m_textArea->document()->characterCount();
        return false;
    }

private:
    const EditBuffer *const m_textArea;
};

// One call of the error box sink, with whether a top-level window was visible at that moment.
struct ErrorBox {
    QString caption;
    QString text;
    bool windowShown;
};

} // namespace

// Every test calls start() itself, because a start-up file must be on the disk before the windows
// are made. init() provides the empty folder and the error sink before that, and cleanup() takes
// the windows down again.
class tst_DocumentCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsUntitledWithoutArgument();
    // Qt Test runs startupFile() once for each row that startupFile_data() adds, with init() and
    // cleanup() around each row. The other pairs work in the same way.
    void startupFile_data();
    void startupFile();
    void missingStartupFileIsReportedBeforeTheWindow();
    void openLoadsTheFile();
    void openFailureKeepsTheDocument_data();
    void openFailureKeepsTheDocument();
    void cancelledDialogsChangeNothing();
    void newAfterOpen();
    void saveAfterOpenWritesWithoutAsking();
    void saveAfterAnotherProgramSavedAsks_data();
    void saveAfterAnotherProgramSavedAsks();
    void saveNoticesWhatTookTheFilesPlace_data();
    void saveNoticesWhatTookTheFilesPlace();
    void leftoverCopyOfACutShortSaveIsShown();
    void leftoverCopyIsShownOnce();
    void leftoverCopyOfAReplacedFileGoesQuietly();
    void untitledSaveRunsSaveAs();
    void saveAsOntoExistingFile_data();
    void saveAsOntoExistingFile();
    void dialogsRememberTheirOwnChoice();
    void everyByteSurvivesOpenAndSave();
    void failedSaveChangesNothing_data();
    void failedSaveChangesNothing();
    void overwriteQuestionBox_data();
    void overwriteQuestionBox();
    void desktopFileDialog_data();
    void desktopFileDialog();
    void charactersTheTextAreaUsesItself_data();
    void charactersTheTextAreaUsesItself();
    void saveAsOntoSpecialFileIsRefusedBeforeTheQuestion_data();
    void saveAsOntoSpecialFileIsRefusedBeforeTheQuestion();
    void namesWithPercentSignsInTheWindow_data();
    void namesWithPercentSignsInTheWindow();
    void largeFileIsShownBeforeItIsAllIn_data();
    void largeFileIsShownBeforeItIsAllIn();
    void closingWhileALargeFileIsRead();
    void largeFileThatCannotBeReadOnLeavesTheDocument_data();
    void largeFileThatCannotBeReadOnLeavesTheDocument();
    void actionDuringLoadingSeesTheWholeText_data();
    void actionDuringLoadingSeesTheWholeText();
    void newCanBeTakenBack_data();
    void newCanBeTakenBack();
    void newIsOutOfReachAfter_data();
    void newIsOutOfReachAfter();
    void refusedSaveSelectsTheCharacter_data();
    void refusedSaveSelectsTheCharacter();
    void longLinesLoadWhole_data();
    void longLinesLoadWhole();
    void startOfALongLineIsPaintedFirst_data();
    void startOfALongLineIsPaintedFirst();

private:
    // The first argument is the program's own name, so the default starts without a file.
    void start(const QStringList &arguments = {QStringLiteral("vellora-dtp")});
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The whole document text with CR LF as the line break, whatever breaks the file had.
    QString text() const { return documentText(m_windows->mainWindow()->textArea); }
    EditBuffer *textArea() const { return m_windows->mainWindow()->textArea; }
    void compareDocument(const QString &text, const QString &fileName, const QString &title);
    QString cutShortSave(const QString &file, const QByteArray &old);
    // File > Open of that file, with all of its text read in.
    void openWhole(const QString &file);
    QList<QAbstractButton *> openFormerTextButtons() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    FakeFileDialogs *m_dialogs = nullptr; // owned by m_windows->mainWindow()
    // Filled by the sink that init() installs, in the order in which the errors came.
    QList<ErrorBox> m_errors;
    // Some tests change the working folder to try relative names; cleanup() goes back to this one.
    QString m_previousFolder;
    // Where Qt's settings would go; the file dialogs must leave it empty.
    QTemporaryDir m_configHome;
};

// Runs once, before the first windows are made, so the settings of the whole run go to the
// temporary folder and not to the user's own. desktopFileDialog() looks into that folder
// afterwards.
void tst_DocumentCommands::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
}

void tst_DocumentCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousFolder = QDir::currentPath();
    m_errors.clear();
    // Without a sink an error would open a modal box and the test would stand still until somebody
    // answered it. The lambda holds `this`, so cleanup() has to take it out again.
    Application::setErrorBoxSink([this](const QString &caption, const QString &text) {
        bool shown = false;
        // True as soon as one top-level widget is visible; this is how a test tells an error
        // before the window from one after it.
        for (const QWidget *window : QApplication::topLevelWidgets())
            shown = shown || window->isVisible();
        m_errors.append({caption, text, shown});
    });
}

// The windows go first, while the sink still catches whatever they report. The working folder is
// changed back before the temporary folder, which may be the current one, is removed.
void tst_DocumentCommands::cleanup()
{
    m_windows.reset();
    m_dialogs = nullptr;
    Application::setErrorBoxSink({});
    QDir::setCurrent(m_previousFolder);
    m_dir.reset();
}

// A start-up file is already opened, or its failure reported, while ProgramWindows is constructed.
// The scripted dialogs come after that, so an error of the start-up file arrives through the sink
// of init().
void tst_DocumentCommands::start(const QStringList &arguments)
{
    m_windows = std::make_unique<ProgramWindows>(arguments);
    auto dialogs = std::make_unique<FakeFileDialogs>(m_windows->mainWindow());
    // Taken before the move into the document. The pointer is good as long as m_windows is, and
    // cleanup() clears both together.
    m_dialogs = dialogs.get();
    m_windows->mainWindow()->document()->setFileDialogs(std::move(dialogs));
}

void tst_DocumentCommands::startsUntitledWithoutArgument()
{
    start();
    QCOMPARE(m_windows->mainWindow()->windowTitle(), Untitled);
    // The title has a blank in the program's name and the caption has none. Both are compared
    // letter by letter.
    QCOMPARE(Application::title(), QStringLiteral("Vellora DTP ;)"));
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
    QVERIFY(text().isEmpty());
    QVERIFY(m_errors.isEmpty());
}

void tst_DocumentCommands::startupFile_data()
{
    // The argument is relative to the working folder and includes a subfolder; bareName is its
    // last part, which becomes the title.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("bareName");
    QTest::newRow("relative path") << QStringLiteral("notes/a.txt") << QStringLiteral("a.txt");
    QTest::newRow("blanks") << QStringLiteral("my notes/an article.txt") << QStringLiteral("an article.txt");
}

void tst_DocumentCommands::startupFile()
{
    QFETCH(QString, argument);
    QFETCH(QString, bareName);
    // Makes the subfolder of the argument, "notes" or "my notes", since writing a file does not
    // create it.
    QVERIFY(QDir(m_dir->path()).mkpath(QFileInfo(argument).path()));
    QVERIFY(writeBytes(path(argument), "<b>caf\xe9</b>\nline two"));
    QVERIFY(QDir::setCurrent(m_dir->path()));

    // Only the first argument counts; the others are never read.
    start({QStringLiteral("vellora-dtp"), argument, QStringLiteral("second.txt"), QStringLiteral("third.txt")});
    QVERIFY(m_errors.isEmpty());
    // Byte 0xE9 has become U+00E9 and the lone LF a CR LF.
    QCOMPARE(text(), QStringLiteral("<b>caf\u00e9</b>\r\nline two"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(argument));
    // The name is kept as it was given, not made absolute; only the title is shortened to the bare
    // name.
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), argument);
    QCOMPARE(Application::title(), bareName);

    // Save writes back to the same file, relative to the same working folder.
    m_windows->mainWindow()->textArea->moveCursor(QTextCursor::End);
    // The caret was moved to the end and nothing is selected, so replacing the selection appends
    // the "!".
    m_windows->mainWindow()->textArea->ReplaceSelection(QStringLiteral("!"));
    m_windows->mainWindow()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_dialogs->shown.isEmpty());
    // The file had a lone LF and gets CR LF back: a save writes the text area's line breaks, not
    // those that were read.
    QCOMPARE(readBytes(path(argument)), QByteArray("<b>caf\xe9</b>\r\nline two!"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(argument));
}

void tst_DocumentCommands::missingStartupFileIsReportedBeforeTheWindow()
{
    // With the working folder set here the argument can stay relative, and the message can be
    // compared without the temporary path.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    start({QStringLiteral("vellora-dtp"), QStringLiteral("drafts/missing.txt")});

    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors.at(0).caption, QStringLiteral("missing.txt"));
    QCOMPARE(m_errors.at(0).text, QStringLiteral("Cannot open file drafts/missing.txt."));
    // start() does not show the window; showMain() does so further down. The error was therefore
    // noted with nothing on the screen.
    QVERIFY(!m_errors.at(0).windowShown);

    // The program then runs untitled, with the title left at the file's name.
    m_windows->showMain();
    QVERIFY(m_windows->mainWindow()->isVisible());
    QCOMPARE(m_windows->mainWindow()->windowTitle(), Untitled);
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
    QVERIFY(text().isEmpty());
    QCOMPARE(Application::title(), QStringLiteral("missing.txt"));
}

void tst_DocumentCommands::openLoadsTheFile()
{
    const QString file = path(QStringLiteral("issue 12.txt"));
    // Three things to convert in one file: a lone CR, a CR LF that must not become two breaks, and
    // quotation marks from above 0x7F.
    QVERIFY(writeBytes(file, "one\rtwo\r\n\x93quoted\x94"));
    start();
    m_windows->showMain();
    m_windows->mainWindow()->textArea->setPlainText(QStringLiteral("unsaved text, discarded without a question"));
    m_dialogs->choices = {file};

    m_windows->mainWindow()->document()->open();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.at(0).kind, FileDialog::Kind::Open);
    // Description and pattern take turns between the bars, so this is two filters.
    QCOMPARE(m_dialogs->shown.at(0).filter, QStringLiteral("Text Files|*.txt|All Files|*.*"));
    QVERIFY(m_dialogs->shown.at(0).defaultExt.isEmpty());
    // The unsaved text set above is gone without a question having been asked.
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(text(), QStringLiteral("one\r\ntwo\r\n\u201cquoted\u201d"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    QCOMPARE(Application::title(), QStringLiteral("issue 12.txt"));
    // Tried repeatedly, because focus comes with the window's activation, which the window system
    // reports only some time later.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_windows->mainWindow()->textArea));
}

void tst_DocumentCommands::openFailureKeepsTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
    // A name that exists but cannot be read as a file. It gives the same message as a missing one.
    QTest::newRow("folder") << QStringLiteral("folder.txt");
}

void tst_DocumentCommands::openFailureKeepsTheDocument()
{
    QFETCH(QString, name);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.txt")));
    const QString first = path(QStringLiteral("first.txt"));
    QVERIFY(writeBytes(first, "first"));
    start();
    m_dialogs->choices = {first, path(name)};
    m_windows->mainWindow()->document()->open();
    // The caret is at the start after an Open, so this gives "edited first". The text is now
    // different from the file, which shows below that the failed Open neither cleared nor reloaded
    // it.
    m_windows->mainWindow()->textArea->ReplaceSelection(QStringLiteral("edited "));

    m_windows->mainWindow()->document()->open();
    QCOMPARE(m_errors.size(), 1);
    // The title already names the file that could not be opened, and captions the error box.
    QCOMPARE(m_errors.at(0).caption, name);
    QCOMPARE(m_errors.at(0).text, QStringLiteral("Cannot open file %1.").arg(path(name)));
    QCOMPARE(Application::title(), name);
    QCOMPARE(text(), QStringLiteral("edited first"));
    // Title and caption part ways here: the title has moved on to the file that failed, while
    // caption and name stay with the document that is still open.
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(first));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), first);
}

void tst_DocumentCommands::cancelledDialogsChangeNothing()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "kept"));
    start();
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    // Forgets the Open that succeeded, so that the two entries counted below are the two cancelled
    // dialogs.
    m_dialogs->shown.clear();

    m_windows->mainWindow()->document()->open(); // cancelled: no choices left
    m_windows->mainWindow()->document()->saveAs();
    QCOMPARE(m_dialogs->shown.size(), 2);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(text(), QStringLiteral("kept"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    QCOMPARE(Application::title(), QStringLiteral("a.txt"));
    // A cancelled dialog keeps the name of its last accepted choice. The save dialog has had none,
    // so its name is still empty.
    QCOMPARE(m_windows->mainWindow()->document()->openDialog.FileName, file);
    QVERIFY(m_windows->mainWindow()->document()->saveDialog.FileName.isEmpty());
    // The cancelled Save As has not created a file either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

void tst_DocumentCommands::newAfterOpen()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    start();
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();

    m_windows->mainWindow()->document()->newDocument();
    QVERIFY(text().isEmpty());
    QCOMPARE(m_windows->mainWindow()->windowTitle(), Untitled);
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
    // New takes away the name and the caption but leaves the title of the last Open.
    QCOMPARE(Application::title(), QStringLiteral("a.txt"));
    QCOMPARE(readBytes(file), QByteArray("text"));
}

void tst_DocumentCommands::saveAfterOpenWritesWithoutAsking()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    start();
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    m_dialogs->shown.clear();
    // Goes in at the start, where Open leaves the caret, with a lone LF that Save writes as CR LF.
    m_windows->mainWindow()->textArea->ReplaceSelection(QStringLiteral("new\n"));

    m_windows->mainWindow()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_dialogs->shown.isEmpty());
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(readBytes(file), QByteArray("new\r\ntext"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
}

// Another program (or another copy of this one) saved the file after it was opened or saved here:
// Save asks in the overwrite question's box before writing over that work.
void tst_DocumentCommands::saveAfterAnotherProgramSavedAsks_data()
{
    QTest::addColumn<bool>("openedHere");       // else saved here with Save As
    QTest::addColumn<bool>("replacedByRename"); // else rewritten in place
    QTest::addColumn<FileDialogs::Answer>("answer");

    // The rows mix both ways in which the file became known here with both ways in which it can
    // change, since a rename puts a different file at the name while a rewrite keeps the same one.
    QTest::newRow("opened, rewritten in place, Yes") << true << false << FileDialogs::Answer::Yes;
    QTest::newRow("opened, rewritten in place, No") << true << false << FileDialogs::Answer::No;
    QTest::newRow("opened, replaced by a rename, Cancel") << true << true << FileDialogs::Answer::Cancel;
    QTest::newRow("saved here, replaced by a rename, Yes") << false << true << FileDialogs::Answer::Yes;
    QTest::newRow("saved here, rewritten in place, Cancel") << false << false << FileDialogs::Answer::Cancel;
}

void tst_DocumentCommands::saveAfterAnotherProgramSavedAsks()
{
    QFETCH(bool, openedHere);
    QFETCH(bool, replacedByRename);
    QFETCH(FileDialogs::Answer, answer);
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    start();
    MainWindow *window = m_windows->mainWindow();
    m_dialogs->choices = {file};
    // Meant for saveAs(), which asks before it replaces the existing file. The rows that open the
    // file have no use for it, and the list is set anew before the Save under test.
    m_dialogs->answers = {FileDialogs::Answer::Yes};
    if (openedHere)
        window->document()->open();
    else
        window->document()->saveAs();
    QVERIFY(m_errors.isEmpty());
    // Drops the overwrite question of Save As, so that just the question of the later Save is
    // compared.
    m_dialogs->questions.clear();
    window->textArea->ReplaceSelection(QStringLiteral("mine "));

    const QByteArray theirs("their longer text");
    if (replacedByRename) {
        QVERIFY(writeBytes(path(QStringLiteral("theirs.tmp")), theirs));
        // QFile::rename() does not replace an existing file, so the old file is removed and the
        // rename is tried again. What stands at the name afterwards is another file, not the old
        // one with new content.
        QVERIFY(QFile::rename(path(QStringLiteral("theirs.tmp")), file) ||
                (QFile::remove(file) && QFile::rename(path(QStringLiteral("theirs.tmp")), file)));
    } else {
        QVERIFY(writeBytes(file, theirs));
    }
    m_dialogs->answers = {answer};
    window->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_dialogs->questions, QStringList{FileDialogs::changedOnDiskQuestion(file)});
    // The line above only shows that the right function made the question. This one fixes its
    // wording as the user reads it.
    QCOMPARE(m_dialogs->questions.constFirst(),
             QStringLiteral("The file ") + file +
                 QStringLiteral(" was changed by another program since it was opened here. OK to overwrite it"));
    QCOMPARE(window->windowTitle(), captionFor(file));
    // No and Cancel come to the same here: the other program's text stays on the disk and this
    // window's text stays in the window.
    if (answer != FileDialogs::Answer::Yes) {
        QCOMPARE(readBytes(file), theirs);
        QVERIFY(window->textArea->toPlainText().startsWith(QStringLiteral("mine ")));
        return;
    }
    QVERIFY(readBytes(file).startsWith("mine "));
    // What this window wrote is what it knows now: the next Save asks nothing.
    m_dialogs->questions.clear();
    window->document()->save();
    QVERIFY(m_dialogs->questions.isEmpty());
}

// What stands at the document's name when Save comes: the same file rewritten at the same size
// with its modification time put back is another program's change all the same, and a folder or a
// pipe in the file's place is refused with the reason, without offering to overwrite it.
void tst_DocumentCommands::saveNoticesWhatTookTheFilesPlace_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error"); // empty: Save asks the question instead

    QTest::newRow("same size, modification time put back") << "same size" << QString();
    QTest::newRow("a folder") << "folder"
                              << ": a folder has taken the file's place; nothing was written";
    QTest::newRow("a named pipe") << "pipe"
                                  << ": it is a named pipe, not a plain file; nothing was written";
}

void tst_DocumentCommands::saveNoticesWhatTookTheFilesPlace()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("a.txt"));
    const QByteArray encoded = QFile::encodeName(file);
    QVERIFY(writeBytes(file, "text"));
    // Read before the document opens the file, so that the times put back later are those that
    // Open saw.
    struct stat before = {};
    QCOMPARE(::stat(encoded.constData(), &before), 0);
    start();
    MainWindow *window = m_windows->mainWindow();
    m_dialogs->choices = {file};
    window->document()->open();
    QVERIFY(m_errors.isEmpty());
    window->textArea->ReplaceSelection(QStringLiteral("mine "));

    if (change == QLatin1String("same size")) {
        // Four bytes like "text", so the size gives nothing away.
        QVERIFY(writeBytes(file, "TEXT"));
        // utimensat() takes the access time first and the modification time second. It cannot put
        // back the status-change time, which the system moves on with each of these steps.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), times, 0), 0);
    } else {
        // Both mkdir() and mkfifo() fail on a name that is taken, so the file has to go first.
        QVERIFY(QFile::remove(file));
        if (change == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(file));
        else
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
    }
    // An answer stands ready in every row. The rows with a folder or a pipe must not use it, which
    // the empty list of questions shows.
    m_dialogs->answers = {FileDialogs::Answer::No};
    window->document()->save();
    QCOMPARE(window->windowTitle(), captionFor(file));
    if (error.isEmpty()) {
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(m_dialogs->questions, QStringList{FileDialogs::changedOnDiskQuestion(file)});
        QCOMPARE(readBytes(file), QByteArray("TEXT"));
        return;
    }
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(m_errors.size(), 1);
    // The row's text begins with its own colon, and the full stop is added here, so the whole
    // message is compared.
    QCOMPARE(m_errors.at(0).text, QStringLiteral("Cannot save file ") + file + error + QLatin1Char('.'));
    QVERIFY(window->textArea->toPlainText().startsWith(QStringLiteral("mine ")));
}

// Writes the old text to the file and kills a save in place of a longer text while it writes
// over it: the file is left half written, and its old text in a copy beside it, whose name this
// returns (empty when no save could be caught before it finished).
void tst_DocumentCommands::openWhole(const QString &file)
{
    // open() may return with only the start of the file in. finishLoading() brings in the rest, so
    // the caller can look at the text and the status bar straight away.
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    m_windows->mainWindow()->document()->finishLoading();
}

// A child process saves a much longer text over the file while this process watches the folder.
// The copy of the old text is the sign that the writing over it is under way, and at that moment
// the child is killed. A child that finishes first has its work undone and the next attempt
// begins, up to ten times.
QString tst_DocumentCommands::cutShortSave(const QString &file, const QByteArray &old)
{
    if (!writeBytes(file, old))
        return {};
    // A second name makes the save write the file in place.
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(file + QStringLiteral(".link")).constData()) != 0)
        return {};
    // The name begins with a dot, so the listings below need QDir::Hidden to find the copy.
    const QStringList copyNames = {QStringLiteral(".vellora-backup-*")};
    // True only if the child was killed and its copy is still there afterwards; the loop ends on
    // that.
    bool killed = false;
    for (int attempt = 0; attempt < 10 && !killed; ++attempt) {
        const pid_t child = ::fork();
        // The child leaves through _exit(), which runs no destructors and no exit handlers. The
        // parent's temporary folder and windows must not be taken down by the child's copy of
        // them.
        if (child == 0) {
            // 48 million characters keep the save busy long enough for the parent to see the copy
            // before the writing is done.
            TestFiles::saveArticleFile(file, QString(48 * 1024 * 1024, QLatin1Char('n')));
            ::_exit(0);
        }
        QElapsedTimer waited;
        waited.start();
        bool ended = false;
        // Looks without pausing, since the time between the appearance of the copy and the end of
        // the save may be short. Three things end it: the copy is there, the child is gone, or
        // five seconds have passed.
        while (!killed && !ended && waited.elapsed() < 5000) {
            if (!QDir(m_dir->path()).entryList(copyNames, QDir::Files | QDir::Hidden).isEmpty()) {
                ::kill(child, SIGKILL);
                killed = true;
            } else {
                // With WNOHANG waitpid() returns 0 while the child still runs. Any other result
                // means that there is nothing left to wait for, so the block below is skipped.
                ended = ::waitpid(child, nullptr, WNOHANG) != 0;
            }
        }
        // A child forked from a process with other threads can hang on a lock that one of them
        // held; it is ended and the save tried again rather than waited for.
        if (!ended) {
            // A child whose copy was seen has its signal already; this is for one that ran out of
            // time. The wait after it makes sure that the child has stopped writing before the
            // folder is looked at again.
            if (!killed)
                ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        // The save may have finished and removed its copy just before the kill.
        killed = killed && !QDir(m_dir->path()).entryList(copyNames, QDir::Files | QDir::Hidden).isEmpty();
        if (!killed) {
            QFile again(file); // it finished first: the old text again, in the same file
            // Truncated and written again rather than replaced. The file keeps its second name
            // that way, and the next attempt is again a save in place.
            if (!again.open(QIODevice::ReadWrite | QIODevice::Truncate) || again.write(old) != old.size())
                return {};
        }
    }
    if (!killed)
        return {};
    {
        // However far the write had come: the new text's start over the old text, and no longer
        // than the old text. A kill that came late (this process waiting for a processor while the
        // save wrote on) leaves megabytes of the new text, a single line that the start below would
        // spend minutes laying out.
        QFile half(file);
        if (!half.open(QIODevice::ReadWrite) || half.write("nnnn") != 4 || !half.resize(old.size()))
            return {};
    }
    const QStringList copies = QDir(m_dir->path()).entryList(copyNames, QDir::Files | QDir::Hidden);
    // Exactly one copy is expected. With none or several there would be no telling which one
    // belongs to the file, so the caller gets an empty name, as for a save that was not caught.
    return copies.size() == 1 ? path(copies.constFirst()) : QString();
}

QList<QAbstractButton *> tst_DocumentCommands::openFormerTextButtons() const
{
    // A button given to deleteLater() is still a child of the status bar until its event is
    // handled. Handling those events first leaves only the buttons that are really still in use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return m_windows->mainWindow()->statusBar()->findChildren<QAbstractButton *>(QStringLiteral("OpenFormerText1"));
}

// A save in place that was killed left the file half written and its old text in a copy: the next
// start says where the old text is, and the button beside the message opens it.
void tst_DocumentCommands::leftoverCopyOfACutShortSaveIsShown()
{
    const QString file = path(QStringLiteral("a.txt"));
    // One megabyte of "o", against the "n" that the killed save wrote: one look at the text tells
    // which version it is.
    const QByteArray old(1024 * 1024, 'o');
    const QString copy = cutShortSave(file, old);
    QVERIFY2(!copy.isEmpty(), "the save always finished before it could be killed");

    start({QStringLiteral("vellora-dtp"), file});
    MainWindow *window = m_windows->mainWindow();
    window->document()->finishLoading();
    // Called directly here, once the start-up file is all in. In the next two tests the look for
    // copies comes with Open.
    window->document()->lookForLeftoverCopies();
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("A save of ") + file +
                                                        QStringLiteral(" was cut short; its former text is kept in ") +
                                                        copy);
    auto *openCopy = window->findChild<QAbstractButton *>(QStringLiteral("OpenFormerText1"));
    QVERIFY(openCopy);
    // Opens the copy like any other file: it becomes the document, with its own name.
    openCopy->click();
    window->document()->finishLoading();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(window->document()->fileName(), copy);
    QCOMPARE(text(), QString(old.size(), QLatin1Char('o')));
    // Opening the copy has only read it. The old text is still in the file, and the button has
    // gone now that it has been used.
    QCOMPARE(readBytes(copy), old);
    QVERIFY(openFormerTextButtons().isEmpty());
}

// Each Open of the file tells of its copy again; the status bar still holds one button for it,
// which goes with its message, and goes with the copy when a save writes the file whole.
void tst_DocumentCommands::leftoverCopyIsShownOnce()
{
    const QString file = path(QStringLiteral("a.txt"));
    const QString copy = cutShortSave(file, QByteArray(1024 * 1024, 'o'));
    QVERIFY2(!copy.isEmpty(), "the save always finished before it could be killed");
    // Put together with + and not with arg(), so no sign in the temporary path can be taken for a
    // marker.
    const QString message =
        QStringLiteral("A save of ") + file + QStringLiteral(" was cut short; its former text is kept in ") + copy;
    start();
    QStatusBar *statusBar = m_windows->mainWindow()->statusBar();
    Document *document = m_windows->mainWindow()->document();

    // The second round is the point of the test: the message is there again, but there is still
    // one button, not two.
    for (int open = 0; open < 2; ++open) {
        openWhole(file);
        QCOMPARE(statusBar->currentMessage(), message);
        QCOMPARE(openFormerTextButtons().size(), 1);
        // The main window is not shown in this test, so isVisible() would be false. isVisibleTo()
        // asks whether the button would show if the status bar did.
        QVERIFY(openFormerTextButtons().constFirst()->isVisibleTo(statusBar));
    }

    // Another message in its place, or a menu's status tip clearing it, leaves the button: the
    // copy is still there, and the button says what it is; Open shows the message again.
    statusBar->showMessage(QStringLiteral("Something else"));
    QCOMPARE(openFormerTextButtons().size(), 1);
    // The message is no longer in the bar, so the button has to carry the whole of it in its tool
    // tip.
    QCOMPARE(openFormerTextButtons().constFirst()->toolTip(), message);
    statusBar->clearMessage();
    QCOMPARE(openFormerTextButtons().size(), 1);
    openWhole(file);
    QCOMPARE(statusBar->currentMessage(), message);
    QCOMPARE(openFormerTextButtons().size(), 1);

    // A save that writes the file whole removes the copy, and the notice of it goes.
    document->save();
    QVERIFY(m_errors.isEmpty());
    QVERIFY(!QFileInfo::exists(copy));
    // Tried repeatedly, so the button may be removed after save() has returned.
    QTRY_VERIFY(openFormerTextButtons().isEmpty());
    QVERIFY(statusBar->currentMessage().isEmpty());
}

// The half-written file was replaced since by another file (another program saved by rename, of
// another size and other bytes): that file is whole, so Open removes the copy without a word, and
// the next Open says nothing either.
void tst_DocumentCommands::leftoverCopyOfAReplacedFileGoesQuietly()
{
    const QString file = path(QStringLiteral("a.txt"));
    const QString copy = cutShortSave(file, QByteArray(1024 * 1024, 'o'));
    QVERIFY2(!copy.isEmpty(), "the save always finished before it could be killed");
    const QString replacement = path(QStringLiteral("replacement.txt"));
    // Written under another name first, then moved to the file's name. The half-written file is
    // gone for good and a different one stands in its place.
    QVERIFY(writeBytes(replacement, "written whole by another program"));
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::rename(replacement, file));
    start();
    QStatusBar *statusBar = m_windows->mainWindow()->statusBar();
    // In the first round Open finds the copy and removes it; in the second there is nothing left
    // to find. Both must look the same to the user.
    for (int open = 0; open < 2; ++open) {
        openWhole(file);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(text(), QStringLiteral("written whole by another program"));
        QVERIFY2(statusBar->currentMessage().isEmpty(), qPrintable(statusBar->currentMessage()));
        QVERIFY(openFormerTextButtons().isEmpty());
        QVERIFY(!QFileInfo::exists(copy));
    }
}

void tst_DocumentCommands::untitledSaveRunsSaveAs()
{
    start();
    m_windows->mainWindow()->textArea->ReplaceSelection(QStringLiteral("draft"));

    // No choices were set, which the scripted dialogs take as a cancel.
    m_windows->mainWindow()->document()->save(); // the save dialog is cancelled: nothing is written anywhere
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.at(0).kind, FileDialog::Kind::Save);
    QCOMPARE(m_windows->mainWindow()->windowTitle(), Untitled);
    QVERIFY(QDir(m_dir->path()).isEmpty());

    const QString file = path(QStringLiteral("draft.txt"));
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_dialogs->shown.at(1).title, QStringLiteral("Save to File: "));
    QCOMPARE(m_dialogs->shown.at(1).filter, QStringLiteral("Text Files|*.txt|All Files|*.*"));
    // The default extension belongs to the save dialog; openLoadsTheFile() checks that the open
    // dialog has none.
    QCOMPARE(m_dialogs->shown.at(1).defaultExt, QStringLiteral(".txt"));
    QVERIFY(m_dialogs->questions.isEmpty()); // a new file needs no question
    QCOMPARE(readBytes(file), QByteArray("draft"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    // Neither typing nor saving under a new name touches the title; it is still the one from the
    // start.
    QCOMPARE(Application::title(), QStringLiteral("Vellora DTP ;)"));
}

void tst_DocumentCommands::saveAsOntoExistingFile_data()
{
    // `replaced` tells whether the answer lets the save go ahead. Yes alone does.
    QTest::addColumn<FileDialogs::Answer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("Yes") << FileDialogs::Answer::Yes << true;
    QTest::newRow("No") << FileDialogs::Answer::No << false;
    QTest::newRow("Cancel, Esc or closed") << FileDialogs::Answer::Cancel << false;
}

void tst_DocumentCommands::saveAsOntoExistingFile()
{
    QFETCH(FileDialogs::Answer, answer);
    QFETCH(bool, replaced);
    const QString opened = path(QStringLiteral("opened.txt"));
    const QString target = path(QStringLiteral("target.txt"));
    QVERIFY(writeBytes(opened, "opened"));
    QVERIFY(writeBytes(target, "target\r\n"));
    start();
    // The open dialog takes the first name, the save dialog the second.
    m_dialogs->choices = {opened, target};
    m_windows->mainWindow()->document()->open();
    m_dialogs->answers = {answer};

    m_windows->mainWindow()->document()->saveAs();
    // The question is asked once, whatever the answer will be, and it names the chosen file with
    // its path.
    QCOMPARE(m_dialogs->questions, QStringList{QStringLiteral("OK to overwrite ") + target});
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(target), replaced ? QByteArray("opened") : QByteArray("target\r\n"));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(replaced ? target : opened));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), replaced ? target : opened);
    // Saving under another name leaves the title at the file that was opened, even where caption
    // and name have moved to the target.
    QCOMPARE(Application::title(), QStringLiteral("opened.txt"));
    QCOMPARE(readBytes(opened), QByteArray("opened"));
}

void tst_DocumentCommands::dialogsRememberTheirOwnChoice()
{
    const QString a = path(QStringLiteral("a.txt"));
    const QString b = path(QStringLiteral("b.txt"));
    QVERIFY(writeBytes(a, "a"));
    start();
    // Acts as if the user had picked "All Files" in the open dialog. The 0 set further down leaves
    // the save dialog at its own index, which the fourth showing finds still at 1.
    m_dialogs->chosenFilterIndex = 2;
    m_dialogs->choices = {a, b};
    m_windows->mainWindow()->document()->open();
    m_dialogs->chosenFilterIndex = 0;
    m_windows->mainWindow()->document()->saveAs();
    m_windows->mainWindow()->document()->open();   // cancelled
    m_windows->mainWindow()->document()->saveAs(); // cancelled

    // Open and Save As take turns, so entries 0 and 2 are the open dialog and entries 1 and 3 the
    // save dialog. The later two must show what the same dialog was given before, not the other
    // one's choice.
    QCOMPARE(m_dialogs->shown.size(), 4);
    // The first showing of each starts empty with "Text Files".
    QVERIFY(m_dialogs->shown.at(0).fileName.isEmpty());
    QCOMPARE(m_dialogs->shown.at(0).filterIndex, 1);
    QVERIFY(m_dialogs->shown.at(1).fileName.isEmpty());
    QCOMPARE(m_dialogs->shown.at(1).filterIndex, 1);
    QCOMPARE(m_dialogs->shown.at(2).fileName, a);
    QCOMPARE(m_dialogs->shown.at(2).filterIndex, 2);
    QCOMPARE(m_dialogs->shown.at(3).fileName, b);
    QCOMPARE(m_dialogs->shown.at(3).filterIndex, 1);
}

void tst_DocumentCommands::everyByteSurvivesOpenAndSave()
{
    // Contains zero, the control characters and the bytes to which Windows-1252 gives no printable
    // character.
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    const QString file = path(QStringLiteral("bytes.bin"));
    // Written twice in a row, so bytes also stand after the zero byte and after 0xFF. Text that
    // stopped at a zero byte would come back far too short.
    QVERIFY(writeBytes(file, bytes + bytes));
    start();
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    QVERIFY(m_errors.isEmpty());

    m_windows->mainWindow()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QByteArray expected = bytes;
    // The arguments are a position and a length: the byte at index 0x0D is CR itself, and the one
    // at 0x0A is LF. The higher index goes first, because each step makes the array one byte
    // longer and would move what lies behind it. The 256 bytes become 258.
    expected.replace(0x0D, 1, "\r\n");
    expected.replace(0x0A, 1, "\r\n");
    QCOMPARE(readBytes(file), expected + expected);
}

void tst_DocumentCommands::failedSaveChangesNothing_data()
{
    // What is typed goes in before the file's old text, since Open leaves the caret at the start.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saveAsName"); // empty: Save onto the opened file
    QTest::addColumn<QString>("message");
    // The snowman is the third character of the second line, after "ab". The message counts lines
    // and columns from 1.
    QTest::newRow("character outside the code page")
        << QStringLiteral("x\nab\u2603") << QString()
        << QStringLiteral("Cannot save file %1: the character \"\u2603\" (U+2603) in line 2, column 3 is not in the "
                          "Windows-1252 code page of article files; nothing was written.");
    QTest::newRow("missing folder") << QStringLiteral("x") << QStringLiteral("gone/new.txt")
                                    << QStringLiteral("Cannot create file %1.");
    // The name exists but is a folder, so no file can be created there. The folder must still be
    // empty afterwards.
    QTest::newRow("folder where the file should be")
        << QStringLiteral("x") << QStringLiteral("folder") << QStringLiteral("Cannot create file %1.");
}

void tst_DocumentCommands::failedSaveChangesNothing()
{
    QFETCH(QString, typed);
    QFETCH(QString, saveAsName);
    QFETCH(QString, message);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QString file = path(QStringLiteral("a.txt"));
    // Byte 0x80 is the euro sign in this code page. It makes sure that the old text itself is not
    // what Save refuses.
    const QByteArray old("old \x80 text\r\n");
    QVERIFY(writeBytes(file, old));
    start();
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    m_windows->mainWindow()->textArea->ReplaceSelection(typed);

    if (saveAsName.isEmpty()) {
        m_windows->mainWindow()->document()->save();
    } else {
        m_dialogs->choices = {path(saveAsName)};
        m_windows->mainWindow()->document()->saveAs();
    }
    QCOMPARE(m_errors.size(), 1);
    // The box is captioned with the title of the opened file, even when the name that failed came
    // from Save As.
    QCOMPARE(m_errors.at(0).caption, QStringLiteral("a.txt"));
    QCOMPARE(m_errors.at(0).text, message.arg(saveAsName.isEmpty() ? file : path(saveAsName)));
    QCOMPARE(readBytes(file), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.txt"), QStringLiteral("folder")}));
    QVERIFY(QDir(path(QStringLiteral("folder"))).isEmpty());
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    // replace() changes `typed` itself, which is not needed after this. The typed text is still in
    // the window, so the user loses nothing by the failed save.
    QVERIFY(text().startsWith(typed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

// The real question box: its texts, buttons and keys.
void tst_DocumentCommands::overwriteQuestionBox_data()
{
    // An int rather than Qt::Key, so that 0 can stand for a mouse click on No.
    QTest::addColumn<int>("key"); // 0: click No
    QTest::addColumn<FileDialogs::Answer>("answer");
    QTest::addColumn<bool>("changedOnDisk"); // Save's question about another program's save
    QTest::newRow("Enter answers Yes") << int(Qt::Key_Return) << FileDialogs::Answer::Yes << false;
    QTest::newRow("Esc answers Cancel") << int(Qt::Key_Escape) << FileDialogs::Answer::Cancel << false;
    QTest::newRow("No") << 0 << FileDialogs::Answer::No << false;
    QTest::newRow("changed on disk, Enter answers Yes") << int(Qt::Key_Return) << FileDialogs::Answer::Yes << true;
    QTest::newRow("changed on disk, Esc answers Cancel") << int(Qt::Key_Escape) << FileDialogs::Answer::Cancel << true;
    QTest::newRow("changed on disk, No") << 0 << FileDialogs::Answer::No << true;
}

void tst_DocumentCommands::overwriteQuestionBox()
{
    QFETCH(int, key);
    QFETCH(FileDialogs::Answer, answer);
    QFETCH(bool, changedOnDisk);
    start();
    m_windows->showMain();

    QString caption;
    QString shownText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    // The question does not return before it is answered. The timer fires inside the box's own
    // event loop, looks at the box and answers it; the variables it fills are read once the call
    // has returned.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        shownText = box->text();
        icon = box->icon();
        QList<QAbstractButton *> shownButtons = box->buttons();
        // buttons() promises no order on the screen, so the buttons are sorted by their left edge
        // within the box. The comparison below thus checks the order that the user sees.
        std::sort(shownButtons.begin(), shownButtons.end(), [box](QAbstractButton *left, QAbstractButton *right) {
            return left->mapTo(box, QPoint()).x() < right->mapTo(box, QPoint()).x();
        });
        for (QAbstractButton *button : shownButtons)
            buttons.append(button->text());
        if (box->defaultButton())
            defaultButton = box->defaultButton()->text();
        if (key == 0) {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QLatin1String("&No"))
                    button->click();
            }
        } else {
            QTest::keyClick(box, Qt::Key(key));
        }
    });
    // The name holds a tag, two markers for arg() and a percent code. All of it has to come
    // through into the text of the question unchanged.
    const QString file = path(QStringLiteral("a <b> %1%2F.txt"));
    DesktopFileDialogs desktop(m_windows->mainWindow());
    // Blocks until the timer above has answered; the checks after it rely on the variables filled
    // meanwhile.
    QCOMPARE(changedOnDisk ? desktop.confirmOverwriteChanged(file) : desktop.confirmOverwrite(file), answer);
    QCOMPARE(caption, QStringLiteral("Confirm"));
    QCOMPARE(shownText, changedOnDisk ? QStringLiteral("The file ") + file +
                                            QStringLiteral(" was changed by another program since it was opened "
                                                           "here. OK to overwrite it")
                                      : QStringLiteral("OK to overwrite ") + file);
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")}));
    QCOMPARE(defaultButton, QStringLiteral("&Yes"));
}

// The real file dialogs (Qt's own here, as on a plain X session without a portal): what they start
// with, what they give back, and the save dialog's refusal of a folder that does not exist.
void tst_DocumentCommands::desktopFileDialog_data()
{
    QTest::addColumn<FileDialog::Kind>("kind");
    QTest::addColumn<QString>("typed");
    // A bare name; the test adds the temporary folder. The warning has a marker for the folder
    // that it must name.
    QTest::addColumn<QString>("chosen"); // empty: nothing chosen
    QTest::addColumn<QString>("warning");
    // The open dialog leaves it to the document to report a file that is missing.
    QTest::newRow("Open takes a name that does not exist")
        << FileDialog::Kind::Open << QStringLiteral("missing.txt") << QStringLiteral("missing.txt") << QString();
    QTest::newRow("Save adds the default extension")
        << FileDialog::Kind::Save << QStringLiteral("notes") << QStringLiteral("notes.txt") << QString();
    // ".art" is not in the filter, yet the default extension is not added behind it.
    QTest::newRow("Save keeps an extension")
        << FileDialog::Kind::Save << QStringLiteral("notes.art") << QStringLiteral("notes.art") << QString();
    QTest::newRow("Save refuses a missing folder") << FileDialog::Kind::Save << QStringLiteral("gone/a.txt")
                                                   << QString() << QStringLiteral("The folder %1 does not exist.");
}

void tst_DocumentCommands::desktopFileDialog()
{
    QFETCH(FileDialog::Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, warning);
    start();
    m_windows->showMain();
    FileDialog dialog(kind);
    dialog.Title = kind == FileDialog::Kind::Save ? QStringLiteral("Save to File: ") : QString();
    dialog.Filter = QStringLiteral("Text Files|*.txt|All Files|*.*");
    dialog.DefaultExt = kind == FileDialog::Kind::Save ? QStringLiteral(".txt") : QString();
    // Gives the dialog the folder in which it starts, and is what a refused choice must leave
    // behind.
    dialog.FileName = path(QStringLiteral("earlier.txt"));
    // Filters are counted from 1, so this is "All Files".
    dialog.FilterIndex = 2;

    QStringList shownFilters;
    QString shownFilter;
    QString shownFolder;
    QString shownTitle;
    QString shownWarning;
    int showings = 0;
    // Fires again and again, because one run may bring up the file dialog, then a warning, then
    // the file dialog once more. Each time it deals with whatever modal window is on top.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownWarning = box->text();
            box->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            if (++showings > 1) { // shown again after the warning: give up
                files->reject();
                return;
            }
            shownFilters = files->nameFilters();
            shownFilter = files->selectedNameFilter();
            shownFolder = files->directory().absolutePath();
            shownTitle = files->windowTitle();
            // The name that Qt's own dialog gives to its input field.
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed);
            // accept() is protected in QFileDialog, so it is called through the meta-object
            // system.
            QMetaObject::invokeMethod(files, "accept");
        }
    });
    answer.start(20);
    // Returns when the timer has accepted or given up; until then the dialog runs its own event
    // loop.
    const bool accepted = DesktopFileDialogs(m_windows->mainWindow()).execute(dialog);
    answer.stop();

    // The filter string has been split into one entry for each pair, and "*.*" has become "*", so
    // that names without a dot are listed too.
    QCOMPARE(shownFilters, (QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")}));
    QCOMPARE(shownFilter, QStringLiteral("All Files (*)"));
    QCOMPARE(shownFolder, m_dir->path());
    if (kind == FileDialog::Kind::Save)
        QCOMPARE(shownTitle, QStringLiteral("Save to File: "));
    QCOMPARE(accepted, !chosen.isEmpty());
    // When nothing was chosen, the dialog's data keep the name that they came with.
    QCOMPARE(dialog.FileName, chosen.isEmpty() ? path(QStringLiteral("earlier.txt")) : path(chosen));
    // The warning names the missing folder "gone", not the file typed with it.
    QCOMPARE(shownWarning, warning.isEmpty() ? QString() : warning.arg(path(QStringLiteral("gone"))));
    // Qt's dialog keeps its history and last folder in a settings file unless told otherwise. The
    // editor's own folder holds the recent articles that earlier tests opened.
    QStringList written = QDir(m_configHome.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The editor's own folder may be there. Whatever else is found was written by the file dialog
    // and fails the test.
    written.removeAll(QStringLiteral("vellora-dtp"));
    QCOMPARE(written, QStringList());
}

// The text area takes U+FDD0 and U+FDD1 for its own paragraph breaks; typed, pasted or written by
// a command, they must stay what they are, so that Save refuses them like any other character
// outside the code page, and a copy hands them on.
void tst_DocumentCommands::charactersTheTextAreaUsesItself_data()
{
    // The way in: pasted, typed, written as a command writes, or pasted and then made bold.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("text"); // the document text afterwards
    // The text of the message between "the character" and "in line". U+FDD0 and U+FDD1 are named
    // by their number alone, while U+FFFC is also shown in quotation marks.
    QTest::addColumn<QString>("named");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // Two characters are outside the code page; the message names the first one, in column 2 after
    // the "x".
    QTest::newRow("U+FDD0 and U+FDD1 pasted")
        << "paste" << QStringLiteral("x\uFDD0y\uFDD1z") << QStringLiteral("x\uFDD0y\uFDD1z") << "U+FDD0" << 1 << 2;
    // The column starts again after a line break: "c" is 1, "d" is 2 and the character is 3.
    QTest::newRow("U+FDD1 after a line break, pasted")
        << "paste" << QStringLiteral("ab\ncd\uFDD1") << QStringLiteral("ab\r\ncd\uFDD1") << "U+FDD1" << 2 << 3;
    QTest::newRow("U+FFFC pasted") << "paste" << QStringLiteral("a\uFFFCb") << QStringLiteral("a\uFFFCb")
                                   << QStringLiteral("\"\uFFFC\" (U+FFFC)") << 1 << 2;
    QTest::newRow("U+FFFD pasted") << "paste" << QStringLiteral("\uFDD0\uFFFD") << QStringLiteral("\uFDD0\uFFFD")
                                   << "U+FDD0" << 1 << 1;
    QTest::newRow("U+FFFD typed after U+FDD0")
        << "type" << QStringLiteral("\uFFFD") << QStringLiteral("\uFDD0\uFFFD") << "U+FDD0" << 1 << 1;
    QTest::newRow("U+FDD0 in a dialog's markup")
        << "replace" << QStringLiteral("<b>\uFDD0</b>") << QStringLiteral("<b>\uFDD0</b>") << "U+FDD0" << 1 << 4;
    // Bold puts "<b>" in front, three characters, so the character that was first is now in column
    // 4.
    QTest::newRow("U+FDD1 wrapped by a markup command")
        << "bold" << QStringLiteral("\uFDD1") << QStringLiteral("<b>\uFDD1</b>") << "U+FDD1" << 1 << 4;
}

void tst_DocumentCommands::charactersTheTextAreaUsesItself()
{
    QFETCH(QString, how);
    QFETCH(QString, entered);
    QFETCH(QString, text);
    // The local `text` hides the member function of that name, which is why the function is called
    // through `this` further down.
    const QString expected = text;
    QFETCH(QString, named);
    QFETCH(int, line);
    QFETCH(int, column);
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "old"));
    start();
    m_windows->showMain();
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    m_windows->mainWindow()->document()->newDocument(); // empty, but still named for the check of Save below
    // With a name set, Save goes straight to the old file and no dialog comes in between. The
    // file's "old" then shows whether anything was written.
    m_windows->mainWindow()->document()->setFileName(file);

    if (how == QLatin1String("paste") || how == QLatin1String("bold")) {
        QApplication::clipboard()->setText(entered);
        m_windows->mainWindow()->textArea->paste();
        if (how == QLatin1String("bold")) {
            m_windows->mainWindow()->textArea->selectAll();
            m_windows->mainWindow()->runCommand(MenuTable::Command::Bold);
        }
    } else if (how == QLatin1String("type")) {
        // Puts U+FDD0 before the caret first, so that the typed character has one to stand next
        // to.
        QApplication::clipboard()->setText(QStringLiteral("\uFDD0"));
        m_windows->mainWindow()->textArea->paste();
        // The key code says nothing here; the character comes in through the event's text, as from
        // an input method or a special layout.
        QTest::sendKeyEvent(QTest::Click, m_windows->mainWindow()->textArea, Qt::Key_unknown, entered, Qt::NoModifier);
    } else {
        m_windows->mainWindow()->textArea->ReplaceSelection(entered);
    }
    QCOMPARE(this->text(), expected);
    // One block for each real line break and one more. Had U+FDD0 or U+FDD1 been taken for a
    // paragraph break, there would be more blocks.
    QCOMPARE(m_windows->mainWindow()->textArea->blockCount(), int(expected.count(QStringLiteral("\r\n"))) + 1);

    m_windows->mainWindow()->document()->save();
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors.at(0).text,
             QStringLiteral("Cannot save file ") + file + QStringLiteral(": the character ") + named +
                 QStringLiteral(" in line ") + QString::number(line) + QStringLiteral(", column ") +
                 QString::number(column) +
                 QStringLiteral(" is not in the Windows-1252 code page of article files; nothing was written."));
    QCOMPARE(readBytes(file), QByteArray("old"));

    m_windows->mainWindow()->textArea->selectAll();
    m_windows->mainWindow()->textArea->copy();
    // A copy has LF where the document text has CR LF; apart from that the clipboard gets the very
    // same characters.
    QCOMPARE(QApplication::clipboard()->text(),
             QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Save As asks about overwriting only what it may replace: a pipe or a device is refused first.
void tst_DocumentCommands::saveAsOntoSpecialFileIsRefusedBeforeTheQuestion_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("FIFO") << false;
    QTest::newRow("link to a FIFO") << true;
}

void tst_DocumentCommands::saveAsOntoSpecialFileIsRefusedBeforeTheQuestion()
{
    QFETCH(bool, throughLink);
    const QString fifo = path(QStringLiteral("pipe"));
    // Opening a named pipe for writing can wait for a reader that will not come, so the refusal
    // has to come before the file is opened.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString chosen = throughLink ? path(QStringLiteral("link.txt")) : fifo;
    if (throughLink)
        QVERIFY(QFile::link(fifo, chosen));
    start();
    m_windows->mainWindow()->textArea->ReplaceSelection(QStringLiteral("text"));
    m_dialogs->choices = {chosen};
    // A Yes stands ready, so a question asked by mistake would be answered and the save would go
    // on. The empty list of questions shows that none was asked.
    m_dialogs->answers = {FileDialogs::Answer::Yes};

    m_windows->mainWindow()->document()->saveAs();
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(m_errors.size(), 1);
    // Names the chosen path, which in the second row is the link and not the pipe behind it.
    QCOMPARE(m_errors.at(0).text, QStringLiteral("Cannot save file ") + chosen +
                                      QStringLiteral(": it is a named pipe, not a plain file; "
                                                     "nothing was written."));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &status), 0);
    // The pipe is still a pipe: it has not been replaced by a plain file of the same name.
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(m_windows->mainWindow()->windowTitle(), Untitled);
    QVERIFY(m_windows->mainWindow()->document()->fileName().isEmpty());
}

// The caption, the title and the error box show a name with '%' and digits as it stands.
void tst_DocumentCommands::namesWithPercentSignsInTheWindow_data()
{
    QTest::addColumn<QString>("bareName");
    // A percent code and markers of arg() as file names. A text built with chained arg() calls
    // would fill the markers in the name.
    QTest::newRow("%2F") << QStringLiteral("Issue%2F3.txt");
    QTest::newRow("%1 %2") << QStringLiteral("%1 %2.txt");
}

void tst_DocumentCommands::namesWithPercentSignsInTheWindow()
{
    QFETCH(QString, bareName);
    const QString file = path(bareName);
    QVERIFY(writeBytes(file, "text"));
    start();
    // The second name has "missing " before the bare name and does not exist, so the same signs
    // also go through the error box.
    m_dialogs->choices = {file, path(QStringLiteral("missing ")) + bareName};
    m_windows->mainWindow()->document()->open();
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
    QCOMPARE(Application::title(), bareName);

    m_windows->mainWindow()->document()->open();
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors.at(0).caption, QStringLiteral("missing ") + bareName);
    QCOMPARE(m_errors.at(0).text,
             QStringLiteral("Cannot open file ") + path(QStringLiteral("missing ")) + bareName + QLatin1Char('.'));

    // U+0100 is not in Windows-1252. Save must refuse it, which brings the name into the third
    // message, the one about a character.
    m_windows->mainWindow()->textArea->ReplaceSelection(QStringLiteral("\u0100"));
    m_windows->mainWindow()->document()->save();
    QCOMPARE(m_errors.size(), 2);
    QVERIFY2(m_errors.at(1).text.startsWith(QStringLiteral("Cannot save file ") + file +
                                            QStringLiteral(": the character \"\u0100\" (U+0100) in line 1, column 1 ")),
             qPrintable(m_errors.at(1).text));
}

void tst_DocumentCommands::largeFileIsShownBeforeItIsAllIn_data()
{
    QTest::addColumn<bool>("overEditedArticle");
    QTest::newRow("fresh window") << false;
    QTest::newRow("over an edited article") << true;
}

void tst_DocumentCommands::largeFileIsShownBeforeItIsAllIn()
{
    QFETCH(bool, overEditedArticle);
    const QString file = path(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start();
    m_windows->showMain();
    if (overEditedArticle) {
        // Small enough to serve as the earlier article, with the same kind of content as the large
        // one.
        QVERIFY(writeBytes(path(QStringLiteral("old.txt")), largeArticle().left(5000)));
        m_dialogs->choices = {path(QStringLiteral("old.txt"))};
        m_windows->mainWindow()->document()->open();
        QTRY_VERIFY_WITH_TIMEOUT(!m_windows->mainWindow()->document()->isLoading(), 30000);
        // Gives the old article an undo history, which must not be there any more once the new
        // file is in.
        QTest::keyClicks(textArea(), QStringLiteral("typed"));
        QVERIFY(textArea()->document()->isUndoAvailable());
    }
    m_dialogs->choices = {file};

    m_windows->mainWindow()->document()->open();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_windows->mainWindow()->windowTitle(), captionFor(file));
    // open() has returned with the caption set, but so far only part of the text is in the window.
    QVERIFY(m_windows->mainWindow()->document()->isLoading());
    QVERIFY(text().size() < bytes.size());
    // What is shown early is the true beginning of the file, byte for byte, and not merely some
    // text of a smaller size.
    QVERIFY(bytes.startsWith(ArticleFile::encodeArticleText(text()).bytes));

    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->mainWindow()->document()->isLoading(), 30000);
    QCOMPARE(text().size(), bytes.size());
    // The parts that came in behind the caret have not pushed it along.
    QCOMPARE(m_windows->mainWindow()->textArea->textCursor().position(), 0);
    // Loading is no edit: there is nothing to undo, and undo works again for the user's typing.
    QVERIFY(!m_windows->mainWindow()->textArea->document()->isUndoAvailable());
    QVERIFY(m_windows->mainWindow()->textArea->document()->isUndoRedoEnabled());
    // The text area's document has to have the widget's own font after a load, whatever happened
    // to the former document.
    QCOMPARE(textArea()->document()->defaultFont(), textArea()->font());
    m_windows->mainWindow()->document()->save();
    QCOMPARE(readBytes(file), bytes);

    // What the commands read of the selection follows edits of the new text.
    QTextCursor cursor = textArea()->textCursor();
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(cursor);
    QCOMPARE(textArea()->SelectedText(), QStringLiteral("line"));
    QTest::keyClick(textArea(), Qt::Key_Home);
    QTest::keyClick(textArea(), Qt::Key_X);
    // With "x" typed in front, the same four positions now cover "xlin". A selection text
    // remembered from before the edit would still say "line".
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    textArea()->setTextCursor(cursor);
    QCOMPARE(textArea()->SelectedText(), QStringLiteral("xlin"));
    // Takes back the "x" and nothing more; the loaded text is not part of the undo history.
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(text().startsWith(QStringLiteral("line 0 ")));
}

// The program may end while the former document is still kept aside.
void tst_DocumentCommands::closingWhileALargeFileIsRead()
{
    QVERIFY(writeBytes(path(QStringLiteral("large.txt")), largeArticle()));
    start();
    m_windows->showMain();
    // Puts an edit into the former document, so there is something to keep aside when the large
    // file is opened.
    QTest::keyClicks(textArea(), QStringLiteral("typed"));
    m_dialogs->choices = {path(QStringLiteral("large.txt"))};
    m_windows->mainWindow()->document()->open();
    QVERIFY(m_windows->mainWindow()->document()->isLoading());
    m_windows.reset();
    // Lets whatever was still queued for the load be delivered. Nothing of it may reach the
    // windows that are gone.
    QCoreApplication::processEvents();
}

void tst_DocumentCommands::largeFileThatCannotBeReadOnLeavesTheDocument_data()
{
    // "nothing" is a file given at the start, "fresh" an Open over the empty document, and
    // "edited" an Open over an article with typed changes.
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("keyDuringRead");
    QTest::addColumn<bool>("rewritten"); // by another program, in place; else grown past the limit
    QTest::newRow("start-up file") << QStringLiteral("nothing") << false << false;
    QTest::newRow("Open in a fresh window") << QStringLiteral("fresh") << false << false;
    QTest::newRow("Open over an edited article") << QStringLiteral("edited") << false << false;
    QTest::newRow("Open over an edited article, key during the read") << QStringLiteral("edited") << true << false;
    // The start shown is of the old version: the rest of the new one must not follow it.
    QTest::newRow("start-up file rewritten while read") << QStringLiteral("nothing") << false << true;
    QTest::newRow("Open over an edited article, file rewritten while read")
        << QStringLiteral("edited") << false << true;
}

// Only the start of a large file is read before it is shown. When the rest cannot be read (here the
// file grows past the limit meanwhile), no part of the file may stay as if it were the document,
// and the document that was there before comes back whole.
void tst_DocumentCommands::largeFileThatCannotBeReadOnLeavesTheDocument()
{
    QFETCH(QString, before);
    QFETCH(bool, keyDuringRead);
    QFETCH(bool, rewritten);
    const QString file = path(QStringLiteral("growing.txt"));
    QVERIFY(writeBytes(file, largeArticle()));
    const QString old = path(QStringLiteral("old.txt"));
    QString oldText;
    int oldCaret = 0;
    // The load begins in start(), and the window is not shown in these rows.
    if (before == QLatin1String("nothing")) {
        start({QStringLiteral("vellora-dtp"), file});
    } else {
        start();
        m_windows->showMain();
        if (before == QLatin1String("edited")) {
            QVERIFY(writeBytes(old, "first line\r\nsecond line"));
            m_dialogs->choices = {old};
            m_windows->mainWindow()->document()->open();
            // Typed on the second line, away from the start, so a caret that was merely reset to 0
            // would be noticed below.
            QTest::keyClick(textArea(), Qt::Key_Down);
            QTest::keyClicks(textArea(), QStringLiteral("typed "));
            oldText = text();
            oldCaret = textArea()->textCursor().position();
        }
        m_dialogs->choices = {file};
        m_windows->mainWindow()->document()->open();
    }
    const QString caption = before == QLatin1String("edited") ? captionFor(old) : Untitled;
    QVERIFY(m_windows->mainWindow()->document()->isLoading());
    // The start of the new file is in the window now, in place of the old article.
    QVERIFY(!text().isEmpty());
    QVERIFY(text() != oldText);
    if (rewritten) {
        QFile inPlace(file);
        QVERIFY(inPlace.open(QIODevice::ReadWrite));
        // "LINE" for "line" leaves the size as it was, so the size alone cannot reveal the change.
        // The result of write() is compared with the article's size to be sure that the file was
        // replaced in full.
        QVERIFY(inPlace.write(QByteArray(largeArticle()).replace("line", "LINE")) == largeArticle().size());
    } else {
        QVERIFY(QFile::resize(file, ArticleFile::MaximumFileSize + 1)); // sparse: costs no disk
    }

    // The key makes the program read on at once, and that read fails. The comparison with oldText
    // below shows that no "x" was added.
    if (keyDuringRead) {
        // The key was meant for the new text, which never came: it must not land in the old one.
        QTest::keyClick(textArea(), Qt::Key_X);
        QVERIFY(!m_windows->mainWindow()->document()->isLoading());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->mainWindow()->document()->isLoading(), 30000);
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors.at(0).text,
             rewritten ? QStringLiteral("Cannot open file %1: another program was writing it while it was read; the "
                                        "document was left as it was.")
                             .arg(file)
                       : QStringLiteral("Cannot open file %1: it is larger than 256 MB, the most that the "
                                        "editor takes.")
                             .arg(file));
    // For a start-up file and a fresh window oldText was never set, so an empty document is
    // expected here.
    QCOMPARE(text(), oldText);
    QCOMPARE(textArea()->textCursor().position(), oldCaret);
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), before == QLatin1String("edited") ? old : QString());
    QCOMPARE(m_windows->mainWindow()->windowTitle(), caption);
    QCOMPARE(textArea()->document()->defaultFont(), textArea()->font());
    if (before != QLatin1String("edited")) {
        QVERIFY(!textArea()->document()->isUndoAvailable());
        return;
    }
    // The edits are still there to be taken back, and the document is still the one that is saved.
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    // The typing of before the failed Open is still one step that can be undone, so the undo
    // history came back with the text.
    QCOMPARE(text(), QStringLiteral("first line\r\nsecond line"));
    // Redo puts "typed " back with the caret behind it, which is where "more " goes. The saved
    // line therefore reads "typed more second line".
    QTest::keyClick(textArea(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClicks(textArea(), QStringLiteral("more "));
    QTest::keyClick(textArea(), Qt::Key_S, Qt::ControlModifier);
    // Ctrl+S wrote to the old article: the document's name has come back too, not just its text.
    QCOMPARE(readBytes(old), QByteArray("first line\r\ntyped more second line"));
}

void tst_DocumentCommands::actionDuringLoadingSeesTheWholeText_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("article");
    QTest::newRow("typing") << QStringLiteral("type") << largeArticle();
    QTest::newRow("Save") << QStringLiteral("save") << largeArticle();
    QTest::newRow("cancelled Open") << QStringLiteral("open") << largeArticle();
    QTest::newRow("New") << QStringLiteral("new") << largeArticle();
    QTest::newRow("key while the start-up file loads") << QStringLiteral("startup") << largeArticle();
    // Six lines of 300,000 bytes each, so a part of the load ends inside a line rather than at a
    // break.
    QTest::newRow("typing, long lines") << QStringLiteral("type") << longLines(6, 300'000);
    QTest::newRow("Save, long lines") << QStringLiteral("save") << longLines(6, 300'000);
}

void tst_DocumentCommands::actionDuringLoadingSeesTheWholeText()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, article);
    const QString file = path(QStringLiteral("large.txt"));
    QByteArray bytes = article;
    QVERIFY(writeBytes(file, bytes));
    KeyProbe probe;
    // The size without the "x", because the probe looks at the text before the key has gone in.
    probe.expectedSize = bytes.size();

    if (action == QLatin1String("startup")) {
        start({QStringLiteral("vellora-dtp"), file});
        probe.textArea = m_windows->mainWindow()->textArea;
        // Qt calls the filter installed last before the others on the same object. The probe
        // therefore stands ahead of the filters that the application already has.
        qApp->installEventFilter(&probe); // after loading began, like the chord dispatch
        m_windows->showMain();
        // Shows the window and lets waiting events run, while the large file is still not all in.
        QCoreApplication::processEvents();
    } else {
        start();
        m_windows->showMain();
        m_dialogs->choices = {file};
        m_windows->mainWindow()->document()->open();
    }
    QVERIFY(m_windows->mainWindow()->document()->isLoading());

    if (action == QLatin1String("type") || action == QLatin1String("startup")) {
        QTest::keyClick(m_windows->mainWindow()->textArea, Qt::Key_X);
        // The caret is at the start, so the key goes before the first line, with the whole file
        // after it.
        bytes.prepend('x');
    } else if (action == QLatin1String("save")) {
        m_windows->mainWindow()->document()->save();
        // Save must write the whole article although only its start was in when it was called. A
        // save of what was shown would have cut the file short.
        QCOMPARE(readBytes(file), bytes);
    } else if (action == QLatin1String("open")) {
        m_windows->mainWindow()->document()->open(); // the dialog is cancelled
    } else if (action == QLatin1String("new")) {
        m_windows->mainWindow()->document()->newDocument();
        bytes.clear();
    }
    // Comes straight after the action, with no wait in between.
    QVERIFY(!m_windows->mainWindow()->document()->isLoading());
    QTest::qWait(50); // nothing more arrives later
    qApp->removeEventFilter(&probe);
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, bytes);
    QVERIFY(m_errors.isEmpty());
    if (action == QLatin1String("startup"))
        QCOMPARE(probe.wholeTextAtKey, QList<bool>{true});
    // New took the whole document, not only what had come in, so Undo gives all of it back.
    if (action == QLatin1String("new")) {
        // Works only if the load was completed before New emptied the text area. The former name
        // comes back in the same step.
        QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, largeArticle());
        QCOMPARE(m_windows->mainWindow()->document()->fileName(), file);
    }
}

// Checks text, name, caption and title together; an empty name stands for the untitled caption. A
// failed QCOMPARE returns from this helper only: the test is marked as failed, but its next lines
// still run.
void tst_DocumentCommands::compareDocument(const QString &expectedText, const QString &fileName, const QString &title)
{
    QCOMPARE(text(), expectedText);
    QCOMPARE(m_windows->mainWindow()->document()->fileName(), fileName);
    QCOMPARE(m_windows->mainWindow()->windowTitle(), fileName.isEmpty() ? Untitled : captionFor(fileName));
    QCOMPARE(Application::title(), title);
}

// Ctrl+N sits between Ctrl+B and Ctrl+M: a slip must not cost the article.
void tst_DocumentCommands::newCanBeTakenBack_data()
{
    QTest::addColumn<QString>("between"); // what the user does after New
    QTest::addColumn<int>("undoKeys");    // Ctrl+Z presses; 0: Undo from the context menu
    QTest::newRow("Ctrl+Z at once") << QString() << 1;
    QTest::newRow("context menu Undo") << QString() << 0;
    // The four letters typed after New are one undo step and New is another, so two presses are
    // needed.
    QTest::newRow("Ctrl+Z after typing") << QStringLiteral("type") << 2;
    QTest::newRow("Ctrl+Z after a failed Open") << QStringLiteral("open missing") << 1;
}

void tst_DocumentCommands::newCanBeTakenBack()
{
    QFETCH(QString, between);
    QFETCH(int, undoKeys);
    const QString file = path(QStringLiteral("a.txt"));
    // Byte 0x80 and a lone LF: the text that comes back has to show both as converted, the euro
    // sign and the CR LF.
    QVERIFY(writeBytes(file, "first \x80\r\nsecond\n"));
    start();
    m_windows->showMain();
    // The chords below go through the program's own key handling, so the window has to be active
    // before the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    m_dialogs->choices = {file};
    QTest::keyClick(textArea(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClicks(textArea(), QStringLiteral("typed"));
    QTest::keyClick(textArea(), Qt::Key_Space);
    const QString typed = QStringLiteral("typed first \u20ac\r\nsecond\r\n");
    compareDocument(typed, file, QStringLiteral("a.txt"));

    QTest::keyClick(textArea(), Qt::Key_N, Qt::ControlModifier);
    // The text and the name are gone, but the title still says a.txt.
    compareDocument(QString(), QString(), QStringLiteral("a.txt"));
    if (between == QLatin1String("type")) {
        QTest::keyClicks(textArea(), QStringLiteral("oops"));
    } else if (between == QLatin1String("open missing")) {
        m_dialogs->choices = {path(QStringLiteral("missing.txt"))};
        QTest::keyClick(textArea(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(m_errors.size(), 1);
        QCOMPARE(Application::title(), QStringLiteral("missing.txt"));
        // Drops the expected error, so that the check after the Save below is about the Save
        // alone.
        m_errors.clear();
    }

    if (undoKeys == 0) {
        // A new menu is built from the text area's present state, so an enabled Undo here means
        // that the user would find it enabled.
        const std::unique_ptr<QMenu> menu(textArea()->createStandardContextMenu());
        QAction *const undo = menu->findChild<QAction *>(QStringLiteral("edit-undo"));
        QVERIFY(undo);
        QVERIFY(undo->isEnabled());
        undo->trigger();
    }
    // Does nothing in the context menu row, where undoKeys is 0 and Undo has been triggered
    // already.
    for (int i = 0; i < undoKeys; ++i)
        QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    compareDocument(typed, file, QStringLiteral("a.txt"));

    QTest::keyClick(textArea(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_errors.isEmpty());
    // The list holds open dialogs only: one for a.txt and, in the last row, one for the missing
    // file. Save showed none, since it had its file name back.
    QCOMPARE(m_dialogs->shown.size(), between == QLatin1String("open missing") ? 2 : 1);
    QCOMPARE(readBytes(file), QByteArray("typed first \x80\r\nsecond\r\n"));

    // Redo repeats New, and New can be taken back once more.
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // New is repeated as a whole: the name goes with the text, not just the text.
    compareDocument(QString(), QString(), QStringLiteral("a.txt"));
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    compareDocument(typed, file, QStringLiteral("a.txt"));
}

// Undo never reaches back past a markup insertion or an Open, New included.
void tst_DocumentCommands::newIsOutOfReachAfter_data()
{
    QTest::addColumn<QString>("after");
    QTest::newRow("a markup command") << QStringLiteral("markup");
    QTest::newRow("Open") << QStringLiteral("open");
}

void tst_DocumentCommands::newIsOutOfReachAfter()
{
    QFETCH(QString, after);
    const QString a = path(QStringLiteral("a.txt"));
    const QString b = path(QStringLiteral("b.txt"));
    QVERIFY(writeBytes(a, "article a"));
    QVERIFY(writeBytes(b, "article b"));
    start();
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    m_dialogs->choices = {a, b};
    QTest::keyClick(textArea(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(textArea(), Qt::Key_N, Qt::ControlModifier);
    // An ordinary edit after New. It could be undone as usual if nothing else followed it.
    QTest::keyClicks(textArea(), QStringLiteral("x"));

    if (after == QLatin1String("markup")) {
        QTest::keyClick(textArea(), Qt::Key_B, Qt::ControlModifier);
        // The markup goes in at the caret, behind the "x".
        compareDocument(QStringLiteral("x<b></b>"), QString(), QStringLiteral("a.txt"));
    } else {
        QTest::keyClick(textArea(), Qt::Key_O, Qt::ControlModifier);
        compareDocument(QStringLiteral("article b"), b, QStringLiteral("b.txt"));
    }
    const QString kept = text();
    const QString keptName = m_windows->mainWindow()->document()->fileName();
    const std::unique_ptr<QMenu> menu(textArea()->createStandardContextMenu());
    // Undo is greyed out in the menu, so neither the typing nor New can be reached from there.
    QVERIFY(!menu->findChild<QAction *>(QStringLiteral("edit-undo"))->isEnabled());
    // Two presses: one would suffice to take back the "x" and a second to take back New, if they
    // were still within reach.
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(textArea(), Qt::Key_Z, Qt::ControlModifier);
    // The title is compared with itself; what is held to the earlier values is the text, the name
    // and the caption.
    compareDocument(kept, keptName, Application::title());
    QVERIFY(m_errors.isEmpty());
}

// After the message about a character outside the code page, the character is selected, so that
// the next key typed replaces it.
void tst_DocumentCommands::refusedSaveSelectsTheCharacter_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("article");
    QTest::addColumn<QList<int>>("culprits"); // where each character outside the code page starts
    QString longArticle;
    // 400 lines push the character far below the part that is visible at first. Every "\n" counts
    // as one position.
    for (int line = 1; line <= 400; ++line)
        longArticle += QStringLiteral("line %1 caf\u00e9\n").arg(line);
    const int longEnd = int(longArticle.size());
    // After "a ", the opening quotation mark is at 2, the first snowman at 3, the closing mark at
    // 4, the blank at 5 and the second snowman at 6. The quotation marks are in the code page and
    // are not refused.
    QTest::newRow("Ctrl+S, far down, two in one line")
        << QStringLiteral("save") << longArticle + QStringLiteral("a \u201c\u2603\u201d \u2603 end")
        << QList<int>{longEnd + 3, longEnd + 6};
    // A line break of the file is one position in the text area.
    QTest::newRow("Save As, outside the Basic Multilingual Plane")
        << QStringLiteral("save as") << QStringLiteral("x\r\ny\U0001F600z\U0001F600") << QList<int>{3, 6};
    QTest::newRow("Ctrl+S from an insert dialog")
        << QStringLiteral("dialog") << longArticle + QStringLiteral("\u0100\n") << QList<int>{longEnd};
}

void tst_DocumentCommands::refusedSaveSelectsTheCharacter()
{
    QFETCH(QString, how);
    QFETCH(QString, article);
    QFETCH(QList<int>, culprits);
    const QString file = path(QStringLiteral("a.txt"));
    const QString saveAsFile = path(QStringLiteral("b.txt"));
    // Save As must leave a.txt with its old text, so the final check looks at b.txt in that row.
    const QString savedFile = how == QLatin1String("save as") ? saveAsFile : file;
    QVERIFY(writeBytes(file, "old"));
    start();
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    m_dialogs->choices = {file};
    m_windows->mainWindow()->document()->open();
    textArea()->setDocumentText(article);
    // Starts at the top, so a selection far down proves that the refused Save moved there.
    textArea()->moveCursor(QTextCursor::Start);

    // The real error box, answered with Enter on its OK button.
    Application::setErrorBoxSink({});
    QStringList shownMessages;
    // The error box is modal and save() does not return until it is closed. The repeating timer
    // notes its text and presses Enter.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownMessages.append(box->text());
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    answer.start(10);
    const auto save = [&] {
        if (how == QLatin1String("save as")) {
            m_dialogs->choices = {saveAsFile};
            menuItem(m_windows->mainWindow(), QStringLiteral("Save1"))->trigger();
        } else {
            // Sent to the widget that has the focus. In the dialog row this is at first a widget
            // of the insert dialog, and Ctrl+S has to work from there too.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        }
    };
    if (how == QLatin1String("dialog")) {
        m_windows->mainWindow()->runCommand(MenuTable::Command::Table);
        QVERIFY(QTest::qWaitForWindowActive(m_windows->tableDialog()));
    }

    // Each refusal selects the first character still outside the code page; one key replaces it.
    QString expected = EditBuffer::toBufferLineBreaks(article);
    for (qsizetype refused = 0; refused < culprits.size(); ++refused) {
        save();
        // One box for each refusal: the first character is reported, and the next one only when
        // Save is tried again.
        QCOMPARE(shownMessages.size(), refused + 1);
        QVERIFY(shownMessages.last().startsWith(QStringLiteral("Cannot save file ")));
        QCOMPARE(readBytes(file), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(saveAsFile));

        const QChar first = expected.at(culprits.at(refused));
        // A character outside the Basic Multilingual Plane takes two UTF-16 units. Both must be
        // selected, or typing over it would leave half a character behind.
        const int length = first.isHighSurrogate() ? 2 : 1;
        QCOMPARE(textArea()->textCursor().selectionStart(), culprits.at(refused));
        QCOMPARE(textArea()->textCursor().selectedText(), expected.mid(culprits.at(refused), length));
        // Also from the insert dialog the main window has to come to the front with the focus in
        // the text area, since the next key is meant for the selected character.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(m_windows->mainWindow()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(textArea()));
        // The character has been scrolled into view and is not just selected somewhere outside it.
        QVERIFY(textArea()->viewport()->rect().contains(textArea()->cursorRect()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        expected.replace(culprits.at(refused), length, QLatin1Char('x'));
        // Moves the later positions when two units became one. For the emoji row the second one
        // goes from 6 to 5; where one unit replaces one, nothing moves.
        for (int &later : culprits)
            later -= later > culprits.at(refused) ? length - 1 : 0;
    }
    // Nothing outside the code page is left, so this save goes through and the count of messages
    // stays the same.
    save();
    answer.stop();
    QCOMPARE(shownMessages.size(), culprits.size());
    // replace() changes `expected` itself to CR LF, and the next line relies on that when it
    // encodes the same string.
    QCOMPARE(text(), expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    QCOMPARE(readBytes(savedFile), ArticleFile::encodeArticleText(expected).bytes);
}

// Files whose lines are longer than the parts in which a large file goes in, and line breaks where
// the parts meet: the whole text arrives, every line break once, and loading is no edit.
void tst_DocumentCommands::longLinesLoadWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("lines");

    // chopped(2) takes off the final CR LF and leaves one line of 700,000 bytes.
    const QByteArray oneLine = longLines(1, 700'000).chopped(2);
    QTest::newRow("one line, no line break") << oneLine << oneLine << 1;
    // The break at the end opens one more, empty block, so two are counted.
    QTest::newRow("one line and a line break") << oneLine + "\r\n" << oneLine + "\r\n" << 2;
    // The cut at 20,000 bytes need not fall on a line break, so the long line may go on from a
    // short one. The number of blocks is counted from the bytes instead of written down.
    const QByteArray shortThenLong = largeArticle().left(20'000) + longLines(1, 500'000) + "end";
    QTest::newRow("short lines, then a long one")
        << shortThenLong << shortThenLong << int(shortThenLong.count('\n')) + 1;
    QTest::newRow("a few long lines") << longLines(5, 200'000) << longLines(5, 200'000) << 6;
    // The first line ends where the first part would be cut, with its CR LF pair across the cut.
    for (const int length : {32 * 1024 - 2, 32 * 1024 - 1, 32 * 1024}) {
        // With 32,766 characters the pair ends just before byte 32,768. With 32,767 the CR is
        // before it and the LF after it, and with 32,768 both come after. The pair must count as
        // one break in all three.
        const QByteArray article = QByteArray(length, 'x') + "\r\n" + longLines(2, 150'000);
        QTest::addRow("CR LF after %d characters", length) << article << article << 4;
    }
    const QByteArray line = longLines(1, 200'000).chopped(2);
    // Both lone characters are a break of their own and are saved as CR LF, so the expected bytes
    // are two longer than those of the file.
    QTest::newRow("lone LF and lone CR") << line + "\n" + line + "\rend" << line + "\r\n" + line + "\r\nend" << 3;
    // Lines with no place to break them, as a minified or a binary file holds.
    const QByteArray word(600'000, 'x');
    QTest::newRow("one word of 600 KB") << word << word << 1;
    const QByteArray longWord = QByteArray(1'200'000, 'x') + "\r\n";
    QTest::newRow("one word of 1.2 MB and a line break") << longWord << longWord << 2;
    const QByteArray wordsThenWord = longLines(1, 300'000) + word + "\r\n" + longLines(1, 300'000);
    QTest::newRow("long lines of words around a long word") << wordsThenWord << wordsThenWord << 4;
    QByteArray binary;
    // Goes round through the 223 values from 0x21 to 0xFF: index 222 gives 0xFF and index 223
    // starts again at 0x21. Blanks, tabs, CR and LF are all below that range.
    for (int i = 0; i < 500'000; ++i)
        binary += char(0x21 + i % (0x100 - 0x21));
    QTest::newRow("bytes of a binary file, no blank or line break") << binary << binary << 1;
}

void tst_DocumentCommands::longLinesLoadWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QFETCH(int, lines);
    const QString file = path(QStringLiteral("long.txt"));
    QVERIFY(writeBytes(file, bytes));
    start();
    m_windows->showMain();
    m_dialogs->choices = {file};

    m_windows->mainWindow()->document()->open();
    QVERIFY(m_errors.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->mainWindow()->document()->isLoading(), 30000);
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, expected);
    // Counts the breaks apart from the text: a pair split between two parts and taken twice would
    // give an extra block.
    QCOMPARE(m_windows->mainWindow()->textArea->document()->blockCount(), lines);
    QCOMPARE(m_windows->mainWindow()->textArea->textCursor().position(), 0);
    QVERIFY(!m_windows->mainWindow()->textArea->document()->isUndoAvailable());

    // The user's own typing is undone, and nothing of the loaded text with it.
    QTest::keyClick(m_windows->mainWindow()->textArea, Qt::Key_Y);
    // Typing can be undone although the load before it left nothing to undo, so the undo history
    // is working again.
    QVERIFY(m_windows->mainWindow()->textArea->document()->isUndoAvailable());
    m_windows->mainWindow()->textArea->undo();
    // One undo used up the whole history. The load has left no step behind it, and the text below
    // is the file's once more.
    QVERIFY(!m_windows->mainWindow()->textArea->document()->isUndoAvailable());
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, expected);

    m_windows->mainWindow()->document()->save();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(file), expected);
}

// Needs the class declaration only. The two bodies after it belong to the same class and run like
// the others.
QTEST_MAIN(tst_DocumentCommands)
void tst_DocumentCommands::startOfALongLineIsPaintedFirst_data()
{
    QTest::addColumn<bool>("startUp");
    QTest::addColumn<QByteArray>("article");
    // Three million bytes without a break, so the line that stands on the screen goes on far past
    // the first part.
    QTest::newRow("start-up file, one long line") << true << longLines(1, 3'000'000);
    QTest::newRow("start-up file, long lines") << true << longLines(3, 1'000'000);
    QTest::newRow("Open, one long line") << false << longLines(1, 3'000'000);
    QTest::newRow("Open, long lines") << false << longLines(3, 1'000'000);
}

// The start of a file is quick to lay out, the rest of a long line that stands on the screen is
// not: the start must reach the screen before that line goes in whole.
void tst_DocumentCommands::startOfALongLineIsPaintedFirst()
{
    QFETCH(bool, startUp);
    QFETCH(QByteArray, article);
    const QString file = path(QStringLiteral("long.txt"));
    QVERIFY(writeBytes(file, article));
    if (startUp) {
        start({QStringLiteral("vellora-dtp"), file});
    } else {
        start();
        m_windows->showMain();
        // Lets the empty window appear and finish its first paints before the probe is installed.
        // Otherwise the probe would note the paint of an empty text area instead of that of the
        // file.
        QVERIFY(QTest::qWaitForWindowExposed(m_windows->mainWindow()));
        QCoreApplication::processEvents();
        m_dialogs->choices = {file};
    }
    FirstPaintProbe probe(textArea());
    // A text edit paints in its viewport, so the paint events are sent there and not to the text
    // area itself.
    textArea()->viewport()->installEventFilter(&probe);
    if (startUp)
        m_windows->showMain();
    else
        m_windows->mainWindow()->document()->open();
    QTRY_VERIFY_WITH_TIMEOUT(probe.charactersAtFirstPaint >= 0, 20000);
    // The 1 is the closing paragraph separator, which characterCount() counts along with the text
    // of the first part.
    QVERIFY2(probe.charactersAtFirstPaint <= DocumentLoader::FirstPartSize + 1,
             qPrintable(QString::number(probe.charactersAtFirstPaint)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_windows->mainWindow()->document()->isLoading(), 30000);
    // The early paint has not cost anything: the whole file has arrived behind the part that was
    // shown first.
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, article);
}

#include "tst_documentcommands.moc"
