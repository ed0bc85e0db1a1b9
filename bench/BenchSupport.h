// SPDX-License-Identifier: MIT
// What the benchmarks share: their application and arguments, a file dialog that answers from a
// script, the time until the text area has painted, and the process's memory figures.
#pragma once

#include "DesktopFileDialogs.h"
#include "Document.h"
#include "MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <memory>

namespace Bench {

// Without a display, the offscreen platform; it has to be chosen before the application is made.
struct OffscreenWithoutDisplay {
    OffscreenWithoutDisplay()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// The program's application, named as the program is, so that it finds what the program finds.
class Application : private OffscreenWithoutDisplay, public QApplication
{
public:
    Application(int &argc, char **argv) : QApplication(argc, argv)
    {
        setApplicationName(QStringLiteral("vellora-dtp"));
    }
};

// The number of rounds given as the first argument, or the default.
inline int rounds(int argc, char **argv, int fallback)
{
    return argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : fallback;
}

// bench_files, which writes the generated articles (--generate), stands beside each benchmark.
inline QString articleGenerator()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_files");
}

// Opens the file named in `next`, cancels when it is empty, and answers every question Yes.
class ScriptedOpen : public DesktopFileDialogs
{
public:
    using DesktopFileDialogs::DesktopFileDialogs;

    QString next;
    bool execute(FileDialog &dialog) override
    {
        dialog.FileName = next;
        return !next.isEmpty();
    }
    Answer confirmOverwrite(const QString &) override { return Answer::Yes; }
    Answer confirmOverwriteChanged(const QString &) override { return Answer::Yes; }
};

// The window's File > Open opens `file`; its questions are answered Yes.
inline void openWith(MainWindow *window, const QString &file)
{
    auto dialogs = std::make_unique<ScriptedOpen>(window);
    dialogs->next = file;
    window->document()->setFileDialogs(std::move(dialogs));
}

// Waits for the next paint of the text area. It watches every event of the program, so that the
// end of the paint is when the next event begins (or the event loop runs dry), not when the event
// loop has also done whatever else came in the same round (such as the next part of a loading
// article). Its time is in ms on the given clock, or from its own making.
class PaintWatcher : public QObject
{
public:
    PaintWatcher(const QWidget *area, const QElapsedTimer &clock) : m_area(area), m_clock(clock)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    explicit PaintWatcher(const QWidget *area) : PaintWatcher(area, m_ownClock) { m_ownClock.start(); }
    ~PaintWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    double waitForPaint()
    {
        while (m_paintedMs < 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_paintSeen && m_paintedMs < 0)
                m_paintedMs = elapsedMs();
        }
        return m_paintedMs;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool paint = watched == m_area && event->type() == QEvent::Paint;
        if (m_paintSeen && !paint && m_paintedMs < 0)
            m_paintedMs = elapsedMs();
        m_paintSeen = m_paintSeen || paint;
        return false;
    }

private:
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

    const QWidget *const m_area;
    QElapsedTimer m_ownClock;
    const QElapsedTimer &m_clock;
    bool m_paintSeen = false;
    double m_paintedMs = -1;
};

// VmHWM (peak) or VmRSS (now) of this process, in bytes.
inline qint64 memoryFigure(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace Bench
