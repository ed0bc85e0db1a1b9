// SPDX-License-Identifier: MIT
// The article check driven by real X11 key events (XTEST, through xdotool): F8 and Shift+F8 go to
// the problems in order and round the article's ends, from the main window and from a dialog,
// Ctrl+6 goes between the two tags of a pair, and a typed closing tag changes the count.
#include "CheckControl.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "X11Tools.h"

#include <QApplication>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

// Three problems: a closing tag that closes nothing, a colour of five digits, and the <u> never
// closed; and a pair across lines.
const QByteArray Article = "Some </i>text\r\n<b>bold\r\nstill bold</b> <font col=12345>x</font>\r\n<u>to the end\r\n";

} // namespace

class tst_CheckKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nextAndPreviousProblemGoRound_data();
    void nextAndPreviousProblemGoRound();
    void nextProblemFromADialog();
    void matchingTagBetweenThePair();
    void typedClosingTagChangesTheCount();

private:
    bool press(const QString &keys);
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *textArea() const { return window()->textArea; }
    QString selected() const { return textArea()->textCursor().selectedText(); }

    QTemporaryDir m_folder;
    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_CheckKeys::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(m_folder.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("config"))));
    QVERIFY(X11Tools::setKeyboardLayout(QStringLiteral("us")));
}

void tst_CheckKeys::init()
{
    const QString path = m_folder.filePath(QStringLiteral("article.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Article), Article.size());
    file.close();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), path});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    textArea()->setFocus();
    QTRY_VERIFY(window()->articleCheck()->check().isReady());
}

void tst_CheckKeys::cleanup()
{
    m_windows.reset();
}

bool tst_CheckKeys::press(const QString &keys)
{
    return X11Tools::pressKeys(keys);
}

void tst_CheckKeys::nextAndPreviousProblemGoRound_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("us") << QStringLiteral("us");
    QTest::newRow("gb") << QStringLiteral("gb");
}

void tst_CheckKeys::nextAndPreviousProblemGoRound()
{
    QFETCH(QString, layout);
    QVERIFY(X11Tools::useKeyboardLayout(layout));
    QVERIFY(press(QStringLiteral("F8")));
    QTRY_COMPARE(selected(), QStringLiteral("</i>"));
    QVERIFY(press(QStringLiteral("F8")));
    QTRY_COMPARE(selected(), QStringLiteral("<font col=12345>"));
    QVERIFY(press(QStringLiteral("F8")));
    QTRY_COMPARE(selected(), QStringLiteral("<u>"));
    // Round past the end, which the status bar says.
    QVERIFY(press(QStringLiteral("F8")));
    QTRY_COMPARE(selected(), QStringLiteral("</i>"));
    QVERIFY(window()->statusBar()->currentMessage().startsWith(QLatin1String("Passed the end")));
    QVERIFY(press(QStringLiteral("shift+F8")));
    QTRY_COMPARE(selected(), QStringLiteral("<u>"));
    QVERIFY(press(QStringLiteral("shift+F8")));
    QTRY_COMPARE(selected(), QStringLiteral("<font col=12345>"));
    QVERIFY(X11Tools::setKeyboardLayout(QStringLiteral("us")));
}

// As the other chords, F8 works from the dialogs too, and acts on the main window's text.
void tst_CheckKeys::nextProblemFromADialog()
{
    window()->runCommand(MenuTable::Command::Paragraph);
    QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != window());
    QVERIFY(press(QStringLiteral("F8")));
    QTRY_COMPARE(selected(), QStringLiteral("</i>"));
}

void tst_CheckKeys::matchingTagBetweenThePair()
{
    const QTextBlock second = textArea()->document()->findBlockByNumber(1);
    QTextCursor cursor(second);
    cursor.setPosition(second.position() + 1);
    textArea()->setTextCursor(cursor);
    const QTextBlock third = second.next();
    QVERIFY(press(QStringLiteral("ctrl+6")));
    QTRY_COMPARE(textArea()->textCursor().position(), third.position() + 10);
    QVERIFY(!textArea()->textCursor().hasSelection());
    QVERIFY(press(QStringLiteral("ctrl+6")));
    QTRY_COMPARE(textArea()->textCursor().position(), second.position());
    // The text is unchanged: the key wrote nothing.
    QCOMPARE(textArea()->document()->blockCount(), 5);
    QCOMPARE(second.text(), QStringLiteral("<b>bold"));
}

void tst_CheckKeys::typedClosingTagChangesTheCount()
{
    QPushButton *const count = window()->articleCheck()->countButton();
    QTRY_COMPARE(count->text(), QStringLiteral("2 errors, 1 warning"));
    QTextCursor cursor = textArea()->textCursor();
    cursor.movePosition(QTextCursor::End);
    textArea()->setTextCursor(cursor);
    // Shift and the comma write the entity: the markup's own characters take Ctrl.
    QVERIFY(press(QStringLiteral("ctrl+comma slash u ctrl+period")));
    QTRY_COMPARE(textArea()->document()->lastBlock().text(), QStringLiteral("</u>"));
    QTRY_COMPARE(count->text(), QStringLiteral("1 error, 1 warning"));
    QVERIFY(press(QStringLiteral("ctrl+comma slash b ctrl+period")));
    QTRY_COMPARE(count->text(), QStringLiteral("2 errors, 1 warning"));
}

QTEST_MAIN(tst_CheckKeys)
#include "check_keys.moc"
