// SPDX-License-Identifier: MIT
// The dialogs under a window manager (openbox on Xvfb), where the user can minimise them and where
// modal boxes take activation away: each has a dialog's frame, a minimised dialog comes back on its
// command, and a modal box that a chord opened from a dialog gives activation back to the dialog
// when it closes. The window manager's own view (xprop) is checked besides Qt's. Runs on a real X
// server only.
#include "Document.h"
#include "InsertDialogs.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "X11Tools.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using X11Tools::run;

using InsertDialogs::dialogNamed;
using MenuItems::menuItem;

namespace {

QString windowId(const QWidget *window)
{
    return QString::number(window->winId());
}

// The values of a window property as xprop prints them after "=" or "#", split at the commas.
QStringList xProperty(const QStringList &whereAndName)
{
    QString output;
    run(QStringLiteral("xprop"), whereAndName, &output);
    const qsizetype start = qMax(output.indexOf(QLatin1Char('=')), output.indexOf(QLatin1Char('#')));
    if (start < 0)
        return {};
    QStringList values = output.mid(start + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &value : values)
        value = value.trimmed();
    return values;
}

bool iconicForTheWindowManager(const QWidget *window)
{
    return xProperty({QStringLiteral("-id"), windowId(window), QStringLiteral("_NET_WM_STATE")})
        .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
}

// The window that the window manager has made active, as a window id.
WId activeForTheWindowManager()
{
    const QStringList values = xProperty({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    return values.isEmpty() ? 0 : values.constFirst().toULongLong(nullptr, 16);
}

// Active in Qt's view and in the window manager's, so that the next key goes to it.
bool isActive(const QWidget *window)
{
    return QApplication::activeWindow() == window && activeForTheWindowManager() == window->winId();
}

// Whether the window manager stacks the window above the other one.
bool stackedAbove(const QWidget *window, const QWidget *other)
{
    QList<WId> stacking; // bottom to top
    for (const QString &id : xProperty({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}))
        stacking.append(id.toULongLong(nullptr, 16));
    return stacking.indexOf(window->winId()) > stacking.indexOf(other->winId());
}

constexpr unsigned MotifHintsFunctions = 1;
constexpr unsigned MotifHintsDecorations = 2;
constexpr unsigned MotifFunctionAll = 1;
constexpr unsigned MotifFunctionMinimise = 8;
constexpr unsigned MotifFunctionMaximise = 16;
constexpr unsigned MotifFunctionClose = 32;
constexpr unsigned MotifDecorationAll = 1;
constexpr unsigned MotifDecorationMinimise = 32;
constexpr unsigned MotifDecorationMaximise = 64;

void pressKeys(const QString &keys)
{
    QVERIFY2(X11Tools::pressKeys(keys), qPrintable(keys));
}

// How the user answers one modal box: the file name to type into a file dialog (none: keep what it
// shows) and the keys to press.
struct BoxAnswer {
    QString fileName;
    const char *keys;
};

} // namespace

Q_DECLARE_METATYPE(BoxAnswer)

namespace {

// Answers the modal boxes that the next command shows, in turn, each once it is active. A modal box
// runs an event loop of its own, in which the test's own waiting does not go on; a timer does.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<BoxAnswer> answers) : m_answers(std::move(answers))
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::answerActiveBox);
        m_timer.start();
        m_deadline.start();
    }

    // The class of each box answered, in turn.
    QStringList answered;
    bool timedOut = false;

private:
    void answerActiveBox()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (m_deadline.elapsed() > 10000) {
            // Never leave the test stuck in a box that nothing answers.
            timedOut = true;
            m_timer.stop();
            if (auto *dialog = qobject_cast<QDialog *>(box))
                dialog->reject();
            return;
        }
        if (!box || !box->isActiveWindow() || box == m_lastBox || m_answers.isEmpty())
            return;
        const BoxAnswer answer = m_answers.takeFirst();
        m_lastBox = box;
        answered.append(QString::fromLatin1(box->metaObject()->className()));
        // As if typed into the file name field, which has the focus.
        if (auto *nameField = box->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            nameField && !answer.fileName.isEmpty())
            nameField->setText(answer.fileName);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(answer.keys)});
        if (m_answers.isEmpty())
            m_timer.stop();
    }

    QList<BoxAnswer> m_answers;
    QPointer<QWidget> m_lastBox;
    QTimer m_timer;
    QElapsedTimer m_deadline;
};

} // namespace

class tst_WmDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogFrame_data();
    void dialogFrame();
    void minimisedDialogComesBackOnItsCommand_data();
    void minimisedDialogComesBackOnItsCommand();
    void modalBoxFromADialogGivesActivationBack_data();
    void modalBoxFromADialogGivesActivationBack();
    void everyBoxOfTheFileCommandsGivesActivationBack_data();
    void everyBoxOfTheFileCommandsGivesActivationBack();

private:
    void dialogTable();
    InsertDialog *showByCommand(const QString &objectName, const QString &menuItem);
    void verifyActiveInFront(InsertDialog *dialog);

    std::unique_ptr<ProgramWindows> m_windows;
    QTemporaryDir m_folder;
};

void tst_WmDialogs::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_folder.isValid());
    // The tests read the window manager's view of the windows; without one they would mean nothing.
    QVERIFY(!xProperty({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).isEmpty());
}

void tst_WmDialogs::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    // Found below among the top-level windows by their names: every dialog is made now, as it is
    // on its first use.
    m_windows->dialogs();
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    QTRY_VERIFY(isActive(m_windows->mainWindow()));
}

void tst_WmDialogs::cleanup()
{
    m_windows.reset();
}

void tst_WmDialogs::dialogTable()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("article header") << QStringLiteral("OKRightDlg") << QStringLiteral("ArticleHeader1");
    QTest::newRow("font style") << QStringLiteral("OKRightDlg1") << QStringLiteral("Advanced1");
    QTest::newRow("paragraph") << QStringLiteral("OKRightDlg2") << QStringLiteral("Paragraph1");
    QTest::newRow("spacing") << QStringLiteral("OKRightDlg3") << QStringLiteral("Space1");
    QTest::newRow("horizontal rule") << QStringLiteral("OKRightDlg4") << QStringLiteral("HorizontalRule1");
    QTest::newRow("image") << QStringLiteral("OKRightDlg5") << QStringLiteral("NormalImage1");
    QTest::newRow("imagemap") << QStringLiteral("OKRightDlg6") << QStringLiteral("ImageMap2");
    QTest::newRow("imagemap link") << QStringLiteral("OKRightDlg7") << QStringLiteral("ImageMapLink1");
    QTest::newRow("table") << QStringLiteral("OKRightDlg8") << QStringLiteral("Table1");
    QTest::newRow("row") << QStringLiteral("OKRightDlg9") << QStringLiteral("NewRow1");
    QTest::newRow("cell") << QStringLiteral("OKRightDlg10") << QStringLiteral("NewCell1");
    QTest::newRow("link") << QStringLiteral("OKRightDlg11") << QStringLiteral("Link1");
    QTest::newRow("about") << QStringLiteral("OKRightDlg12") << QStringLiteral("About1");
}

InsertDialog *tst_WmDialogs::showByCommand(const QString &objectName, const QString &menuItem)
{
    InsertDialog *dialog = dialogNamed(objectName);
    QAction *item = MenuItems::menuItem(m_windows->mainWindow(), menuItem);
    if (!dialog || !item)
        return nullptr;
    item->trigger();
    return dialog;
}

// Shown, not minimised, active and in front of the maximised main window, for Qt and for the
// window manager; and still so a moment later, when the window manager has done what it does.
void tst_WmDialogs::verifyActiveInFront(InsertDialog *dialog)
{
    QTRY_VERIFY(isActive(dialog));
    QTest::qWait(300);
    QVERIFY(dialog->isVisible());
    QVERIFY(!(dialog->windowState() & Qt::WindowMinimized));
    QVERIFY(!iconicForTheWindowManager(dialog));
    QVERIFY(isActive(dialog));
    QVERIFY(stackedAbove(dialog, m_windows->mainWindow()));
}

void tst_WmDialogs::dialogFrame_data()
{
    dialogTable();
    QTest::newRow("go to line") << QStringLiteral("GoToLineDialog") << QStringLiteral("GotoLine1");
}

// A dialog's frame for the window manager: of the dialog type, a close box and no minimise or
// maximise box asked for, and no maximising or resizing allowed. Openbox allows minimising every
// window but menus and tool bars whatever it is asked (it lets no hint take a button away), so
// that is asked of the hints alone; xfwm4 and KWin follow the hints.
void tst_WmDialogs::dialogFrame()
{
    QFETCH(QString, objectName);
    QFETCH(QString, menuItem);
    MenuItems::menuItem(m_windows->mainWindow(), menuItem)->trigger();
    QWidget *dialog = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == objectName)
            dialog = window;
    }
    QVERIFY(dialog);
    QTRY_VERIFY(isActive(dialog));

    const Qt::WindowFlags flags = dialog->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    const QString id = windowId(dialog);
    const QStringList types = xProperty({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")});
    QVERIFY(!types.isEmpty());
    QCOMPARE(types.constFirst(), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
    const QStringList motifHints = xProperty({QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")});
    QVERIFY(motifHints.size() >= 3);
    const unsigned motifFlags = motifHints.at(0).toUInt(nullptr, 16);
    const unsigned functions = motifHints.at(1).toUInt(nullptr, 16);
    const unsigned decorations = motifHints.at(2).toUInt(nullptr, 16);
    QVERIFY((motifFlags & MotifHintsFunctions) && (motifFlags & MotifHintsDecorations));
    QVERIFY(!(functions & (MotifFunctionAll | MotifFunctionMinimise | MotifFunctionMaximise)));
    QVERIFY(functions & MotifFunctionClose);
    QVERIFY(!(decorations & (MotifDecorationAll | MotifDecorationMinimise | MotifDecorationMaximise)));
    QTRY_VERIFY(!xProperty({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")}).isEmpty());
    const QStringList allowed = xProperty({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    QVERIFY(allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")));
    for (const char *action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(!allowed.contains(QLatin1String(action)), action);
    if (auto *box = qobject_cast<QDialog *>(dialog)) {
        box->reject();
        return;
    }
    // Still a window of its own, which the main window may cover once the user activates it.
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), windowId(m_windows->mainWindow())}));
    QTRY_VERIFY(isActive(m_windows->mainWindow()));
    QTRY_VERIFY(stackedAbove(m_windows->mainWindow(), dialog));
}

void tst_WmDialogs::minimisedDialogComesBackOnItsCommand_data()
{
    dialogTable();
}

void tst_WmDialogs::minimisedDialogComesBackOnItsCommand()
{
    QFETCH(QString, objectName);
    QFETCH(QString, menuItem);
    InsertDialog *dialog = showByCommand(objectName, menuItem);
    QVERIFY(dialog);
    QTRY_VERIFY(isActive(dialog));

    // The dialog asks the window manager not to offer minimising; openbox offers it all the same.
    const QStringList motifHints =
        xProperty({QStringLiteral("-id"), windowId(dialog), QStringLiteral("_MOTIF_WM_HINTS")});
    QVERIFY(motifHints.size() >= 2);
    QVERIFY(motifHints.at(0).toUInt(nullptr, 16) & MotifHintsFunctions);
    QVERIFY(!(motifHints.at(1).toUInt(nullptr, 16) & MotifFunctionMinimise));

    // As the minimise button of the title bar does it.
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), windowId(dialog)}));
    QTRY_VERIFY(iconicForTheWindowManager(dialog));
    QTRY_VERIFY(dialog->windowState() & Qt::WindowMinimized);
    QTRY_VERIFY(isActive(m_windows->mainWindow()));

    MenuItems::menuItem(m_windows->mainWindow(), menuItem)->trigger();
    verifyActiveInFront(dialog);
}

void tst_WmDialogs::modalBoxFromADialogGivesActivationBack_data()
{
    dialogTable();
}

// Ctrl+O typed in the dialog runs Open on the main window; Esc cancels the file dialog.
void tst_WmDialogs::modalBoxFromADialogGivesActivationBack()
{
    QFETCH(QString, objectName);
    QFETCH(QString, menuItem);
    InsertDialog *dialog = showByCommand(objectName, menuItem);
    QVERIFY(dialog);
    QTRY_VERIFY(isActive(dialog));

    BoxAnswerer answerer({{QString(), "Escape"}});
    pressKeys(QStringLiteral("ctrl+o"));
    QTRY_VERIFY(!answerer.answered.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!answerer.timedOut);
    QCOMPARE(answerer.answered, QStringList{QStringLiteral("QFileDialog")});
    verifyActiveInFront(dialog);
    QCOMPARE(m_windows->mainWindow()->windowTitle(), QStringLiteral("VelloraDTP ;) - <Untitled>"));
}

void tst_WmDialogs::everyBoxOfTheFileCommandsGivesActivationBack_data()
{
    QTest::addColumn<QString>("currentFile");
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QList<BoxAnswer>>("answers");
    QTest::addColumn<QStringList>("boxes");

    const QString existing = m_folder.filePath(QStringLiteral("existing.txt"));
    const QString missing = m_folder.filePath(QStringLiteral("missing.txt"));
    const QString noFolder = m_folder.filePath(QStringLiteral("no-folder/article.txt"));
    const QString fileDialog = QStringLiteral("QFileDialog");
    const QString messageBox = QStringLiteral("QMessageBox");

    QTest::newRow("Open of a missing file, error box")
        << QString() << "ctrl+o" << QList<BoxAnswer>{{missing, "Return"}, {QString(), "Return"}}
        << QStringList{fileDialog, messageBox};
    QTest::newRow("Save of an untitled document, save dialog cancelled")
        << QString() << "ctrl+s" << QList<BoxAnswer>{{QString(), "Escape"}} << QStringList{fileDialog};
    QTest::newRow("Save As onto an existing file, Confirm cancelled")
        << QString() << "ctrl+s" << QList<BoxAnswer>{{existing, "Return"}, {QString(), "Escape"}}
        << QStringList{fileDialog, messageBox};
    QTest::newRow("Save into a missing folder, error box")
        << noFolder << "ctrl+s" << QList<BoxAnswer>{{QString(), "Return"}} << QStringList{messageBox};
}

void tst_WmDialogs::everyBoxOfTheFileCommandsGivesActivationBack()
{
    QFETCH(QString, currentFile);
    QFETCH(QString, chord);
    QFETCH(QList<BoxAnswer>, answers);
    QFETCH(QStringList, boxes);
    QFile existing(m_folder.filePath(QStringLiteral("existing.txt")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    m_windows->mainWindow()->document()->setFileName(currentFile);

    InsertDialog *dialog = showByCommand(QStringLiteral("OKRightDlg11"), QStringLiteral("Link1"));
    QVERIFY(dialog);
    QTRY_VERIFY(isActive(dialog));

    BoxAnswerer answerer(answers);
    pressKeys(chord);
    QTRY_COMPARE(answerer.answered.size(), boxes.size());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!answerer.timedOut);
    QCOMPARE(answerer.answered, boxes);
    verifyActiveInFront(dialog);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("kept"));
}

QTEST_MAIN(tst_WmDialogs)
#include "wm_dialogs.moc"
