// SPDX-License-Identifier: MIT
// The text's size by real X11 key events (XTEST, through xdotool) on the gb and us layouts: Ctrl++
// (Shift with the "=" key), Ctrl+= and the keypad's plus, Ctrl+- and Ctrl+0, from the main window
// and from an insert dialog. Runs on a real X server (Xvfb), never on the offscreen platform.
#include "EditBuffer.h"
#include "InsertDialog.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "TableDialog.h"
#include "TextAreaText.h"
#include "TextZoom.h"
#include "X11Tools.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_ViewKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sizeKeys_data();
    void sizeKeys();

private:
    std::unique_ptr<ProgramWindows> m_windows;
    QTemporaryDir m_configHome;
};

void tst_ViewKeys::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
}

void tst_ViewKeys::init()
{
    QFile::remove(m_configHome.filePath(QStringLiteral("vellora-dtp/settings.conf")));
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    m_windows->mainWindow()->textArea->setFocus();
}

void tst_ViewKeys::cleanup()
{
    m_windows.reset();
}

void tst_ViewKeys::sizeKeys_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("inDialog");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("steps"); // from the desktop's size; 0 is the desktop's size

    for (const QString &layout : {QStringLiteral("gb"), QStringLiteral("us")}) {
        for (const bool inDialog : {false, true}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s%s %s", qPrintable(layout), inDialog ? " dialog" : "", name);
            };
            row("Ctrl++") << layout << inDialog << "ctrl+shift+equal" << 1;
            row("Ctrl++ twice") << layout << inDialog << "ctrl+shift+equal ctrl+shift+equal" << 2;
            row("Ctrl+=") << layout << inDialog << "ctrl+equal" << 1;
            row("Ctrl+keypad plus") << layout << inDialog << "ctrl+KP_Add" << 1;
            row("Ctrl+-") << layout << inDialog << "ctrl+minus" << -1;
            row("Ctrl++ then Ctrl+0") << layout << inDialog << "ctrl+shift+equal ctrl+shift+equal ctrl+0" << 0;
        }
    }
}

void tst_ViewKeys::sizeKeys()
{
    QFETCH(QString, layout);
    QFETCH(bool, inDialog);
    QFETCH(QString, keys);
    QFETCH(int, steps);
    EditBuffer *area = m_windows->mainWindow()->textArea;
    const qreal normal = area->textPointSize();
    const QString before = TextAreaText::documentText(area);
    const QFont dialogFont = m_windows->tableDialog()->font();
    if (inDialog) {
        InsertDialog *dialog = m_windows->tableDialog();
        dialog->showDialog();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
    }
    QVERIFY(X11Tools::useKeyboardLayout(layout));
    QVERIFY(X11Tools::pressKeys(keys));
    const qreal expected = TextZoom::stepped(normal, steps);
    QTRY_COMPARE(area->textPointSize(), expected);
    // A chord used up: nothing typed.
    QTest::qWait(100);
    QCOMPARE(TextAreaText::documentText(area), before);
    // The bars and the dialogs keep the desktop's size.
    QCOMPARE(m_windows->tableDialog()->font(), dialogFont);
    QCOMPARE(m_windows->mainWindow()->font(), QApplication::font(m_windows->mainWindow()));
}

QTEST_MAIN(tst_ViewKeys)
#include "view_keys.moc"
