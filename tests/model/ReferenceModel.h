// SPDX-License-Identifier: MIT
// A second, deliberately plain reading of what the editor does, with no widgets and no Qt: the
// document as 8-bit bytes with an anchor and a caret, the windows and the controls of the dialogs,
// and the effect of every key, click and command on them. The soak test drives the real program
// and this model side by side and compares them after every step, so the model must never borrow
// the program's own composition code: a fault in either shows as a difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace RefModel {

// Text as the document holds it: one byte per character in the article code page, every line break
// CR LF.
using Bytes = std::string;

// Virtual-key codes of the keys that the soak presses.
namespace Vk {
inline constexpr std::uint8_t Backspace = 0x08;
inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t Return = 0x0D;
inline constexpr std::uint8_t Escape = 0x1B;
inline constexpr std::uint8_t Space = 0x20;
inline constexpr std::uint8_t End = 0x23;
inline constexpr std::uint8_t Home = 0x24;
inline constexpr std::uint8_t Left = 0x25;
inline constexpr std::uint8_t Right = 0x27;
inline constexpr std::uint8_t Delete = 0x2E;
inline constexpr std::uint8_t Comma = 0xBC;
inline constexpr std::uint8_t Period = 0xBE;
} // namespace Vk

// A key press: the physical key, the modifiers held, and the character that it types under the
// keyboard layout when no chord takes it (empty for keys that type nothing). vk 0 stands for a
// character entered without a key of its own (a dead key or compose sequence): it forms no chord.
struct Key {
    std::uint8_t vk = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    Bytes text;
};

enum class Command {
    None,     // no item has the chord: the key goes to the focused control
    Reserved, // an item without a command has it: the key is used up
    New,
    Open,
    Save,
    SaveAs,
    ArticleHeader,
    Link,
    Advanced,
    Bold,
    Italics,
    Underlined,
    CenterText,
    NormalImage,
    ImageMap,
    ImageMapLink,
    Table,
    NewRow,
    NewCell,
    Paragraph,
    LineBreak,
    SoftBreak,
    HorizontalRule,
    PreformattedText,
    Space,
    EntityLt,
    EntityGt,
    EntityQuot,
    EntityAmp,
    RawLt,
    RawGt,
    RawQuot,
    RawAmp,
    About,
};

// The command whose chord the key is, the first in menu order; Command::None when there is none.
Command commandForChord(const Key &key);
const char *commandName(Command command);

// The windows: the main window, then the thirteen dialogs in the order of their creation.
enum class Window {
    Main,
    ArticleHeader,
    FontStyle,
    Paragraph,
    Spacing,
    Rule,
    Image,
    Imagemap,
    ImagemapLink,
    Table,
    Row,
    Cell,
    Link,
    About,
};
inline constexpr int WindowCount = 14;
const char *windowObjectName(Window window);

enum class ControlKind { LineEdit, Combo, DigitMask, CheckBox, Radio, Button, Label, GroupBox };

struct Control {
    std::string name;
    ControlKind kind = ControlKind::LineEdit;
    Bytes text;                // line edits and combos; a digit field's positions, blanks as spaces
    std::size_t maxLength = 0; // 0: no limit of its own
    std::vector<Bytes> items;  // a combo box's list
    bool checked = false;      // check boxes and radio buttons
    bool enabled = true;       // its own setting; a disabled box disables what it holds
    std::string box;           // the group box that holds it, if any
    // Where the user's caret and selection stand in a text field.
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    // A digit field: changed by the user since the program last set it, and its text when it last
    // received the focus.
    bool modified = false;
    Bytes textOnFocus;

    bool isText() const
    {
        return kind == ControlKind::LineEdit || kind == ControlKind::Combo || kind == ControlKind::DigitMask;
    }
    bool takesFocus() const { return kind != ControlKind::Label && kind != ControlKind::GroupBox; }
};

struct Dialog {
    Window window = Window::Main;
    std::vector<Control> controls;
    bool visible = false;
    std::string focus; // the control that has, or last had, the focus in the window
    Bytes letter;      // the hidden alignment label, where the dialog has one
    bool hasLetter = false;

    Control *find(const std::string &name);
    const Control *find(const std::string &name) const;
};

enum class Answer { Yes, No, Cancel };

// What the user will answer when the next command asks for a file name or about overwriting.
struct FileAnswers {
    std::optional<Bytes> openChoice; // no value: the open dialog is cancelled
    std::optional<Bytes> saveChoice;
    Answer overwrite = Answer::Cancel;
};

class ReferenceModel
{
public:
    // `folder` is where the soak keeps its files: the only folder in which a file can be created.
    explicit ReferenceModel(Bytes folder = {});

    // The document.
    Bytes text;
    std::size_t anchor = 0;
    std::size_t caret = 0;
    Bytes currentFileName;
    Bytes caption;
    Bytes title;
    // Every message that the error box showed, in order, as the box words it.
    std::vector<Bytes> errors;
    Bytes clipboard;
    // The soak's folder as the model knows it: every file that exists there and its bytes.
    std::map<Bytes, Bytes> files;
    std::set<Bytes> folders;
    FileAnswers answers;

    Window active = Window::Main;
    std::vector<Window> history; // windows in the order they were last active, most recent last
    std::vector<Dialog> dialogs; // indexed by Window minus one

    Bytes folderPath(const Bytes &name) const { return m_folder + "/" + name; }
    Dialog &dialog(Window window) { return dialogs.at(std::size_t(window) - 1); }
    const Dialog &dialog(Window window) const { return dialogs.at(std::size_t(window) - 1); }
    // The control that has the keyboard focus in the active window; "Memo1" in the main window.
    std::string focusName() const;
    bool isEnabled(Window window, const std::string &control) const;

    // What the user does.
    void pressKey(const Key &key);
    void chooseMenuItem(Command command); // with the mouse: the main window comes first
    void activate(Window window);         // a click on a window's caption bar
    void clickMemo(std::size_t position, bool shift);
    void dragMemo(std::size_t from, std::size_t to);
    void clickControl(Window window, const std::string &control);
    void pickItem(Window window, const std::string &combo, std::size_t index);
    void closeBox(Window window);
    void setClipboard(const Bytes &bytes) { clipboard = bytes; }

    // The rules the model is built from, open for the checks of the model itself.
    static Bytes attrPart(const Bytes &name, const Bytes &value);
    static Bytes quotedAttrPart(const Bytes &name, const Bytes &value);
    static Bytes withCrLfBreaks(const Bytes &bytes); // every CR LF, lone CR and lone LF as CR LF
    static Bytes bareName(const Bytes &path);
    static Bytes errorBoxText(const Bytes &message);
    Bytes composeOk(Window window) const; // what OK would write now; nothing for the link dialogs' misses
    bool okWrites(Window window) const;
    std::size_t previousPosition(std::size_t position) const;
    std::size_t nextPosition(std::size_t position) const;
    std::size_t lineStart(std::size_t position) const;
    std::size_t lineEnd(std::size_t position) const;

    // The text area's own undo history, oldest first, as far as the model follows it: each New with
    // the document as it was before it, and an empty entry for a run of the user's own edits, whose
    // undoing is the platform's and not modelled. A command's insertion and Open clear it.
    struct BeforeNew {
        Bytes text;
        std::size_t caret = 0;
        Bytes currentFileName;
        Bytes caption;
        Bytes title;
    };
    std::vector<std::optional<BeforeNew>> undoSteps;
    std::size_t undoStepsDone = 0; // the steps in force; the ones after them were undone
    // Whether the model knows what the area's Undo would do now: nothing, or take back a New.
    // Redo is always known: it repeats a New or does nothing.
    bool undoKnown() const;

    // For the soak's own checks: a model with a fault put in on purpose must be caught and shrunk.
    bool faultyBold = false;
    // How often each command, OK, Cancel, error and write happened, for the soak's report.
    std::map<std::string, long> events;

private:
    void runCommand(Command command);
    void replaceSelection(const Bytes &inserted);
    void typeOver(const Bytes &inserted); // the user's own edit of the text area
    void count(const std::string &event);
    void showDialog(Window window);
    void hideDialog(Window window);
    void pressOk(Window window);
    void pressCancel(Window window);
    void memoKey(const Key &key);
    void dialogKey(Window window, const Key &key);
    void controlKey(Window window, Control &control, const Key &key);
    void setControlText(Window window, Control &control, const Bytes &newText);
    void insertIntoField(Window window, Control &control, const Bytes &inserted);
    void afterTextChange(Window window, const Control &control);
    void focusControl(Window window, const std::string &name);
    static void deselect(Control *control);
    void checkRadio(Window window, const std::string &name);
    Bytes selectedText() const;

    void fileNew();
    void undo();
    void redo();
    void emptyDocument();
    void fileOpen();
    void fileSave();
    void fileSaveAs();
    bool writeFile(const Bytes &path);
    void showError(const Bytes &message);

    Bytes m_folder;
};

// The article code page: a byte's character (Unicode) and back; the model compares the program's
// text through these, not through the program's own tables.
char32_t characterOfByte(unsigned char byte);
std::optional<unsigned char> byteOfCharacter(char32_t character);

} // namespace RefModel
