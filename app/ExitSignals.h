// SPDX-License-Identifier: MIT
// SIGTERM, SIGHUP and SIGINT (a logout, a closed terminal, Ctrl+C) end the program as closing its
// window does, from the event loop rather than from the signal handler, so that the draft is on
// disk first.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class ExitSignals : public QObject
{
public:
    // `exit` runs on the main thread once one of the signals has come.
    explicit ExitSignals(std::function<void()> exit, QObject *parent = nullptr);
    ~ExitSignals() override;

private:
    void received();

    std::function<void()> m_exit;
    QSocketNotifier *m_notifier = nullptr;
};
