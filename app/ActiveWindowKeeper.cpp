// SPDX-License-Identifier: MIT
#include "ActiveWindowKeeper.h"

#include <QApplication>

ActiveWindowKeeper::ActiveWindowKeeper() : m_window(QApplication::activeWindow()) {}

ActiveWindowKeeper::~ActiveWindowKeeper()
{
    // A window that the command hid or the user minimised meanwhile is left as it is.
    if (!m_window || !m_window->isVisible() || m_window->isMinimized() || QApplication::activeWindow() == m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}
