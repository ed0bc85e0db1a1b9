// SPDX-License-Identifier: MIT
// Turns a key press into its chord code. A chord belongs to the physical key and its modifiers,
// not to the character that the key types under the current layout: Shift with the 2 key is one
// chord whether it types a double-quote mark (gb) or "@" (us).
#pragma once

#include <QtGlobal>
#include <qnamespace.h>

class QKeyEvent;

namespace KeyIdentity {

// The virtual-key code of a physical key, from the keycode that X11 and Wayland report (the
// Linux input code plus 8); 0 for modifier keys and keys that no chord can use.
quint8 virtualKeyFromNativeScanCode(quint32 nativeScanCode);

// Fallback for platforms that report no scan code (the offscreen platform, simulated events):
// the key is taken from the Qt key code, and a shifted symbol stands for the main-row key that
// types it on the gb or us layout ("<" is the comma key, '"' and "@" the 2 key, "&" the 7 key).
quint8 virtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers);

// The chord code of a key press (virtual-key code plus the Shift, Ctrl and Alt bits), or 0 when
// the key cannot form a chord. Uses the scan code where the platform gives one.
quint16 chordForKeyEvent(const QKeyEvent &event);

// Whether this run's platform gives scan codes that virtualKeyFromNativeScanCode understands.
bool platformHasScanCodes();

} // namespace KeyIdentity
