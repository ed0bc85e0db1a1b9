// SPDX-License-Identifier: MIT
// The article's words as counting and spell checking read them, and which of them the spell
// checker is asked about: plain functions of one line, driven by tables.
#include "ArticleWords.h"
#include "SpellingWords.h"

#include <QtTest>

using ArticleWords::Word;

namespace {

// "text@start" for each word, the checkable ones marked with "+": compact enough for a table.
QStringList describe(QStringView line, int from = 0, int to = -1)
{
    // A negative "to", the default, picks the whole-line overload of readWords; a table that gives
    // a range goes through the overload that takes a window. Positions in the result count from
    // the start of the line in both cases.
    QStringList result;
    const QList<Word> words = to < 0 ? ArticleWords::readWords(line) : ArticleWords::readWords(line, from, to);
    for (const Word &word : words) {
        // The plus comes from isCheckable, not from the reading: "MP3@12" is a word that was read
        // but is not put to the spell checker, while "the@8+" is.
        result.append(QStringLiteral("%1@%2%3")
                          .arg(word.text)
                          .arg(word.start)
                          .arg(SpellingWords::isCheckable(word) ? QStringLiteral("+") : QString()));
    }
    return result;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without it, and Qt
// Test runs that slot once for each row. The rows state both halves of the contract: which words
// are read, and which of them are checked.
class TestArticleWords : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void entityPositionsMapBack();
    void window_data();
    void window();
    void entities_data();
    void entities();
    void misspellingsAndTheCaret();
    void suggestionAsText();
    void nextMisspelling_data();
    void nextMisspelling();
    void nothingMisspelt();
};

// The position after "@" is an offset in the line as written, markup and entities included. In
// "caf&eacute; au lait" the entity takes offsets 3 to 10 and the space 11, so "au" is at 12
// although the word before it reads as four characters.
void TestArticleWords::words_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain text") << QStringLiteral("The quick fox") << QStringList{"The@0+", "quick@4+", "fox@10+"};
    QTest::newRow("tags part words and are none")
        << QStringLiteral("<b>bold</b>text<br>") << QStringList{"bold@3+", "text@11+"};
    // Neither the misspelt word in the quotes nor the attribute names may come out as words. The
    // tag fills offsets 0 to 37, so the first word starts at 38.
    QTest::newRow("attribute names and quoted values")
        << QStringLiteral("<font style=\"Helvetca bold\" height=14>Body</font>") << QStringList{"Body@38+"};
    QTest::newRow("bare attribute value") << QStringLiteral("<p align=centre>Para") << QStringList{"Para@16+"};
    // An ampersand between letters joins them into one word, whereas the less-than sign in the
    // "less&lt;more" row below parts two. "rocks" is at 9 because the entity is five characters
    // long.
    QTest::newRow("entity inside a word") << QStringLiteral("AT&amp;T rocks") << QStringList{"AT&T@0+", "rocks@9+"};
    QTest::newRow("accented letter entity")
        << QStringLiteral("caf&eacute; au lait") << QStringList{"café@0+", "au@12+", "lait@15+"};
    QTest::newRow("numeric entities") << QStringLiteral("na&#239;ve na&#xEF;ve")
                                      << QStringList{"naïve@0+", "naïve@11+"};
    QTest::newRow("an entity between words parts them")
        << QStringLiteral("less&lt;more") << QStringList{"less@0+", "more@8+"};
    // The letter from an entity is a word even with nothing beside it, but being a single letter
    // it is not checked.
    QTest::newRow("an entity alone is no word") << QStringLiteral("&amp; &eacute;") << QStringList{"é@6"};
    // An entity that cannot be resolved stands in the word as U+FFFD. It keeps the two halves
    // together, so that neither "mot" nor "word" is checked as a fragment, and it makes the whole
    // word uncheckable.
    QTest::newRow("unknown entity: a word, not checked")
        << QStringLiteral("mot&zzz;word") << QStringList{QStringLiteral("mot\uFFFDword@0")};
    // One digit anywhere in a word is enough to leave it unchecked. The point in 3.14 parts it
    // into two words, at 24 and 26.
    QTest::newRow("numbers and words with digits")
        << QStringLiteral("In 1999 the MP3 and 2nd 3.14")
        << QStringList{"In@0+", "1999@3", "the@8+", "MP3@12", "and@16+", "2nd@20", "3@24", "14@26"};
    QTest::newRow("single letters") << QStringLiteral("a I x-ray") << QStringList{"a@0", "I@2", "x-ray@4+"};
    // The same character is part of the word between letters and punctuation at an edge: "quoted"
    // starts at 7, after its quote at 6, and "dogs" loses its last apostrophe. The typographic
    // apostrophe U+2019 follows the same rule.
    QTest::newRow("apostrophes inside, not at the ends")
        << QStringLiteral("don't 'quoted' dogs' it\u2019s")
        << QStringList{"don't@0+", "quoted@7+", "dogs@15+", QStringLiteral("it\u2019s@21+")};
    // A hyphen counts only with a letter on both sides. In "a--b" neither hyphen has that, so two
    // single letters remain, at 24 and 27.
    QTest::newRow("hyphens inside, not at the ends or doubled")
        << QStringLiteral("well-known -lead trail- a--b")
        << QStringList{"well-known@0+", "lead@12+", "trail@17+", "a@24", "b@27"};
    QTest::newRow("letters of 0x80-0xFF") << QStringLiteral("café naïve Œuvre Straße")
                                          << QStringList{QStringLiteral("café@0+"), QStringLiteral("naïve@5+"),
                                                         QStringLiteral("Œuvre@11+"), QStringLiteral("Straße@17+")};
    // The tag has no closing bracket, so everything from its opening bracket to the end of the
    // line is taken as markup.
    QTest::newRow("broken tag: its content is never read")
        << QStringLiteral("good <b wrng text") << QStringList{"good@0+"};
    // The bracket at 16 ends the tag although the quote is still open; otherwise the missing quote
    // would swallow the text after it.
    QTest::newRow("broken quote inside a tag") << QStringLiteral("<link desc=\"helo>after") << QStringList{"after@17+"};
    QTest::newRow("bare value running into the next tag") << QStringLiteral("<p x=a<b>word") << QStringList{"word@9+"};
    // The parts of an address or file name are still read as words, so counting sees them, but a
    // point, "@" or underscore that ties them to a neighbour keeps them from being checked. The
    // full stop after "end" has nothing behind it and ties nothing, so that word stays checkable.
    QTest::newRow("addresses, file names and URLs are tokens")
        << QStringLiteral("see www.exmple.com or mail me@hom.org file pic_one.gif end.")
        << QStringList{"see@0+", "www@4",  "exmple@8", "com@15", "or@19+", "mail@22+", "me@27",
                       "hom@30", "org@34", "file@38+", "pic@43", "one@47", "gif@51",   "end@55+"};
    QTest::newRow("punctuation around words")
        << QStringLiteral("(Hello, world!)") << QStringList{"Hello@1+", "world@8+"};
    QTest::newRow("empty line") << QString() << QStringList{};
}

void TestArticleWords::words()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(line), expected);
    // The painter's markup, read once for the line, gives the same words.
    QCOMPARE(ArticleWords::readWords(line, 0, int(line.size()), MarkupReader::readLine(line)),
             ArticleWords::readWords(line));
}

// Checks the way back from a character of the decoded word to its place in the line, which differs
// as soon as an entity stands in the word.
void TestArticleWords::entityPositionsMapBack()
{
    const QString line = QStringLiteral("x AT&amp;T y");
    const QList<Word> words = ArticleWords::readWords(line);
    QCOMPARE(words.size(), 3);
    const Word &word = words.at(1);
    QCOMPARE(word.text, QStringLiteral("AT&T"));
    // "AT&amp;T" fills offsets 2 to 9 and the end is exclusive, hence 10. The decoded text has
    // four characters: index 2 is the entity, which starts at 4, and index 3 is the last T, at 9.
    // Index 4, one past the text, maps to the end.
    QCOMPARE(word.start, 2);
    QCOMPARE(word.end, 10);
    // A, T, the entity, T; and the end.
    QCOMPARE(word.lineOffset(0), 2);
    QCOMPARE(word.lineOffset(2), 4);
    QCOMPARE(word.lineOffset(3), 9);
    QCOMPARE(word.lineOffset(4), 10);
    QCOMPARE(line.mid(word.start, word.end - word.start), QStringLiteral("AT&amp;T"));

    // A word without entities keeps no list of positions; its offsets are the start plus the
    // index, here 0 + 1.
    const Word &plain = words.at(0);
    QVERIFY(plain.positions.isEmpty());
    QCOMPARE(plain.lineOffset(1), 1);
}

// The window runs from "from" up to but not including "to". A word that it merely touches in part
// is returned whole and with its real start, so a caller that reads a line piecewise gets the same
// words as one that reads it all.
void TestArticleWords::window_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("expected");

    // "alpha <b x=y>beta</b> AT&amp;T gamma"
    //  0     6      13   17   22      30
    QTest::newRow("a word cut by the window is read whole") << 2 << 3 << QStringList{"alpha@0+"};
    QTest::newRow("inside a tag: nothing") << 8 << 12 << QStringList{};
    // The window covers one character in the middle of the entity, which fills 24 to 28; the word
    // around it still comes back from its start at 22.
    QTest::newRow("an entity cut by the window") << 26 << 27 << QStringList{"AT&T@22+"};
    // The range begins inside "beta", which starts at 13, and ends at 40, past the line's 36
    // characters; neither end needs clamping by the caller.
    QTest::newRow("several") << 14 << 40 << QStringList{"beta@13+", "AT&T@22+", "gamma@31+"};
    QTest::newRow("empty window") << 5 << 5 << QStringList{};
}

void TestArticleWords::window()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, expected);
    const QString line = QStringLiteral("alpha <b x=y>beta</b> AT&amp;T gamma");
    QCOMPARE(describe(line, from, to), expected);
    // The markup can be handed in ready-made, read for the whole line here and for a stretch of it
    // below. That stretch may stick out on both sides: the row 14 to 40 asks for -6 to 60.
    QCOMPARE(ArticleWords::readWords(line, from, to, MarkupReader::readLine(line)),
             ArticleWords::readWords(line, from, to));
    // As the painter reads a long line: a stretch around what is shown.
    QCOMPARE(ArticleWords::readWords(line, from, to, MarkupReader::readLine(line, from - 20, to + 20)),
             ArticleWords::readWords(line, from, to));
}

void TestArticleWords::entities_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<int>("character"); // -1: not known

    QTest::newRow("amp") << "&amp;" << int('&');
    QTest::newRow("quot") << "&quot;" << int('"');
    QTest::newRow("eacute") << "&eacute;" << 0xE9;
    QTest::newRow("Uuml") << "&Uuml;" << 0xDC;
    QTest::newRow("ccedil") << "&ccedil;" << 0xE7;
    QTest::newRow("szlig") << "&szlig;" << 0xDF;
    QTest::newRow("decimal") << "&#233;" << 0xE9;
    QTest::newRow("hex") << "&#x152;" << 0x152;
    // 0x110000 is one past the last code point, U+10FFFF. The surrogate and zero rows are numbers
    // within the range that are refused all the same, as they stand for no character of a text.
    QTest::newRow("beyond Unicode") << "&#x110000;" << -1;
    QTest::newRow("surrogate") << "&#xD800;" << -1;
    QTest::newRow("zero") << "&#0;" << -1;
    QTest::newRow("unknown name") << "&zzz;" << -1;
    // Accented names are a letter followed by the accent's name, so a digit in the letter's place
    // must not produce a character.
    QTest::newRow("accent on a non-letter") << "&1acute;" << -1;
    QTest::newRow("no semicolon") << "&amp" << -1;
}

void TestArticleWords::entities()
{
    QFETCH(QString, entity);
    QFETCH(int, character);
    const std::optional<char32_t> read = ArticleWords::entityCharacter(entity);
    // The table cannot hold an empty optional, so -1 stands for it; no code point is negative,
    // which keeps the two apart.
    QCOMPARE(read ? int(*read) : -1, character);
}

void TestArticleWords::misspellingsAndTheCaret()
{
    // The dictionary is asked about the decoded word, so the predicate has to reject "AT&T" and
    // not the spelling with the entity.
    const auto known = [](QStringView word) { return word != u"wrng" && word != u"AT&T"; };
    const QString line = QStringLiteral("a wrng <b>AT&amp;T</b> word");
    const QList<SpellingWords::Misspelling> found = SpellingWords::misspellings(line, 0, int(line.size()), known);
    // The pairs are start and length in the line as written. "AT&amp;T" begins at 10 and has
    // length 8 there, although the word itself has four characters; an underline drawn from these
    // numbers covers the entity too.
    QCOMPARE(found, (QList<SpellingWords::Misspelling>{{2, 4}, {10, 8}}));
    // A caret of -1 means that there is none, and nothing is held back.
    QCOMPARE(SpellingWords::shownWithCaret(found, -1), found);
    // Still being typed: the caret in the word or just after it.
    QCOMPARE(SpellingWords::shownWithCaret(found, 6), (QList<SpellingWords::Misspelling>{{10, 8}}));
    // The first word spans 2 to 6. A caret at either edge hides it, and at 7, past the space, it
    // shows again; the other misspelling is not affected.
    QCOMPARE(SpellingWords::shownWithCaret(found, 2), (QList<SpellingWords::Misspelling>{{10, 8}}));
    QCOMPARE(SpellingWords::shownWithCaret(found, 7), found);
}

void TestArticleWords::suggestionAsText()
{
    // A suggestion comes as plain characters but goes into markup, so the three characters that
    // would be read as markup are escaped. Accented letters go in as they are.
    QCOMPARE(SpellingWords::suggestionAsText(u"AT&T"), QStringLiteral("AT&amp;T"));
    QCOMPARE(SpellingWords::suggestionAsText(u"a<b>"), QStringLiteral("a&lt;b&gt;"));
    QCOMPARE(SpellingWords::suggestionAsText(QStringLiteral("café")), QStringLiteral("café"));
}

// Forward, a word counts if it starts at the offset or later; backward, if it ends at the offset
// or earlier. A search that runs out of lines goes round to the other end of the text.
void TestArticleWords::nextMisspelling_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("foundLine"); // -1: none
    QTest::addColumn<int>("foundStart");

    // Line 0 "xone good xtwo", line 1 "<b xtag>fine", line 2 "xthree"
    QTest::newRow("next in the same line") << 0 << 1 << true << 0 << 10;
    QTest::newRow("at the start of a word") << 0 << 10 << true << 0 << 10;
    QTest::newRow("after the last of a line: the next line with one") << 0 << 14 << true << 2 << 0;
    QTest::newRow("round past the end") << 2 << 6 << true << 0 << 0;
    QTest::newRow("round to the same line, before the place") << 0 << 11 << true << 2 << 0;
    QTest::newRow("back in the same line") << 0 << 14 << false << 0 << 10;
    // "xtwo" ends at 14, one past the caret, so it does not count going back and "xone" is found.
    // From 14, in the row above, it does count.
    QTest::newRow("back over a word's end") << 0 << 13 << false << 0 << 0;
    QTest::newRow("back round past the start") << 0 << 0 << false << 2 << 0;
    QTest::newRow("markup is never found") << 1 << 0 << true << 2 << 0;
}

void TestArticleWords::nextMisspelling()
{
    QFETCH(int, line);
    QFETCH(int, offset);
    QFETCH(bool, forward);
    QFETCH(int, foundLine);
    QFETCH(int, foundStart);
    const QStringList lines{QStringLiteral("xone good xtwo"), QStringLiteral("<b xtag>fine"), QStringLiteral("xthree")};
    const auto known = [](QStringView word) { return !word.startsWith(u"x"); };
    const auto text = [&lines](int at) { return lines.at(at); };
    const std::optional<SpellingWords::Place> found =
        SpellingWords::findMisspelling(int(lines.size()), text, line, offset, forward, known);
    QCOMPARE(found ? found->line : -1, foundLine);
    if (found)
        QCOMPARE(found->start, foundStart);

    // Taken a line at a time, the search reads each line once (the first twice) and ends at the
    // same place.
    SpellingWords::MisspellingSearch search(int(lines.size()), line, offset, forward);
    // Starts at 1 because the call that ends the loop is not counted inside it. The bound of one
    // more than the number of lines allows for the first line being split at the offset: one part
    // is searched at the beginning, the other after coming round.
    int read = 1;
    while (!search.readLines(1, text, known))
        ++read;
    QVERIFY(search.hasEnded());
    QCOMPARE(search.found(), found);
    QVERIFY(read <= lines.size() + 1);
}

// With nothing to find, the search must still stop after one round, in both directions, and a text
// of no lines must have ended before any line is asked for.
void TestArticleWords::nothingMisspelt()
{
    const auto text = [](int) { return QStringLiteral("all good <b>here</b>"); };
    const auto known = [](QStringView) { return true; };
    QCOMPARE(SpellingWords::findMisspelling(3, text, 1, 4, true, known), std::nullopt);
    QCOMPARE(SpellingWords::findMisspelling(3, text, 1, 4, false, known), std::nullopt);
    QCOMPARE(SpellingWords::findMisspelling(0, text, 0, 0, true, known), std::nullopt);
    SpellingWords::MisspellingSearch none(0, 0, 0, true);
    QVERIFY(none.hasEnded());

    // A slice reads no more lines than it is given.
    int asked = 0;
    const auto counted = [&asked](int) {
        ++asked;
        return QStringLiteral("all good");
    };
    SpellingWords::MisspellingSearch search(10, 4, 0, true);
    QVERIFY(!search.readLines(3, counted, known));
    QCOMPARE(asked, 3);
    QVERIFY(search.readLines(100, counted, known));
    QCOMPARE(asked, 11);
    QCOMPARE(search.found(), std::nullopt);
}

QTEST_APPLESS_MAIN(TestArticleWords)
#include "tst_articlewords.moc"
