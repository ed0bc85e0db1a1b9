// SPDX-License-Identifier: MIT
// Finding the main window's menu items by their designer names, as the tests name them.
#pragma once

#include "MainWindow.h"

#include <QAction>
#include <QMenuBar>
#include <QString>

namespace MenuItems {

// The item (for a menu, its menu's own item) of that designer name; null when none bears it.
inline QAction *menuItem(const MainWindow *window, const QString &objectName)
{
    return window->menuBar()->findChild<QAction *>(objectName);
}

} // namespace MenuItems
