// SPDX-License-Identifier: MIT
#include "MenuTable.h"

#include <array>

namespace MenuTable {

namespace {

// Packs each menu row's chord into one number at compile time, then serves the rows to callers,
// finds a row by its chord and spells a chord out as text. Row order carries meaning twice:
// together with the depth it gives the tree, and it decides which row wins when two share a chord.
// A chord of 0 stands for "no chord" throughout, so both the search and the text treat it
// separately. Nothing here changes at run time, so the rows can be read at any moment and pointers
// to them stay valid.
constexpr quint16 ctrl(char key) { return CtrlBit | quint8(key); }
// The key must be an upper-case letter or a digit, since that is its virtual-key code: 'F' is
// 0x46, so the result is 0x6046. A lower-case letter would give a different code and never match a
// key press.
constexpr quint16 ctrlShift(char key) { return CtrlBit | ShiftBit | quint8(key); }

using K = Kind;
using C = Command;
using S = QKeySequence::StandardKey;

constexpr std::array table{
    Entry{0, K::Menu, "File1", "&File", 0, C::None, false},
    Entry{1, K::Item, "N2", "&New", ctrl('N'), C::New, false},
    // A window of its own is a program of its own, with drafts of its own. No chord: the usual
    // one, Ctrl+Shift+N, is reserved.
    Entry{1, K::Item, "NewWindow1", "New &Window", 0, C::NewWindow, false},
    Entry{1, K::Item, "Open1", "&Open...", ctrl('O'), C::Open, false},
    // The articles last opened or saved, which the main window lists when the menu opens.
    Entry{1, K::Menu, "OpenRecent1", "Open &Recent", 0, C::RecentMenu, false},
    Entry{1, K::Item, "OpenInNewWindow1", "Open &in New Window...", 0, C::OpenInNewWindow, false},
    Entry{1, K::Item, "Save2", "&Save", ctrl('S'), C::Save, false},
    Entry{1, K::Item, "Save1", "Save As...", 0, C::SaveAs, false},
    Entry{1, K::Item, "UnsavedDrafts1", "Unsaved &Drafts...", 0, C::UnsavedDrafts, false},
    Entry{1, K::Separator, "PrintSeparator1", "-", 0, C::None, false},
    // The proof of the article as the preview renders it, or its raw text, from the text shown.
    Entry{1, K::Item, "Print1", "&Print...", ctrl('P'), C::Print, false},
    Entry{1, K::Item, "ExportPdf1", "&Export as PDF...", 0, C::ExportPdf, false},
    Entry{1, K::Separator, "Exit1", "-", 0, C::None, false},
    Entry{1, K::Item, "Exit2", "E&xit", 0, C::Exit, false},

    // The text area's own editing keys stay its own, so these items show them and bear no chord.
    // Select All shows none: Ctrl+A is the Article Header chord.
    Entry{0, K::Menu, "Edit1", "&Edit", 0, C::None, false},
    Entry{1, K::Item, "Undo1", "&Undo", 0, C::Undo, false, S::Undo},
    Entry{1, K::Item, "Redo1", "&Redo", 0, C::Redo, false, S::Redo},
    Entry{1, K::Separator, "N13", "-", 0, C::None, false},
    Entry{1, K::Item, "Cut1", "Cu&t", 0, C::Cut, false, S::Cut},
    Entry{1, K::Item, "Copy1", "&Copy", 0, C::Copy, false, S::Copy},
    Entry{1, K::Item, "Paste1", "&Paste", 0, C::Paste, false, S::Paste},
    Entry{1, K::Item, "Delete1", "&Delete", 0, C::Delete, false},
    Entry{1, K::Item, "SelectAll1", "Select &All", 0, C::SelectAll, false},
    Entry{1, K::Separator, "N14", "-", 0, C::None, false},
    // Ctrl+F and Ctrl+H are Advanced font style and Horizontal rule: find takes Shift with them.
    Entry{1, K::Item, "Find1", "&Find...", ctrlShift('F'), C::Find, false},
    Entry{1, K::Item, "FindNext1", "Find &Next", VkF3, C::FindNext, false},
    Entry{1, K::Item, "FindPrevious1", "Find Pre&vious", ShiftBit | VkF3, C::FindPrevious, false},
    Entry{1, K::Item, "Replace1", "R&eplace...", ctrlShift('H'), C::Replace, false},
    Entry{1, K::Separator, "N15", "-", 0, C::None, false},
    Entry{1, K::Item, "GotoLine1", "&Go to Line...", ctrl('G'), C::GoToLine, false},
    Entry{1, K::Separator, "N16", "-", 0, C::None, false},
    // The languages are the installed dictionaries, which the main window lists when it runs.
    Entry{1, K::Menu, "Spelling1", "&Spelling", 0, C::SpellingMenu, false},
    Entry{2, K::Item, "CheckSpelling1", "&Check Spelling", 0, C::CheckSpelling, false},
    Entry{2, K::Menu, "Language1", "&Language", 0, C::LanguageMenu, false},
    Entry{2, K::Separator, "N17", "-", 0, C::None, false},
    Entry{2, K::Item, "NextMisspelling1", "&Next Misspelling", VkF7, C::NextMisspelling, false},
    Entry{2, K::Item, "PreviousMisspelling1", "&Previous Misspelling", ShiftBit | VkF7, C::PreviousMisspelling, false},
    // The article check: F8 and Ctrl+6 as the markup editors have them, neither taken by a chord of
    // the commands.
    Entry{1, K::Separator, "N18", "-", 0, C::None, false},
    Entry{1, K::Item, "NextProblem1", "Ne&xt Problem", VkF8, C::NextProblem, false},
    Entry{1, K::Item, "PreviousProblem1", "Previ&ous Problem", ShiftBit | VkF8, C::PreviousProblem, false},
    Entry{1, K::Item, "GoToMatchingTag1", "Go to &Matching Tag", ctrl('6'), C::GoToMatchingTag, false},

    // How the text is shown; none of it changes the article. The text's size takes the chords that
    // every editor of the desktop gives it: Ctrl++ on the "=" key, which Ctrl+= reaches as well (a
    // hidden item carries that one), and the keypad's plus and minus.
    Entry{0, K::Menu, "View1", "&View", 0, C::None, false},
    Entry{1, K::Item, "LineNumbers1", "Line &Numbers", 0, C::LineNumbers, false},
    Entry{1, K::Item, "HighlightCurrentLine1", "&Highlight Current Line", 0, C::HighlightCurrentLine, false},
    Entry{1, K::Item, "WordWrap1", "&Word Wrap", 0, C::WordWrap, false},
    Entry{1, K::Item, "ProblemsList1", "Pro&blems", 0, C::ProblemsList, false},
    // The article rendered beside its text; F12 is no chord of the markup's.
    Entry{1, K::Item, "Preview1", "&Preview", VkF12, C::Preview, false},
    Entry{1, K::Separator, "N19", "-", 0, C::None, false},
    Entry{1, K::Item, "ZoomIn1", "Zoom &In", CtrlBit | ShiftBit | VkEqualPlus, C::ZoomIn, false},
    Entry{1, K::Item, "ZoomOut1", "Zoom &Out", CtrlBit | VkMinus, C::ZoomOut, false},
    Entry{1, K::Item, "NormalSize1", "Normal &Size", ctrl('0'), C::NormalSize, false},
    Entry{1, K::Item, "ZoomIn2", "Zoom In", CtrlBit | VkEqualPlus, C::ZoomIn, true},
    Entry{1, K::Item, "ZoomIn3", "Zoom In", CtrlBit | VkAdd, C::ZoomIn, true},
    Entry{1, K::Item, "ZoomOut2", "Zoom Out", CtrlBit | VkSubtract, C::ZoomOut, true},

    Entry{0, K::Menu, "Insert1", "&Insert", 0, C::None, false},
    Entry{1, K::Item, "ArticleHeader1", "Article Header", ctrl('A'), C::ArticleHeader, false},
    Entry{1, K::Item, "Link1", "Link", ctrl('L'), C::Link, false},
    Entry{1, K::Menu, "FontStyle1", "Font Style", 0, C::None, false},
    Entry{2, K::Item, "Advanced1", "Advanced", ctrl('F'), C::Advanced, false},
    Entry{2, K::Separator, "N1", "-", 0, C::None, false},
    Entry{2, K::Item, "Bold1", "Bold", ctrl('B'), C::Bold, false},
    Entry{2, K::Item, "Italics1", "Italics", ctrl('I'), C::Italics, false},
    Entry{2, K::Item, "Underlined1", "Underlined", ctrl('U'), C::Underlined, false},
    Entry{2, K::Separator, "N3", "-", 0, C::None, false},
    Entry{2, K::Item, "Centertext1", "Center text", 0, C::CenterText, false},
    Entry{1, K::Menu, "Image1", "Image", 0, C::None, false},
    Entry{2, K::Item, "NormalImage1", "Normal Image", 0, C::NormalImage, false},
    Entry{2, K::Menu, "ImageMap1", "ImageMap", 0, C::None, false},
    Entry{3, K::Item, "ImageMap2", "ImageMap", 0, C::ImageMap, false},
    Entry{3, K::Item, "ImageMapLink1", "ImageMap Link", 0, C::ImageMapLink, false},
    Entry{1, K::Menu, "Tabe1", "Table", 0, C::None, false},
    Entry{2, K::Item, "Table1", "Table", ctrl('T'), C::Table, false},
    Entry{2, K::Item, "NewRow1", "New Row", 0, C::NewRow, false},
    Entry{2, K::Item, "NewCell1", "New Cell", 0, C::NewCell, false},
    Entry{1, K::Menu, "Break1", "Page Break", 0, C::None, false},
    Entry{2, K::Item, "Paragraph1", "Paragraph", CtrlBit | VkReturn, C::Paragraph, false},
    Entry{2, K::Item, "LineBreak1", "Line Break", ShiftBit | VkReturn, C::LineBreak, false},
    Entry{2, K::Item, "SoftBreak1", "Soft Break", 0, C::SoftBreak, false},
    Entry{1, K::Item, "HorizontalRule1", "Horizontal Rule", ctrl('H'), C::HorizontalRule, false},
    Entry{1, K::Item, "PreformattedText1", "Preformatted Text", 0, C::PreformattedText, false},
    Entry{1, K::Item, "Space1", "Space", 0, C::Space, false},
    // Never shown: its items only carry the chords of the markup characters and the reserved
    // chords, which must still take part in the lookup in menu order.
    Entry{1, K::Menu, "SpecialCharacters1", "Special Characters", 0, C::None, true},
    Entry{2, K::Menu, "Tags1", "Tags", 0, C::None, false},
    Entry{3, K::Item, "N9", "<", CtrlBit | VkComma, C::RawLt, false},
    Entry{3, K::Item, "N10", ">", CtrlBit | VkPeriod, C::RawGt, false},
    Entry{3, K::Item, "N11", "\"", ctrl('2'), C::RawQuot, false},
    Entry{3, K::Item, "N12", "&&", ctrl('7'), C::RawAmp, false},
    Entry{2, K::Separator, "N8", "-", 0, C::None, false},
    Entry{2, K::Item, "N4", "<", ShiftBit | VkComma, C::EntityLt, false},
    Entry{2, K::Item, "N5", ">", ShiftBit | VkPeriod, C::EntityGt, false},
    Entry{2, K::Item, "N6", "\"", ShiftBit | quint8('2'), C::EntityQuot, false},
    Entry{2, K::Item, "N7", "&&", ShiftBit | quint8('7'), C::EntityAmp, false},
    // Reserved chords: they match, so the key is used up, and do nothing else.
    Entry{2, K::Item, "SodAll1", "Sod All", ctrl('E'), C::None, false},
    Entry{2, K::Item, "SodAll21", "Sod All 2", ctrl('R'), C::None, false},
    Entry{2, K::Item, "SodAll31", "Sod All 3", ctrl('J'), C::None, false},
    Entry{2, K::Item, "SodAll41", "Sod All 4", ctrl('N'), C::None, false},
    Entry{2, K::Item, "SodAll51", "Sod All 5", ctrl('M'), C::None, false},
    Entry{2, K::Item, "SodAll2", "Sod All", ctrlShift('E'), C::None, false},
    Entry{2, K::Item, "SodAll22", "Sod All 2", ctrlShift('R'), C::None, false},
    Entry{2, K::Item, "SodAll32", "Sod All 3", ctrlShift('J'), C::None, false},
    Entry{2, K::Item, "SodAll42", "Sod All 4", ctrlShift('N'), C::None, false},
    Entry{2, K::Item, "SodAll52", "Sod All 5", ctrlShift('M'), C::None, false},
    Entry{2, K::Item, "SodAll3", "Sod All", ctrlShift('L'), C::None, false},
    Entry{2, K::Item, "SodAll23", "Sod All 2", ctrlShift('I'), C::None, false},

    Entry{0, K::Menu, "Help1", "Help", 0, C::None, false},
    Entry{1, K::Item, "KeysAndCommands1", "&Keys and Commands", 0, C::KeysAndCommands, false},
    Entry{1, K::Item, "About1", "About", 0, C::About, false},
};

} // namespace

// The span looks straight into the static table without copying it, so it stays valid for the
// whole run. Pointers returned by findChord point into the same rows.
std::span<const Entry> entries()
{
    return table;
}

// A non-null result does not mean that there is something to run: Ctrl+E finds the SodAll1 row,
// whose command is None. Callers must tell that apart from null, which means that the chord is not
// in the table.
const Entry *findChord(quint16 chord)
{
    // Rows without a chord store 0, so a search for 0 would otherwise return the very first row,
    // the File menu.
    if (chord == 0)
        return nullptr;
    // The whole code must be equal, modifiers included. Ctrl+B is 0x4042 and finds Bold1, while
    // Ctrl+Alt+B is 0xC042 and finds nothing, as no row uses the Alt bit.
    for (const Entry &entry : table) {
        if (entry.chord == chord)
            return &entry;
    }
    return nullptr;
}

QString chordText(quint16 chord)
{
    if (chord == 0)
        return {};
    QString text;
    if (chord & ShiftBit)
        text += QStringLiteral("Shift+");
    if (chord & CtrlBit)
        text += QStringLiteral("Ctrl+");
    if (chord & AltBit)
        text += QStringLiteral("Alt+");
    const quint8 key = chord & 0xFF;
    if (key == VkEqualPlus && (chord & ShiftBit))
        text.remove(QStringLiteral("Shift+"));
    switch (key) {
    case VkEqualPlus:
        return text + ((chord & ShiftBit) ? QLatin1Char('+') : QLatin1Char('='));
    case VkMinus:
        return text + QLatin1Char('-');
    case VkAdd:
        return text + QStringLiteral("Num++");
    case VkSubtract:
        return text + QStringLiteral("Num+-");
    case VkReturn:
        return text + QStringLiteral("Enter");
    case VkComma:
        return text + QLatin1Char(',');
    case VkPeriod:
        return text + QLatin1Char('.');
    default:
        if (key >= VkF1 && key < VkF1 + 12)
            return text + QLatin1Char('F') + QString::number(key - VkF1 + 1);
        return text + QLatin1Char(char(key));
    }
}

} // namespace MenuTable
