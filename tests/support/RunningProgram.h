// SPDX-License-Identifier: MIT
// One run of the real program, as the tests on X start it: with its state folder where the test
// says, its main window found and made active, real keys sent to it or to a box of its own, and
// ended by a signal or waited for.
#pragma once

#include "X11Tools.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>

class RunningProgram
{
public:
    RunningProgram(const QString &stateHome, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELLORA_DTP_EXECUTABLE), arguments);
    }

    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for this run's main window (of this process and with that title: --all, since xdotool
    // takes any one of the conditions by default) and makes it the active one.
    bool activate()
    {
        QElapsedTimer timer;
        timer.start();
        while (m_window.isEmpty() && timer.elapsed() < 30000) {
            X11Tools::run(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(m_process.processId()), QStringLiteral("--name"),
                           QStringLiteral("VelloraDTP")},
                          &m_window);
            m_window = m_window.section(QLatin1Char('\n'), 0, 0);
            if (m_window.isEmpty())
                QTest::qWait(50);
        }
        if (m_window.isEmpty() || !X11Tools::run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"),
                                                                             QStringLiteral("--sync"), m_window}))
            return false;
        // The window manager has made it active; the program takes the focus a moment later.
        QTest::qWait(500);
        return true;
    }

    // Keys and text go to the active window: with two copies running, this one is made active
    // again first.
    bool keys(const QStringList &keys) { return reactivate() && keysToBox(keys); }
    bool type(const QString &text) { return reactivate() && typeToBox(text); }

    // A box of this program's (a file dialog, a list, a question) took the place of its main
    // window as the active one.
    bool waitForBox()
    {
        QElapsedTimer timer;
        timer.start();
        QString active;
        while (timer.elapsed() < 20000) {
            X11Tools::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
            if (!active.isEmpty() && active != m_window) {
                QTest::qWait(500); // the box takes the focus a moment after it is made active
                return true;
            }
            QTest::qWait(100);
        }
        return false;
    }
    bool keysToBox(const QStringList &keys)
    {
        return X11Tools::run(QStringLiteral("xdotool"),
                             QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                                 keys);
    }
    bool typeToBox(const QString &text)
    {
        return X11Tools::run(QStringLiteral("xdotool"),
                             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    }
    // Ctrl+O, the file's whole name typed over whatever the dialog proposes, and Enter.
    bool open(const QString &file)
    {
        return keys({QStringLiteral("ctrl+o")}) && waitForBox() && keysToBox({QStringLiteral("ctrl+a")}) &&
               typeToBox(file) && keysToBox({QStringLiteral("Return")});
    }

    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // Whether the program ended by itself, and well, within the time.
    bool endedWell(int ms = 20000)
    {
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    bool ended(int ms) { return m_process.waitForFinished(ms); }

private:
    bool reactivate()
    {
        QString active;
        X11Tools::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
        if (active == m_window)
            return true;
        if (!X11Tools::run(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}))
            return false;
        QTest::qWait(500);
        return true;
    }

    QProcess m_process;
    QString m_window;
};
