// SPDX-License-Identifier: MIT
// Searching the article and counting its words, as plain functions of text.
#include "ArticleText.h"
#include "MatchesInText.h"

#include <QTest>

using ArticleText::FindOptions;
using ArticleText::Match;

namespace {

// The matches as a line of marks under the text: "^" for each character of a match, "." elsewhere,
// so that a table row shows where they stand.
QString marks(const QList<Match> &matches, qsizetype size)
{
    // One mark for each UTF-16 unit of the text, line breaks included, so the expected string in a
    // table row must be exactly as long as its text: "\r\n" takes two dots, "\n" one.
    QString result(size, QLatin1Char('.'));
    for (const Match &match : matches)
        for (int i = match.start; i < match.start + match.length; ++i)
            result[i] = QLatin1Char('^');
    return result;
}

// The options named by letters: c match case, w whole words, m skip markup.
FindOptions options(const QString &letters)
{
    // Order doesn't matter and other letters are ignored. A letter left out turns its option off,
    // so "" is a plain search that ignores case and looks inside tags too.
    FindOptions result;
    result.matchCase = letters.contains(QLatin1Char('c'));
    result.wholeWords = letters.contains(QLatin1Char('w'));
    result.skipMarkup = letters.contains(QLatin1Char('m'));
    return result;
}

// A plain conversion to QString would read the bytes as UTF-8, where a lone \xe9 is invalid. Here
// each byte becomes the one character of the same code, so positions in the text equal positions
// in the literal.
QString latin1(const char *bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

// Qt Test runs the private slots as tests, found by name through the meta-object. A slot ending in
// _data isn't a test itself: it fills the table for its namesake, which then runs once for each
// row.
class tst_ArticleText : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void findFirstAndLast_data();
    void findFirstAndLast();
    void window();
    void words_data();
    void words();
    void wordsInPartOfALine_data();
    void wordsInPartOfALine();
    void entityAtTheEndOfAWordBelongsToIt();
};

void tst_ArticleText::find_data()
{
    // The names and types here must agree with the QFETCH lines in find(), and each row must give
    // its values in this order.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("expected");

    QTest::newRow("any case") << "Cat cat CAT" << "cat" << ""
                              << "^^^.^^^.^^^";
    QTest::newRow("match case") << "Cat cat CAT" << "cat" << "c"
                                << "....^^^....";
    // \xc9 is the capital of \xe9, so ignoring case has to work beyond ASCII for the first word to
    // match.
    QTest::newRow("case of 0x80-0xFF letters") << latin1("\xc9t\xe9 \xe9t\xe9") << latin1("\xe9t\xe9") << ""
                                               << "^^^.^^^";
    QTest::newRow("no overlapping matches") << "aaaa" << "aa" << ""
                                            << "^^^^";
    QTest::newRow("whole words") << "cat cats scat cat, (cat)" << "cat" << "w"
                                 << "^^^...........^^^...^^^.";
    QTest::newRow("whole words of 0x80-0xFF letters") << latin1("caf\xe9 caf") << "caf" << "w"
                                                      << ".....^^^";
    QTest::newRow("whole words: an entity is part of the word") << "caf&eacute; cafe" << "caf" << "w"
                                                                << "................";
    // The entity takes positions 0-7 and joins the "cole" at 8, which is therefore only the end of
    // a word. The match is the separate word at 13.
    QTest::newRow("whole words: an entity before") << "&Eacute;cole cole"
                                                   << "cole"
                                                   << "w"
                                                   << ".............^^^^";
    QTest::newRow("whole words: a number before") << "na&#239;ve ve"
                                                  << "ve"
                                                  << "w"
                                                  << "...........^^";
    QTest::newRow("whole words: tags part words") << "<b>cat</b>" << "cat" << "w"
                                                  << "...^^^....";
    QTest::newRow("without skip markup, tags match") << "<link param=\"link\">link</link>" << "link" << ""
                                                     << ".^^^^........^^^^..^^^^..^^^^.";
    QTest::newRow("skip markup: not in a tag or its value") << "<link param=\"link\">link</link>" << "link" << "m"
                                                            << "...................^^^^.......";
    QTest::newRow("skip markup: not in an attribute name") << "<p align=l>align" << "align" << "m"
                                                           << "...........^^^^^";
    QTest::newRow("skip markup: not in an entity") << "&amp; amp" << "amp" << "m"
                                                   << "......^^^";
    // The pattern equals the text character for character, yet nothing matches: with markup
    // skipped, a match may not contain an entity, even one typed out in the pattern.
    QTest::newRow("skip markup: not across an entity") << "a&lt;b" << "a&lt;b" << "m"
                                                       << "......";
    QTest::newRow("skip markup: across a tag is no match") << "x<b>y" << "x<b>y" << "m"
                                                           << ".....";
    // Without a ">" the tag lasts to the end of the line, so the second "text" counts as markup.
    QTest::newRow("skip markup: not in an unclosed tag") << "text <b text" << "text" << "m"
                                                         << "^^^^........";
    QTest::newRow("skip markup with whole words") << "<b>bold</b> bold bolder" << "bold" << "mw"
                                                  << "...^^^^.....^^^^.......";
    QTest::newRow("at the start and end") << "end mid end" << "end" << "mw"
                                          << "^^^.....^^^";
    // The text does hold the pattern, break and all, but a match has to lie within one line.
    QTest::newRow("not across a line break") << "ab\r\nab" << "b\r\na" << ""
                                             << "......";
    // The pattern has a blank where the text has the break: a line break doesn't pass for a space
    // either.
    QTest::newRow("not across a lone line break") << "ab\nab" << "b a" << ""
                                                  << ".....";
    // Positions count from the start of the whole text, not of the line: the matches are at 1, 5
    // and 8, after a break of two characters and one of a single character.
    QTest::newRow("in every line") << "ab\r\nab\nab" << "b" << ""
                                   << ".^...^..^";
    // An empty pattern gives no matches, rather than an empty one at every position.
    QTest::newRow("empty pattern") << "abc" << "" << ""
                                   << "...";
    QTest::newRow("empty text") << "" << "a" << ""
                                << "";
}

void tst_ArticleText::find()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(QString, expected);
    // The fetched local variable hides the function of the same name, hence the "::".
    QCOMPARE(marks(MatchesInText::findInText(text, pattern, ::options(options)), text.size()), expected);
}

void tst_ArticleText::findFirstAndLast_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("first"); // the first match at or after `at`, -1 for none
    QTest::addColumn<int>("last");  // the last match before `at`, -1 for none

    // Matches start at 0, 3 and 6. The one starting exactly at 3 counts as after, not as before.
    QTest::newRow("between two") << "ab ab ab" << "ab" << "" << 3 << 3 << 0;
    QTest::newRow("at the start") << "ab ab" << "ab" << "" << 0 << 0 << -1;
    QTest::newRow("at the end") << "ab ab" << "ab" << "" << 5 << -1 << 3;
    // The nearest "ab" before 8 is the tag name at 4, so the search has to go on back to 0.
    QTest::newRow("the one before skips markup") << "ab <ab> x" << "ab" << "m" << 8 << -1 << 0;
    QTest::newRow("the one after skips markup") << "<ab> ab" << "ab" << "m" << 0 << 5 << -1;
}

void tst_ArticleText::findFirstAndLast()
{
    QFETCH(QString, line);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(int, at);
    QFETCH(int, first);
    QFETCH(int, last);
    const std::optional<Match> after = ArticleText::findFirstInLine(line, pattern, ::options(options), at);
    // A result without a match is turned into -1, so that one int column can hold both outcomes.
    QCOMPARE(after ? after->start : -1, first);
    const std::optional<Match> before = ArticleText::findLastInLine(line, pattern, ::options(options), at);
    QCOMPARE(before ? before->start : -1, last);
}

// Only the matches that start in the window are told, but the line is still read whole: a match
// in a tag that began before the window is still skipped.
void tst_ArticleText::window()
{
    // There is an "x" at 12, 14, 18 and 20. The window from 13 to 20 leaves out the first, and the
    // last too, as its end is exclusive. The one at 14 is inside the window but in the attribute
    // value, which shows only from the "<" at 0.
    const QString line = QStringLiteral("<link desc=\"x x\"> x x");
    const QList<Match> matches = ArticleText::findInLine(line, u"x", options(QStringLiteral("m")), 13, 20);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(matches, (QList<Match>{{18, 1}}));
}

void tst_ArticleText::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks") << "  \t " << 0;
    QTest::newRow("plain") << "The cat sat." << 3;
    QTest::newRow("punctuation alone is no word") << "a - b , c ..." << 3;
    QTest::newRow("digits") << "In 1999 and 2000" << 4;
    // The marks join only between letters: "don't" and "well-known" are one word each, while the
    // quotes around the n add nothing to it.
    QTest::newRow("apostrophe and hyphen join") << "don't well-known rock 'n' roll" << 5;
    QTest::newRow("typographic apostrophe") << QStringLiteral("it\u2019s") << 1;
    QTest::newRow("tags are no words") << "<b>bold</b> <br>" << 1;
    QTest::newRow("attribute values are no words") << "<link desc=\"three words here\" param=x>here</link>" << 1;
    QTest::newRow("a tag parts words") << "one<br>two" << 2;
    QTest::newRow("entity inside a word") << "caf&eacute; au lait" << 3;
    QTest::newRow("entities around a letter") << "&eacute;t&eacute;" << 1;
    QTest::newRow("an entity alone is no word") << "Tom &amp; Jerry" << 2;
    QTest::newRow("numbered entity in a word") << "na&#239;ve" << 1;
    // The literal is split after \xfc because "b" and "e" are hexadecimal digits and would be read
    // as part of the escape.
    QTest::newRow("0x80-0xFF letters") << latin1("caf\xe9 \xfc" "ber \xdf \xc6on na\xefve") << 5;
    QTest::newRow("0x80-0xFF signs are no words") << latin1("\xa9 \xb0 \xbb \xab") << 0;
    QTest::newRow("unclosed tag runs to the line's end") << "two words <b three more" << 2;
    QTest::newRow("several lines") << "one two\r\nthree\r\n\r\nfour\nfive" << 5;
    QTest::newRow("a line break parts words") << "one\r\ntwo" << 2;
    // U+2029 ends a line just as "\n" does, and with it the unclosed tag. If the tag ran on,
    // "four" would be lost and the count would be 3.
    QTest::newRow("the text area's lines") << QStringLiteral("one two\u2029three <b\u2029four\u2029\u2029") << 4;
    QTest::newRow("a line separator parts words") << QStringLiteral("one\u2028two\u2029three") << 3;
    QTest::newRow("a lone carriage return parts words") << QStringLiteral("one\rtwo\u2029three") << 3;
    // The words are "one", "two", "&amp;three&eacute;" and "four": a tag parts its neighbours,
    // while an entity touching letters belongs to their word.
    QTest::newRow("words right after a tag and an entity")
        << QStringLiteral("<b>one</b>two &amp;three&eacute;<i>four") << 4;
}

void tst_ArticleText::words()
{
    QFETCH(QString, text);
    QFETCH(int, words);
    // The column holds int, so the cast gives both sides of the comparison the same type.
    QCOMPARE(ArticleText::countWordsInText(text), qsizetype(words));
}

void tst_ArticleText::wordsInPartOfALine_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("words");
    // "alpha <b>beta</b> gamma": alpha 0-5, beta 9-13, gamma 18-23.
    QTest::newRow("whole") << 0 << 23 << 3;
    // The range holds just the "l" of "alpha": a word counts as soon as any part of it is
    // selected.
    QTest::newRow("part of one word") << 1 << 2 << 1;
    QTest::newRow("touching two words") << 4 << 10 << 2;
    // The range ends at 9, where "beta" begins. The end is exclusive, so the word isn't touched.
    QTest::newRow("only markup") << 5 << 9 << 0;
    // An empty range counts nothing, even inside a word.
    QTest::newRow("nothing") << 3 << 3 << 0;
}

void tst_ArticleText::wordsInPartOfALine()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, words);
    QCOMPARE(ArticleText::countWords(u"alpha <b>beta</b> gamma", from, to), words);
}

// The word goes on through the entity: a hyphen after it joins the next letters, and the entity
// alone, selected, is part of a word.
void tst_ArticleText::entityAtTheEndOfAWordBelongsToIt()
{
    // If the word stopped at the "&", the hyphen would have no word before it to join, and the
    // count would be 2.
    QCOMPARE(ArticleText::countWordsInText(u"caf&eacute;-cr&egrave;me"), qsizetype(1));
    QCOMPARE(ArticleText::countWordsInText(u"caf&eacute;'s cr&egrave;me"), qsizetype(2));
    // "caf&eacute; au lait": the selection holds "&eacute;" alone.
    QCOMPARE(ArticleText::countWords(u"caf&eacute; au lait", 3, 11), 1);
    // The entity ends at 11, so a range starting there holds only the blank and no longer touches
    // the word.
    QCOMPARE(ArticleText::countWords(u"caf&eacute; au lait", 11, 12), 0);
}

// The functions under test take plain text, so no application object is created. The moc output is
// included below because the class with Q_OBJECT is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_ArticleText)
#include "tst_articletext.moc"
