// SPDX-License-Identifier: MIT
// The program's windows in the order in which they were last active, so that a dialog which hides
// while it is active can hand activation to the most recently active of the others, as the
// desktop would if the dialog were closed for good. The set of windows owns the one record.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

class ActivationHistory : public QObject
{
public:
    // Records from now on every window of the program that becomes active.
    explicit ActivationHistory(QObject *parent = nullptr);

    // The most recently active window other than the one given that is shown and can be active
    // (no popup or tooltip), or null.
    QWindow *latestOtherThan(const QWindow *window) const;

private:
    void record(QWindow *window);

    QList<QPointer<QWindow>> m_windows; // most recent last
};
