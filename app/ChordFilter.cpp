// SPDX-License-Identifier: MIT
#include "ChordFilter.h"

#include "MainWindow.h"
#include "InsertDialog.h"
#include "KeyIdentity.h"
#include "MenuTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool isProgramWindow(const QWidget *window, const MainWindow *mainWindow)
{
    return window == mainWindow || qobject_cast<const InsertDialog *>(window) != nullptr;
}

} // namespace

bool ChordFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // A key reaches the window object first and then the focused widget; look at it once.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !isProgramWindow(widget->window(), m_mainWindow))
        return false;
    // While a modal box or an open menu or list has the keyboard, chords do nothing.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const MenuTable::Entry *entry = MenuTable::findChord(KeyIdentity::chordForKeyEvent(*static_cast<QKeyEvent *>(event)));
    if (!entry)
        return false;
    m_mainWindow->runCommand(entry->command);
    return true;
}
