// SPDX-License-Identifier: MIT
// Finding the program's insert dialogs among the top-level windows by their designer names.
#pragma once

#include "InsertDialog.h"

#include <QApplication>
#include <QString>
#include <QWidget>

namespace InsertDialogs {

// The dialog of that designer name; null when no top-level window bears it.
inline InsertDialog *dialogNamed(const QString &objectName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == objectName)
            return qobject_cast<InsertDialog *>(window);
    }
    return nullptr;
}

} // namespace InsertDialogs
