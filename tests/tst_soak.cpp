// SPDX-License-Identifier: MIT
// A seeded random soak of the real program against the reference model in tests/model: typing,
// caret and selection moves with keys and the mouse, the clipboard, every menu command and chord,
// the dialogs with their fields, OK, Cancel, Enter, Esc and the close box, and New, Open, Save and
// Save As round trips through a temporary folder. After every step the text, the selection, the
// windows, every dialog control, the caption, the title, the error messages and the files on disk
// must be those of the model, byte for byte. A difference fails the test with the seed and the
// shortest list of steps found that still shows it.
//
// The number of steps and the seeds come from VELLORA_SOAK_STEPS and VELLORA_SOAK_SEEDS (a comma-
// separated list); without them a short run suited to every build is made. `./test --soak` sets
// them for the long run. VELLORA_SOAK_REPORT lists how often each command, OK and Cancel ran.
#include "Application.h"
#include "Document.h"
#include "EditBuffer.h"
#include "FakeFileDialogs.h"
#include "InsertDialog.h"
#include "MainWindow.h"
#include "MenuItems.h"
#include "ProgramWindows.h"
#include "ReferenceModel.h"
#include "TextAreaText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWindow>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace RefModel;

using MenuItems::menuItem;
using TextAreaText::documentText;

namespace {

// Text conversions --------------------------------------------------------------------------------

QString toQString(const Bytes &bytes)
{
    // One byte gives exactly one QChar, so a byte offset in the model and a character offset in
    // the converted text are the same number. toBytes() goes the other way.
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (const unsigned char byte : bytes)
        text.append(QChar(char16_t(characterOfByte(byte))));
    return text;
}

std::optional<Bytes> toBytes(const QString &text)
{
    Bytes bytes;
    bytes.reserve(std::size_t(text.size()));
    for (const QChar character : text) {
        // The first character without a byte ends the conversion. Callers compare the optional
        // directly with the model's bytes, so such a text counts as different instead of being
        // changed silently.
        const std::optional<unsigned char> byte = byteOfCharacter(character.unicode());
        if (!byte)
            return std::nullopt;
        bytes += char(*byte);
    }
    return bytes;
}

// Bytes as a reader can take them in a message: printable ASCII as it is, the rest escaped.
QString shown(const Bytes &bytes, std::size_t limit = 200)
{
    QString out;
    // The limit counts bytes of the input, not characters of the escaped output, and the note at
    // the end gives the full size.
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char byte = bytes[i];
        if (byte == '\r')
            out += QStringLiteral("\\r");
        else if (byte == '\n')
            out += QStringLiteral("\\n");
        else if (byte == '\\')
            out += QStringLiteral("\\\\");
        else if (byte >= 0x20 && byte < 0x7F)
            out += QLatin1Char(char(byte));
        else
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > limit)
        out += QStringLiteral("...(%1 bytes)").arg(bytes.size());
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString shown(const QString &text)
{
    // A text that does not fit the code page cannot be escaped byte by byte, so it is shown as it
    // is, cut to 200 characters.
    const std::optional<Bytes> bytes = toBytes(text);
    return bytes ? shown(*bytes) : QStringLiteral("(not in the code page) ") + text.left(200);
}

// The keyboard: a United Kingdom layout --------------------------------------------------------------

// The key that types a character, as a United Kingdom keyboard has it. Characters of the code page
// that no key types directly come by a dead key or compose sequence, which forms no chord (vk 0).
Key keyForCharacter(unsigned char byte)
{
    Key key;
    key.text = Bytes(1, char(byte));
    if (byte >= 'a' && byte <= 'z') {
        // A letter key has the code of its capital, so "a" and "A" share one code and differ in
        // Shift alone.
        key.vk = std::uint8_t(byte - 'a' + 'A');
    } else if (byte >= 'A' && byte <= 'Z') {
        key.vk = byte;
        key.shift = true;
    } else if ((byte >= '0' && byte <= '9') || byte == ' ') {
        key.vk = byte;
    } else {
        // One row for each punctuation character: the key that carries it and whether Shift is
        // held. All of them are ASCII, so a byte from 0x80 up matches no row and keeps key code 0.
        struct Place {
            char character;
            std::uint8_t vk;
            bool shift;
        };
        static constexpr Place places[] = {
            {'!', '1', true},        {'"', '2', true},        {'$', '4', true},       {'%', '5', true},
            {'^', '6', true},        {'&', '7', true},        {'*', '8', true},       {'(', '9', true},
            {')', '0', true},        {'-', 0xBD, false},      {'_', 0xBD, true},      {'=', 0xBB, false},
            {'+', 0xBB, true},       {'[', 0xDB, false},      {'{', 0xDB, true},      {']', 0xDD, false},
            {'}', 0xDD, true},       {';', 0xBA, false},      {':', 0xBA, true},      {'\'', 0xC0, false},
            {'@', 0xC0, true},       {'#', 0xDE, false},      {'~', 0xDE, true},      {'\\', 0xDC, false},
            {'|', 0xDC, true},       {',', Vk::Comma, false}, {'<', Vk::Comma, true}, {'.', Vk::Period, false},
            {'>', Vk::Period, true}, {'/', 0xBF, false},      {'?', 0xBF, true},      {'`', 0xDF, false},
        };
        for (const Place &place : places) {
            if (place.character == char(byte)) {
                key.vk = place.vk;
                key.shift = place.shift;
            }
        }
        if (byte == 0xA3) { // the pound sign: Shift+3
            key.vk = '3';
            key.shift = true;
        }
    }
    return key;
}

Key chord(std::uint8_t vk, bool shift, bool ctrl)
{
    // The text stays empty, and that is what tells a chord from a typed character: qtKeyPress()
    // and describeKey() both take another path when there is text.
    Key key;
    key.vk = vk;
    key.shift = shift;
    key.ctrl = ctrl;
    return key;
}

Key plainKey(std::uint8_t vk, bool shift = false)
{
    // For keys that act but type nothing, such as the arrows, Home or Delete; with Shift they
    // extend the selection.
    return chord(vk, shift, false);
}

// The three things QTest needs for a key event, worked out once by qtKeyPress() and used for the
// press, its repeats and the release.
struct QtKeyPress {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// The key event that the desktop delivers for a key press.
QtKeyPress qtKeyPress(const Key &key)
{
    QtKeyPress press;
    if (key.shift)
        press.modifiers |= Qt::ShiftModifier;
    if (key.ctrl)
        press.modifiers |= Qt::ControlModifier;
    if (key.alt)
        press.modifiers |= Qt::AltModifier;
    // A typed character goes by its text and not by its key code, so it must not fall into the
    // switch below: a quotation mark carries the code of the 2 key but has its own text.
    if (!key.text.empty() && !key.ctrl && !key.alt) {
        const unsigned char byte = key.text[0];
        press.text = toQString(key.text);
        // Qt has codes for capital letters only, so "c" becomes Key_A + 2. Bytes from 0x80 to 0x9F
        // stand for characters outside Latin-1 in the code page, so they go out as an unknown key,
        // with the text alone to say what was typed.
        if (byte >= 'a' && byte <= 'z')
            press.key = Qt::Key(Qt::Key_A + (byte - 'a'));
        else if (byte < 0x80 || byte >= 0xA0)
            press.key = Qt::Key(byte); // Qt's key codes of Latin-1 characters are the characters
        else
            press.key = Qt::Key_unknown;
        return press;
    }
    switch (key.vk) {
    case Vk::Backspace:
        press.key = Qt::Key_Backspace;
        break;
    case Vk::Tab:
        press.key = Qt::Key_Tab;
        break;
    case Vk::Return:
        press.key = Qt::Key_Return;
        break;
    case Vk::Escape:
        press.key = Qt::Key_Escape;
        break;
    case Vk::End:
        press.key = Qt::Key_End;
        break;
    case Vk::Home:
        press.key = Qt::Key_Home;
        break;
    case Vk::Left:
        press.key = Qt::Key_Left;
        break;
    case Vk::Right:
        press.key = Qt::Key_Right;
        break;
    case Vk::Delete:
        press.key = Qt::Key_Delete;
        break;
    case Vk::Comma:
        // Qt names a key by the character it gives, so the comma key with Shift arrives as
        // Key_Less, also when Ctrl is held.
        press.key = key.shift ? Qt::Key_Less : Qt::Key_Comma;
        break;
    case Vk::Period:
        press.key = key.shift ? Qt::Key_Greater : Qt::Key_Period;
        break;
    case '2':
        // On this layout Shift+2 types a quotation mark, and Qt reports it that way. With Ctrl
        // held the plain digit is sent.
        press.key = key.shift && !key.ctrl ? Qt::Key_QuoteDbl : Qt::Key_2;
        break;
    case '7':
        press.key = key.shift && !key.ctrl ? Qt::Key_Ampersand : Qt::Key_7;
        break;
    default:
        // Letters and digits have the same numbers here and in Qt, so they are passed on
        // unchanged. Any other code stays Key_unknown.
        if ((key.vk >= 'A' && key.vk <= 'Z') || (key.vk >= '0' && key.vk <= '9'))
            press.key = Qt::Key(key.vk);
        break;
    }
    return press;
}

QString describeKey(const Key &key)
{
    QString name;
    if (key.ctrl)
        name += QStringLiteral("Ctrl+");
    // Shift is left out for a typed character, since the character shows it: the step reads as
    // type "A", not as Shift and a letter.
    if (key.shift && (key.text.empty() || key.ctrl))
        name += QStringLiteral("Shift+");
    if (key.alt)
        name += QStringLiteral("Alt+");
    if (!key.text.empty() && !key.ctrl && !key.alt)
        return QStringLiteral("type %1").arg(shown(key.text));
    switch (key.vk) {
    case Vk::Backspace:
        return name + QStringLiteral("Backspace");
    case Vk::Tab:
        return name + QStringLiteral("Tab");
    case Vk::Return:
        return name + QStringLiteral("Enter");
    case Vk::Escape:
        return name + QStringLiteral("Esc");
    case Vk::End:
        return name + QStringLiteral("End");
    case Vk::Home:
        return name + QStringLiteral("Home");
    case Vk::Left:
        return name + QStringLiteral("Left");
    case Vk::Right:
        return name + QStringLiteral("Right");
    case Vk::Delete:
        return name + QStringLiteral("Delete");
    case Vk::Comma:
        return name + QStringLiteral("comma key");
    case Vk::Period:
        return name + QStringLiteral("period key");
    default:
        return name + QLatin1Char(char(key.vk));
    }
}

// Steps --------------------------------------------------------------------------------------------

enum class StepKind {
    Key,
    Menu,
    ClickMemo,
    DragMemo,
    Activate,
    ClickControl,
    EditField,
    PickItem,
    CloseBox,
    WriteFile,
    OpenThenType,
};
// The modes that begin with Digit are for fields with a digit mask. Typing there begins at Home
// without selecting the old content first, where the other modes select everything.
enum class EditMode { Type, Paste, Clear, Copy, DigitType, DigitClearAll, DigitDelete, DigitBackspace };

// One action as plain data: windows by number, controls by name and no pointers. That is what
// allows shrink() to leave steps out and replay the rest against new windows. Which fields count
// depends on kind, and the others keep their defaults.
struct Step {
    StepKind kind = StepKind::Key;
    Key key;
    int repeat = 1; // a key held down: the first press and repeat - 1 more from the desktop's auto-repeat
    Command command = Command::None;
    // Byte positions in the model's text for clicks and drags in the text area; for PickItem, from
    // is the index of the list item.
    std::size_t from = 0;
    std::size_t to = 0;
    bool shift = false;
    Window window = Window::Main;
    std::string control;
    EditMode mode = EditMode::Type;
    // What an edit step types or pastes, or the whole content of the file for WriteFile.
    Bytes text;
    // What the file dialogs answer if the step asks: names inside the soak's folder.
    std::optional<Bytes> openChoice;
    // For WriteFile this is the name of the file to write, and no dialog is involved.
    std::optional<Bytes> saveChoice;
    Answer overwrite = Answer::Cancel;

    QString describe() const;
};

// The answers of the file dialogs, for the steps that can ask for them.
QString describeAnswers(const Step &step)
{
    // A chord such as Ctrl+O is translated to its command first, so that a key step which opens a
    // file dialog shows its answers just as the menu step does.
    const Command command = step.kind == StepKind::Key ? commandForChord(step.key) : step.command;
    const bool opens = command == Command::Open || step.kind == StepKind::OpenThenType;
    const bool saves = command == Command::Save || command == Command::SaveAs;
    if (!opens && !saves)
        return {};
    QString answers;
    if (step.openChoice && opens)
        answers += QStringLiteral(" [open dialog: %1]").arg(shown(*step.openChoice));
    // At most one of the two dialogs applies to a step, so what is left here is a Save or Save As
    // whose dialog would be cancelled. Save asks only in some states, hence "if the step asks" in
    // Step.
    if (!opens && !step.saveChoice)
        answers += QStringLiteral(" [save dialog: cancelled]");
    if (opens && !step.openChoice)
        answers += QStringLiteral(" [open dialog: cancelled]");
    if (step.saveChoice && saves)
        answers += QStringLiteral(" [save dialog: %1, overwrite: %2]")
                       .arg(shown(*step.saveChoice))
                       .arg(step.overwrite == Answer::Yes  ? QStringLiteral("Yes")
                            : step.overwrite == Answer::No ? QStringLiteral("No")
                                                           : QStringLiteral("Cancel"));
    return answers;
}

QString Step::describe() const
{
    const QString window_ = QString::fromLatin1(windowObjectName(window));
    const QString control_ = QString::fromStdString(control);
    switch (kind) {
    case StepKind::Key:
        return QStringLiteral("key %1").arg(describeKey(key)) +
               (repeat > 1 ? QStringLiteral(" held for %1 presses").arg(repeat) : QString()) + describeAnswers(*this);
    case StepKind::Menu:
        return QStringLiteral("menu %1").arg(QString::fromLatin1(commandName(command))) + describeAnswers(*this);
    case StepKind::ClickMemo:
        return QStringLiteral("%1click Memo1 at byte %2").arg(shift ? QStringLiteral("Shift+") : QString()).arg(from);
    case StepKind::DragMemo:
        return QStringLiteral("drag in Memo1 from byte %1 to %2").arg(from).arg(to);
    case StepKind::Activate:
        return QStringLiteral("activate %1").arg(window_);
    case StepKind::ClickControl:
        return QStringLiteral("click %1.%2").arg(window_, control_);
    case StepKind::PickItem:
        return QStringLiteral("pick item %1 of %2.%3").arg(from).arg(window_, control_);
    case StepKind::CloseBox:
        return QStringLiteral("close box of %1").arg(window_);
    case StepKind::WriteFile:
        return QStringLiteral("another program writes %1 with %2").arg(shown(*saveChoice), shown(text));
    case StepKind::OpenThenType:
        return QStringLiteral("menu File > Open, then at once key %1").arg(describeKey(key)) + describeAnswers(*this);
    // An edit step leaves the switch, as its wording depends on the mode and is put together
    // below.
    case StepKind::EditField:
        break;
    }
    QString how;
    switch (mode) {
    case EditMode::Type:
        how = QStringLiteral("select all, type %1").arg(shown(text));
        break;
    case EditMode::Paste:
        how = QStringLiteral("select all, paste %1").arg(shown(text));
        break;
    case EditMode::Clear:
        how = QStringLiteral("select all, Delete");
        break;
    case EditMode::Copy:
        how = QStringLiteral("select all, Ctrl+C");
        break;
    case EditMode::DigitType:
        how = QStringLiteral("Home, type %1").arg(shown(text));
        break;
    case EditMode::DigitClearAll:
        how = QStringLiteral("select all, Delete");
        break;
    case EditMode::DigitDelete:
        how = QStringLiteral("Home, Delete");
        break;
    case EditMode::DigitBackspace:
        how = QStringLiteral("End, Backspace");
        break;
    }
    return QStringLiteral("edit %1.%2: click, %3").arg(window_, control_, how);
}

// The keys that an edit step presses after clicking the field, in the model's terms.
std::vector<Key> editKeys(const Step &step)
{
    std::vector<Key> keys;
    // End followed by Shift+Home selects the whole of a one-line field and leaves the caret at its
    // start. Typing, pasting or Delete then replaces everything.
    const auto selectAll = [&] {
        keys.push_back(plainKey(Vk::End));
        keys.push_back(plainKey(Vk::Home, true));
    };
    switch (step.mode) {
    case EditMode::Type:
        selectAll();
        for (const char c : step.text)
            keys.push_back(keyForCharacter(static_cast<unsigned char>(c)));
        break;
    case EditMode::Paste:
        // The clipboard must already hold the step's text at this point; runOnProgram() sets it on
        // both sides before it sends these keys.
        selectAll();
        keys.push_back(chord('V', false, true));
        break;
    case EditMode::Clear:
    case EditMode::DigitClearAll:
        selectAll();
        keys.push_back(plainKey(Vk::Delete));
        break;
    case EditMode::Copy:
        selectAll();
        keys.push_back(chord('C', false, true));
        break;
    case EditMode::DigitType:
        keys.push_back(plainKey(Vk::Home));
        for (const char c : step.text)
            keys.push_back(keyForCharacter(static_cast<unsigned char>(c)));
        break;
    case EditMode::DigitDelete:
        keys.push_back(plainKey(Vk::Home));
        keys.push_back(plainKey(Vk::Delete));
        break;
    case EditMode::DigitBackspace:
        keys.push_back(plainKey(Vk::End));
        keys.push_back(plainKey(Vk::Backspace));
        break;
    }
    return keys;
}

// The generator ------------------------------------------------------------------------------------

class Generator
{
public:
    // Everything the generator decides comes from this one engine and from the model it is shown.
    // The program's own state is not consulted, so a seed gives the same steps whatever the
    // program does.
    explicit Generator(quint64 seed) : m_rng(seed) {}

    Step next(const ReferenceModel &model);

private:
    // Gives 0 to n - 1, so n must be at least 1.
    int below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    // Each call uses up a draw from the engine. Adding, removing or reordering calls, even inside
    // a condition that stops early, therefore changes all later steps of a seed.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    template <typename T> const T &pick(const std::vector<T> &from)
    {
        // The vector must not be empty, as below() needs a positive count.
        return from.at(std::size_t(below(int(from.size()))));
    }

    unsigned char typeableByte();
    unsigned char anyByte();
    Bytes randomText(bool typeable, int maxLength);
    Bytes fieldText(const Control &control, bool typeable);
    std::size_t position(const ReferenceModel &model);
    void fileAnswers(Step &step, const ReferenceModel &model);
    Step memoStep(const ReferenceModel &model);
    Step dialogStep(const ReferenceModel &model, Window window);
    Step commandStep(const ReferenceModel &model);

    // The standard fixes the numbers of this engine but not those of the distributions, so a seed
    // repeats its steps only with the same standard library.
    std::mt19937_64 m_rng;
};

// Characters that a key types into a text control: the code page less the five control characters
// of 0x80 to 0x9F, which no keyboard types, and "@", which the offscreen platform reports as the
// key that types it on a US keyboard (Shift+2) rather than the United Kingdom one.
unsigned char Generator::typeableByte()
{
    for (;;) {
        unsigned char byte;
        // In ten parts: four small letters, one capital, one digit, one blank, two of any
        // printable ASCII character from 0x21 to 0x7E, and one from the upper half of the code
        // page. A rejected byte starts again from the choice of group.
        const int kind = below(10);
        if (kind < 4)
            byte = static_cast<unsigned char>('a' + below(26));
        else if (kind < 5)
            byte = static_cast<unsigned char>('A' + below(26));
        else if (kind < 6)
            byte = static_cast<unsigned char>('0' + below(10));
        else if (kind < 7)
            byte = ' ';
        else if (kind < 9)
            byte = static_cast<unsigned char>(0x21 + below(0x5E));
        else
            byte = static_cast<unsigned char>(0x80 + below(0x80));
        if (byte == '@' || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
            continue;
        return byte;
    }
}

// Anything that can reach a field or the text from the clipboard; no line breaks here.
unsigned char Generator::anyByte()
{
    static const Bytes markup = " \"<>&'=/";
    // Three in ten bytes come from the markup characters, which matter most for quoting inside
    // tags. Of the remaining seven tenths, three in ten are from the upper half, and the others
    // lie between 0x20 and 0x7E.
    if (chance(0.3))
        return static_cast<unsigned char>(markup[std::size_t(below(int(markup.size())))]);
    if (chance(0.3))
        return static_cast<unsigned char>(0x80 + below(0x80));
    return static_cast<unsigned char>(0x20 + below(0x5F));
}

Bytes Generator::randomText(bool typeable, int maxLength)
{
    Bytes text;
    // The bound is inclusive, so an empty text is possible and so is one of the full length.
    const int length = below(maxLength + 1);
    for (int i = 0; i < length; ++i)
        text += char(typeable ? typeableByte() : anyByte());
    return text;
}

// A text for a field: often one of its list items or a text that its handlers look for.
Bytes Generator::fieldText(const Control &control, bool typeable)
{
    // Four in ten texts for a combo box aim at its list: mostly an item exactly as listed,
    // otherwise a near miss that differs in case, in length or by a blank, to show that handlers
    // match the whole text.
    if (control.kind == ControlKind::Combo && chance(0.4)) {
        if (chance(0.8))
            return pick(control.items);
        static const std::vector<Bytes> nearMisses = {"left", "Lef", "Justified", "right ", "go back", "Go Back", ""};
        return pick(nearMisses);
    }
    if (chance(0.1))
        return Bytes(std::size_t(1 + below(3)), ' ');
    // One more than the field takes, so that the cut at the limit is tested: a field of 6
    // characters gets texts of up to 7.
    return randomText(typeable, control.maxLength > 0 && chance(0.7) ? int(control.maxLength) + 1 : 12);
}

std::size_t Generator::position(const ReferenceModel &model)
{
    // Both ends are included, since the caret can stand behind the last character. In "a", CR, LF,
    // "b" the drawn position 2 would split the line break and is moved back to 1.
    std::size_t position = std::size_t(below(int(model.text.size()) + 1));
    // Never between the CR and the LF of a line break.
    if (position > 0 && position < model.text.size() && model.text[position - 1] == '\r' &&
        model.text[position] == '\n')
        --position;
    return position;
}

void Generator::fileAnswers(Step &step, const ReferenceModel &model)
{
    static const std::vector<Bytes> names = {"a.txt", "b.txt", "article 3.txt", "caf\xe9.txt"};
    const auto choose = [&]() -> std::optional<Bytes> {
        if (chance(0.1))
            return std::nullopt; // cancelled
        // A path in a folder that does not exist, so that opening and saving also fail now and
        // then and the error messages get compared.
        if (chance(0.05))
            return Bytes("missing folder/x.txt");
        if (!model.files.empty() && chance(0.6)) {
            auto it = model.files.begin();
            std::advance(it, below(int(model.files.size())));
            // Reduced to the bare name, because SoakRun puts its own folder in front again. This
            // also keeps steps valid for a replay, which runs in another temporary folder.
            return ReferenceModel::bareName(it->first);
        }
        return pick(names);
    };
    // Both are drawn whether or not the step will ask for them; describeAnswers() prints only the
    // ones that apply.
    step.openChoice = choose();
    step.saveChoice = choose();
    // Of six values, 0 to 3 mean Yes, 4 means No and 5 means Cancel, so most saves over an
    // existing file go through.
    const int answer = below(6);
    step.overwrite = answer < 4 ? Answer::Yes : answer == 4 ? Answer::No : Answer::Cancel;
}

Step Generator::memoStep(const ReferenceModel &model)
{
    if (chance(0.08))
        return commandStep(model);
    Step step;
    // Ctrl+N slips: taken back by Undo, and now and then done again by Redo.
    const bool newToUndo = model.undoStepsDone > 0 && model.undoKnown();
    // undoStepsDone counts the steps that are in effect. If it is smaller than the list, some have
    // been undone and can be done again.
    const bool newToRedo = model.undoStepsDone < model.undoSteps.size();
    if ((newToUndo || newToRedo) && chance(0.2)) {
        // When both directions are open, undo is taken seven times in ten; when only one is, that
        // one is used.
        step.key = chord(newToUndo && (!newToRedo || chance(0.7)) ? 'Z' : 'Y', false, true);
        return step;
    }
    // In a hundred: 34 typed characters, 6 Enter, 18 caret moves, 8 deletions, 2 Tab or undo, 8
    // mouse actions, 10 clipboard actions and 14 commands.
    const int kind = below(100);
    if (kind < 34) {
        step.key = keyForCharacter(typeableByte());
        // A key held down: the desktop repeats it.
        if (chance(0.05))
            step.repeat = 2 + below(5);
    } else if (kind < 40) {
        step.key = plainKey(Vk::Return);
    } else if (kind < 58) {
        // The arrows are listed twice, so they come four times in six, Home and End together
        // twice.
        static const std::uint8_t moves[] = {Vk::Left, Vk::Right, Vk::Left, Vk::Right, Vk::Home, Vk::End};
        step.key = plainKey(moves[below(6)], chance(0.5));
        // Ctrl goes with Home and End only. With it they go to the ends of the text, which the
        // model can follow even when the line is wrapped on screen.
        step.key.ctrl = (step.key.vk == Vk::Home || step.key.vk == Vk::End) && chance(0.4);
    } else if (kind < 66) {
        step.key = plainKey(chance(0.5) ? Vk::Backspace : Vk::Delete);
        if (chance(0.1))
            step.repeat = 2 + below(5);
    } else if (kind < 68) {
        step.key = plainKey(Vk::Tab);
        // Undo and redo where the model knows what they do: after a command, Open or New.
        if (model.undoKnown() && chance(0.5))
            step.key = chord(chance(0.5) ? 'Z' : 'Y', false, true);
    } else if (kind < 76) {
        step.kind = chance(0.7) ? StepKind::ClickMemo : StepKind::DragMemo;
        step.from = position(model);
        step.to = position(model);
        step.shift = step.kind == StepKind::ClickMemo && chance(0.4);
    } else if (kind < 86) {
        const int what = below(4);
        if (what == 3) {
            // Text copied in another program: line breaks of every kind.
            Bytes text = randomText(false, 10);
            static const Bytes breaks[] = {"\n", "\r\n", "\r"};
            // Up to two breaks at random places. An insertion may land inside a CR LF put in
            // before, which leaves a lone CR and a lone LF.
            for (int i = below(3); i > 0; --i)
                text.insert(std::size_t(below(int(text.size()) + 1)), breaks[below(3)]);
            step.kind = StepKind::EditField; // a paste into the text area
            step.window = Window::Main;
            step.mode = EditMode::Paste;
            // An empty text would leave nothing to paste, so a single letter takes its place.
            step.text = text.empty() ? Bytes("x") : text;
        } else {
            step.key = chord(what == 0 ? 'C' : what == 1 ? 'X' : 'V', false, true);
        }
    } else {
        return commandStep(model);
    }
    return step;
}

Step Generator::commandStep(const ReferenceModel &model)
{
    Step step;
    // Filled in before the kind of step is chosen, because a chord for Open or Save needs the
    // answers just as a menu command does.
    fileAnswers(step, model);
    static const std::vector<Command> direct = {Command::Bold,       Command::Italics,          Command::Underlined,
                                                Command::CenterText, Command::PreformattedText, Command::LineBreak,
                                                Command::SoftBreak};
    static const std::vector<Command> dialogs = {
        Command::ArticleHeader,  Command::Link,  Command::Advanced, Command::NormalImage, Command::ImageMap,
        Command::ImageMapLink,   Command::Table, Command::NewRow,   Command::NewCell,     Command::Paragraph,
        Command::HorizontalRule, Command::Space, Command::About};
    static const std::vector<Command> files = {Command::New, Command::Open, Command::Save, Command::SaveAs};
    // The chords of the menu and the character keys.
    static const std::vector<Key> chords = {
        chord('B', false, true),        chord('I', false, true),        chord('U', false, true),
        chord(Vk::Return, true, false), chord(Vk::Comma, true, false),  chord(Vk::Period, true, false),
        chord('2', true, false),        chord('7', true, false),        chord(Vk::Comma, false, true),
        chord(Vk::Period, false, true), chord('2', false, true),        chord('7', false, true),
        chord('A', false, true),        chord('L', false, true),        chord('F', false, true),
        chord('T', false, true),        chord(Vk::Return, false, true), chord('H', false, true),
        chord('N', false, true),        chord('O', false, true),        chord('S', false, true),
    };
    // The reserved chords, and one that matches no item (Ctrl+Shift+comma).
    static const std::vector<Key> reserved = {
        chord('E', false, true), chord('R', false, true), chord('J', false, true), chord('M', false, true),
        chord('E', true, true),  chord('R', true, true),  chord('J', true, true),  chord('N', true, true),
        chord('M', true, true),  chord('L', true, true),  chord('I', true, true),  chord(Vk::Comma, true, true),
    };
    // In a hundred: 5 reserved chords, 40 menu or character chords, 25 commands that act at once,
    // 22 that belong to dialogs and 8 for files.
    const int kind = below(100);
    if (kind < 5) {
        step.key = pick(reserved);
        return step;
    }
    if (kind < 45) {
        step.key = pick(chords);
        // Files and dialogs come often enough through their own rows below.
        if ((step.key.vk == 'N' || step.key.vk == 'O' || step.key.vk == 'S') && !step.key.shift && chance(0.7))
            step.key = chord('B', false, true);
        // Held down, a chord acts once per auto-repeat; only those that keep the focus where it is.
        const Command held = commandForChord(step.key);
        // The last part is a range test, so it depends on the order of the Command enumeration:
        // everything declared between EntityLt and RawAmp is treated as a command that leaves the
        // focus alone.
        const bool keepsFocus = held == Command::Bold || held == Command::Italics || held == Command::Underlined ||
                                held == Command::LineBreak || (held >= Command::EntityLt && held <= Command::RawAmp);
        if (keepsFocus && chance(0.1))
            step.repeat = 2 + below(3);
        return step;
    }
    step.kind = StepKind::Menu;
    if (kind < 70)
        step.command = pick(direct);
    else if (kind < 92)
        step.command = pick(dialogs);
    else
        step.command = pick(files);
    return step;
}

Step Generator::dialogStep(const ReferenceModel &model, Window window)
{
    const Dialog &dialog = model.dialog(window);
    Step step;
    step.window = window;
    // These point into the model's dialog. That is fine for the length of this call, as the model
    // is const here, but a step must take the names and not the pointers.
    std::vector<const Control *> fields;
    std::vector<const Control *> clickable;
    for (const Control &control : dialog.controls) {
        if (control.isText() && model.isEnabled(window, control.name))
            fields.push_back(&control);
        // Labels and group boxes are left out. A disabled control gets in now and then, to check
        // that a click on it changes nothing on either side.
        if (control.kind != ControlKind::Label && control.kind != ControlKind::GroupBox &&
            (model.isEnabled(window, control.name) || chance(0.05)))
            clickable.push_back(&control);
    }
    // Plain typing needs this window to be active and the focus to be on a text control with a
    // known cursor; a cursor of size_t(-1) rules it out.
    const Control *focused = dialog.find(dialog.focus);
    const bool typingPossible =
        model.active == window && focused && focused->isText() && focused->cursor != std::size_t(-1);
    // One number is tested against rising limits, and a row whose condition fails falls through to
    // the next. A dialog without text fields therefore gets more clicks, not an empty step.
    const int kind = below(100);
    if (kind < 38 && !fields.empty()) {
        const Control &field = *pick(fields);
        step.kind = StepKind::EditField;
        step.control = field.name;
        if (field.kind == ControlKind::DigitMask) {
            const int mode = below(10);
            step.mode = mode < 6   ? EditMode::DigitType
                        : mode < 8 ? EditMode::DigitClearAll
                        : mode < 9 ? EditMode::DigitDelete
                                   : EditMode::DigitBackspace;
            // Up to three characters, mostly digits, with some others mixed in that a digit mask
            // has to turn away.
            for (int i = below(4); i > 0; --i)
                step.text += chance(0.85) ? char('0' + below(10)) : char(typeableByte());
        } else {
            const int mode = below(10);
            step.mode = mode < 5   ? EditMode::Type
                        : mode < 8 ? EditMode::Paste
                        : mode < 9 ? EditMode::Clear
                                   : EditMode::Copy;
            // Typed text is limited to what the keyboard can give, pasted text is not. For Clear
            // and Copy the text is drawn as well but editKeys() makes no use of it.
            step.text = fieldText(field, step.mode == EditMode::Type);
        }
        return step;
    }
    if (kind < 46) {
        std::vector<const Control *> combos;
        for (const Control *field : fields) {
            if (field->kind == ControlKind::Combo)
                combos.push_back(field);
        }
        if (!combos.empty()) {
            const Control &combo = *pick(combos);
            step.kind = StepKind::PickItem;
            step.control = combo.name;
            step.from = std::size_t(below(int(combo.items.size())));
            return step;
        }
    }
    if (kind < 68 && !clickable.empty()) {
        step.kind = StepKind::ClickControl;
        step.control = pick(clickable)->name;
        // The buttons that end a dialog's showing, more often than the rest.
        if (chance(0.4))
            step.control = window == Window::About || chance(0.75) ? "OKBtn" : "CancelBtn";
        return step;
    }
    if (kind < 84) {
        step.key = plainKey(chance(0.75) ? Vk::Return : Vk::Escape);
        // Enter and Esc go to whichever window has the focus. If that is not this dialog, the step
        // becomes an activation, so that a later key can reach it.
        if (model.active != window) {
            step.kind = StepKind::Activate;
            step.key = Key();
        }
        return step;
    }
    if (kind < 92 && typingPossible) {
        step.key = keyForCharacter(typeableByte());
        return step;
    }
    if (kind < 96) {
        step.kind = StepKind::CloseBox;
        return step;
    }
    step.kind = StepKind::Activate;
    return step;
}

Step Generator::next(const ReferenceModel &model)
{
    // Keep the document small enough that every step stays quick.
    if (model.text.size() > 3000 && chance(0.2)) {
        Step step;
        step.kind = StepKind::Menu;
        // New goes through the menu like any other step, so the model and the program empty their
        // text together. It is only likely, not certain, on each call, so the text can still grow
        // somewhat past the limit.
        step.command = Command::New;
        return step;
    }
    std::vector<Window> shownDialogs;
    for (const Dialog &dialog : model.dialogs) {
        if (dialog.visible)
            shownDialogs.push_back(dialog.window);
    }
    // The same number serves all the tests below, so they share out one hundred: 0 to 2 write a
    // file, 3 opens the large one, 4 to 7 change the window. Where a condition does not hold, the
    // number passes on to the later tests.
    const int kind = below(100);
    if (kind < 3) {
        Step step;
        step.kind = StepKind::WriteFile;
        step.saveChoice = chance(0.5) ? Bytes("a.txt") : Bytes("outside.txt");
        // Up to 199 bytes of any value, including zero bytes and lone carriage returns, to test
        // that Open copes with files that are not clean text.
        for (int i = below(200); i > 0; --i)
            step.text += char(below(256));
        if (chance(0.1)) {
            // An article large enough that Open shows its start first and loads the rest later.
            step.saveChoice = Bytes("big.txt");
            static const Bytes breaks[] = {"\r\n", "\n", "\r"};
            // Grows line by line until it reaches 300000 bytes. The breaks are mixed at random,
            // and the line numbers make a lost or doubled part easy to place in a report.
            for (int line = 0; step.text.size() < 300000; ++line)
                step.text += "line " + std::to_string(line) + " <b>caf\xe9</b> \x93quoted\x94" + breaks[below(3)];
        }
        return step;
    }
    // Only once an earlier step has written the large file, as far as the model knows; otherwise
    // the number falls through to the tests below.
    if (kind < 4 && model.files.count(model.folderPath("big.txt"))) {
        Step step;
        step.kind = StepKind::OpenThenType;
        step.openChoice = Bytes("big.txt");
        step.key = keyForCharacter(typeableByte());
        return step;
    }
    if (kind < 8 && !shownDialogs.empty()) {
        Step step;
        step.kind = StepKind::Activate;
        step.window = chance(0.5) ? Window::Main : pick(shownDialogs);
        return step;
    }
    if (model.active != Window::Main && kind < 70)
        return dialogStep(model, model.active);
    // With the main window active and dialogs open, a step can still be aimed at a dialog behind
    // it. The step then has to bring that dialog forward itself.
    if (!shownDialogs.empty() && kind < 35)
        return dialogStep(model, pick(shownDialogs));
    if (model.active != Window::Main) {
        // Chords act from a dialog as from the main window.
        return commandStep(model);
    }
    return memoStep(model);
}

// The program's side --------------------------------------------------------------------------------

FileDialogs::Answer fileDialogsAnswer(RefModel::Answer answer)
{
    switch (answer) {
    case RefModel::Answer::Yes:
        return FileDialogs::Answer::Yes;
    case RefModel::Answer::No:
        return FileDialogs::Answer::No;
    case RefModel::Answer::Cancel:
        break;
    }
    return FileDialogs::Answer::Cancel;
}

QWidget *windowWidget(Window window)
{
    const QString name = QString::fromLatin1(windowObjectName(window));
    // The name alone does not settle it for a dialog, so the widget must be an InsertDialog too.
    // Nothing is found for a dialog that has not been created, and the constructor of SoakRun
    // creates them all for that reason.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && (window == Window::Main || qobject_cast<InsertDialog *>(widget)))
            return widget;
    }
    return nullptr;
}

QWidget *controlWidget(Window window, const std::string &name)
{
    // The model names its controls by the object names of the widgets, which makes this lookup
    // possible. The result is null if either the window or the control is missing.
    QWidget *top = windowWidget(window);
    return top ? top->findChild<QWidget *>(QString::fromStdString(name)) : nullptr;
}

// One run: a fresh set of the program's windows, a fresh folder and a fresh model.
class SoakRun
{
public:
    explicit SoakRun(bool faultyModel = false);
    ~SoakRun();

    // Must be true before the first apply(): it stands for a usable temporary folder and a main
    // window that has become active.
    bool ready() const { return m_ready; }
    // Runs the step on both sides; returns the first difference, or nothing when they agree.
    QString apply(const Step &step);
    const ReferenceModel &model() const { return *m_model; }
    MainWindow *mainWindow() const { return m_windows->mainWindow(); }
    // Steps that made no sense in the state they met. They are counted for the report, as a large
    // number would mean that a run tests less than its length suggests.
    std::size_t skippedSteps() const { return m_skipped; }

private:
    void runOnProgram(const Step &step, bool &skipped);
    void pressKey(const Key &key, int repeat = 1);
    bool ensureActive(Window window);
    std::optional<QPoint> pointInTextArea(std::size_t bytePosition, bool scroll = true);
    bool caretLineIsOneRow();
    int widgetPosition(std::size_t bytePosition) const;
    QString compare(bool checkFiles) const;
    QString path(const Bytes &name) const { return m_dir.filePath(toQString(name)); }

    QTemporaryDir m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    // Owned by the document after the constructor has moved it there; kept here so that each step
    // can set the answers.
    FakeFileDialogs *m_fileDialogs = nullptr;
    std::unique_ptr<ReferenceModel> m_model;
    // Collects every message of the run. It is not emptied between steps, and neither is the
    // model's list that it is compared with.
    QStringList m_errors;
    bool m_ready = false;
    std::size_t m_skipped = 0;
};

SoakRun::SoakRun(bool faultyModel)
{
    const QString folder = m_dir.path();
    // The model works in bytes of the code page, so its folder is given that way too. File names
    // on both sides can then be compared as full paths.
    m_model = std::make_unique<ReferenceModel>(toBytes(folder).value_or(Bytes()));
    m_model->faultyBold = faultyModel;
    Application::setErrorBoxSink([this](const QString &, const QString &text) { m_errors.append(text); });
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    // Found below among the top-level windows by their names: every dialog is made now, as it is
    // on its first use.
    m_windows->dialogs();
    auto dialogs = std::make_unique<FakeFileDialogs>(m_windows->mainWindow());
    // Nothing here writes the files behind the program's back, so this is never asked.
    dialogs->changedOnDiskAnswer = FileDialogs::Answer::Yes;
    m_fileDialogs = dialogs.get();
    m_windows->mainWindow()->document()->setFileDialogs(std::move(dialogs));
    m_windows->showMain();
    // Gives both clipboards a known start; compare() looks at the clipboard after each step, and
    // whatever was copied before the run would show as a difference.
    const Bytes start = "soak";
    QApplication::clipboard()->setText(toQString(start));
    m_model->setClipboard(start);
    m_ready = m_dir.isValid() && QTest::qWaitForWindowActive(m_windows->mainWindow());
}

SoakRun::~SoakRun()
{
    // The windows must be gone before the sink is taken out, and the sink before this object ends,
    // because it captures this and appends to m_errors.
    m_windows.reset();
    Application::setErrorBoxSink({});
}

bool SoakRun::ensureActive(Window window)
{
    QWidget *widget = windowWidget(window);
    if (!widget)
        return false;
    // Does nothing when the window is active already. Most callers ignore a failure here, since
    // compare() reports a wrong active window anyway.
    if (QApplication::activeWindow() != widget) {
        widget->raise();
        widget->activateWindow();
        if (!QTest::qWaitForWindowActive(widget, 2000))
            return false;
    }
    return true;
}

void SoakRun::pressKey(const Key &key, int repeat)
{
    const QtKeyPress press = qtKeyPress(key);
    // To whatever has the keyboard focus, through the window as the desktop delivers it.
    if (repeat <= 1) {
        QTest::sendKeyEvent(QTest::Click, static_cast<QWidget *>(nullptr), press.key, press.text, press.modifiers);
        return;
    }
    QTest::sendKeyEvent(QTest::Press, static_cast<QWidget *>(nullptr), press.key, press.text, press.modifiers);
    // Three presses, for example, become one real press, two marked as auto-repeat and a single
    // release, which is what a held key sends. Events are processed after each repeat, so that the
    // next one meets the finished result of the one before.
    for (int i = 1; i < repeat; ++i) {
        qt_handleKeyEvent(QGuiApplication::focusWindow(), QEvent::KeyPress, press.key, press.modifiers, press.text,
                          true);
        QCoreApplication::processEvents();
    }
    QTest::sendKeyEvent(QTest::Release, static_cast<QWidget *>(nullptr), press.key, press.text, press.modifiers);
}

int SoakRun::widgetPosition(std::size_t bytePosition) const
{
    // The text area counts a line break as one position.
    const Bytes &text = m_model->text;
    int position = 0;
    // Counts every byte except a CR that an LF follows. In "a", CR, LF, "b" the letter "b" is byte
    // 3 but position 2; a CR standing alone still counts.
    for (std::size_t i = 0; i < bytePosition && i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            ++position;
    }
    return position;
}

// Where a click in the text area lands on that position, after scrolling it into view; nothing when no
// point of the window does (a position hidden by the layout, or one that shares its place).
std::optional<QPoint> SoakRun::pointInTextArea(std::size_t bytePosition, bool scroll)
{
    EditBuffer *memo = m_windows->mainWindow()->textArea;
    const int target = widgetPosition(bytePosition);
    // A separate cursor on the same document, so that measuring does not move the caret that the
    // test is about to compare.
    QTextCursor cursor(memo->document());
    cursor.setPosition(target);
    const QRect viewport = memo->viewport()->rect();
    QRect rect = memo->cursorRect(cursor);
    if (scroll && !viewport.contains(rect.center())) {
        const QTextBlock block = cursor.block();
        const QTextLine line = block.layout()->lineForTextPosition(target - block.position());
        // Counted in rows on screen: the first row of the block plus the row within it, since a
        // long line takes several. The scroll value leaves two rows above the target, so row 10
        // scrolls to 8, and it does not go below 0.
        const int lineNumber = block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
        memo->verticalScrollBar()->setValue(qMax(0, lineNumber - 2));
        rect = memo->cursorRect(cursor);
    }
    const QPoint point = rect.center();
    // The point is checked by asking which position a click there would hit. Only an exact answer
    // is accepted, as the model would otherwise be told of a different click from the one the
    // program gets.
    if (!viewport.contains(point) || memo->cursorForPosition(point).position() != target)
        return std::nullopt;
    return point;
}

bool SoakRun::caretLineIsOneRow()
{
    EditBuffer *memo = m_windows->mainWindow()->textArea;
    const QTextBlock block = memo->textCursor().block();
    memo->document()->documentLayout()->blockBoundingRect(block); // lays the block out
    return block.layout() && block.layout()->lineCount() == 1;
}

void SoakRun::runOnProgram(const Step &step, bool &skipped)
{
    ReferenceModel &model = *m_model;
    skipped = false;
    // Asked of the model, for which the main window counts as shown. After shrinking, the step
    // that opened a dialog may be gone, and steps inside that dialog are then skipped instead of
    // touching a hidden window.
    const auto dialogShown = [&](Window window) { return window == Window::Main || model.dialog(window).visible; };

    std::optional<QString> openChoice;
    std::optional<QString> saveChoice;
    // Cleared for each step, so that an answer left from an earlier one cannot be used by
    // accident.
    model.answers = FileAnswers();
    if (step.openChoice) {
        openChoice = path(*step.openChoice);
        model.answers.openChoice = toBytes(path(*step.openChoice)).value_or(Bytes());
    }
    if (step.saveChoice) {
        saveChoice = path(*step.saveChoice);
        model.answers.saveChoice = toBytes(path(*step.saveChoice)).value_or(Bytes());
    }
    // The choices are captured by value because the function is stored and runs after these locals
    // would be gone. A step without a choice returns nothing, which means the dialog was
    // cancelled.
    m_fileDialogs->choose = [openChoice, saveChoice](const FileDialog &dialog) {
        return dialog.kind == FileDialog::Kind::Open ? openChoice : saveChoice;
    };
    m_fileDialogs->overwriteAnswer = fileDialogsAnswer(step.overwrite);
    model.answers.overwrite = step.overwrite;

    switch (step.kind) {
    case StepKind::Key: {
        const bool homeOrEnd = (step.key.vk == Vk::Home || step.key.vk == Vk::End) && !step.key.ctrl;
        // Home and End go to the ends of the row on screen; the model knows lines, not rows.
        if (homeOrEnd && model.active == Window::Main && !caretLineIsOneRow()) {
            skipped = true;
            return;
        }
        pressKey(step.key, step.repeat);
        // The model has no notion of a held key, so it gets the same number of single presses.
        for (int i = 0; i < step.repeat; ++i)
            model.pressKey(step.key);
        return;
    }
    case StepKind::Menu: {
        ensureActive(Window::Main);
        // The object names of the menu items, by command. If a command had no item under its name,
        // nothing would be triggered while the model still acted, so a missing item tends to show
        // up as a difference.
        static const QHash<Command, QString> items = {
            {Command::New, QStringLiteral("N2")},
            {Command::Open, QStringLiteral("Open1")},
            {Command::Save, QStringLiteral("Save2")},
            {Command::SaveAs, QStringLiteral("Save1")},
            {Command::ArticleHeader, QStringLiteral("ArticleHeader1")},
            {Command::Link, QStringLiteral("Link1")},
            {Command::Advanced, QStringLiteral("Advanced1")},
            {Command::Bold, QStringLiteral("Bold1")},
            {Command::Italics, QStringLiteral("Italics1")},
            {Command::Underlined, QStringLiteral("Underlined1")},
            {Command::CenterText, QStringLiteral("Centertext1")},
            {Command::NormalImage, QStringLiteral("NormalImage1")},
            {Command::ImageMap, QStringLiteral("ImageMap2")},
            {Command::ImageMapLink, QStringLiteral("ImageMapLink1")},
            {Command::Table, QStringLiteral("Table1")},
            {Command::NewRow, QStringLiteral("NewRow1")},
            {Command::NewCell, QStringLiteral("NewCell1")},
            {Command::Paragraph, QStringLiteral("Paragraph1")},
            {Command::LineBreak, QStringLiteral("LineBreak1")},
            {Command::SoftBreak, QStringLiteral("SoftBreak1")},
            {Command::HorizontalRule, QStringLiteral("HorizontalRule1")},
            {Command::PreformattedText, QStringLiteral("PreformattedText1")},
            {Command::Space, QStringLiteral("Space1")},
            {Command::About, QStringLiteral("About1")},
        };
        if (QAction *item = menuItem(m_windows->mainWindow(), items.value(step.command)))
            item->trigger();
        model.chooseMenuItem(step.command);
        return;
    }
    case StepKind::ClickMemo:
    case StepKind::DragMemo: {
        // Positions were drawn for the text as it was in the first run. With steps left out the
        // text may be shorter, so they are cut to its length and moved off the middle of a line
        // break.
        const auto valid = [&](std::size_t position) {
            position = std::min(position, model.text.size());
            if (position > 0 && position < model.text.size() && model.text[position - 1] == '\r')
                --position;
            return position;
        };
        const std::size_t from = valid(step.from);
        const std::size_t to = valid(step.to);
        ensureActive(Window::Main);
        QWidget *viewport = m_windows->mainWindow()->textArea->viewport();
        if (step.kind == StepKind::ClickMemo) {
            const std::optional<QPoint> point = pointInTextArea(from);
            if (!point) {
                skipped = true;
                return;
            }
            QTest::mouseClick(viewport, Qt::LeftButton, step.shift ? Qt::ShiftModifier : Qt::NoModifier, *point);
            // Told to the model only once the click has really been made, so that a skipped step
            // leaves both sides as they were.
            model.clickMemo(from, step.shift);
        } else {
            // A press inside the selection starts moving the selected text by drag and drop,
            // which is not a selection.
            if (model.anchor != model.caret && from >= std::min(model.anchor, model.caret) &&
                from <= std::max(model.anchor, model.caret)) {
                skipped = true;
                return;
            }
            // Finding the second point may scroll the view, and the first one would then be out of
            // date. Looking for it again without scrolling and getting the same point shows that
            // both hold together.
            const std::optional<QPoint> start = pointInTextArea(from);
            const std::optional<QPoint> end = start ? pointInTextArea(to) : std::nullopt;
            // Both ends must be on screen together, as a drag without scrolling needs.
            if (!end || pointInTextArea(from, false) != start) {
                skipped = true;
                return;
            }
            QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, *start);
            QTest::mouseMove(viewport, *end);
            QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, *end);
            model.dragMemo(from, to);
        }
        return;
    }
    case StepKind::Activate:
        if (!dialogShown(step.window)) {
            skipped = true;
            return;
        }
        ensureActive(step.window);
        model.activate(step.window);
        return;
    case StepKind::CloseBox:
        // The steps for the close box apply to dialogs alone; closing the main window is not part
        // of the soak.
        if (!dialogShown(step.window) || step.window == Window::Main) {
            skipped = true;
            return;
        }
        // close() on the widget takes the same way through the close event as the box in the title
        // bar.
        windowWidget(step.window)->close();
        model.closeBox(step.window);
        return;
    case StepKind::ClickControl: {
        if (!dialogShown(step.window)) {
            skipped = true;
            return;
        }
        QWidget *control = controlWidget(step.window, step.control);
        ensureActive(step.window);
        QPoint at = control->rect().center();
        // A check box or radio button answers clicks on its box and caption only.
        if (qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control))
            at = QPoint(6, control->height() / 2);
        // A combo box is clicked in its line edit and not on its arrow, which would open the list
        // and take the focus away.
        if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
            control = combo->lineEdit();
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, at);
        model.clickControl(step.window, step.control);
        return;
    }
    case StepKind::PickItem: {
        if (!dialogShown(step.window) || !model.isEnabled(step.window, step.control)) {
            skipped = true;
            return;
        }
        auto *combo = qobject_cast<QComboBox *>(controlWidget(step.window, step.control));
        ensureActive(step.window);
        // The click gives the field the focus before the list opens, as it would have it on a
        // desktop.
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
        combo->showPopup();
        // The list takes the window system's focus while it is open; let that happen before it
        // closes, as it would on a desktop.
        QCoreApplication::processEvents();
        QAbstractItemView *view = combo->view();
        // The item's rectangle is in the coordinates of the list's viewport, so the click below
        // has to go to the viewport and not to the list itself.
        const QRect item = view->visualRect(combo->model()->index(int(step.from), 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        // If the click did not close the list, it is closed here; an open popup would catch the
        // keys and clicks of the next steps.
        if (view->isVisible())
            combo->hidePopup();
        model.pickItem(step.window, step.control, step.from);
        return;
    }
    case StepKind::EditField: {
        if (step.window == Window::Main) {
            // A paste into the text area of text copied elsewhere.
            QApplication::clipboard()->setText(toQString(step.text));
            // Both clipboards are set, as the program reads the system's and the model its own.
            model.setClipboard(step.text);
            ensureActive(Window::Main);
            model.activate(Window::Main);
            pressKey(chord('V', false, true));
            model.pressKey(chord('V', false, true));
            return;
        }
        if (!dialogShown(step.window) || !model.isEnabled(step.window, step.control)) {
            skipped = true;
            return;
        }
        QWidget *control = controlWidget(step.window, step.control);
        ensureActive(step.window);
        if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
            control = combo->lineEdit();
        QTest::mouseClick(control, Qt::LeftButton);
        model.clickControl(step.window, step.control);
        if (step.mode == EditMode::Paste) {
            QApplication::clipboard()->setText(toQString(step.text));
            model.setClipboard(step.text);
        }
        // The keys go to both sides in turn. A field may change what it holds at each key, so no
        // key is sent before both sides have had the previous one.
        for (const Key &key : editKeys(step)) {
            pressKey(key);
            model.pressKey(key);
        }
        return;
    }
    case StepKind::OpenThenType:
        ensureActive(Window::Main);
        menuItem(m_windows->mainWindow(), QStringLiteral("Open1"))->trigger();
        // No turn of the event loop between the two: the key comes while the text goes in.
        pressKey(step.key);
        // The model is told only after the program has had both the command and the key, because
        // nothing may come between those two. It takes them in the same order.
        model.chooseMenuItem(Command::Open);
        model.pressKey(step.key);
        return;
    case StepKind::WriteFile: {
        QFile file(path(*step.saveChoice));
        if (file.open(QIODevice::WriteOnly))
            file.write(step.text.data(), qint64(step.text.size()));
        file.close();
        // Keyed by the full path in code page bytes, the form compare() turns back into a file
        // name. An entry already there is replaced, just as the file is.
        model.files[toBytes(path(*step.saveChoice)).value_or(Bytes())] = step.text;
        return;
    }
    }
}

QString SoakRun::apply(const Step &step)
{
    bool skipped = false;
    // The model may throw on a step it cannot carry out. Reporting that as a difference, with its
    // own wording before the colon, lets such a step be shrunk like any other.
    try {
        runOnProgram(step, skipped);
    } catch (const std::exception &error) {
        return QStringLiteral("the model could not take the step: %1").arg(QString::fromUtf8(error.what()));
    }
    if (skipped) {
        // Nothing was done on either side, so there is nothing to compare, and the run goes on.
        ++m_skipped;
        return {};
    }
    QCoreApplication::processEvents();
    // A large article goes in from the event loop; what is compared is the whole of it.
    QElapsedTimer loading;
    loading.start();
    // Ten seconds at most, so that a load which does not end shows up as a difference in the text
    // instead of hanging the test.
    while (m_windows->mainWindow()->document()->isLoading() && loading.elapsed() < 10000)
        QCoreApplication::processEvents();
    // Activation goes through the window system, which takes its time on a busy machine: wait until
    // the window that should be active is, and has the window system's focus, so that the next key
    // goes where the user would see it go. A window that never becomes active fails the comparison.
    QWidget *expected = windowWidget(m_model->active);
    QElapsedTimer settling;
    settling.start();
    while ((QApplication::activeWindow() != expected ||
            QGuiApplication::focusWindow() != (expected ? expected->windowHandle() : nullptr)) &&
           settling.elapsed() < 3000)
        QTest::qWait(5);
    // The folder is read only after the kinds of step that can save or write a file, as the other
    // kinds leave it alone.
    const bool files = step.kind == StepKind::Menu || step.kind == StepKind::Key || step.kind == StepKind::WriteFile;
    return compare(files);
}

QString SoakRun::compare(bool checkFiles) const
{
    // The first difference found is returned, so the order matters: the text comes first, the
    // files last. Each message has to begin with what differs followed by a colon, because
    // differenceKind() takes that part to decide whether two failures are the same.
    const ReferenceModel &model = *m_model;
    EditBuffer *memo = m_windows->mainWindow()->textArea;

    const std::optional<Bytes> text = toBytes(documentText(memo));
    if (!text)
        return QStringLiteral("text: holds a character outside the code page: %1").arg(shown(documentText(memo)));
    if (*text != model.text) {
        std::size_t at = 0;
        // Stops at the first byte that differs, or at the end of the shorter text when one is the
        // start of the other.
        while (at < text->size() && at < model.text.size() && (*text)[at] == model.text[at])
            ++at;
        return QStringLiteral("text: differs from byte %1\n  program: %2\n  model:   %3")
            .arg(at)
            .arg(shown(*text), shown(model.text));
    }
    const QTextCursor cursor = memo->textCursor();
    // The model keeps byte offsets, the text area counts a line break as one, so both ends are
    // converted before the comparison. Anchor and caret are checked apart, which also covers the
    // direction of the selection.
    const int anchor = widgetPosition(model.anchor);
    const int caret = widgetPosition(model.caret);
    if (cursor.anchor() != anchor || cursor.position() != caret)
        return QStringLiteral("selection: program anchor %1 caret %2, model anchor %3 caret %4 (text positions)")
            .arg(cursor.anchor())
            .arg(cursor.position())
            .arg(anchor)
            .arg(caret);

    const QString expectedWindow = QString::fromLatin1(windowObjectName(model.active));
    const QWidget *activeWindow = QApplication::activeWindow();
    const QString activeName = activeWindow ? activeWindow->objectName() : QStringLiteral("(none)");
    if (activeName != expectedWindow)
        return QStringLiteral("active window: program %1, model %2").arg(activeName, expectedWindow);
    const QWindow *focusWindow = QGuiApplication::focusWindow();
    // Qt can call a window active while the window system's focus is still elsewhere, and the next
    // key would then go astray. Both have to agree before the focus widget is looked at.
    if (!activeWindow || focusWindow != activeWindow->windowHandle())
        return QStringLiteral("active window: %1 is active but the window system's focus is on %2")
            .arg(activeName, focusWindow ? focusWindow->objectName() : QStringLiteral("(none)"));
    const QWidget *focus = QApplication::focusWidget();
    const QString focusName = focus ? focus->objectName() : QStringLiteral("(none)");
    if (focusName != QString::fromStdString(model.focusName()))
        return QStringLiteral("focus: program %1, model %2").arg(focusName, QString::fromStdString(model.focusName()));

    // Hidden dialogs are compared in full as well, since what their fields hold between two
    // showings is part of the expected behaviour.
    for (const Dialog &dialog : model.dialogs) {
        const QWidget *window = windowWidget(dialog.window);
        const QString name = QString::fromLatin1(windowObjectName(dialog.window));
        if (window->isVisible() != dialog.visible)
            return QStringLiteral("%1: program %2, model %3")
                .arg(name, window->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"),
                     dialog.visible ? QStringLiteral("shown") : QStringLiteral("hidden"));
        if (dialog.hasLetter) {
            const auto *letter = window->findChild<QLabel *>(QStringLiteral("Label4"));
            if (toBytes(letter->text()) != dialog.letter)
                return QStringLiteral("%1.Label4 (alignment letter): program %2, model %3")
                    .arg(name, shown(letter->text()), shown(dialog.letter));
        }
        for (const Control &control : dialog.controls) {
            const QWidget *widget = window->findChild<QWidget *>(QString::fromStdString(control.name));
            const QString where = name + QLatin1Char('.') + QString::fromStdString(control.name);
            if (!widget)
                return where + QStringLiteral(": no such control");
            // For a field with a digit mask displayText() is taken, because QLineEdit's text()
            // drops the blank places of the mask, while displayText() shows them as the user sees
            // them.
            QString actual;
            bool hasText = true;
            if (const auto *combo = qobject_cast<const QComboBox *>(widget))
                actual = combo->currentText();
            else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
                actual = control.kind == ControlKind::DigitMask ? edit->displayText() : edit->text();
            else
                hasText = false;
            if (hasText && control.isText() && toBytes(actual) != control.text)
                return where + QStringLiteral(": program %1, model %2").arg(shown(actual), shown(control.text));
            // A push button that cannot be checked has no state to compare, so only check boxes,
            // radio buttons and the like get this far.
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                button && button->isCheckable() && button->isChecked() != control.checked)
                return where + QStringLiteral(": program %1, model %2")
                                   .arg(button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"),
                                        control.checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
            // A widget also counts as disabled in Qt when its parent is, so the model's answer has
            // to take enclosing controls into account.
            if (widget->isEnabled() != model.isEnabled(dialog.window, control.name))
                return where + QStringLiteral(": program %1, model %2")
                                   .arg(widget->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                                        model.isEnabled(dialog.window, control.name) ? QStringLiteral("enabled")
                                                                                     : QStringLiteral("disabled"));
        }
    }

    if (toBytes(m_windows->mainWindow()->windowTitle()) != model.caption)
        return QStringLiteral("caption: program %1, model %2")
            .arg(shown(m_windows->mainWindow()->windowTitle()), shown(model.caption));
    if (toBytes(m_windows->mainWindow()->document()->fileName()) != model.currentFileName)
        return QStringLiteral("CurrentFileName: program %1, model %2")
            .arg(shown(m_windows->mainWindow()->document()->fileName()), shown(model.currentFileName));
    if (toBytes(Application::title()) != model.title)
        return QStringLiteral("application title: program %1, model %2")
            .arg(shown(Application::title()), shown(model.title));
    // Both lists grow through the whole run. As this is looked at after each step, the number and
    // the last message are enough to find a message that is missing, extra or worded differently.
    if (std::size_t(m_errors.size()) != model.errors.size() ||
        (!m_errors.isEmpty() && toBytes(m_errors.last()) != model.errors.back()))
        return QStringLiteral("error box: program showed %1 (last %2), model %3 (last %4)")
            .arg(m_errors.size())
            .arg(m_errors.isEmpty() ? QString() : shown(m_errors.last()))
            .arg(model.errors.size())
            .arg(model.errors.empty() ? QString() : shown(model.errors.back()));
    if (QApplication::clipboard()->text() != toQString(model.clipboard))
        return QStringLiteral("clipboard: program %1, model %2")
            .arg(shown(QApplication::clipboard()->text()), shown(model.clipboard));

    if (checkFiles) {
        const QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        // The same count together with every file of the model being readable below means that
        // both sides hold the same set. A temporary file left behind by a save shows here, hidden
        // or not.
        if (std::size_t(names.size()) != model.files.size())
            return QStringLiteral("files: the folder holds %1, the model %2")
                .arg(names.join(QStringLiteral(", ")))
                .arg(model.files.size());
        for (const auto &[file, bytes] : model.files) {
            QFile onDisk(toQString(file));
            if (!onDisk.open(QIODevice::ReadOnly))
                return QStringLiteral("file %1: cannot be read").arg(shown(file));
            // Read without the text flag, so that line breaks are compared as they are on disk.
            const QByteArray content = onDisk.readAll();
            if (Bytes(content.constData(), std::size_t(content.size())) != bytes)
                return QStringLiteral("file %1:\n  on disk: %2\n  model:   %3")
                    .arg(shown(file))
                    .arg(shown(Bytes(content.constData(), std::size_t(content.size()))), shown(bytes));
        }
    }
    return {};
}

// Running and shrinking ----------------------------------------------------------------------------

struct Failure {
    std::size_t step = 0; // index of the step after which the difference showed
    QString difference;
};

// The kind of a difference, so that shrinking keeps to the same fault.
QString differenceKind(const QString &difference)
{
    // For "text: differs from byte 12" this is "text", so two failures count as alike even when
    // they show at another byte or with other content.
    return difference.section(QLatin1Char(':'), 0, 0);
}

std::optional<Failure> replay(const std::vector<Step> &steps, bool faultyModel)
{
    // New windows, a new folder and a new model for each replay, so the outcome depends on the
    // given steps alone and not on what earlier replays left.
    SoakRun run(faultyModel);
    if (!run.ready())
        return Failure{0, QStringLiteral("the program's windows did not come up")};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const QString difference = run.apply(steps[i]);
        if (!difference.isEmpty())
            return Failure{i, difference};
    }
    return std::nullopt;
}

// A simple delta debugging: the shortest failing tail first, then chunks of ever smaller size left
// out while the same kind of difference still shows, within a time budget.
std::vector<Step> shrink(std::vector<Step> steps, const QString &kind, bool faultyModel, qint64 budgetMs)
{
    QElapsedTimer timer;
    timer.start();
    // True when the candidate fails with the wanted kind of difference. It then also hands back
    // the candidate without the steps after the failure, so a success may shorten the list by more
    // than was left out.
    const auto fails = [&](const std::vector<Step> &candidate, std::vector<Step> &cut) {
        const std::optional<Failure> failure = replay(candidate, faultyModel);
        if (!failure || differenceKind(failure->difference) != kind)
            return false;
        // The failing step's index counts from 0, and adding one keeps that step in the list.
        cut.assign(candidate.begin(), candidate.begin() + std::ptrdiff_t(failure->step) + 1);
        return true;
    };
    std::vector<Step> cut;
    // Tries the last 1, 2, 4, 8 steps and so on. The tail starts from new windows, so it fails
    // only when it holds all that the fault needs. If none does, the full list goes on to the
    // second part.
    for (std::size_t tail = 1; tail < steps.size() && timer.elapsed() < budgetMs; tail *= 2) {
        const std::vector<Step> candidate(steps.end() - std::ptrdiff_t(tail), steps.end());
        if (fails(candidate, cut)) {
            steps = cut;
            break;
        }
    }
    std::size_t chunks = 2;
    while (steps.size() > 1 && timer.elapsed() < budgetMs) {
        // With 8 steps and nothing that can be left out, the sizes go 4, 2, 1 as the number of
        // chunks doubles from 2 to 8, and the search ends after the pass with size 1.
        const std::size_t size = std::max<std::size_t>(1, steps.size() / chunks);
        bool reduced = false;
        for (std::size_t start = 0; start < steps.size() && timer.elapsed() < budgetMs; start += size) {
            // The steps without the chunk that begins at start. The last chunk may be shorter than
            // the rest, so its end is held to the end of the list.
            std::vector<Step> candidate(steps.begin(), steps.begin() + std::ptrdiff_t(start));
            candidate.insert(candidate.end(), steps.begin() + std::ptrdiff_t(std::min(start + size, steps.size())),
                             steps.end());
            if (!candidate.empty() && fails(candidate, cut)) {
                steps = cut;
                // After a success the search begins again from the front with slightly larger
                // chunks, as leaving one part out may have made others unnecessary. It has to end,
                // because each success makes the list shorter by at least one step.
                chunks = std::max<std::size_t>(2, chunks - 1);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            // No single step can be left out any more, so the list is as short as this method
            // makes it, though a shorter one found in another way may exist.
            if (size == 1)
                break;
            chunks = std::min(steps.size(), chunks * 2);
        }
    }
    return steps;
}

// What one run of a seed leaves behind. The steps include the failing one as their last, and
// without a failure they are the whole run.
struct SoakOutcome {
    std::size_t stepsRun = 0;
    std::map<std::string, long> events; // what the model saw happen, and the soak's own counts
    std::optional<Failure> failure;
    std::vector<Step> steps;
};

SoakOutcome runSoak(quint64 seed, std::size_t count, bool faultyModel)
{
    SoakOutcome outcome;
    Generator generator(seed);
    SoakRun run(faultyModel);
    if (!run.ready()) {
        outcome.failure = Failure{0, QStringLiteral("the program's windows did not come up")};
        return outcome;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The step is made from the model's state before it runs, and is stored first, so that a
        // step which fails is in the list to be replayed.
        outcome.steps.push_back(generator.next(run.model()));
        const QString difference = run.apply(outcome.steps.back());
        outcome.stepsRun = i + 1;
        if (!difference.isEmpty()) {
            outcome.failure = Failure{i, difference};
            break;
        }
    }
    // Copied out, since the model goes away with the run at the end of this function.
    outcome.events = run.model().events;
    outcome.events["steps skipped (not possible in that state)"] = long(run.skippedSteps());
    return outcome;
}

std::size_t stepsFromEnvironment()
{
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("VELLORA_SOAK_STEPS", &ok);
    // A value that is missing, not a number or not above zero gives the short run of 3000 steps.
    return ok && steps > 0 ? std::size_t(steps) : 3000;
}

QList<quint64> seedsFromEnvironment()
{
    QList<quint64> seeds;
    const QString list = qEnvironmentVariable("VELLORA_SOAK_SEEDS", QStringLiteral("1,2"));
    // Empty parts are skipped and blanks removed, so "1, 2,,7" gives the seeds 1, 2 and 7. A part
    // that is not a number is read as 0.
    for (const QString &seed : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        seeds.append(seed.trimmed().toULongLong());
    return seeds;
}

QString stepList(const std::vector<Step> &steps)
{
    QString list;
    // Numbered from 1, to match the step numbers in the failure messages.
    for (std::size_t i = 0; i < steps.size(); ++i)
        list += QStringLiteral("  %1. %2\n").arg(i + 1).arg(steps[i].describe());
    return list;
}

} // namespace

// Runs the soak once for each seed, after three checks that give its result a meaning: that copied
// text keeps its bytes, that the model agrees with known examples, and that a deliberate fault in
// the model is found and shrunk.
class tst_Soak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void copiedTextKeepsEveryByte();
    void modelFollowsTheDocumentedExamples_data();
    void modelFollowsTheDocumentedExamples();
    void faultIsCaughtAndShrunk();
    void soak_data();
    void soak();
};

// The handler that was there before, which quietPlatformMessages() passes other messages to.
// initTestCase() sets it, and the handler must not run without it.
QtMessageHandler previousMessageHandler = nullptr;

// A long report goes straight to the error output, line by line: QtTest shortens long messages.
void report(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    // Flushed at once, so that the report is out even if the shrinking after it is stopped or
    // crashes.
    std::fflush(stderr);
}

// The offscreen platform says for every window that it cannot raise it or grab the keyboard; tens
// of thousands of steps would bury anything else.
void quietPlatformMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only warnings that begin with this text are dropped. All others still reach QtTest's own
    // handler, so a real warning stays in the log.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    previousMessageHandler(type, context, message);
}

void tst_Soak::initTestCase()
{
    // Installed here and not earlier, so that the handler being replaced is the one QtTest uses
    // for its log.
    previousMessageHandler = qInstallMessageHandler(quietPlatformMessages);
}

// Copy and paste inside the text area must give back every byte: no-break spaces, soft hyphens and
// the control characters of the code page included.
void tst_Soak::copiedTextKeepsEveryByte()
{
    SoakRun run;
    QVERIFY(run.ready());
    EditBuffer *memo = run.mainWindow()->textArea;
    const QString text = QStringLiteral("a\u00A0b\u00ADc\r\nd\u0081e\u20AC");
    memo->setDocumentText(text);
    QTextCursor cursor = memo->textCursor();
    cursor.select(QTextCursor::Document);
    memo->setTextCursor(cursor);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    // On the clipboard a line break is a single LF, while the document has CR LF. Every other
    // character must be there unchanged, the no-break space not turned into a plain one.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\u00A0b\u00ADc\nd\u0081e\u20AC"));
    // Ctrl+End drops the selection first; otherwise the paste would replace the text and the
    // result would be one copy instead of two.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(documentText(memo), text + text);
}

// The model is only worth comparing against if it is right itself: a few of the documented
// examples, each a short list of what the user does and the text that it must give.
void tst_Soak::modelFollowsTheDocumentedExamples_data()
{
    // A small language of verbs, each with an argument after a colon: type, sel with byte offsets,
    // menu, key, click, set with a value after "=", and ok for a dialog's OK button.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("bold round a word") << "type:word sel:0-4 menu:Bold" << QByteArray("<b>word</b>");
    QTest::newRow("bold with nothing selected") << "menu:Bold" << QByteArray("<b></b>");
    QTest::newRow("center, nothing selected") << "menu:CenterText" << QByteArray("\r\n<center>\r\n\r\n</center>");
    QTest::newRow("line break round a word")
        << "type:word sel:0-4 key:shift+enter" << QByteArray("\r\n<br>\r\nword\r\n<br>\r\n");
    QTest::newRow("entity after the selection") << "type:word sel:0-4 key:shift+7" << QByteArray("word&amp;");
    QTest::newRow("paragraph defaults") << "menu:Paragraph ok:Paragraph"
                                        << QByteArray("\r\n<p fl=0 spacing=0 align=l>\r\n\r\n");
    QTest::newRow("table defaults after a word")
        << "type:Results sel:0-7 menu:Table ok:Table"
        << QByteArray(
               "Results<table width=0 border=FFFFFF shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0>\r\n\r\n</table>");
    QTest::newRow("article header defaults")
        << "type:gone sel:0-4 menu:ArticleHeader ok:ArticleHeader" << QByteArray("<article scheme=default>");
    QTest::newRow("font style defaults round a word")
        << "type:word sel:0-4 menu:Advanced ok:FontStyle"
        << QByteArray("<font style=Default height=14 col=FFFFFF>word</font>");
    QTest::newRow("go-back link")
        << "type:Back sel:0-4 menu:Link click:Link.linkcmd set:Link.desc=Back home ok:Link"
        << QByteArray("<link command=b desc=\"Back home\" color=FFFFFF selcolor=FFFFFF viscolor=FFFFFF>Back</link>");
    QTest::newRow("lower-case command writes nothing")
        << "menu:Link click:Link.linkcmd set:Link.ComboBox1=go back ok:Link" << QByteArray();
    QTest::newRow("imagemap link area")
        << "menu:ImageMapLink set:ImagemapLink.url=map2 set:ImagemapLink.xcoord=10 set:ImagemapLink.ycoord=20 "
           "set:ImagemapLink.width=64 set:ImagemapLink.height=32 ok:ImagemapLink"
        << QByteArray("<link article=map2 selcolor=FFFFFF x=10 y=20 width=64 height=32>");
    QTest::newRow("rule with the colour emptied")
        << "menu:HorizontalRule set:Rule.hrcol= ok:Rule" << QByteArray("<br>\r\n<hr>\r\n<br>");
    QTest::newRow("cell with the field emptied")
        << "menu:NewCell set:Cell.Edit1= ok:Cell" << QByteArray("<cell width= br>");
    QTest::newRow("image alignment typed in lower case keeps the letter")
        << "menu:NormalImage set:Image.imgline=left ok:Image"
        << QByteArray("<image file=example.jpg align=b left=0 top=0 right=0 bottom=0>");
}

void tst_Soak::modelFollowsTheDocumentedExamples()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, expected);
    // The model alone, with no windows. A failure here means the model is wrong, whatever the
    // program does.
    ReferenceModel model;
    const auto window = [](const QString &name) {
        for (int w = 0; w < WindowCount; ++w) {
            // The position in this table is used as the Window value, so the names must stay in
            // the order of that enumeration.
            static const char *const names[] = {"Main", "ArticleHeader", "FontStyle", "Paragraph",    "Spacing",
                                                "Rule", "Image",         "Imagemap",  "ImagemapLink", "Table",
                                                "Row",  "Cell",          "Link",      "About"};
            if (name == QLatin1String(names[w]))
                return Window(w);
        }
        return Window::Main;
    };
    const auto command = [](const QString &name) {
        static const QHash<QString, Command> commands = {
            {QStringLiteral("Bold"), Command::Bold},
            {QStringLiteral("CenterText"), Command::CenterText},
            {QStringLiteral("Paragraph"), Command::Paragraph},
            {QStringLiteral("Table"), Command::Table},
            {QStringLiteral("ArticleHeader"), Command::ArticleHeader},
            {QStringLiteral("Advanced"), Command::Advanced},
            {QStringLiteral("Link"), Command::Link},
            {QStringLiteral("ImageMapLink"), Command::ImageMapLink},
            {QStringLiteral("HorizontalRule"), Command::HorizontalRule},
            {QStringLiteral("NewCell"), Command::NewCell},
            {QStringLiteral("NormalImage"), Command::NormalImage},
        };
        return commands.value(name, Command::None);
    };
    // Items are separated by blanks; a text after "=" runs to the next item.
    const QStringList items = script.split(QRegularExpression(QStringLiteral(" (?=[a-z]+:)")));
    for (const QString &item : items) {
        const QString verb = item.section(QLatin1Char(':'), 0, 0);
        const QString argument = item.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("type")) {
            for (const QChar c : argument)
                model.pressKey(keyForCharacter(uchar(c.toLatin1())));
        } else if (verb == QLatin1String("sel")) {
            // Selects by dragging from the first offset to the second, so "0-4" takes the four
            // bytes of "word" and leaves the caret behind them.
            model.dragMemo(argument.section(QLatin1Char('-'), 0, 0).toUInt(),
                           argument.section(QLatin1Char('-'), 1, 1).toUInt());
        } else if (verb == QLatin1String("menu")) {
            model.chooseMenuItem(command(argument));
        } else if (verb == QLatin1String("key")) {
            // Two chords are enough for the examples: Shift+Enter by its name, and Shift+7 for any
            // other argument.
            model.pressKey(argument == QLatin1String("shift+enter") ? chord(Vk::Return, true, false)
                                                                    : chord('7', true, false));
        } else if (verb == QLatin1String("click") || verb == QLatin1String("set")) {
            const QString target = argument.section(QLatin1Char('='), 0, 0);
            const Window w = window(target.section(QLatin1Char('.'), 0, 0));
            const std::string control = target.section(QLatin1Char('.'), 1).toStdString();
            model.clickControl(w, control);
            if (verb == QLatin1String("set")) {
                // A value is pasted over the old one. When it is empty, as in "set:Rule.hrcol=",
                // there is nothing to paste, so Delete clears the selected content instead.
                model.setClipboard(argument.section(QLatin1Char('='), 1).toStdString());
                model.pressKey(plainKey(Vk::End));
                model.pressKey(plainKey(Vk::Home, true));
                if (model.clipboard.empty())
                    model.pressKey(plainKey(Vk::Delete));
                else
                    model.pressKey(chord('V', false, true));
            }
        } else if (verb == QLatin1String("ok")) {
            model.clickControl(window(argument), "OKBtn");
        }
    }
    QCOMPARE(QByteArray::fromStdString(model.text), expected);
    // In each example the command has to leave nothing selected and the caret at the end of the
    // text, ready for more typing.
    QCOMPARE(model.anchor, model.text.size());
    QCOMPARE(model.caret, model.text.size());
}

// A model with a fault of its own must be caught, and the shrink must bring the steps down to the
// few that show it.
void tst_Soak::faultIsCaughtAndShrunk()
{
    // The last argument puts the fault into the model and leaves the program as it is. The steps
    // are enough for this seed to come upon a bold command.
    const SoakOutcome outcome = runSoak(7, 3000, true);
    QVERIFY2(outcome.failure, "a model that writes <B> for bold went unnoticed");
    const std::vector<Step> steps(outcome.steps.begin(),
                                  outcome.steps.begin() + std::ptrdiff_t(outcome.failure->step) + 1);
    const std::vector<Step> shrunk = shrink(steps, differenceKind(outcome.failure->difference), true, 60000);
    // The fault needs only a step or two to show, so eight leaves some room for a shrink that
    // stops early, while a list that was barely cut still fails.
    QVERIFY2(shrunk.size() <= 8, qPrintable(stepList(shrunk)));
    // The same steps against the model without the fault must agree, which shows that the shrink
    // kept to the planted fault and did not drift to another difference.
    QVERIFY2(!replay(shrunk, false), "the shrunk steps fail without the fault too");
}

void tst_Soak::soak_data()
{
    QTest::addColumn<quint64>("seed");
    // One row for each seed, so that every seed passes or fails by itself and can be named in the
    // log.
    for (const quint64 seed : seedsFromEnvironment())
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void tst_Soak::soak()
{
    QFETCH(quint64, seed);
    const std::size_t count = stepsFromEnvironment();
    QElapsedTimer timer;
    timer.start();
    const SoakOutcome outcome = runSoak(seed, count, false);
    if (outcome.failure) {
        // Said at once, before the shrink, which may take a while.
        const std::size_t failedAt = outcome.failure->step + 1;
        // The number of steps in the suggested command is the failing one. That is enough, because
        // a seed gives the same first steps however long the run is.
        report(QStringLiteral("seed %1: after step %2 of %3: %4\nThe same again: VELLORA_SOAK_SEEDS=%1 "
                              "VELLORA_SOAK_STEPS=%2 tests/tst_soak soak")
                   .arg(seed)
                   .arg(failedAt)
                   .arg(count)
                   .arg(outcome.failure->difference));
        const std::vector<Step> steps(outcome.steps.begin(), outcome.steps.begin() + std::ptrdiff_t(failedAt));
        // Up to two minutes of shrinking, and a replay under way when the time is up is still
        // finished. The budget covers the search only; the replay after it comes on top.
        const std::vector<Step> shrunk = shrink(steps, differenceKind(outcome.failure->difference), false, 120000);
        // Run once more for the message, as the shortened steps may show the difference at another
        // place or with other content than the first run did. If it no longer appears at all, the
        // report says so.
        const std::optional<Failure> again = replay(shrunk, false);
        report(QStringLiteral("seed %1: the shortest steps found that show it (%2):\n%3which give: %4")
                   .arg(seed)
                   .arg(shrunk.size())
                   .arg(stepList(shrunk), again ? again->difference : QStringLiteral("(no difference any more)")));
        // Only the first line of the difference goes here, since the full text of both sides is in
        // the report above.
        QFAIL(qPrintable(QStringLiteral("seed %1: after step %2: %3")
                             .arg(seed)
                             .arg(failedAt)
                             .arg(outcome.failure->difference.section(QLatin1Char('\n'), 0, 0))));
    }
    qInfo("seed %llu: %zu steps in %.1f s", static_cast<unsigned long long>(seed), outcome.stepsRun,
          double(timer.elapsed()) / 1000.0);
    if (qEnvironmentVariableIsSet("VELLORA_SOAK_REPORT")) {
        // The counts come from the model's own record of what happened, with the skipped steps
        // added by runSoak(). They show whether a run reached a command at all.
        for (const auto &[event, times] : outcome.events)
            qInfo("  %6ld  %s", times, event.c_str());
    }
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
