// SPDX-License-Identifier: MIT
// What screen readers are told about two kinds of control whose stock description in Qt misleads:
// combo boxes, which Qt on Linux names by the value they hold rather than by their caption, and
// menu items that show their chord after a tab, which Qt names with the chord, tab included, and
// gives no key binding.
#pragma once

#include <QString>

namespace AccessibleControls {

// Puts the descriptions below in place of Qt's own for every combo box and every menu item whose
// text holds a tab; may be called more than once. Needs the application object.
void install();

// A caption as a screen reader speaks it: without its access key mark ("&&" stands for one '&').
QString spokenCaption(const QString &caption);
// A menu item's text as a screen reader names it: the spoken caption before the tab.
QString menuItemName(const QString &itemText);
// The key binding that a menu item's text shows after its tab, empty when it shows none.
QString menuItemKeyBinding(const QString &itemText);

} // namespace AccessibleControls
