// SPDX-License-Identifier: MIT
// The desk with real keys, the real program and a window manager: File > Open Recent > 1 reached
// by its access keys (Alt+F, R, 1) opens the newest recent article, and File > New Window (Alt+F,
// W) shows the window of a second program.
#include "../TestFiles.h"
#include "ProgramRun.h"
#include "X11Tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using TestFiles::readBytes;
using TestFiles::writeBytes;
using X11Tools::run;

namespace {

QString xdotool()
{
    return QStringLiteral("xdotool");
}

// The visible main windows of the editor, each with its process id.
QList<QPair<QString, qint64>> editorWindows()
{
    QString found;
    run(xdotool(),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
         QStringLiteral("VelloraDTP")},
        &found);
    QList<QPair<QString, qint64>> windows;
    for (const QString &window : found.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString pid;
        if (run(xdotool(), {QStringLiteral("getwindowpid"), window}, &pid))
            windows.append({window, pid.toLongLong()});
    }
    return windows;
}

// One run of the program, with its state and settings folders in the test's home.
class Program : public ProgramRun
{
public:
    Program(const QString &home, const QStringList &arguments)
        : ProgramRun({{QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state")},
                      {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config")}},
                     arguments)
    {
    }

    bool keys(const QStringList &keys)
    {
        return run(xdotool(),
                   QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys);
    }
};

} // namespace

class tst_WmDesk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openRecentByAccessKeys();
    void newWindowShowsASecondProgram();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_WmDesk::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config/vellora-dtp")));
}

void tst_WmDesk::cleanup()
{
    m_dir.reset();
}

void tst_WmDesk::openRecentByAccessKeys()
{
    const QString newest = m_dir->filePath(QStringLiteral("newest.txt"));
    const QString older = m_dir->filePath(QStringLiteral("older.txt"));
    QVERIFY(writeBytes(newest, "newest"));
    QVERIFY(writeBytes(older, "older"));
    QVERIFY(writeBytes(m_dir->filePath(QStringLiteral("config/vellora-dtp/recent-files")),
                       QFile::encodeName(newest) + '\n' + QFile::encodeName(older) + '\n'));

    Program program(m_dir->path(), {});
    QVERIFY(program.activate());
    // A step at a time: each menu takes the keyboard once it is shown, which a loaded machine
    // (or a sanitizer build) can take a while to do.
    for (const QString &key : {QStringLiteral("alt+f"), QStringLiteral("r"), QStringLiteral("1")}) {
        QVERIFY(program.keys({key}));
        QTest::qWait(400);
    }
    // The caret stands at the start of the file opened: a letter and Ctrl+S show which one it is.
    QTest::qWait(500);
    QVERIFY(program.keys({QStringLiteral("x"), QStringLiteral("ctrl+s")}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(newest), QByteArray("xnewest"), 20000);
    QCOMPARE(readBytes(older), QByteArray("older"));
    QVERIFY(program.keys({QStringLiteral("alt+F4")}));
    QVERIFY(program.endedWell());
}

void tst_WmDesk::newWindowShowsASecondProgram()
{
    Program program(m_dir->path(), {});
    QVERIFY(program.activate());
    QVERIFY(program.keys({QStringLiteral("alt+f")}));
    QTest::qWait(400);
    QVERIFY(program.keys({QStringLiteral("w")}));

    qint64 second = 0;
    QElapsedTimer timer;
    timer.start();
    while (second == 0 && timer.elapsed() < 40000) {
        for (const auto &[window, pid] : editorWindows()) {
            if (pid != program.pid() && pid > 0)
                second = pid;
        }
        if (second == 0)
            QTest::qWait(100);
    }
    QVERIFY2(second != 0, "no second window appeared");
    // Each copy's windows by its own process: a copy of an earlier test may still be ending.
    const auto windowsOf = [](qint64 pid) {
        qsizetype count = 0;
        for (const auto &[window, owner] : editorWindows())
            count += owner == pid ? 1 : 0;
        return count;
    };
    // The first goes on as it was.
    QCOMPARE(windowsOf(program.pid()), 1);
    ::kill(pid_t(second), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(windowsOf(second), 0, 20000);
    QCOMPARE(windowsOf(program.pid()), 1);
    QVERIFY(program.keys({QStringLiteral("alt+F4")}));
    QVERIFY(program.endedWell());
}

QTEST_MAIN(tst_WmDesk)
#include "wm_desk.moc"
