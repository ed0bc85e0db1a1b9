// SPDX-License-Identifier: MIT
#include "ActivationHistory.h"

#include <QGuiApplication>

// Fed by the application's focus changes, it keeps guarded pointers with the newest at the end,
// and the lookup walks them backwards; the application object must exist first.
ActivationHistory::ActivationHistory(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ActivationHistory::record);
}

void ActivationHistory::record(QWindow *window)
{
    if (!window)
        return;
    m_windows.removeAll(window);
    // A destroyed window leaves a null pointer behind, so dropping those keeps the list from
    // growing.
    m_windows.removeAll(nullptr);
    m_windows.append(window);
}

QWindow *ActivationHistory::latestOtherThan(const QWindow *window) const
{
    for (auto it = m_windows.crbegin(); it != m_windows.crend(); ++it) {
        QWindow *candidate = *it;
        if (candidate && candidate != window && candidate->isVisible() && candidate->type() != Qt::Popup &&
            candidate->type() != Qt::ToolTip)
            return candidate;
    }
    return nullptr;
}
