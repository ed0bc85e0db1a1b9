// SPDX-License-Identifier: MIT
#include "ReferenceModel.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace RefModel {

namespace {

// Keeps an in-memory model of a small markup editor: a text with caret and selection, thirteen
// dialogs, a clipboard, an undo history and a set of files. Keys, menu choices and clicks come in
// through pressKey, chooseMenuItem and the click methods, become commands, and end in
// replaceSelection, typeOver, a file operation or a dialog being shown. A dialog changes the text
// only when OK is pressed, when composeOk builds a tag from its fields and the current selection.
// Text taken in is normalised to CR LF, which the caret movements rely on. Steps whose result the
// model cannot know throw std::logic_error.
const Bytes CrLf = "\r\n";
const Bytes UntitledCaption = "VelloraDTP ;) - <Untitled>";
// This text and the next are compared whole with what ComboBox1 holds, both to decide whether OK
// writes and to choose the tag, so the item list and the comparisons have to share these
// constants.
const Bytes GoBack = "Go back";
const Bytes ExternalAction = "Execute an external action";
const Bytes CommandUrlPrompt = "Type your url in the Command Params box below";
// Marks a caret or anchor whose place the model does not know. It is the largest std::size_t, so
// code must test for it before doing arithmetic or taking a minimum with it.
constexpr std::size_t Unknown = std::size_t(-1);

// The menu's chords, in menu order: the first row that matches a key is the one that acts.
struct ChordRow {
    // The row has no field for Alt because commandForChord refuses a key with Alt before it looks
    // at the rows. Shift and Ctrl must both equal the key's state, so Ctrl+Shift+L does not match
    // the Ctrl+L row and finds the reserved one further down.
    std::uint8_t vk;
    bool shift;
    bool ctrl;
    Command command;
};

constexpr ChordRow ChordRows[] = {
    // File
    {'N', false, true, Command::New},
    {'O', false, true, Command::Open},
    {'S', false, true, Command::Save},
    // Insert
    {'A', false, true, Command::ArticleHeader},
    {'L', false, true, Command::Link},
    {'F', false, true, Command::Advanced},
    {'B', false, true, Command::Bold},
    {'I', false, true, Command::Italics},
    {'U', false, true, Command::Underlined},
    {'T', false, true, Command::Table},
    {Vk::Return, false, true, Command::Paragraph},
    {Vk::Return, true, false, Command::LineBreak},
    {'H', false, true, Command::HorizontalRule},
    // Insert > Special Characters, hidden: Tags first, then the entities, then the reserved chords
    {Vk::Comma, false, true, Command::RawLt},
    {Vk::Period, false, true, Command::RawGt},
    {'2', false, true, Command::RawQuot},
    {'7', false, true, Command::RawAmp},
    {Vk::Comma, true, false, Command::EntityLt},
    {Vk::Period, true, false, Command::EntityGt},
    {'2', true, false, Command::EntityQuot},
    {'7', true, false, Command::EntityAmp},
    {'E', false, true, Command::Reserved},
    {'R', false, true, Command::Reserved},
    {'J', false, true, Command::Reserved},
    {'N', false, true, Command::Reserved}, // never acts: New has Ctrl+N first
    {'M', false, true, Command::Reserved},
    {'E', true, true, Command::Reserved},
    {'R', true, true, Command::Reserved},
    {'J', true, true, Command::Reserved},
    {'N', true, true, Command::Reserved},
    {'M', true, true, Command::Reserved},
    {'L', true, true, Command::Reserved},
    {'I', true, true, Command::Reserved},
};

// Indexed by byte minus 0x80. An entry equal to its own byte, such as 0x0081 at index 1, keeps
// that byte convertible in both directions; all 32 entries differ, so the search back from a
// character is unambiguous.
constexpr std::array<char16_t, 32> HighRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A maxLength of 0 means no limit, and an empty box means that the control stands directly in the
// dialog. The caret starts out unknown, so Home or End has to come before an editing key.
Control lineEdit(const std::string &name, const Bytes &text, std::size_t maxLength = 0, const std::string &box = {})
{
    Control control;
    control.name = name;
    control.kind = ControlKind::LineEdit;
    control.text = text;
    control.maxLength = maxLength;
    control.box = box;
    control.cursor = control.anchor = Unknown;
    return control;
}

// Built on lineEdit so that a combo box has a text and an unknown caret too. The text can be typed
// as well as picked, and so need not be one of the items.
Control combo(const std::string &name, const Bytes &text, std::vector<Bytes> items, const std::string &box = {})
{
    Control control = lineEdit(name, text, 0, box);
    control.kind = ControlKind::Combo;
    control.items = std::move(items);
    return control;
}

Control simple(const std::string &name, ControlKind kind, bool checked = false, const std::string &box = {})
{
    Control control;
    control.name = name;
    control.kind = kind;
    control.checked = checked;
    control.box = box;
    return control;
}

Control disabled(Control control)
{
    control.enabled = false;
    return control;
}

// About is the one dialog made without CancelBtn, which fits dialogKey: Esc does nothing there.
std::vector<Control> frame(bool cancel = true)
{
    std::vector<Control> controls{simple("OKBtn", ControlKind::Button)};
    if (cancel)
        controls.push_back(simple("CancelBtn", ControlKind::Button));
    return controls;
}

void append(std::vector<Control> &controls, std::initializer_list<Control> more)
{
    controls.insert(controls.end(), more.begin(), more.end());
}

// The dialogs as they are created at start-up.
Dialog makeDialog(Window window)
{
    Dialog dialog;
    dialog.window = window;
    std::vector<Control> &c = dialog.controls;
    switch (window) {
    case Window::Main:
        break;
    case Window::ArticleHeader:
        c = frame();
        append(c, {lineEdit("arttitle", ""), lineEdit("artauth", ""), lineEdit("artscheme", "default"),
                   simple("CheckBox1", ControlKind::CheckBox), simple("CheckBox2", ControlKind::CheckBox)});
        dialog.focus = "arttitle";
        break;
    // The braces give the local variable a scope of its own, since a later case label may not jump
    // past its initialisation.
    case Window::FontStyle: {
        c = frame();
        Control size = lineEdit("fontsize", "14 ");
        size.kind = ControlKind::DigitMask;
        // The field is exactly as long as its mask: "14 " is three positions, of which the last is
        // blank. Esc puts textOnFocus back, so it starts equal to the text.
        size.textOnFocus = size.text;
        append(c, {combo("fontname", "Default",
                         {"Default", "base", "s1", "s2", "s3", "\"normal text\"", "code", "comment"}),
                   size, lineEdit("fontcol", "FFFFFF", 6)});
        dialog.focus = "fontname";
        break;
    }
    case Window::Paragraph:
        c = frame();
        append(c, {combo("paraline", "Left", {"Left", "Center", "Right", "Justify"}), lineEdit("indent", "0", 3),
                   lineEdit("paraspacing", "0", 3)});
        dialog.hasLetter = true;
        // The letter has to agree with the combo box's starting text, here "Left", because
        // afterTextChange sets it only when the text changes. The image dialogs pair "Bottom" with
        // "b" in the same way.
        dialog.letter = "l";
        dialog.focus = "paraline";
        break;
    case Window::Spacing:
        c = frame();
        append(c, {lineEdit("space", "0", 3)});
        dialog.focus = "space";
        break;
    case Window::Rule:
        c = frame();
        append(c, {lineEdit("hrcol", "FFFFFF", 6)});
        dialog.focus = "hrcol";
        break;
    case Window::Image:
    case Window::Imagemap:
        c = frame();
        append(c, {lineEdit("imgfile", "example.jpg"), combo("imgline", "Bottom", {"Left", "Top", "Right", "Bottom"}),
                   lineEdit("spaceleft", "0", 3), lineEdit("spaceright", "0", 3), lineEdit("spacetop", "0", 3),
                   lineEdit("spaceb", "0", 3)});
        dialog.hasLetter = true;
        dialog.letter = "b";
        dialog.focus = "imgfile";
        break;
    case Window::ImagemapLink:
    // The two link dialogs share most of their controls but not all: Link has the two colours
    // lnkcol and viscol, ImagemapLink has a position and a size instead. composeOk reads the
    // differing fields only for the window that has them, as a missing name makes it throw.
    case Window::Link: {
        c = frame();
        append(c, {simple("linkcmd", ControlKind::Radio, false), simple("linkart", ControlKind::Radio, true),
                   simple("GroupBox4", ControlKind::GroupBox), simple("Label1", ControlKind::Label, false, "GroupBox4"),
                   lineEdit("url", "", 0, "GroupBox4"), lineEdit("desc", "", 0, "GroupBox4")});
        if (window == Window::Link)
            append(c, {lineEdit("lnkcol", "FFFFFF", 6, "GroupBox4")});
        append(c, {lineEdit("Edit1", "FFFFFF", 6, "GroupBox4")});
        if (window == Window::Link) {
            append(c, {lineEdit("viscol", "FFFFFF", 6, "GroupBox4")});
        } else {
            append(c, {lineEdit("xcoord", "0", 3, "GroupBox4"), lineEdit("ycoord", "0", 3, "GroupBox4"),
                       lineEdit("width", "0", 3, "GroupBox4"), lineEdit("height", "0", 3, "GroupBox4")});
        }
        // GroupBox1 itself starts enabled while the controls in it start disabled one by one.
        // checkRadio later switches the box, Label5 and ComboBox1; the remaining ones follow the
        // text of ComboBox1.
        append(c, {simple("GroupBox1", ControlKind::GroupBox),
                   disabled(simple("Label5", ControlKind::Label, false, "GroupBox1")),
                   disabled(combo("ComboBox1", GoBack, {GoBack, ExternalAction}, "GroupBox1")),
                   disabled(simple("Label6", ControlKind::Label, false, "GroupBox1")),
                   disabled(simple("Label7", ControlKind::Label, false, "GroupBox1")),
                   disabled(simple("Label8", ControlKind::Label, false, "GroupBox1")),
                   disabled(lineEdit("xternalparam", "http://www.", 0, "GroupBox1"))});
        dialog.focus = window == Window::Link ? "OKBtn" : "url";
        break;
    }
    case Window::Table:
        c = frame();
        append(c, {lineEdit("TWidth", "0", 3), lineEdit("TBcol", "FFFFFF", 6), lineEdit("TShadow", "FFFFFF", 6),
                   lineEdit("THspacing", "0", 3), lineEdit("TVspacing", "0", 3), lineEdit("TOutspace", "0", 3)});
        dialog.focus = "OKBtn";
        break;
    case Window::Row:
    case Window::Cell:
        c = frame();
        append(c, {lineEdit("Edit1", "0", 3)});
        dialog.focus = "OKBtn";
        break;
    case Window::About:
        c = frame(false);
        dialog.focus = "OKBtn";
        break;
    }
    return dialog;
}

// A digit field as the program reads it: its positions without the trailing blanks.
Bytes digitFieldText(const Bytes &positions)
{
    // Only blanks at the end go: "14 " reads as "14", but " 4 " keeps its leading blank and reads
    // as " 4". A field of blanks alone reads as empty, so its attribute is left out of the tag.
    Bytes text = positions;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

// Code page ----------------------------------------------------------------------------------------

char32_t characterOfByte(unsigned char byte)
{
    // Bytes outside 0x80 to 0x9F are their own character code. For example 0x93 takes index 0x13,
    // which is 19, and gives U+201C, while 0xE9 gives U+00E9.
    if (byte >= 0x80 && byte < 0xA0)
        return HighRange[byte - 0x80];
    return byte;
}

std::optional<unsigned char> byteOfCharacter(char32_t character)
{
    // The range 0x80 to 0x9F must be left to the table below. U+0081 is found there and gives
    // 0x81, but U+0085 is not in it and gives nothing, because byte 0x85 belongs to U+2026.
    if (character < 0x80 || (character >= 0xA0 && character < 0x100))
        return static_cast<unsigned char>(character);
    for (int i = 0; i < 32; ++i) {
        if (HighRange[i] == character)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

// Chords -------------------------------------------------------------------------------------------

Command commandForChord(const Key &key)
{
    // A key without a virtual key code can only be text, and Alt takes a key out of the running
    // for each chord.
    if (key.vk == 0 || key.alt)
        return Command::None;
    for (const ChordRow &row : ChordRows) {
        if (row.vk == key.vk && row.shift == key.shift && row.ctrl == key.ctrl)
            return row.command;
    }
    return Command::None;
}

// The names become part of the keys in the events counter, so changing one also changes the key
// under which runCommand counts that command. The value after the switch covers a number that is
// none of the listed commands.
const char *commandName(Command command)
{
    switch (command) {
    case Command::None:
        return "none";
    case Command::Reserved:
        return "reserved";
    case Command::New:
        return "File > New";
    case Command::Open:
        return "File > Open";
    case Command::Save:
        return "File > Save";
    case Command::SaveAs:
        return "File > Save As";
    case Command::ArticleHeader:
        return "Insert > Article Header";
    case Command::Link:
        return "Insert > Link";
    case Command::Advanced:
        return "Insert > Font Style > Advanced";
    case Command::Bold:
        return "Insert > Font Style > Bold";
    case Command::Italics:
        return "Insert > Font Style > Italics";
    case Command::Underlined:
        return "Insert > Font Style > Underlined";
    case Command::CenterText:
        return "Insert > Font Style > Center text";
    case Command::NormalImage:
        return "Insert > Image > Normal Image";
    case Command::ImageMap:
        return "Insert > Image > ImageMap > ImageMap";
    case Command::ImageMapLink:
        return "Insert > Image > ImageMap > ImageMap Link";
    case Command::Table:
        return "Insert > Table > Table";
    case Command::NewRow:
        return "Insert > Table > New Row";
    case Command::NewCell:
        return "Insert > Table > New Cell";
    case Command::Paragraph:
        return "Insert > Page Break > Paragraph";
    case Command::LineBreak:
        return "Insert > Page Break > Line Break";
    case Command::SoftBreak:
        return "Insert > Page Break > Soft Break";
    case Command::HorizontalRule:
        return "Insert > Horizontal Rule";
    case Command::PreformattedText:
        return "Insert > Preformatted Text";
    case Command::Space:
        return "Insert > Space";
    case Command::EntityLt:
        return "&lt;";
    case Command::EntityGt:
        return "&gt;";
    case Command::EntityQuot:
        return "&quot;";
    case Command::EntityAmp:
        return "&amp;";
    case Command::RawLt:
        return "raw <";
    case Command::RawGt:
        return "raw >";
    case Command::RawQuot:
        return "raw double-quote";
    case Command::RawAmp:
        return "raw &";
    case Command::About:
        return "Help > About";
    }
    return "?";
}

const char *windowObjectName(Window window)
{
    // Looked up by the window's number, so the order of the names has to follow the order of the
    // Window values. OK and Cancel are counted under these names.
    static const char *const names[WindowCount] = {
        "Form1",       "OKRightDlg",  "OKRightDlg1", "OKRightDlg2", "OKRightDlg3",  "OKRightDlg4",  "OKRightDlg5",
        "OKRightDlg6", "OKRightDlg7", "OKRightDlg8", "OKRightDlg9", "OKRightDlg10", "OKRightDlg11", "OKRightDlg12",
    };
    return names[int(window)];
}

// Dialog -------------------------------------------------------------------------------------------

Control *Dialog::find(const std::string &name)
{
    // Names are unique only within one dialog: Edit1 occurs in the link, row and cell dialogs. A
    // name that is not there gives null, which callers have to check unless makeDialog is sure to
    // have created the control.
    for (Control &control : controls) {
        if (control.name == name)
            return &control;
    }
    return nullptr;
}

const Control *Dialog::find(const std::string &name) const
{
    // Casting const away is sound here because the other overload only searches, and the result is
    // handed out as const again.
    return const_cast<Dialog *>(this)->find(name);
}

// Model --------------------------------------------------------------------------------------------

ReferenceModel::ReferenceModel(Bytes folder) : m_folder(std::move(folder))
{
    caption = UntitledCaption;
    title = "Vellora DTP ;)";
    // With an empty folder nothing is added, and writeFile then fails for a path until its folder
    // is in the set.
    if (!m_folder.empty())
        folders.insert(m_folder);
    // The history runs from the window active longest ago to the latest one. Main goes in first so
    // that hideDialog finds it when no other dialog is visible.
    history.push_back(Window::Main);
    // Starts at 1 because Main gets no entry, which puts the dialog of window w at index w - 1.
    // The dialogs are made once and live as long as the model.
    for (int w = 1; w < WindowCount; ++w)
        dialogs.push_back(makeDialog(Window(w)));
}

Bytes ReferenceModel::attrPart(const Bytes &name, const Bytes &value)
{
    // An empty value drops the whole attribute, leading space included, while "0" is a value like
    // others: "left" with "0" gives " left=0". The value is written as it stands, without quotes
    // or escaping.
    return value.empty() ? Bytes() : " " + name + "=" + value;
}

Bytes ReferenceModel::quotedAttrPart(const Bytes &name, const Bytes &value)
{
    return value.empty() ? Bytes() : " " + name + "=\"" + value + "\"";
}

Bytes ReferenceModel::withCrLfBreaks(const Bytes &bytes)
{
    Bytes out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A CR followed by LF is one break, and the extra step over the LF keeps it from being
        // counted twice. "a\rb\nc\r\nd" has three breaks and comes out as "a\r\nb\r\nc\r\nd";
        // "\n\r" is two breaks. Text that already has only CR LF passes unchanged, so applying
        // this again does no harm.
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out += CrLf;
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

Bytes ReferenceModel::bareName(const Bytes &path)
{
    // Without a slash the path is already a bare name; with one at the very end the result is
    // empty.
    const std::size_t slash = path.rfind('/');
    return slash == Bytes::npos ? path : path.substr(slash + 1);
}

Bytes ReferenceModel::errorBoxText(const Bytes &message)
{
    // A full stop is added when the last byte is above '.' in value, which covers letters, digits
    // and bytes from 0x80 up: "Cannot open file /a.txt" gets one. A message ending in '.' or ')'
    // stays as it is. The comparison is unsigned because char may be signed, and a high byte would
    // then count as negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::string ReferenceModel::focusName() const
{
    return active == Window::Main ? std::string("Memo1") : dialog(active).focus;
}

bool ReferenceModel::isEnabled(Window window, const std::string &name) const
{
    const Dialog &d = dialog(window);
    // Follows the chain of boxes outwards: a control counts as enabled only when it and each box
    // around it are. xternalparam may be enabled in itself and still be out of reach while
    // GroupBox1 is disabled. A name that does not exist gives true, so callers check for that
    // themselves.
    const Control *control = d.find(name);
    while (control) {
        if (!control->enabled)
            return false;
        control = control->box.empty() ? nullptr : d.find(control->box);
    }
    return true;
}

std::size_t ReferenceModel::previousPosition(std::size_t position) const
{
    if (position == 0)
        return 0;
    // A CR LF pair counts as one step, so the caret does not stop between the two. In "ab\r\n" the
    // position before 4 is 2, and the one before 2 is 1.
    if (position >= 2 && text.compare(position - 2, 2, CrLf) == 0)
        return position - 2;
    return position - 1;
}

std::size_t ReferenceModel::nextPosition(std::size_t position) const
{
    if (position >= text.size())
        return text.size();
    // compare() stops at the end of the text, so a last single byte is compared as one byte and
    // cannot match the pair. In "ab\r\n" position 2 is followed by 4.
    if (text.compare(position, 2, CrLf) == 0)
        return position + 2;
    return position + 1;
}

std::size_t ReferenceModel::lineStart(std::size_t position) const
{
    // Position 0 is handled apart because position - 1 would wrap round and search the whole text.
    // The search starts one before the caret, so a caret right behind a break finds that break: in
    // "ab\r\ncd" both position 4 and position 5 give 4.
    const std::size_t lf = position == 0 ? Bytes::npos : text.rfind('\n', position - 1);
    return lf == Bytes::npos ? 0 : lf + 1;
}

std::size_t ReferenceModel::lineEnd(std::size_t position) const
{
    // The end of a line is the place before its CR, or the end of the text on the last line. In
    // "ab\r\ncd" position 1 gives 2 and position 4 gives 6.
    const std::size_t cr = text.find(CrLf, position);
    return cr == Bytes::npos ? text.size() : cr;
}

Bytes ReferenceModel::selectedText() const
{
    // The anchor may lie before or behind the caret, depending on the direction of the selection,
    // so both ends are sorted first. With both equal the result is empty.
    const std::size_t from = std::min(anchor, caret);
    return text.substr(from, std::max(anchor, caret) - from);
}

void ReferenceModel::replaceSelection(const Bytes &inserted)
{
    // The breaks are made CR LF before the length is taken, since the caret has to land behind
    // what was really written. Inserting "a\nb" at 10 writes four bytes and leaves the caret at 14
    // with nothing selected.
    const Bytes written = withCrLfBreaks(inserted);
    const std::size_t from = std::min(anchor, caret);
    text.replace(from, std::max(anchor, caret) - from, written);
    anchor = caret = from + written.size();
    // An insertion that the area's own undo does not take back, nor anything before it.
    undoSteps.clear();
    undoStepsDone = 0;
}

void ReferenceModel::typeOver(const Bytes &inserted)
{
    // Has to be worked out before the replacement, which makes anchor and caret equal. Nothing
    // selected and nothing to insert is no edit, and then undone steps stay available to Redo.
    const bool changes = anchor != caret || !inserted.empty();
    // replaceSelection forgets the undo history, so it is set aside first and put back afterwards.
    // Without that, each typed key would cost the user the steps before it.
    std::vector<std::optional<BeforeNew>> steps = std::move(undoSteps);
    const std::size_t done = undoStepsDone;
    replaceSelection(inserted);
    undoSteps = std::move(steps);
    undoStepsDone = done;
    if (!changes)
        return;
    // An edit drops what was undone and goes on top, joining the user's edits just before it.
    undoSteps.resize(undoStepsDone);
    // A step with a value is a New and holds the state before it; an empty one stands for a run of
    // the user's edits. Typing, typing, New and typing thus give three steps: edits, New, edits.
    // An empty step on top already covers this edit, so no other is added.
    if (undoSteps.empty() || undoSteps.back())
        undoSteps.emplace_back();
    undoStepsDone = undoSteps.size();
}

bool ReferenceModel::undoKnown() const
{
    // With nothing to undo the outcome is known too: nothing happens. Otherwise the step on top
    // must be a New, as only that holds a state to go back to. Callers ask this first, because
    // undo() throws in the other case.
    return undoStepsDone == 0 || undoSteps[undoStepsDone - 1].has_value();
}

void ReferenceModel::undo()
{
    if (undoStepsDone == 0)
        return;
    if (!undoKnown())
        throw std::logic_error("undo of the user's own typing");
    // The step stays in the list and only the count of done steps goes down, so that redo() can
    // repeat it.
    const std::optional<BeforeNew> &before = undoSteps[--undoStepsDone];
    count("Undo of New");
    text = before->text;
    // The caret goes back where it stood, except that from the very start it goes to the end.
    anchor = caret = before->caret == 0 ? text.size() : before->caret;
    currentFileName = before->currentFileName;
    caption = before->caption;
    title = before->title;
}

void ReferenceModel::redo()
{
    if (undoStepsDone == undoSteps.size())
        return;
    // Whatever lies beyond undoStepsDone is a New, since undo() refuses to step over typing and an
    // edit drops what was undone. Repeating it is therefore just emptying the document again.
    ++undoStepsDone;
    count("Redo of New");
    emptyDocument();
}

void ReferenceModel::emptyDocument()
{
    // The title is left alone, unlike the caption: both New and its Redo keep the one that is set.
    text.clear();
    anchor = caret = 0;
    caption = UntitledCaption;
    currentFileName.clear();
}

void ReferenceModel::count(const std::string &event)
{
    ++events[event];
}

// Windows ------------------------------------------------------------------------------------------

void ReferenceModel::activate(Window window)
{
    if (window != Window::Main && !dialog(window).visible)
        throw std::logic_error("activating a hidden dialog");
    active = window;
    // Taking the window out before adding it at the end keeps it in the history once, at the place
    // of the latest. hideDialog reads the list from that end.
    history.erase(std::remove(history.begin(), history.end(), window), history.end());
    history.push_back(window);
}

void ReferenceModel::showDialog(Window window)
{
    // The dialog must be visible before activate(), which throws for a hidden one. Its fields are
    // not reset, so it comes up with what it held when it was last closed.
    dialog(window).visible = true;
    activate(window);
}

void ReferenceModel::hideDialog(Window window)
{
    Dialog &d = dialog(window);
    // Done first, so that the search for the next window no longer sees this dialog as visible.
    d.visible = false;
    // Whether the focused text field keeps its selection through hiding depends on how its window
    // was last activated, which the toolkit decides; the soak presses Home or End before typing.
    if (Control *focused = d.find(d.focus); focused && focused->isText())
        focused->cursor = focused->anchor = Unknown;
    // Hiding a dialog that is not in front leaves the active window as it is.
    if (active != window)
        return;
    // The topmost of the other visible windows takes over.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (*it != window && (*it == Window::Main || dialog(*it).visible)) {
            // activate() rewrites the history that this loop walks through, which makes its
            // iterators invalid, so the loop has to be left straight after.
            activate(*it);
            return;
        }
    }
    activate(Window::Main);
}

void ReferenceModel::closeBox(Window window)
{
    hideDialog(window);
}

void ReferenceModel::deselect(Control *control)
{
    // Collapses the selection onto the caret and leaves the caret in place. An unknown caret stays
    // unknown, and controls without text are passed over.
    if (control && control->isText() && control->cursor != Unknown)
        control->anchor = control->cursor;
}

void ReferenceModel::focusControl(Window window, const std::string &name)
{
    Dialog &d = dialog(window);
    // Clicking a control that already has the focus must not count as moving into it: a digit
    // field would otherwise note its half-edited text as the one that Esc restores.
    if (d.focus == name)
        return;
    deselect(d.find(d.focus));
    Control *control = d.find(name);
    // A digit field notes its text each time the user moves into it, for Esc to put back.
    if (control && control->kind == ControlKind::DigitMask)
        control->textOnFocus = control->text;
    d.focus = name;
}

// Commands -----------------------------------------------------------------------------------------

void ReferenceModel::chooseMenuItem(Command command)
{
    // A menu choice brings the main window to the front first. A chord does not: pressKey runs the
    // command with a dialog still active, and an inserting command then changes the text behind
    // it.
    activate(Window::Main);
    runCommand(command);
}

void ReferenceModel::runCommand(Command command)
{
    count(std::string("command ") + commandName(command));
    // A copy taken before the command changes the text. Commands that open a dialog do not use it;
    // composeOk reads the selection anew when OK is pressed.
    const Bytes selected = selectedText();
    // With an empty selection whenEmpty is written alone, since it is not always open and close
    // put together. Line Break on selected "x" writes a break line both before and after it, but
    // with nothing selected only "<br>" and one CR LF.
    const auto wrap = [&](const Bytes &open, const Bytes &close, const Bytes &whenEmpty) {
        replaceSelection(selected.empty() ? whenEmpty : open + selected + close);
    };
    switch (command) {
    case Command::None:
    case Command::Reserved:
        break;
    case Command::New:
        fileNew();
        break;
    case Command::Open:
        fileOpen();
        break;
    case Command::Save:
        fileSave();
        break;
    case Command::SaveAs:
        fileSaveAs();
        break;
    case Command::Bold:
        // The switch shows only with text selected: "x" becomes "<B>x</b>" instead of "<b>x</b>",
        // while an empty selection gives the same text either way.
        if (faultyBold)
            wrap("<B>", "</b>", "<b></b>");
        else
            wrap("<b>", "</b>", "<b></b>");
        break;
    case Command::Italics:
        wrap("<i>", "</i>", "<i></i>");
        break;
    case Command::Underlined:
        wrap("<u>", "</u>", "<u></u>");
        break;
    case Command::CenterText:
        wrap(CrLf + "<center>" + CrLf, CrLf + "</center>", CrLf + "<center>" + CrLf + CrLf + "</center>");
        break;
    case Command::PreformattedText:
        replaceSelection("<pre>" + selected + "</pre>");
        break;
    case Command::LineBreak:
        wrap(CrLf + "<br>" + CrLf, CrLf + "<br>" + CrLf, "<br>" + CrLf);
        break;
    case Command::SoftBreak:
        wrap(CrLf + "<brs>" + CrLf, CrLf + "<brs>" + CrLf, "<brs>" + CrLf);
        break;
    case Command::EntityLt:
        // The entity goes behind the selected text, which is kept; the raw variants below do
        // likewise. The selection is written back as part of the insertion and ends up no longer
        // selected.
        replaceSelection(selected + "&lt;");
        break;
    case Command::EntityGt:
        replaceSelection(selected + "&gt;");
        break;
    case Command::EntityQuot:
        replaceSelection(selected + "&quot;");
        break;
    case Command::EntityAmp:
        replaceSelection(selected + "&amp;");
        break;
    case Command::RawLt:
        replaceSelection(selected + "<");
        break;
    case Command::RawGt:
        replaceSelection(selected + ">");
        break;
    case Command::RawQuot:
        replaceSelection(selected + "\"");
        break;
    case Command::RawAmp:
        replaceSelection(selected + "&");
        break;
    case Command::ArticleHeader:
        showDialog(Window::ArticleHeader);
        break;
    case Command::Advanced:
        showDialog(Window::FontStyle);
        break;
    case Command::Paragraph:
        showDialog(Window::Paragraph);
        break;
    case Command::Space:
        showDialog(Window::Spacing);
        break;
    case Command::HorizontalRule:
        showDialog(Window::Rule);
        break;
    case Command::NormalImage:
        showDialog(Window::Image);
        break;
    case Command::ImageMap:
        showDialog(Window::Imagemap);
        break;
    case Command::ImageMapLink:
        showDialog(Window::ImagemapLink);
        break;
    case Command::Table:
        showDialog(Window::Table);
        break;
    case Command::NewRow:
        showDialog(Window::Row);
        break;
    case Command::NewCell:
        showDialog(Window::Cell);
        break;
    case Command::Link:
        showDialog(Window::Link);
        break;
    case Command::About:
        showDialog(Window::About);
        break;
    }
}

// Dialog compositions -------------------------------------------------------------------------------

bool ReferenceModel::okWrites(Window window) const
{
    if (window == Window::About)
        return false;
    if (window != Window::Link && window != Window::ImagemapLink)
        return true;
    const Dialog &d = dialog(window);
    // With the article radio checked the text of ComboBox1 does not matter. Otherwise it has to be
    // exactly one of the two known actions, and since it can be typed freely, something else in it
    // means that OK only closes the dialog.
    if (d.find("linkart")->checked)
        return true;
    const Bytes &command = d.find("ComboBox1")->text;
    return command == GoBack || command == ExternalAction;
}

Bytes ReferenceModel::composeOk(Window window) const
{
    const Dialog &d = dialog(window);
    // Reads a field by name and trims only digit fields. A name the dialog lacks throws, so a
    // mistyped name shows up at once instead of as a missing attribute.
    const auto field = [&](const char *name) -> Bytes {
        const Control *control = d.find(name);
        if (!control)
            throw std::logic_error(std::string("no field ") + name);
        return control->kind == ControlKind::DigitMask ? digitFieldText(control->text) : control->text;
    };
    const auto attr = [&](const char *name, const char *control) { return attrPart(name, field(control)); };
    const Bytes selected = selectedText();

    switch (window) {
    case Window::Main:
    case Window::About:
        return {};
    case Window::ArticleHeader: {
        Bytes tag = "<article" + attr("scheme", "artscheme") + quotedAttrPart("title", field("arttitle")) +
                    quotedAttrPart("author", field("artauth"));
        const bool nosave = d.find("CheckBox1")->checked;
        const bool noscan = d.find("CheckBox2")->checked;
        if (nosave)
            tag += " nosave";
        if (noscan)
            tag += " noscan";
        return tag + ">";
    }
    case Window::FontStyle:
        // Untouched fields give "<font style=Default height=14 col=FFFFFF>", the selection and
        // "</font>"; the size field holds "14 " and loses its blank on the way.
        return "<font" + attr("style", "fontname") + attr("height", "fontsize") + attr("col", "fontcol") + ">" +
               selected + "</font>";
    case Window::Paragraph:
        // The alignment comes from the dialog's letter, not from the combo box's text, which may
        // be half typed. With untouched fields the tag is "<p fl=0 spacing=0 align=l>", on a line
        // of its own.
        return CrLf + "<p" + attr("fl", "indent") + attr("spacing", "paraspacing") + attrPart("align", d.letter) + ">" +
               CrLf + selected + CrLf;
    case Window::Spacing:
        // The width is joined on directly rather than through attrPart, so "width=" is written
        // even when the field is empty. The row and cell tags do the same.
        return selected + "<space width=" + field("space") + ">";
    case Window::Rule:
        return selected + "<br>" + CrLf + "<hr" + attr("col", "hrcol") + ">" + CrLf + "<br>";
    case Window::Row:
        return selected + "<row height=" + field("Edit1") + ">";
    case Window::Cell:
        return selected + "<cell width=" + field("Edit1") + " br>";
    case Window::Image:
    case Window::Imagemap: {
        // The attributes go left, top, right, bottom, which is not the order of the fields in the
        // dialog. Untouched fields give "<image file=example.jpg align=b left=0 top=0 right=0
        // bottom=0>".
        const Bytes tag = (window == Window::Image ? "<image" : "<imagemap") + attr("file", "imgfile") +
                          attrPart("align", d.letter) + attr("left", "spaceleft") + attr("top", "spacetop") +
                          attr("right", "spaceright") + attr("bottom", "spaceb") + ">";
        return selected + tag + (window == Window::Imagemap ? CrLf + CrLf + "</imagemap>" : Bytes());
    }
    case Window::Table:
        return selected + "<table" + attr("width", "TWidth") + attr("border", "TBcol") + attr("shadow", "TShadow") +
               attr("hspacing", "THspacing") + attr("vspacing", "TVspacing") + attr("outspacing", "TOutspace") + ">" +
               CrLf + CrLf + "</table>";
    case Window::Link:
    case Window::ImagemapLink: {
        const bool command = d.find("linkcmd")->checked;
        const Bytes &commandText = d.find("ComboBox1")->text;
        Bytes head;
        // The description is quoted only in the Go back form; the other two write it bare. The url
        // field is read only for an article link, so the prompt that checkRadio puts there does
        // not get into a command tag.
        if (command && commandText == GoBack)
            head = "<link command=b" + quotedAttrPart("desc", field("desc"));
        else if (command && commandText == ExternalAction)
            head = "<link command=e" + attr("param", "xternalparam") + attr("desc", "desc");
        else if (d.find("linkart")->checked)
            head = "<link" + attr("article", "url") + attr("desc", "desc");
        else
            return {};
        // A normal link encloses the selection and closes itself. The imagemap link is a single
        // tag placed behind the selection, without an end tag.
        if (window == Window::Link)
            return head + attr("color", "lnkcol") + attr("selcolor", "Edit1") + attr("viscolor", "viscol") + ">" +
                   selected + "</link>";
        return selected + head + attr("selcolor", "Edit1") + attr("x", "xcoord") + attr("y", "ycoord") +
               attr("width", "width") + attr("height", "height") + ">";
    }
    }
    return {};
}

void ReferenceModel::pressOk(Window window)
{
    // Asked before composing, because an empty composition would still go through
    // replaceSelection, deleting the selected text and the undo history.
    const bool writes = okWrites(window);
    count(std::string("OK ") + windowObjectName(window) + (writes ? "" : " (nothing written)"));
    if (writes)
        replaceSelection(composeOk(window));
    // Comes after the writing, once the fields and the selection have been read; hiding makes the
    // focused field's caret unknown and brings another window to the front.
    hideDialog(window);
}

void ReferenceModel::pressCancel(Window window)
{
    count(std::string("Cancel ") + windowObjectName(window));
    hideDialog(window);
}

// Keys ---------------------------------------------------------------------------------------------

void ReferenceModel::pressKey(const Key &key)
{
    // Chords come first whatever window is active, so Shift+Comma in a dialog field writes an
    // entity into the article and the field sees nothing. Reserved chords also end here: they are
    // counted and do nothing else.
    const Command command = commandForChord(key);
    if (command != Command::None) {
        runCommand(command);
        return;
    }
    if (active == Window::Main)
        memoKey(key);
    else
        dialogKey(active, key);
}

void ReferenceModel::memoKey(const Key &key)
{
    const std::size_t from = std::min(anchor, caret);
    const std::size_t to = std::max(anchor, caret);
    const bool plain = !key.ctrl && !key.alt;
    // Moving without Shift takes the anchor along and so drops the selection; with Shift the
    // anchor stays and the selection grows or shrinks.
    const auto move = [&](std::size_t position) {
        caret = position;
        if (!key.shift)
            anchor = caret;
    };
    // Without a selection both keys leave the clipboard as it was. Copying "a\r\nb" stores "a\nb",
    // and pasting it restores the CR LF, because typeOver ends in withCrLfBreaks.
    if (key.ctrl && !key.alt && !key.shift && (key.vk == 'C' || key.vk == 'X')) {
        if (from == to)
            return;
        Bytes copied = selectedText();
        // The clipboard holds plain text with the desktop's line breaks.
        Bytes lf;
        for (std::size_t i = 0; i < copied.size(); ++i) {
            if (copied.compare(i, 2, CrLf) == 0) {
                lf += '\n';
                ++i;
            } else {
                lf += copied[i];
            }
        }
        clipboard = lf;
        if (key.vk == 'X')
            typeOver({});
        return;
    }
    if (key.ctrl && !key.alt && !key.shift && key.vk == 'V') {
        if (!clipboard.empty())
            typeOver(clipboard);
        return;
    }
    // Ctrl+Z undoes, while Ctrl+Shift+Z and Ctrl+Y both redo. Ctrl+Shift+Y does not pass this
    // test.
    if (key.ctrl && !key.alt && (key.vk == 'Z' || (key.vk == 'Y' && !key.shift))) {
        // What the area's own undo does with the user's typing is the platform's and not modelled;
        // Redo can only repeat a New, since an edit drops whatever was undone.
        if (key.vk == 'Z' && !key.shift)
            undo();
        else
            redo();
        return;
    }
    switch (key.vk) {
    case Vk::Left:
        if (plain)
            move(!key.shift && from != to ? from : previousPosition(caret));
        return;
    case Vk::Right:
        if (plain)
            move(!key.shift && from != to ? to : nextPosition(caret));
        return;
    case Vk::Home:
        // Ctrl widens Home from the line to the whole text, and Shift still extends the selection
        // through move().
        if (!key.alt)
            move(key.ctrl ? 0 : lineStart(caret));
        return;
    case Vk::End:
        if (!key.alt)
            move(key.ctrl ? text.size() : lineEnd(caret));
        return;
    case Vk::Backspace:
        if (!plain || key.shift)
            return;
        // Without a selection one is made of the character before the caret, so that typeOver has
        // something to remove; a CR LF goes as a whole. At the start of the text anchor and caret
        // stay equal and nothing changes, not even the undo history.
        if (from == to)
            anchor = previousPosition(caret);
        typeOver({});
        return;
    case Vk::Delete:
        if (!plain || key.shift)
            return;
        if (from == to)
            anchor = nextPosition(caret);
        typeOver({});
        return;
    case Vk::Return:
        if (plain && !key.shift)
            typeOver(CrLf);
        return;
    case Vk::Tab:
        // Handed to focus navigation; the text area is the main window's only stop.
        return;
    default:
        break;
    }
    if (plain && !key.text.empty())
        typeOver(key.text);
}

void ReferenceModel::dialogKey(Window window, const Key &key)
{
    Dialog &d = dialog(window);
    Control *focused = d.find(d.focus);
    const bool onButton = focused && focused->kind == ControlKind::Button;
    const bool anyModifier = key.shift || key.ctrl || key.alt;
    if (key.vk == Vk::Return || key.vk == Vk::Escape) {
        if (anyModifier)
            return; // presses nothing; a text field ignores it too
        // Return presses OK wherever the focus is, on a check box or in a text field too.
        // CancelBtn is the only exception.
        if (key.vk == Vk::Return) {
            if (onButton && focused->name == "CancelBtn")
                pressCancel(window);
            else
                pressOk(window);
            return;
        }
        // In an edited digit field the first Esc only puts back the text from when the field was
        // entered. That clears modified, so a second Esc goes on to cancel the dialog.
        if (focused && focused->kind == ControlKind::DigitMask && focused->modified) {
            focused->text = focused->textOnFocus;
            focused->modified = false;
            focused->cursor = focused->anchor = Unknown;
            return;
        }
        if (window != Window::About)
            pressCancel(window);
        return;
    }
    if (focused && focused->isText())
        controlKey(window, *focused, key);
}

void ReferenceModel::setControlText(Window window, Control &control, const Bytes &newText)
{
    // Setting the same text is no change and must not reach afterTextChange: picking the item
    // already shown leaves the letter and the enabled states alone.
    if (control.text == newText)
        return;
    control.text = newText;
    afterTextChange(window, control);
}

void ReferenceModel::afterTextChange(Window window, const Control &control)
{
    Dialog &d = dialog(window);
    if (control.name == "paraline" || control.name == "imgline") {
        const bool paragraph = control.name == "paraline";
        const Bytes &t = control.text;
        // Only a complete word sets the letter. While "Right" is typed over a selected "Left", the
        // letter stays "l" until the last character arrives. Emptying the field clears it, which
        // drops the align attribute, and it then stays empty until a word is complete again.
        if (t == "Left")
            d.letter = "l";
        else if (t == "Right")
            d.letter = "r";
        else if (paragraph && t == "Center")
            d.letter = "c";
        else if (paragraph && t == "Justify")
            d.letter = "j";
        else if (!paragraph && t == "Top")
            d.letter = "t";
        else if (!paragraph && t == "Bottom")
            d.letter = "b";
        else if (t.empty())
            d.letter.clear();
    } else if (control.name == "ComboBox1") {
        // The parameter field and its labels follow the exact text, so they are disabled again as
        // soon as one character of it is edited.
        const bool external = control.text == ExternalAction;
        for (const char *name : {"Label6", "Label7", "Label8", "xternalparam"})
            d.find(name)->enabled = external;
    }
}

void ReferenceModel::insertIntoField(Window window, Control &control, const Bytes &inserted)
{
    if (control.cursor == Unknown)
        throw std::logic_error("typing into " + control.name + " with no known caret");
    Bytes t = control.text;
    const std::size_t from = std::min(control.anchor, control.cursor);
    t.erase(from, std::max(control.anchor, control.cursor) - from);
    std::size_t room = inserted.size();
    // The room is counted after the selection is gone, so replacing works in a full field. With a
    // limit of 6, "FFFFFF" with positions 2 to 4 selected and "123" inserted leaves room for two:
    // the result is "FF12FF" with the caret at 4. A text already longer than the limit leaves no
    // room.
    if (control.maxLength > 0)
        room = control.maxLength > t.size() ? std::min(room, control.maxLength - t.size()) : 0;
    t.insert(from, inserted, 0, room);
    control.cursor = control.anchor = from + room;
    setControlText(window, control, t);
}

void ReferenceModel::controlKey(Window window, Control &control, const Key &key)
{
    const bool knownCaret = control.cursor != Unknown;
    // An unknown caret gives 0 for both ends as mere placeholders. They are not used as positions,
    // because the editing keys throw further down.
    const std::size_t from = knownCaret ? std::min(control.anchor, control.cursor) : 0;
    const std::size_t to = knownCaret ? std::max(control.anchor, control.cursor) : 0;
    const std::size_t size = control.text.size();

    if (key.vk == Vk::Home || key.vk == Vk::End) {
        if (key.ctrl || key.alt)
            return;
        control.cursor = key.vk == Vk::Home ? 0 : size;
        // Home and End are what make an unknown caret known. With Shift there is no anchor to
        // extend from in that case, so the selection starts out empty.
        if (!key.shift || !knownCaret)
            control.anchor = control.cursor;
        return;
    }
    const bool clipboardKey = key.ctrl && !key.alt && !key.shift && (key.vk == 'C' || key.vk == 'X' || key.vk == 'V');
    const bool editKey =
        !key.ctrl && !key.alt && (key.vk == Vk::Backspace || key.vk == Vk::Delete || !key.text.empty());
    if (!clipboardKey && !editKey)
        return; // a key that no text field acts on
    if (!knownCaret)
        throw std::logic_error("a key into " + control.name + " with no known caret");

    if (control.kind == ControlKind::DigitMask) {
        // Deleting in a digit field writes blanks and removes nothing, so the text keeps its
        // length. That is why the size taken at the top stays right throughout this branch.
        const auto blankSelection = [&] {
            for (std::size_t i = from; i < to; ++i)
                control.text[i] = ' ';
            control.cursor = control.anchor = from;
            control.modified = true;
        };
        // Ctrl+C, X and V do nothing in a digit field and leave the clipboard alone.
        if (key.ctrl || key.alt)
            return;
        if (key.vk == Vk::Delete || key.vk == Vk::Backspace) {
            if (from != to) {
                blankSelection();
            } else if (key.vk == Vk::Delete && control.cursor < size) {
                control.text[control.cursor] = ' ';
                control.modified = true;
            } else if (key.vk == Vk::Backspace && control.cursor > 0) {
                // The caret steps back first and the digit it now stands on is blanked: in "14 "
                // with the caret at 2 the text becomes "1  " and the caret 1.
                --control.cursor;
                control.anchor = control.cursor;
                control.text[control.cursor] = ' ';
                control.modified = true;
            }
            return;
        }
        if (key.text.size() == 1 && isDigit(key.text[0])) {
            // A digit overwrites the position at the caret and moves on. With all of "14 "
            // selected, typing 9 first blanks the field, then gives "9  " with the caret at 1. At
            // the end of the field a further digit is dropped.
            if (from != to)
                blankSelection();
            if (control.cursor < size) {
                control.text[control.cursor] = key.text[0];
                control.anchor = ++control.cursor;
                control.modified = true;
            }
        }
        // Anything else is refused with a beep.
        return;
    }

    if (key.ctrl && !key.alt && !key.shift) {
        if (key.vk == 'C' || key.vk == 'X') {
            if (from != to) {
                clipboard = control.text.substr(from, to - from);
                if (key.vk == 'X')
                    insertIntoField(window, control, {});
            }
        } else if (key.vk == 'V') {
            // An empty clipboard still deletes selected text here, whereas pasting it into the
            // article does nothing.
            if (!clipboard.empty() || from != to)
                insertIntoField(window, control, clipboard);
        }
        return;
    }
    if (key.ctrl || key.alt)
        return;
    if (key.vk == Vk::Backspace || key.vk == Vk::Delete) {
        if (from == to) {
            // Without a selection the anchor is moved by one so that the neighbouring byte becomes
            // the selection, which the insertion of nothing then removes. At the edge of the text
            // there is no neighbour and the key does nothing.
            if (key.vk == Vk::Backspace && control.cursor > 0)
                control.anchor = control.cursor - 1;
            else if (key.vk == Vk::Delete && control.cursor < size)
                control.anchor = control.cursor + 1;
            else
                return;
        }
        insertIntoField(window, control, {});
        return;
    }
    if (!key.text.empty())
        insertIntoField(window, control, key.text);
}

// Mouse --------------------------------------------------------------------------------------------

void ReferenceModel::clickMemo(std::size_t position, bool shift)
{
    activate(Window::Main);
    caret = position;
    // Shift leaves the anchor where it was, so the click extends the selection from there.
    if (!shift)
        anchor = position;
}

void ReferenceModel::dragMemo(std::size_t from, std::size_t to)
{
    activate(Window::Main);
    anchor = from;
    caret = to;
}

void ReferenceModel::checkRadio(Window window, const std::string &name)
{
    Dialog &d = dialog(window);
    Control *radio = d.find(name);
    if (radio->checked)
        return; // clicking the checked button runs nothing
    // The radio buttons of a dialog form one group, so checking one unchecks the rest.
    for (Control &control : d.controls) {
        if (control.kind == ControlKind::Radio)
            control.checked = control.name == name;
    }
    const auto enable = [&](const char *control, bool on) { d.find(control)->enabled = on; };
    if (name == "linkcmd") {
        enable("GroupBox1", true);
        enable("Label5", true);
        enable("ComboBox1", true);
        enable("url", false);
        Control *url = d.find("url");
        // Replaces whatever was typed in the field. Going back to linkart only enables the field
        // again; the earlier text does not return and the prompt stays in it.
        url->text = CommandUrlPrompt;
        url->cursor = url->anchor = Unknown;
        enable("Label1", false);
    } else {
        enable("Label5", false);
        enable("ComboBox1", false);
        enable("GroupBox1", false);
        enable("url", true);
        enable("Label1", true);
    }
}

void ReferenceModel::clickControl(Window window, const std::string &name)
{
    // The click brings the window to the front even if the control turns out to be disabled or
    // unable to take the focus. A hidden dialog makes activate() throw.
    activate(window);
    Dialog &d = dialog(window);
    Control *control = d.find(name);
    if (!control)
        throw std::logic_error("no control " + name);
    if (!isEnabled(window, name) || !control->takesFocus())
        return;
    // Has to come before the action, as moving the focus ends the selection in the field left
    // behind and notes the text of a digit field entered.
    focusControl(window, name);
    switch (control->kind) {
    case ControlKind::Button:
        if (name == "OKBtn")
            pressOk(window);
        else
            pressCancel(window);
        break;
    case ControlKind::CheckBox:
        control->checked = !control->checked;
        break;
    case ControlKind::Radio:
        checkRadio(window, name);
        break;
    case ControlKind::LineEdit:
    case ControlKind::Combo:
    case ControlKind::DigitMask:
        // Where the click puts the caret depends on the font; the soak presses Home or End next.
        control->cursor = control->anchor = Unknown;
        break;
    case ControlKind::Label:
    case ControlKind::GroupBox:
        break;
    }
}

void ReferenceModel::pickItem(Window window, const std::string &comboName, std::size_t index)
{
    activate(window);
    Control *control = dialog(window).find(comboName);
    if (!control || control->kind != ControlKind::Combo || !isEnabled(window, comboName))
        throw std::logic_error("no enabled combo box " + comboName);
    focusControl(window, comboName);
    control->cursor = control->anchor = Unknown;
    // at() throws when the index is beyond the items. Going through setControlText lets the picked
    // text update the letter or the enabled states just as typing does.
    setControlText(window, *control, control->items.at(index));
}

// Files --------------------------------------------------------------------------------------------

void ReferenceModel::showError(const Bytes &message)
{
    count("error box");
    errors.push_back(errorBoxText(message));
}

// New is a step of the area's own undo history, which Undo takes back.
void ReferenceModel::fileNew()
{
    // Like an edit, New drops the steps that were undone. The state is saved before
    // emptyDocument() wipes it; of the selection only the caret is kept, so Undo brings the text
    // back with nothing selected.
    undoSteps.resize(undoStepsDone);
    undoSteps.push_back(BeforeNew{text, caret, currentFileName, caption, title});
    undoStepsDone = undoSteps.size();
    emptyDocument();
}

void ReferenceModel::fileOpen()
{
    if (!answers.openChoice)
        return;
    const Bytes path = *answers.openChoice;
    // Set before the file is looked up, so a failed open still changes the title while the text,
    // the caption and the current file stay. An answer without a choice changes nothing at all.
    title = bareName(path);
    const auto file = files.find(path);
    if (file == files.end()) {
        showError("Cannot open file " + path);
        return;
    }
    // A file with lone LF or CR breaks is held with CR LF from here on, so opening "a\nb" and
    // saving it writes "a\r\nb". The undo history is cleared as well, so Undo cannot go back to
    // the document before.
    text = withCrLfBreaks(file->second);
    anchor = caret = 0;
    undoSteps.clear();
    undoStepsDone = 0;
    caption = "VelloraDTP ;) - <" + path + ">";
    currentFileName = path;
}

bool ReferenceModel::writeFile(const Bytes &path)
{
    const std::size_t slash = path.rfind('/');
    // The folder is compared without its trailing slash: "/dir/x.txt" needs "/dir" in the set. A
    // path without a slash and one directly under the root both give an empty folder, which the
    // constructor does not add.
    const Bytes folder = slash == Bytes::npos ? Bytes() : path.substr(0, slash);
    if (!folders.count(folder)) {
        showError("Cannot create file " + path);
        return false;
    }
    files[path] = text;
    count("file written");
    return true;
}

void ReferenceModel::fileSave()
{
    if (currentFileName.empty()) {
        fileSaveAs();
        return;
    }
    // The caption changes only after a successful write. No question about overwriting comes up
    // here, since the file is the document's own.
    if (writeFile(currentFileName))
        caption = "VelloraDTP ;) - <" + currentFileName + ">";
}

void ReferenceModel::fileSaveAs()
{
    if (!answers.saveChoice)
        return;
    const Bytes path = *answers.saveChoice;
    // The answer on overwriting counts only if the file exists, and anything but Yes leaves files,
    // name and caption as they were.
    if (files.count(path) && answers.overwrite != Answer::Yes)
        return;
    if (!writeFile(path))
        return;
    caption = "VelloraDTP ;) - <" + path + ">";
    // Taken over only after the write has succeeded, so a failed Save As leaves the document tied
    // to its former file. The title is not touched.
    currentFileName = path;
}

} // namespace RefModel
