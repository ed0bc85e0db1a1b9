// SPDX-License-Identifier: MIT
#include "KeyIdentity.h"

#include "MenuTable.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace KeyIdentity {

namespace {

// Linux input codes, as in <linux/input-event-codes.h>; X11 and Wayland keycodes are these plus 8.
constexpr quint32 XkbOffset = 8;

// Input codes number the keys by their place on the board, while the result for a letter or digit
// is its ASCII capital or digit. Each letter row is therefore a string indexed by the distance
// from the row's first code: 48 gives bottomRow[4], 'B'. The letters are those of the QWERTY
// places, whatever the layout types there. 0 means that the key forms no chord.
quint8 virtualKeyFromInputCode(quint32 code)
{
    static constexpr char qwertyRow[] = "QWERTYUIOP";  // input codes 16..25
    static constexpr char homeRow[] = "ASDFGHJKL";     // 30..38
    static constexpr char bottomRow[] = "ZXCVBNM";     // 44..50
    if (code >= 2 && code <= 10)
        return quint8('1' + (code - 2));
    // The 0 key comes after 9 on the board but before '1' in ASCII, so the sum above cannot cover
    // it.
    if (code == 11)
        return '0';
    if (code >= 16 && code <= 25)
        return quint8(qwertyRow[code - 16]);
    if (code >= 30 && code <= 38)
        return quint8(homeRow[code - 30]);
    if (code >= 44 && code <= 50)
        return quint8(bottomRow[code - 44]);
    // Only ten function keys run on without a gap: 59 gives 0x70 and 68 gives 0x79. F11 and F12
    // have codes far from these and stand in the switch.
    if (code >= 59 && code <= 68) // F1..F10
        return quint8(0x70 + (code - 59));
    switch (code) {
    case 1: return 0x1B;   // Esc
    case 12: return MenuTable::VkMinus;
    case 13: return MenuTable::VkEqualPlus;
    case 14: return 0x08;  // Backspace
    case 15: return 0x09;  // Tab
    case 26: return 0xDB;  // left bracket
    case 27: return 0xDD;  // right bracket
    case 28: return MenuTable::VkReturn;
    case 39: return 0xBA;  // semicolon
    case 40: return 0xDE;  // apostrophe
    case 41: return 0xC0;  // grave
    case 43: return 0xDC;  // backslash (gb: hash)
    case 51: return MenuTable::VkComma;
    case 52: return MenuTable::VkPeriod;
    case 53: return 0xBF;  // slash
    case 57: return 0x20;  // Space
    case 74: return MenuTable::VkSubtract; // keypad minus
    case 78: return MenuTable::VkAdd;      // keypad plus
    case 86: return 0xE2;  // the extra key left of Z (gb: backslash)
    case 87: return 0x7A;  // F11
    case 88: return 0x7B;  // F12
    // Keypad Enter shares the main key's code, so both reach the same chords, whereas keypad plus
    // and minus keep codes of their own, which the menu table lists apart.
    case 96: return MenuTable::VkReturn; // keypad Enter
    case 102: return 0x24; // Home
    case 103: return 0x26; // Up
    case 104: return 0x21; // Page Up
    case 105: return 0x25; // Left
    case 106: return 0x27; // Right
    case 107: return 0x23; // End
    case 108: return 0x28; // Down
    case 109: return 0x22; // Page Down
    case 110: return 0x2D; // Insert
    case 111: return 0x2E; // Delete
    default: return 0;     // modifiers, keypad digits and the rest form no chord here
    }
}

} // namespace

quint8 virtualKeyFromNativeScanCode(quint32 nativeScanCode)
{
    // The subtraction is unsigned and would wrap round to a huge code for anything below the
    // offset.
    if (nativeScanCode < XkbOffset)
        return 0;
    return virtualKeyFromInputCode(nativeScanCode - XkbOffset);
}

quint8 virtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Qt's codes for the letters and digits equal their ASCII values, which are also the
    // virtual-key codes, so a cast is enough.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return quint8(qtKey);
    // Keypad digits give 0 here as they do by scan code, so that Ctrl with keypad 0 is not taken
    // for Ctrl+0.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? 0 : quint8(qtKey);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return quint8(MenuTable::VkF1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    // Qt reports the shifted symbol, so Shift+7 arrives as an ampersand and is turned back into
    // '7'. The Shift itself is not lost: chordForKeyEvent adds it from the event's modifiers.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_QuoteDbl: return '2'; // gb
    case Qt::Key_At: return '2';       // us
    case Qt::Key_sterling: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return (modifiers & Qt::KeypadModifier) ? 0 : '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Comma:
    case Qt::Key_Less: return MenuTable::VkComma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return (modifiers & Qt::KeypadModifier) ? 0 : MenuTable::VkPeriod;
    case Qt::Key_Equal: return MenuTable::VkEqualPlus;
    // Shift with the "=" key arrives as a plus too; only the keypad modifier tells it from the
    // keypad's own key.
    case Qt::Key_Plus: return (modifiers & Qt::KeypadModifier) ? MenuTable::VkAdd : MenuTable::VkEqualPlus;
    case Qt::Key_Minus: return (modifiers & Qt::KeypadModifier) ? MenuTable::VkSubtract : MenuTable::VkMinus;
    case Qt::Key_Underscore: return MenuTable::VkMinus;
    case Qt::Key_Return:
    case Qt::Key_Enter: return MenuTable::VkReturn;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, a key code of its own, though it is the same physical key.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}

bool platformHasScanCodes()
{
    // Worked out on the first call and kept for the run, so that call must come after the
    // application object exists, when the platform's name is known. The prefix test also takes in
    // names such as "wayland-egl".
    static const bool hasThem = [] {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    }();
    return hasThem;
}

quint16 chordForKeyEvent(const QKeyEvent &event)
{
    // Events made by the program itself or by test tools may carry no scan code even on X11.
    const quint8 key = (platformHasScanCodes() && event.nativeScanCode() != 0)
                           ? virtualKeyFromNativeScanCode(event.nativeScanCode())
                           : virtualKeyFromQtKey(event.key(), event.modifiers());
    // Leaving before the modifier bits are added keeps a press of Ctrl alone from becoming a chord
    // made of nothing but bits.
    if (key == 0)
        return 0;
    // The key fills the low byte and the modifiers are set as bits beside it. Ctrl+B on X11 has
    // scan code 56, input code 48 and key 'B', and with CtrlBit it equals the Bold entry's chord.
    // Other modifiers, such as the keypad's or Meta, are left out, so they make no difference to
    // the lookup.
    quint16 chord = key;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier)
        chord |= MenuTable::ShiftBit;
    if (modifiers & Qt::ControlModifier)
        chord |= MenuTable::CtrlBit;
    if (modifiers & Qt::AltModifier)
        chord |= MenuTable::AltBit;
    return chord;
}

} // namespace KeyIdentity
