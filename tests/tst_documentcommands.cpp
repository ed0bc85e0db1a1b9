// SPDX-License-Identifier: MIT
// New, Open, Save, Save As and the start-up file, driven through the program's real windows with
// scripted answers in place of the file dialogs and the error box.
#include "Application.h"
#include "ArticleFile.h"
#include "EditBuffer.h"
#include "Ex1.h"
#include "FileDialogs.h"
#include "ProgramWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

const QString Untitled = QStringLiteral("VelloraDTP ;) - <Untitled>");

QString captionFor(const QString &name)
{
    return QStringLiteral("VelloraDTP ;) - <") + name + QLatin1Char('>');
}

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

// Answers the file dialogs and the overwrite question from a script, and notes what was asked.
class ScriptedDialogs : public FileDialogs
{
public:
    struct Shown {
        FileDialog::Kind kind;
        QString title;
        QString filter;
        QString defaultExt;
        QString fileName;
        int filterIndex;
    };

    QList<Shown> shown;
    QStringList choices;       // the next names chosen; an empty name cancels
    int chosenFilterIndex = 0; // 0 keeps the dialog's own
    QList<Answer> answers;
    QStringList questions;

    bool execute(FileDialog &dialog, QWidget *) override
    {
        shown.append(
            {dialog.kind, dialog.Title, dialog.Filter, dialog.DefaultExt, dialog.FileName, dialog.FilterIndex});
        const QString choice = choices.isEmpty() ? QString() : choices.takeFirst();
        if (choice.isEmpty())
            return false;
        dialog.FileName = choice;
        if (chosenFilterIndex > 0)
            dialog.FilterIndex = chosenFilterIndex;
        return true;
    }

    Answer confirmOverwrite(const QString &fileName, QWidget *) override
    {
        questions.append(fileName);
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
};

// An article well above one slice of loading, with CR LF breaks and bytes above 0x7F.
QByteArray largeArticle()
{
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
    qsizetype expectedSize = 0;
    QList<bool> wholeTextAtKey;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && Form1)
            wholeTextAtKey.append(Form1->Memo1->documentText().size() >= expectedSize);
        return false;
    }
};

struct ErrorBox {
    QString caption;
    QString text;
    bool windowShown;
};

} // namespace

class tst_DocumentCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsUntitledWithoutArgument();
    void startupFile_data();
    void startupFile();
    void missingStartupFileIsReportedBeforeTheWindow();
    void openLoadsTheFile();
    void openFailureKeepsTheDocument_data();
    void openFailureKeepsTheDocument();
    void cancelledDialogsChangeNothing();
    void newAfterOpen();
    void saveAfterOpenWritesWithoutAsking();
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
    void largeFileIsShownBeforeItIsAllIn();
    void actionDuringLoadingSeesTheWholeText_data();
    void actionDuringLoadingSeesTheWholeText();
    void longLinesLoadWhole_data();
    void longLinesLoadWhole();

private:
    void start(const QStringList &arguments = {QStringLiteral("vellora-dtp")});
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString text() const { return Form1->Memo1->documentText(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    ScriptedDialogs *m_dialogs = nullptr; // owned by Form1
    QList<ErrorBox> m_errors;
    QString m_previousFolder;
};

void tst_DocumentCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousFolder = QDir::currentPath();
    m_errors.clear();
    Application::setErrorBoxSink([this](const QString &caption, const QString &text) {
        bool shown = false;
        for (const QWidget *window : QApplication::topLevelWidgets())
            shown = shown || window->isVisible();
        m_errors.append({caption, text, shown});
    });
}

void tst_DocumentCommands::cleanup()
{
    m_windows.reset();
    m_dialogs = nullptr;
    Application::setErrorBoxSink({});
    QDir::setCurrent(m_previousFolder);
    m_dir.reset();
}

void tst_DocumentCommands::start(const QStringList &arguments)
{
    m_windows = std::make_unique<ProgramWindows>(arguments);
    auto dialogs = std::make_unique<ScriptedDialogs>();
    m_dialogs = dialogs.get();
    Form1->setFileDialogs(std::move(dialogs));
}

void tst_DocumentCommands::startsUntitledWithoutArgument()
{
    start();
    QCOMPARE(Form1->windowTitle(), Untitled);
    QCOMPARE(Application::title(), QStringLiteral("Vellora DTP ;)"));
    QVERIFY(Form1->CurrentFileName.isEmpty());
    QVERIFY(text().isEmpty());
    QVERIFY(m_errors.isEmpty());
}

void tst_DocumentCommands::startupFile_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("bareName");
    QTest::newRow("relative path") << QStringLiteral("notes/a.txt") << QStringLiteral("a.txt");
    QTest::newRow("blanks") << QStringLiteral("my notes/an article.txt") << QStringLiteral("an article.txt");
}

void tst_DocumentCommands::startupFile()
{
    QFETCH(QString, argument);
    QFETCH(QString, bareName);
    QVERIFY(QDir(m_dir->path()).mkpath(QFileInfo(argument).path()));
    QVERIFY(writeBytes(path(argument), "<b>caf\xe9</b>\nline two"));
    QVERIFY(QDir::setCurrent(m_dir->path()));

    // Only the first argument counts; the others are never read.
    start({QStringLiteral("vellora-dtp"), argument, QStringLiteral("second.txt"), QStringLiteral("third.txt")});
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(text(), QStringLiteral("<b>caf\u00e9</b>\r\nline two"));
    QCOMPARE(Form1->windowTitle(), captionFor(argument));
    QCOMPARE(Form1->CurrentFileName, argument);
    QCOMPARE(Application::title(), bareName);

    // Save writes back to the same file, relative to the same working folder.
    Form1->Memo1->moveCursor(QTextCursor::End);
    Form1->Memo1->ReplaceSelection(QStringLiteral("!"));
    Form1->Save2Click();
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_dialogs->shown.isEmpty());
    QCOMPARE(readBytes(path(argument)), QByteArray("<b>caf\xe9</b>\r\nline two!"));
    QCOMPARE(Form1->windowTitle(), captionFor(argument));
}

void tst_DocumentCommands::missingStartupFileIsReportedBeforeTheWindow()
{
    QVERIFY(QDir::setCurrent(m_dir->path()));
    start({QStringLiteral("vellora-dtp"), QStringLiteral("drafts/missing.txt")});

    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors.at(0).caption, QStringLiteral("missing.txt"));
    QCOMPARE(m_errors.at(0).text, QStringLiteral("Cannot open file drafts/missing.txt."));
    QVERIFY(!m_errors.at(0).windowShown);

    // The program then runs untitled, with the title left at the file's name.
    m_windows->showMain();
    QVERIFY(Form1->isVisible());
    QCOMPARE(Form1->windowTitle(), Untitled);
    QVERIFY(Form1->CurrentFileName.isEmpty());
    QVERIFY(text().isEmpty());
    QCOMPARE(Application::title(), QStringLiteral("missing.txt"));
}

void tst_DocumentCommands::openLoadsTheFile()
{
    const QString file = path(QStringLiteral("issue 12.txt"));
    QVERIFY(writeBytes(file, "one\rtwo\r\n\x93quoted\x94"));
    start();
    m_windows->showMain();
    Form1->Memo1->setPlainText(QStringLiteral("unsaved text, discarded without a question"));
    m_dialogs->choices = {file};

    Form1->Open1Click();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.at(0).kind, FileDialog::Kind::Open);
    QCOMPARE(m_dialogs->shown.at(0).filter, QStringLiteral("Text Files|*.txt|All Files|*.*"));
    QVERIFY(m_dialogs->shown.at(0).defaultExt.isEmpty());
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(text(), QStringLiteral("one\r\ntwo\r\n\u201cquoted\u201d"));
    QCOMPARE(Form1->windowTitle(), captionFor(file));
    QCOMPARE(Form1->CurrentFileName, file);
    QCOMPARE(Application::title(), QStringLiteral("issue 12.txt"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form1->Memo1));
}

void tst_DocumentCommands::openFailureKeepsTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("missing.txt");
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
    Form1->Open1Click();
    Form1->Memo1->ReplaceSelection(QStringLiteral("edited "));

    Form1->Open1Click();
    QCOMPARE(m_errors.size(), 1);
    // The title already names the file that could not be opened, and captions the error box.
    QCOMPARE(m_errors.at(0).caption, name);
    QCOMPARE(m_errors.at(0).text, QStringLiteral("Cannot open file %1.").arg(path(name)));
    QCOMPARE(Application::title(), name);
    QCOMPARE(text(), QStringLiteral("edited first"));
    QCOMPARE(Form1->windowTitle(), captionFor(first));
    QCOMPARE(Form1->CurrentFileName, first);
}

void tst_DocumentCommands::cancelledDialogsChangeNothing()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "kept"));
    start();
    m_dialogs->choices = {file};
    Form1->Open1Click();
    m_dialogs->shown.clear();

    Form1->Open1Click(); // cancelled: no choices left
    Form1->Save1Click();
    QCOMPARE(m_dialogs->shown.size(), 2);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(text(), QStringLiteral("kept"));
    QCOMPARE(Form1->windowTitle(), captionFor(file));
    QCOMPARE(Form1->CurrentFileName, file);
    QCOMPARE(Application::title(), QStringLiteral("a.txt"));
    QCOMPARE(Form1->OpenDialog1.FileName, file);
    QVERIFY(Form1->SaveDialog1.FileName.isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

void tst_DocumentCommands::newAfterOpen()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    start();
    m_dialogs->choices = {file};
    Form1->Open1Click();

    Form1->N2Click();
    QVERIFY(text().isEmpty());
    QCOMPARE(Form1->windowTitle(), Untitled);
    QVERIFY(Form1->CurrentFileName.isEmpty());
    QCOMPARE(Application::title(), QStringLiteral("a.txt"));
    QCOMPARE(readBytes(file), QByteArray("text"));
}

void tst_DocumentCommands::saveAfterOpenWritesWithoutAsking()
{
    const QString file = path(QStringLiteral("a.txt"));
    QVERIFY(writeBytes(file, "text"));
    start();
    m_dialogs->choices = {file};
    Form1->Open1Click();
    m_dialogs->shown.clear();
    Form1->Memo1->ReplaceSelection(QStringLiteral("new\n"));

    Form1->Save2Click();
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_dialogs->shown.isEmpty());
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(readBytes(file), QByteArray("new\r\ntext"));
    QCOMPARE(Form1->windowTitle(), captionFor(file));
}

void tst_DocumentCommands::untitledSaveRunsSaveAs()
{
    start();
    Form1->Memo1->ReplaceSelection(QStringLiteral("draft"));

    Form1->Save2Click(); // the save dialog is cancelled: nothing is written anywhere
    QCOMPARE(m_dialogs->shown.size(), 1);
    QCOMPARE(m_dialogs->shown.at(0).kind, FileDialog::Kind::Save);
    QCOMPARE(Form1->windowTitle(), Untitled);
    QVERIFY(QDir(m_dir->path()).isEmpty());

    const QString file = path(QStringLiteral("draft.txt"));
    m_dialogs->choices = {file};
    Form1->Save2Click();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_dialogs->shown.size(), 2);
    QCOMPARE(m_dialogs->shown.at(1).title, QStringLiteral("Save to File: "));
    QCOMPARE(m_dialogs->shown.at(1).filter, QStringLiteral("Text Files|*.txt|All Files|*.*"));
    QCOMPARE(m_dialogs->shown.at(1).defaultExt, QStringLiteral(".txt"));
    QVERIFY(m_dialogs->questions.isEmpty()); // a new file needs no question
    QCOMPARE(readBytes(file), QByteArray("draft"));
    QCOMPARE(Form1->windowTitle(), captionFor(file));
    QCOMPARE(Form1->CurrentFileName, file);
    QCOMPARE(Application::title(), QStringLiteral("Vellora DTP ;)"));
}

void tst_DocumentCommands::saveAsOntoExistingFile_data()
{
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
    m_dialogs->choices = {opened, target};
    Form1->Open1Click();
    m_dialogs->answers = {answer};

    Form1->Save1Click();
    QCOMPARE(m_dialogs->questions, QStringList{target});
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(readBytes(target), replaced ? QByteArray("opened") : QByteArray("target\r\n"));
    QCOMPARE(Form1->windowTitle(), captionFor(replaced ? target : opened));
    QCOMPARE(Form1->CurrentFileName, replaced ? target : opened);
    QCOMPARE(Application::title(), QStringLiteral("opened.txt"));
    QCOMPARE(readBytes(opened), QByteArray("opened"));
}

void tst_DocumentCommands::dialogsRememberTheirOwnChoice()
{
    const QString a = path(QStringLiteral("a.txt"));
    const QString b = path(QStringLiteral("b.txt"));
    QVERIFY(writeBytes(a, "a"));
    start();
    m_dialogs->chosenFilterIndex = 2;
    m_dialogs->choices = {a, b};
    Form1->Open1Click();
    m_dialogs->chosenFilterIndex = 0;
    Form1->Save1Click();
    Form1->Open1Click(); // cancelled
    Form1->Save1Click(); // cancelled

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
    QByteArray bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes.append(char(byte));
    const QString file = path(QStringLiteral("bytes.bin"));
    QVERIFY(writeBytes(file, bytes + bytes));
    start();
    m_dialogs->choices = {file};
    Form1->Open1Click();
    QVERIFY(m_errors.isEmpty());

    Form1->Save2Click();
    QVERIFY(m_errors.isEmpty());
    QByteArray expected = bytes;
    expected.replace(0x0D, 1, "\r\n");
    expected.replace(0x0A, 1, "\r\n");
    QCOMPARE(readBytes(file), expected + expected);
}

void tst_DocumentCommands::failedSaveChangesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saveAsName"); // empty: Save onto the opened file
    QTest::addColumn<QString>("message");
    QTest::newRow("character outside the code page")
        << QStringLiteral("x\nab\u2603") << QString()
        << QStringLiteral("Cannot save file %1: the character \"\u2603\" (U+2603) in line 2, column 3 is not in the "
                          "Windows-1252 code page of article files; nothing was written.");
    QTest::newRow("missing folder") << QStringLiteral("x") << QStringLiteral("gone/new.txt")
                                    << QStringLiteral("Cannot create file %1.");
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
    const QByteArray old("old \x80 text\r\n");
    QVERIFY(writeBytes(file, old));
    start();
    m_dialogs->choices = {file};
    Form1->Open1Click();
    Form1->Memo1->ReplaceSelection(typed);

    if (saveAsName.isEmpty()) {
        Form1->Save2Click();
    } else {
        m_dialogs->choices = {path(saveAsName)};
        Form1->Save1Click();
    }
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_errors.at(0).caption, QStringLiteral("a.txt"));
    QCOMPARE(m_errors.at(0).text, message.arg(saveAsName.isEmpty() ? file : path(saveAsName)));
    QCOMPARE(readBytes(file), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.txt"), QStringLiteral("folder")}));
    QVERIFY(QDir(path(QStringLiteral("folder"))).isEmpty());
    QCOMPARE(Form1->windowTitle(), captionFor(file));
    QCOMPARE(Form1->CurrentFileName, file);
    QVERIFY(text().startsWith(typed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
}

// The real question box: its texts, buttons and keys.
void tst_DocumentCommands::overwriteQuestionBox_data()
{
    QTest::addColumn<int>("key"); // 0: click No
    QTest::addColumn<FileDialogs::Answer>("answer");
    QTest::newRow("Enter answers Yes") << int(Qt::Key_Return) << FileDialogs::Answer::Yes;
    QTest::newRow("Esc answers Cancel") << int(Qt::Key_Escape) << FileDialogs::Answer::Cancel;
    QTest::newRow("No") << 0 << FileDialogs::Answer::No;
}

void tst_DocumentCommands::overwriteQuestionBox()
{
    QFETCH(int, key);
    QFETCH(FileDialogs::Answer, answer);
    start();
    m_windows->showMain();

    QString caption;
    QString shownText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        shownText = box->text();
        icon = box->icon();
        QList<QAbstractButton *> shownButtons = box->buttons();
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
    const QString file = path(QStringLiteral("a <b>.txt"));
    DesktopFileDialogs desktop;
    QCOMPARE(desktop.confirmOverwrite(file, Form1), answer);
    QCOMPARE(caption, QStringLiteral("Confirm"));
    QCOMPARE(shownText, QStringLiteral("OK to overwrite ") + file);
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
    QTest::addColumn<QString>("chosen"); // empty: nothing chosen
    QTest::addColumn<QString>("warning");
    QTest::newRow("Open takes a name that does not exist")
        << FileDialog::Kind::Open << QStringLiteral("missing.txt") << QStringLiteral("missing.txt") << QString();
    QTest::newRow("Save adds the default extension")
        << FileDialog::Kind::Save << QStringLiteral("notes") << QStringLiteral("notes.txt") << QString();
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
    dialog.FileName = path(QStringLiteral("earlier.txt"));
    dialog.FilterIndex = 2;

    QStringList shownFilters;
    QString shownFilter;
    QString shownFolder;
    QString shownTitle;
    QString shownWarning;
    int showings = 0;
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
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed);
            QMetaObject::invokeMethod(files, "accept");
        }
    });
    answer.start(20);
    const bool accepted = DesktopFileDialogs().execute(dialog, Form1);
    answer.stop();

    QCOMPARE(shownFilters, (QStringList{QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")}));
    QCOMPARE(shownFilter, QStringLiteral("All Files (*)"));
    QCOMPARE(shownFolder, m_dir->path());
    if (kind == FileDialog::Kind::Save)
        QCOMPARE(shownTitle, QStringLiteral("Save to File: "));
    QCOMPARE(accepted, !chosen.isEmpty());
    QCOMPARE(dialog.FileName, chosen.isEmpty() ? path(QStringLiteral("earlier.txt")) : path(chosen));
    QCOMPARE(shownWarning, warning.isEmpty() ? QString() : warning.arg(path(QStringLiteral("gone"))));
}

void tst_DocumentCommands::largeFileIsShownBeforeItIsAllIn()
{
    const QString file = path(QStringLiteral("large.txt"));
    const QByteArray bytes = largeArticle();
    QVERIFY(writeBytes(file, bytes));
    start();
    m_windows->showMain();
    m_dialogs->choices = {file};

    Form1->Open1Click();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(Form1->windowTitle(), captionFor(file));
    QVERIFY(Form1->isLoadingDocument());
    QVERIFY(text().size() < bytes.size());
    QVERIFY(bytes.startsWith(ArticleFile::encodeArticleText(text()).bytes));

    QTRY_VERIFY(!Form1->isLoadingDocument());
    QCOMPARE(text().size(), bytes.size());
    QCOMPARE(Form1->Memo1->textCursor().position(), 0);
    // Loading is no edit: there is nothing to undo, and undo works again for the user's typing.
    QVERIFY(!Form1->Memo1->document()->isUndoAvailable());
    QVERIFY(Form1->Memo1->document()->isUndoRedoEnabled());
    Form1->Save2Click();
    QCOMPARE(readBytes(file), bytes);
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
    probe.expectedSize = bytes.size();

    if (action == QLatin1String("startup")) {
        start({QStringLiteral("vellora-dtp"), file});
        qApp->installEventFilter(&probe); // after loading began, like the chord dispatch
        m_windows->showMain();
        QCoreApplication::processEvents();
    } else {
        start();
        m_windows->showMain();
        m_dialogs->choices = {file};
        Form1->Open1Click();
    }
    QVERIFY(Form1->isLoadingDocument());

    if (action == QLatin1String("type") || action == QLatin1String("startup")) {
        QTest::keyClick(Form1->Memo1, Qt::Key_X);
        bytes.prepend('x');
    } else if (action == QLatin1String("save")) {
        Form1->Save2Click();
        QCOMPARE(readBytes(file), bytes);
    } else if (action == QLatin1String("open")) {
        Form1->Open1Click(); // the dialog is cancelled
    } else if (action == QLatin1String("new")) {
        Form1->N2Click();
        bytes.clear();
    }
    QVERIFY(!Form1->isLoadingDocument());
    QTest::qWait(50); // nothing more arrives later
    qApp->removeEventFilter(&probe);
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, bytes);
    QVERIFY(m_errors.isEmpty());
    if (action == QLatin1String("startup"))
        QCOMPARE(probe.wholeTextAtKey, QList<bool>{true});
}

// Files whose lines are longer than the parts in which a large file goes in, and line breaks where
// the parts meet: the whole text arrives, every line break once, and loading is no edit.
void tst_DocumentCommands::longLinesLoadWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("lines");

    const QByteArray oneLine = longLines(1, 700'000).chopped(2);
    QTest::newRow("one line, no line break") << oneLine << oneLine << 1;
    QTest::newRow("one line and a line break") << oneLine + "\r\n" << oneLine + "\r\n" << 2;
    const QByteArray shortThenLong = largeArticle().left(20'000) + longLines(1, 500'000) + "end";
    QTest::newRow("short lines, then a long one")
        << shortThenLong << shortThenLong << int(shortThenLong.count('\n')) + 1;
    QTest::newRow("a few long lines") << longLines(5, 200'000) << longLines(5, 200'000) << 6;
    // The first line ends where the first part would be cut, with its CR LF pair across the cut.
    for (const int length : {32 * 1024 - 2, 32 * 1024 - 1, 32 * 1024}) {
        const QByteArray article = QByteArray(length, 'x') + "\r\n" + longLines(2, 150'000);
        QTest::addRow("CR LF after %d characters", length) << article << article << 4;
    }
    const QByteArray line = longLines(1, 200'000).chopped(2);
    QTest::newRow("lone LF and lone CR") << line + "\n" + line + "\rend" << line + "\r\n" + line + "\r\nend" << 3;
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

    Form1->Open1Click();
    QVERIFY(m_errors.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!Form1->isLoadingDocument(), 30000);
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, expected);
    QCOMPARE(Form1->Memo1->document()->blockCount(), lines);
    QCOMPARE(Form1->Memo1->textCursor().position(), 0);
    QVERIFY(!Form1->Memo1->document()->isUndoAvailable());

    // The user's own typing is undone, and nothing of the loaded text with it.
    QTest::keyClick(Form1->Memo1, Qt::Key_Y);
    QVERIFY(Form1->Memo1->document()->isUndoAvailable());
    Form1->Memo1->undo();
    QVERIFY(!Form1->Memo1->document()->isUndoAvailable());
    QCOMPARE(ArticleFile::encodeArticleText(text()).bytes, expected);
}

QTEST_MAIN(tst_DocumentCommands)
#include "tst_documentcommands.moc"
