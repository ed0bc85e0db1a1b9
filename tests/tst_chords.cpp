// SPDX-License-Identifier: MIT
// The chord table and its lookup, and how key presses become chord codes.
#include "KeyIdentity.h"
#include "MenuTable.h"

#include <QKeyEvent>
#include <QSet>
#include <QTest>

using MenuTable::Command;

// A chord is one number: the key in the low byte, with 0x2000 added for Shift, 0x4000 for Ctrl and
// 0x8000 for Alt. The tests follow it from a key press, by scan code or by the key's character, to
// the code, from the code to its menu entry, and from the code to the text shown for it.
class tst_Chords : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void everyChordIsFoundAtItsFirstItem();
    void hiddenSubmenuHoldsTheCharacterKeys();
    void chordText_data();
    void chordText();
    void scanCodes_data();
    void scanCodes();
    void fallbackKeys_data();
    void fallbackKeys();
};

void tst_Chords::lookup_data()
{
    QTest::addColumn<int>("chord");
    QTest::addColumn<QString>("item");
    QTest::addColumn<Command>("command");

    // 0x404E is 0x4000 for Ctrl plus 0x4E, the letter N. Two items bear this chord, and the lookup
    // has to give the one that runs a command.
    QTest::newRow("Ctrl+N runs New, not the reserved item") << 0x404E << "N2" << Command::New;
    // Reserved chords are found too, as entries whose command is None. That differs from a null
    // result, which leaves the key to the focused control.
    QTest::newRow("Ctrl+Shift+N reserved") << 0x604E << "SodAll42" << Command::None;
    QTest::newRow("Ctrl+E reserved") << 0x4045 << "SodAll1" << Command::None;
    QTest::newRow("Ctrl+M reserved") << 0x404D << "SodAll51" << Command::None;
    QTest::newRow("Ctrl+Shift+I reserved") << 0x6049 << "SodAll23" << Command::None;
    QTest::newRow("Ctrl+I italics") << 0x4049 << "Italics1" << Command::Italics;
    QTest::newRow("Ctrl+Enter paragraph") << 0x400D << "Paragraph1" << Command::Paragraph;
    QTest::newRow("Shift+Enter line break") << 0x200D << "LineBreak1" << Command::LineBreak;
    // Shift with one of these four keys gives the entity and Ctrl with the same key the raw
    // character; the low byte is equal in both groups, 0xBC for the comma, so only the modifier
    // bits tell them apart.
    QTest::newRow("Shift+comma") << 0x20BC << "N4" << Command::EntityLt;
    QTest::newRow("Shift+period") << 0x20BE << "N5" << Command::EntityGt;
    QTest::newRow("Shift+2") << 0x2032 << "N6" << Command::EntityQuot;
    QTest::newRow("Shift+7") << 0x2037 << "N7" << Command::EntityAmp;
    QTest::newRow("Ctrl+comma") << 0x40BC << "N9" << Command::RawLt;
    QTest::newRow("Ctrl+period") << 0x40BE << "N10" << Command::RawGt;
    QTest::newRow("Ctrl+2") << 0x4032 << "N11" << Command::RawQuot;
    QTest::newRow("Ctrl+7") << 0x4037 << "N12" << Command::RawAmp;
    QTest::newRow("Ctrl+A article header") << 0x4041 << "ArticleHeader1" << Command::ArticleHeader;
    QTest::newRow("Ctrl+H rule") << 0x4048 << "HorizontalRule1" << Command::HorizontalRule;
    QTest::newRow("Ctrl+F stays the advanced font style") << 0x4046 << "Advanced1" << Command::Advanced;
    QTest::newRow("Ctrl+R stays reserved") << 0x4052 << "SodAll21" << Command::None;
    // Find and Replace carry Shift as well, because Ctrl+F and Ctrl+H belong to the font style and
    // the rule above.
    QTest::newRow("Ctrl+Shift+F find") << 0x6046 << "Find1" << Command::Find;
    QTest::newRow("Ctrl+Shift+H replace") << 0x6048 << "Replace1" << Command::Replace;
    QTest::newRow("F3 find next") << 0x0072 << "FindNext1" << Command::FindNext;
    QTest::newRow("Shift+F3 find previous") << 0x2072 << "FindPrevious1" << Command::FindPrevious;
    QTest::newRow("Ctrl+G go to line") << 0x4047 << "GotoLine1" << Command::GoToLine;
    QTest::newRow("F7 next misspelling") << 0x0076 << "NextMisspelling1" << Command::NextMisspelling;
    QTest::newRow("Shift+F7 previous misspelling") << 0x2076 << "PreviousMisspelling1" << Command::PreviousMisspelling;
    QTest::newRow("F8 next problem") << 0x0077 << "NextProblem1" << Command::NextProblem;
    QTest::newRow("Shift+F8 previous problem") << 0x2077 << "PreviousProblem1" << Command::PreviousProblem;
    QTest::newRow("Ctrl+6 go to matching tag") << 0x4036 << "GoToMatchingTag1" << Command::GoToMatchingTag;
    // The entities' and raw characters' digits stay theirs.
    QTest::newRow("Ctrl+7 still the raw ampersand") << 0x4037 << "N12" << Command::RawAmp;
}

void tst_Chords::lookup()
{
    QFETCH(int, chord);
    const MenuTable::Entry *entry = MenuTable::findChord(quint16(chord));
    // Has to come before the entry is read: on a null result it leaves the test function.
    QVERIFY(entry);
    QFETCH(QString, item);
    QCOMPARE(QString::fromLatin1(entry->objectName), item);
    QFETCH(Command, command);
    QCOMPARE(entry->command, command);
}

// Where several items share a chord, the first in table order owns it. Moving an entry in the
// table can therefore change which command a key runs.
void tst_Chords::everyChordIsFoundAtItsFirstItem()
{
    QSet<quint16> seen;
    for (const MenuTable::Entry &entry : MenuTable::entries()) {
        // Zero means that the item has no chord; without this step such items would be taken for
        // bearers of one and the same chord.
        if (entry.chord == 0)
            continue;
        const MenuTable::Entry *found = MenuTable::findChord(entry.chord);
        if (seen.contains(entry.chord)) {
            // Entries are compared by address, so a later bearer counts as wrong even if its
            // contents equal the first one's. The object name is the message that tells which
            // entry failed.
            QVERIFY2(found != &entry, entry.objectName);
        } else {
            QVERIFY2(found == &entry, entry.objectName);
            seen.insert(entry.chord);
        }
    }
    // Chords that no item bears reach the focused control.
    QVERIFY(!MenuTable::findChord(0x60BC)); // Ctrl+Shift+comma
    QVERIFY(!MenuTable::findChord(0x4043)); // Ctrl+C
    // The text area's editing keys that the Edit menu shows stay with the focused control.
    QVERIFY(!MenuTable::findChord(0x405A)); // Ctrl+Z
    QVERIFY(!MenuTable::findChord(0x605A)); // Ctrl+Shift+Z
    QVERIFY(!MenuTable::findChord(0x4059)); // Ctrl+Y
    QVERIFY(!MenuTable::findChord(0x4058)); // Ctrl+X
    QVERIFY(!MenuTable::findChord(0x4056)); // Ctrl+V
    QVERIFY(!MenuTable::findChord(0x0041)); // a plain letter
    QVERIFY(!MenuTable::findChord(0));
}

void tst_Chords::hiddenSubmenuHoldsTheCharacterKeys()
{
    const auto entries = MenuTable::entries();
    // The table is flat and nests by depth alone. This holds the depth of the hidden entry whose
    // contents are being walked, or -1 outside of one.
    int hiddenDepth = -1;
    QStringList insideHidden;
    for (const MenuTable::Entry &entry : entries) {
        // Done before collecting: with a hidden submenu at depth 1, entries of depth 2 and more
        // are inside, and the next one at depth 1 or 0 is already out.
        if (hiddenDepth >= 0 && entry.depth <= hiddenDepth)
            hiddenDepth = -1;
        if (hiddenDepth >= 0 && entry.kind == MenuTable::Kind::Item)
            insideHidden << QString::fromLatin1(entry.objectName);
        // Done after collecting, so that the hidden entry itself is not listed among its own
        // contents.
        if (entry.hidden)
            hiddenDepth = entry.depth;
    }
    // The list is compared in order, so a reserved item that is moved, not just one added or
    // removed, fails here.
    const QStringList expected = {"N9", "N10", "N11", "N12", "N4", "N5", "N6", "N7",
                                  "SodAll1", "SodAll21", "SodAll31", "SodAll41", "SodAll51", "SodAll2",
                                  "SodAll22", "SodAll32", "SodAll42", "SodAll52", "SodAll3", "SodAll23"};
    QCOMPARE(insideHidden, expected);
}

void tst_Chords::chordText_data()
{
    QTest::addColumn<int>("chord");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << 0x4042 << "Ctrl+B";
    QTest::newRow("Ctrl+Enter") << 0x400D << "Ctrl+Enter";
    QTest::newRow("Shift+Enter") << 0x200D << "Shift+Enter";
    // 0xE04E carries all three modifier bits, 0x2000 + 0x4000 + 0x8000, and N. The text names
    // Shift first, then Ctrl, then Alt.
    QTest::newRow("modifier order") << 0xE04E << "Shift+Ctrl+Alt+N";
    QTest::newRow("F3") << 0x0072 << "F3";
    QTest::newRow("Shift+F3") << 0x2072 << "Shift+F3";
    // Function keys count up from 0x70 for F1, so F12 is 0x70 + 11 = 0x7B.
    QTest::newRow("F12") << 0x007B << "F12";
    QTest::newRow("none") << 0 << "";
}

void tst_Chords::chordText()
{
    QFETCH(int, chord);
    QFETCH(QString, text);
    QCOMPARE(MenuTable::chordText(quint16(chord)), text);
}

void tst_Chords::scanCodes_data()
{
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<int>("virtualKey");
    // X11 keycodes of a pc105 keyboard: the same whatever the layout.
    QTest::newRow("comma") << 59u << 0xBC;
    QTest::newRow("period") << 60u << 0xBE;
    QTest::newRow("2") << 11u << 0x32;
    QTest::newRow("7") << 16u << 0x37;
    QTest::newRow("1") << 10u << 0x31;
    // The digit row starts with 1 at keycode 10, so 7 is at 16, while 0 comes last, at 19,
    // although its key code 0x30 is the lowest.
    QTest::newRow("0") << 19u << 0x30;
    // The letters follow the rows of the keyboard, not the alphabet; the rows here test the first
    // and last letter key of each of the three.
    QTest::newRow("Q") << 24u << int('Q');
    QTest::newRow("P") << 33u << int('P');
    QTest::newRow("A") << 38u << int('A');
    QTest::newRow("L") << 46u << int('L');
    QTest::newRow("Z") << 52u << int('Z');
    QTest::newRow("M") << 58u << int('M');
    QTest::newRow("Return") << 36u << 0x0D;
    // Both Enter keys give the same code, so a chord with Enter works from either.
    QTest::newRow("keypad Enter") << 104u << 0x0D;
    QTest::newRow("F3") << 69u << 0x72;
    // Zero is the answer for keys that cannot be the main key of a chord: modifiers, keypad
    // digits, and codes outside the known range on either side.
    QTest::newRow("Shift is no key of its own") << 50u << 0;
    QTest::newRow("Control") << 37u << 0;
    QTest::newRow("keypad 2 is not the digit 2") << 88u << 0;
    QTest::newRow("below the table") << 3u << 0;
    QTest::newRow("unknown") << 400u << 0;
}

void tst_Chords::scanCodes()
{
    QFETCH(quint32, scanCode);
    QFETCH(int, virtualKey);
    QCOMPARE(int(KeyIdentity::virtualKeyFromNativeScanCode(scanCode)), virtualKey);
}

// Without a scan code only the typed character is known, and that depends on the layout: the key 2
// with Shift gives a quote on one and @ on another. Both must lead back to 0x2032.
void tst_Chords::fallbackKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("chord");
    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    QTest::newRow("Shift+< is Shift+comma") << int(Qt::Key_Less) << shift << 0x20BC;
    QTest::newRow("Shift+> is Shift+period") << int(Qt::Key_Greater) << shift << 0x20BE;
    QTest::newRow("gb Shift+2 types a quote") << int(Qt::Key_QuoteDbl) << shift << 0x2032;
    QTest::newRow("us Shift+2 types @") << int(Qt::Key_At) << shift << 0x2032;
    QTest::newRow("Shift+7 types &") << int(Qt::Key_Ampersand) << shift << 0x2037;
    QTest::newRow("Ctrl+comma") << int(Qt::Key_Comma) << ctrl << 0x40BC;
    QTest::newRow("Ctrl+2") << int(Qt::Key_2) << ctrl << 0x4032;
    QTest::newRow("Ctrl+Shift+<") << int(Qt::Key_Less) << (ctrl | shift) << 0x60BC;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << ctrl << 0x400D;
    // The keypad flag does not spoil Enter, but it does rule out the digits: keypad 2 with Ctrl
    // gives 0 below, so it cannot insert what Ctrl+2 inserts.
    QTest::newRow("keypad Enter with Shift")
        << int(Qt::Key_Enter) << (shift | int(Qt::KeypadModifier)) << 0x200D;
    QTest::newRow("Alt+B") << int(Qt::Key_B) << alt << 0x8042;
    QTest::newRow("F3") << int(Qt::Key_F3) << 0 << 0x0072;
    QTest::newRow("Shift+F3") << int(Qt::Key_F3) << shift << 0x2072;
    QTest::newRow("keypad 2 forms no chord") << int(Qt::Key_2) << (ctrl | int(Qt::KeypadModifier)) << 0;
    // Pressing the modifier itself must not form a chord, or each Shift on the way to a capital
    // would be looked up.
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << shift << 0;
}

void tst_Chords::fallbackKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // Simulated events carry no scan code, which is exactly the fallback's case.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QFETCH(int, chord);
    QCOMPARE(int(KeyIdentity::chordForKeyEvent(event)), chord);
}

// No application object is made: the table, the lookup and a key event built by hand do not need
// one.
QTEST_APPLESS_MAIN(tst_Chords)
#include "tst_chords.moc"
