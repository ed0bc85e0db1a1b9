// SPDX-License-Identifier: MIT
// One run of the real program, as the tests of drafts on X start it: with its state folder where
// the test says, and real keys sent to its main window or to a box of its own.
#pragma once

#include "ProgramRun.h"
#include "X11Tools.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>

class RunningProgram : public ProgramRun
{
public:
    RunningProgram(const QString &stateHome, const QStringList &arguments)
        : ProgramRun({{QStringLiteral("XDG_STATE_HOME"), stateHome}}, arguments)
    {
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
            if (!active.isEmpty() && active != window()) {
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

private:
    bool reactivate()
    {
        QString active;
        X11Tools::run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
        if (active == window())
            return true;
        if (!X11Tools::run(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window()}))
            return false;
        QTest::qWait(500);
        return true;
    }
};
