// SPDX-License-Identifier: MIT
// The main menu as one constant table: the menu bar, the chords shown in it and the chords matched
// by the key dispatch all come from these rows, so they can never disagree.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QtGlobal>
#include <span>

namespace MenuTable {

// A chord code: the key's virtual-key code in the low byte plus these modifier bits.
inline constexpr quint16 ShiftBit = 0x2000;
inline constexpr quint16 CtrlBit = 0x4000;
inline constexpr quint16 AltBit = 0x8000;

// Virtual-key codes of the keys that chords use besides letters and main-row digits, whose codes
// are their upper-case letter or digit.
inline constexpr quint8 VkReturn = 0x0D;
inline constexpr quint8 VkComma = 0xBC;
inline constexpr quint8 VkPeriod = 0xBE;
inline constexpr quint8 VkF1 = 0x70; // F1 to F12 follow on
inline constexpr quint8 VkF3 = VkF1 + 2;
inline constexpr quint8 VkF7 = VkF1 + 6;
inline constexpr quint8 VkF8 = VkF1 + 7;
// The key right of 0 that types "=" and, with Shift, "+" on the gb and us layouts; the key that
// types "-" beside it; the keypad's plus and minus.
inline constexpr quint8 VkEqualPlus = 0xBB;
inline constexpr quint8 VkMinus = 0xBD;
inline constexpr quint8 VkAdd = 0x6B;
inline constexpr quint8 VkSubtract = 0x6D;
inline constexpr quint8 VkF12 = VkF1 + 11;

enum class Command {
    None,
    New, Open, Save, SaveAs, UnsavedDrafts, Exit,
    Undo, Redo, Cut, Copy, Paste, Delete, SelectAll, Find, FindNext, FindPrevious, Replace, GoToLine,
    ArticleHeader, Link, Advanced, Bold, Italics, Underlined, CenterText,
    NormalImage, ImageMap, ImageMapLink, Table, NewRow, NewCell,
    Paragraph, LineBreak, SoftBreak, HorizontalRule, PreformattedText, Space,
    EntityLt, EntityGt, EntityQuot, EntityAmp, RawLt, RawGt, RawQuot, RawAmp,
    About,
    CheckSpelling, NextMisspelling, PreviousMisspelling,
    ProblemsList, NextProblem, PreviousProblem, GoToMatchingTag,
    NewWindow, OpenInNewWindow, KeysAndCommands,
    LineNumbers, HighlightCurrentLine, WordWrap, ZoomIn, ZoomOut, NormalSize,
    Print, ExportPdf, Preview,
    // Menus that the program sets up or fills as it runs; they run nothing themselves.
    SpellingMenu, LanguageMenu, RecentMenu,
};

enum class Kind { Menu, Item, Separator };

struct Entry {
    int depth;              // 0 for the menus of the menu bar, +1 for each submenu level
    Kind kind;
    const char *objectName; // the designer's name of the item
    const char *caption;    // with '&' marking the access key, "&&" for a literal ampersand
    quint16 chord;          // 0 when the item has none
    Command command;        // None for separators, reserved chords and most menus
    bool hidden;            // hides the item and everything below it
    // A key that the menu shows for the item although it is no chord: the focused control keeps
    // it (the platform's binding, as Redo is Ctrl+Shift+Z on some desktops and Ctrl+Y on others).
    QKeySequence::StandardKey shownKey = QKeySequence::UnknownKey;
};

// Every menu, item and separator in menu order: depth first, each item before its submenu.
std::span<const Entry> entries();

// The first entry in menu order whose chord is the given one, hidden entries included; null when
// no entry has it.
const Entry *findChord(quint16 chord);

// The chord as the menu shows it: "Shift+", "Ctrl+", "Alt+", then the key's name ("B", "Enter",
// "F3"). Shift with the "=" key is shown as the "+" that it types: "Ctrl++".
QString chordText(quint16 chord);

} // namespace MenuTable
