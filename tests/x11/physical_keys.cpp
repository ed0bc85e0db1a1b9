// SPDX-License-Identifier: MIT
// Chords pressed as real X11 key events (XTEST, through xdotool) on the gb and us layouts: the
// chord is the physical key with its modifiers, whatever character the layout gives that key.
// Runs on a real X server (Xvfb), never on the offscreen platform.
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "TextAreaText.h"
#include "X11Tools.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <memory>

using TextAreaText::documentText;

namespace {

class KeySpy : public QObject
{
public:
    QStringList texts;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            texts << QString::number(static_cast<QKeyEvent *>(event)->key(), 16);
        return false;
    }
};

} // namespace

class tst_PhysicalKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chords_data();
    void chords();
    void unboundChordReachesTheTextArea_data();
    void unboundChordReachesTheTextArea();

private:
    void press(const QString &layout, const QString &keys);
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_PhysicalKeys::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void tst_PhysicalKeys::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->mainWindow()));
    m_windows->mainWindow()->textArea->setFocus();
}

void tst_PhysicalKeys::cleanup()
{
    m_windows.reset();
}

void tst_PhysicalKeys::press(const QString &layout, const QString &keys)
{
    QVERIFY(X11Tools::useKeyboardLayout(layout));
    QVERIFY(X11Tools::pressKeys(keys));
}

void tst_PhysicalKeys::chords_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");

    for (const QString &layout : {QStringLiteral("gb"), QStringLiteral("us")}) {
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s %s", qPrintable(layout), name); };
        row("Shift+comma") << layout << "shift+comma" << "&lt;";
        row("Shift+period") << layout << "shift+period" << "&gt;";
        // On us this key types "@", on gb a double-quote mark: the chord is the same.
        row("Shift+2") << layout << "shift+2" << "&quot;";
        row("Shift+7") << layout << "shift+7" << "&amp;";
        row("Ctrl+comma") << layout << "ctrl+comma" << "<";
        row("Ctrl+period") << layout << "ctrl+period" << ">";
        row("Ctrl+2") << layout << "ctrl+2" << "\"";
        row("Ctrl+7") << layout << "ctrl+7" << "&";
        row("reserved Ctrl+E") << layout << "ctrl+e" << "";
        row("Shift+Enter") << layout << "shift+Return" << "<br>\r\n";
        row("Ctrl+B") << layout << "ctrl+b" << "<b></b>";
        row("typing stays typing") << layout << "a" << "a";
        // The key that types a double-quote mark on us (and "@" on gb) is no chord: the character
        // that a key types never decides the chord.
        row("Shift+apostrophe types") << layout << "shift+apostrophe" << (layout == "us" ? "\"" : "@");
    }
}

void tst_PhysicalKeys::chords()
{
    QFETCH(QString, layout);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    press(layout, keys);
    if (expected.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(documentText(m_windows->mainWindow()->textArea), expected);
    } else {
        QTRY_COMPARE(documentText(m_windows->mainWindow()->textArea), expected);
    }
}

void tst_PhysicalKeys::unboundChordReachesTheTextArea_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("gb") << QStringLiteral("gb");
    QTest::newRow("us") << QStringLiteral("us");
}

void tst_PhysicalKeys::unboundChordReachesTheTextArea()
{
    QFETCH(QString, layout);
    KeySpy spy;
    m_windows->mainWindow()->textArea->installEventFilter(&spy);
    press(layout, QStringLiteral("ctrl+shift+comma"));
    QTRY_VERIFY(spy.texts.contains(QString::number(Qt::Key_Less, 16)));
    QVERIFY(documentText(m_windows->mainWindow()->textArea).isEmpty());
}

QTEST_MAIN(tst_PhysicalKeys)
#include "physical_keys.moc"
