// SPDX-License-Identifier: MIT
// One run of the real program for the tests under a window manager: started with the folders the
// test gives it, its main window found by its process and made the active one, and killed when
// the test has not ended it by then.
#pragma once

#include "X11Tools.h"

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <utility>

#include <csignal>

class ProgramRun
{
public:
    // The environment is the test's own with those variables set.
    ProgramRun(const QList<std::pair<QString, QString>> &variables, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : variables)
            environment.insert(name, value);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELLORA_DTP_EXECUTABLE), arguments);
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    qint64 pid() const { return m_process.processId(); }
    // The main window's id, once activate() has found it.
    const QString &window() const { return m_window; }

    // Waits for this run's main window (of this process and with that title: --all, since xdotool
    // takes any one of the conditions by default) and makes it the active one.
    bool activate()
    {
        QElapsedTimer timer;
        timer.start();
        while (m_window.isEmpty() && timer.elapsed() < 20000) {
            X11Tools::run(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(pid()), QStringLiteral("--name"),
                           QStringLiteral("VelloraDTP")},
                          &m_window);
            m_window = m_window.section(QLatin1Char('\n'), 0, 0);
            if (m_window.isEmpty())
                QTest::qWait(100);
        }
        if (m_window.isEmpty() || !X11Tools::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                                             QStringLiteral("--sync"), m_window}))
            return false;
        // The window manager has made it active; the program takes the focus a moment later.
        QTest::qWait(500);
        return true;
    }

    void signal(int number) { ::kill(pid_t(pid()), number); }
    // Whether the program ended by itself, and well, within the time.
    bool endedWell(int ms = 20000)
    {
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    bool ended(int ms) { return m_process.waitForFinished(ms); }

private:
    QProcess m_process;
    QString m_window;
};
