// SPDX-License-Identifier: MIT
// The main window under a window manager whose frame is taller than the classic one (openbox with
// a title bar about 39 pixels high): whatever the window manager does to the window's size, the
// text area fills the space between the menu bar and the status bar, and all of it shows.
// Runs on a real X server (Xvfb) with a window manager, never on the offscreen platform.
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "X11Tools.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QTest>

#include <memory>

using X11Tools::run;

namespace {

// The classic frame: 4 pixel borders and a 19 pixel caption.
constexpr int ClassicFrameTop = 4 + 19;

QString number(int value)
{
    return QString::number(value);
}

// A widget's place in its window's client coordinates.
QRect placeIn(const QWidget *window, const QWidget *widget)
{
    return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// What the screen shows where the widget is, against what the widget paints: the same unless
// something covers or cuts off part of it.
bool showsWhole(const QWidget *widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    const QImage painted = const_cast<QWidget *>(widget)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return onScreen == painted;
}

} // namespace

class tst_MainWindowFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startsMaximisedWithTheTextAreaFocused();
    void textAreaFillsTheClientArea_data();
    void textAreaFillsTheClientArea();

private:
    MainWindow *window() const { return m_windows->mainWindow(); }
    void apply(const QString &step);
    void maximise();
    void restore();
    void resizeByProgram();
    void resizeByWindowManager();
    void dragSizeGrip();
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_MainWindowFrame::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void tst_MainWindowFrame::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QTRY_VERIFY(window()->isMaximized());
    // Nothing here means anything unless the frame really is taller than the classic one.
    QTRY_VERIFY(window()->geometry().top() - window()->frameGeometry().top() > ClassicFrameTop);
}

void tst_MainWindowFrame::cleanup()
{
    m_windows.reset();
}

void tst_MainWindowFrame::startsMaximisedWithTheTextAreaFocused()
{
    const QRect screen = window()->screen()->availableGeometry();
    QTRY_COMPARE(window()->width(), screen.width());
    QVERIFY(screen.contains(window()->geometry()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window()->textArea));
}

void tst_MainWindowFrame::textAreaFillsTheClientArea_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("shown maximised") << QStringList{};
    QTest::newRow("restored") << QStringList{"restore"};
    QTest::newRow("maximised again") << QStringList{"restore", "maximise"};
    QTest::newRow("resized by the program") << QStringList{"restore", "resize by program"};
    QTest::newRow("resized by the window manager") << QStringList{"restore", "resize by window manager"};
    QTest::newRow("size grip dragged") << QStringList{"restore", "drag size grip"};
    QTest::newRow("maximised after a drag") << QStringList{"restore", "drag size grip", "maximise"};
    QTest::newRow("restored after a drag") << QStringList{"restore", "drag size grip", "maximise", "restore"};
}

void tst_MainWindowFrame::textAreaFillsTheClientArea()
{
    QFETCH(QStringList, steps);
    for (const QString &step : steps) {
        apply(step);
        if (QTest::currentTestFailed())
            return;
    }

    const MainWindow *main = window();
    const EditBuffer *memo = main->textArea;
    const QRect client = placeIn(main, main->centralWidget());
    const QRect statusBar = main->statusBar()->geometry();
    // In the client area, beside the preview's place.
    QVERIFY(main->centralWidget()->isAncestorOf(memo));
    QTRY_COMPARE(placeIn(main, memo).bottom() + 1, statusBar.top());
    QCOMPARE(statusBar.bottom() + 1, main->height());
    QCOMPARE(memo->mapTo(main->centralWidget(), QPoint(0, 0)), QPoint(1, 0));
    QCOMPARE(client.top(), main->menuBar()->geometry().bottom() + 1);
    QCOMPARE(placeIn(main, memo).right() + 1, main->width() - 1);
    QVERIFY(client.contains(placeIn(main, memo)));
    // The user sees all of the scroll bar, its down arrow included.
    QTRY_VERIFY(showsWhole(memo->verticalScrollBar()));
}

void tst_MainWindowFrame::apply(const QString &step)
{
    if (step == QLatin1String("maximise"))
        maximise();
    else if (step == QLatin1String("restore"))
        restore();
    else if (step == QLatin1String("resize by program"))
        resizeByProgram();
    else if (step == QLatin1String("resize by window manager"))
        resizeByWindowManager();
    else if (step == QLatin1String("drag size grip"))
        dragSizeGrip();
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

void tst_MainWindowFrame::maximise()
{
    window()->showMaximized();
    QTRY_VERIFY(window()->isMaximized());
    // Told by the window's own size: Qt may keep the frame of the restored window for a while.
    QTRY_COMPARE(window()->width(), window()->screen()->availableGeometry().width());
}

void tst_MainWindowFrame::restore()
{
    const QSize normal = window()->normalGeometry().size();
    QVERIFY(normal.isValid());
    window()->showNormal();
    QTRY_VERIFY(!window()->isMaximized());
    QTRY_COMPARE(window()->size(), normal);
}

void tst_MainWindowFrame::resizeByProgram()
{
    const QSize wanted(600, 400);
    window()->resize(wanted);
    QTRY_COMPARE(window()->size(), wanted);
}

// Another program asks for the size, as a desktop's tiling does: the window manager decides.
void tst_MainWindowFrame::resizeByWindowManager()
{
    const QSize wanted(640, 420);
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), number(int(window()->winId())),
                                            number(wanted.width()), number(wanted.height())}));
    QTRY_COMPARE(window()->size(), wanted);
}

// The user drags the status bar's size grip: the window manager resizes the window as the pointer
// moves.
void tst_MainWindowFrame::dragSizeGrip()
{
    const QSizeGrip *grip = window()->statusBar()->findChild<QSizeGrip *>();
    QVERIFY(grip);
    QTRY_VERIFY(grip->isVisible());
    const QSize before = window()->size();
    const QPoint from = grip->mapToGlobal(grip->rect().center());
    const QPoint by(-120, 90);
    const QString xdotool = QStringLiteral("xdotool");
    QVERIFY(run(xdotool, {QStringLiteral("mousemove"), number(from.x()), number(from.y())}));
    QVERIFY(run(xdotool, {QStringLiteral("mousedown"), QStringLiteral("1")}));
    // The window manager takes over the pointer once the grip asks it to; then it follows moves.
    QTest::qWait(200);
    for (int i = 1; i <= 4; ++i) {
        const QPoint to = from + by * i / 4;
        QVERIFY(run(xdotool, {QStringLiteral("mousemove"), number(to.x()), number(to.y())}));
        QTest::qWait(50);
    }
    QVERIFY(run(xdotool, {QStringLiteral("mouseup"), QStringLiteral("1")}));
    QTRY_COMPARE(window()->size(), before + QSize(by.x(), by.y()));
}

QTEST_MAIN(tst_MainWindowFrame)
#include "wm_mainwindow_frame.moc"
