// SPDX-License-Identifier: MIT
// Running the X tools (xdotool, xprop, setxkbmap) with which the tests on X press real keys, move
// the pointer and read what the window manager holds.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace X11Tools {

// Whether the program ran to a clean end within a generous time; output, when given, receives what
// it printed, trimmed.
inline bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished =
        process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return finished;
}

// Keys named as xdotool names them, one after another, separated by blanks, as a person would
// press them (a short pause between keys, so that no two arrive in one read of the server).
inline bool pressKeys(const QString &keys, int delayMs = 30)
{
    return run(QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} +
                   keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// Whether the server now has that keyboard layout (us, gb, ...).
inline bool setKeyboardLayout(const QString &layout)
{
    return run(QStringLiteral("setxkbmap"), {layout});
}

// The same for the keys pressed next: the program takes in the new keyboard map from the server a
// moment after the change, and a key that came before would be read with the old one.
inline bool useKeyboardLayout(const QString &layout)
{
    if (!setKeyboardLayout(layout))
        return false;
    QTest::qWait(200);
    return true;
}

} // namespace X11Tools
