// SPDX-License-Identifier: MIT
// Composition of the article header, font style, paragraph, spacing, rule, row and cell markup,
// byte for byte, without windows.
#include "DialogMarkup.h"

#include <QTest>

using namespace Markup;

namespace {
// Added between string literals in the expected texts. Two literals cannot be added with +, so
// each chain needs a QString among its first two operands, and this constant supplies it.
const QString Q = QStringLiteral("\""); // a double-quote mark
// The line break that the composed markup uses around paragraphs and rules. It is written out so
// that a change to a bare LF would fail the comparisons.
const QString CRLF = QStringLiteral("\r\n");
} // namespace

// Table-driven tests of functions that take strings and return a string. Qt Test runs each x_data
// slot once to build a table, then calls the slot x once per row, so the two names must stay
// paired. The tests share no fields and have no init or cleanup, so each row stands alone and
// their order does not matter.
class TestDialogMarkup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void articleHeader_data();
    void articleHeader();
    void fontStyle_data();
    void fontStyle();
    void digitPositions_data();
    void digitPositions();
    void alignmentLetterKeepsLastMatch_data();
    void alignmentLetterKeepsLastMatch();
    void paragraph_data();
    void paragraph();
    void valueTags_data();
    void valueTags();
};

// Values are streamed into a row in the order of the columns, and their types must match. The
// columns run title, author, scheme, while the markup puts the scheme first, so a new row is easy
// to get wrong.
void TestDialogMarkup::articleHeader_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("preventSaving");
    QTest::addColumn<bool>("preventSearching");
    QTest::addColumn<QString>("expected");

    // An empty title and author drop out together with their names, but the scheme is written even
    // when it is the word "default".
    QTest::newRow("defaults") << ""
                              << ""
                              << "default" << false << false << "<article scheme=default>";
    // Fixes the order scheme, title, author, nosave, noscan. Title and author stand in quote
    // marks, the scheme does not, and the flags are bare words without a value.
    QTest::newRow("scheme first, both flags") << "Spring News"
                                              << "J. Smith"
                                              << "default" << true << true
                                              << "<article scheme=default title=" + Q + "Spring News" + Q +
                                                     " author=" + Q + "J. Smith" + Q + " nosave noscan>";
    // With nothing set there is no blank before the closing bracket: the blank belongs to the
    // attribute that follows it, not to the tag name.
    QTest::newRow("everything empty") << ""
                                      << ""
                                      << "" << false << false << "<article>";
    QTest::newRow("only noscan") << "Index"
                                 << ""
                                 << "default" << false << true
                                 << "<article scheme=default title=" + Q + "Index" + Q + " noscan>";
    QTest::newRow("only nosave") << ""
                                 << ""
                                 << "default" << true << false << "<article scheme=default nosave>";
    // The flags do not depend on an attribute being present, and nosave comes before noscan here
    // too.
    QTest::newRow("flags without any attribute") << ""
                                                 << ""
                                                 << "" << true << true << "<article nosave noscan>";
    // The scheme goes in as it stands, so a blank inside it ends up in the tag without quote marks
    // round it.
    QTest::newRow("scheme with a blank, unquoted") << ""
                                                   << ""
                                                   << "dark blue" << false << false << "<article scheme=dark blue>";
    // The title is Say "hi". Its own last quote mark and the closing one of the attribute give two
    // in a row at the end, because nothing is escaped or doubled.
    QTest::newRow("quote mark in title, not escaped")
        << "Say " + Q + "hi" + Q << ""
        << "" << false << false << "<article title=" + Q + "Say " + Q + "hi" + Q + Q + ">";
    // Emptiness is judged without trimming. A scheme of one blank gives "scheme=", that blank, and
    // the separating blank before title, hence two blanks in a row. The author's angle brackets
    // pass through unchanged as well.
    QTest::newRow("blanks only still count")
        << "  "
        << "<b>"
        << " " << false << false << "<article scheme=  title=" + Q + "  " + Q + " author=" + Q + "<b>" + Q + ">";
    // Composing does not check characters against the code page; U+4E2D, which Windows-1252 lacks,
    // comes out as it went in. The refusal of such characters belongs to saving.
    QTest::newRow("characters outside the code page")
        << QStringLiteral("Caf\u00e9 \u4e2d") << ""
        << "" << false << false << QStringLiteral("<article title=\"Caf\u00e9 \u4e2d\">");
}

void TestDialogMarkup::articleHeader()
{
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, scheme);
    QFETCH(bool, preventSaving);
    QFETCH(bool, preventSearching);
    QFETCH(QString, expected);
    // Each of the five fields is set from the row, so the result does not lean on default values
    // in the struct.
    ArticleHeaderFields fields;
    fields.title = title;
    fields.author = author;
    fields.scheme = scheme;
    fields.preventSaving = preventSaving;
    fields.preventSearching = preventSearching;
    QCOMPARE(composeArticleHeader(fields), expected);
}

// The first four columns follow the parameter order of composeFontStyle. Height is a string and
// not a number, because partly deleted digits such as " 4" must reach the markup unchanged.
void TestDialogMarkup::fontStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");

    // The selection goes between the opening and closing tags, unlike the row and cell tags below,
    // which stand after it.
    QTest::newRow("defaults round a word") << "Default"
                                           << "14"
                                           << "FFFFFF"
                                           << "word"
                                           << "<font style=Default height=14 col=FFFFFF>word</font>";
    // With nothing selected both tags are still written, with nothing between them.
    QTest::newRow("defaults, nothing selected") << "Default"
                                                << "14"
                                                << "FFFFFF"
                                                << ""
                                                << "<font style=Default height=14 col=FFFFFF></font>";
    // The style gets no quote marks from the composer. A style name with a blank has to bring its
    // own, as here, whereas the article title is quoted by the composer.
    QTest::newRow("quoted list item keeps its own marks")
        << Q + "normal text" + Q << "14"
        << "FFFFFF"
        << ""
        << "<font style=" + Q + "normal text" + Q + " height=14 col=FFFFFF></font>";
    // An empty field takes its attribute name and the leading blank with it, so no double blank is
    // left before height.
    QTest::newRow("no style") << ""
                              << "14"
                              << "FFFFFF"
                              << "x"
                              << "<font height=14 col=FFFFFF>x</font>";
    QTest::newRow("no height") << "s1"
                               << ""
                               << "FFFFFF"
                               << "x"
                               << "<font style=s1 col=FFFFFF>x</font>";
    // The height field can yield a blank before its digit, as digitPositions shows for " 4 ". The
    // blank is kept and lands behind the equals sign.
    QTest::newRow("blank then digit") << "s1"
                                      << " 4"
                                      << "FFFFFF"
                                      << "x"
                                      << "<font style=s1 height= 4 col=FFFFFF>x</font>";
    // The colour is neither put in upper case nor filled up to six digits: ff00 stays ff00.
    QTest::newRow("colour as typed") << "code"
                                     << "9"
                                     << "ff00"
                                     << "x"
                                     << "<font style=code height=9 col=ff00>x</font>";
    // Without a single attribute the tag is a bare <font>, and a line break inside the selection
    // is kept as CR LF.
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "a" + CRLF + "b"
                               << "<font>a" + CRLF + "b</font>";
}

void TestDialogMarkup::fontStyle()
{
    QFETCH(QString, style);
    QFETCH(QString, height);
    QFETCH(QString, colour);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(composeFontStyle(style, height, colour, selected), expected);
}

// The input is the three positions of the height field, with a blank where no digit stands. Blanks
// after the last digit are dropped, while those before or between digits are kept.
void TestDialogMarkup::digitPositions_data()
{
    QTest::addColumn<QString>("positions");
    QTest::addColumn<QString>("read");

    QTest::newRow("default") << "14 "
                             << "14";
    // Deleting the 1 of "14 " leaves its position blank instead of moving the 4 up, so the result
    // is a blank and a 4.
    QTest::newRow("first digit deleted") << " 4 "
                                         << " 4";
    QTest::newRow("blank between digits") << "1 4"
                                          << "1 4";
    QTest::newRow("all three") << "120"
                               << "120";
    // Three blanks count as no height at all. The empty result makes composeFontStyle leave the
    // attribute out, as its "no height" row shows.
    QTest::newRow("no digit at all") << "   "
                                     << "";
    QTest::newRow("last position only") << "  7"
                                        << "  7";
}

void TestDialogMarkup::digitPositions()
{
    QFETCH(QString, positions);
    QFETCH(QString, read);
    QCOMPARE(digitPositionsText(positions), read);
}

// Each row is a history of the alignment field, since the letter depends on earlier texts as well
// as on the present one.
void TestDialogMarkup::alignmentLetterKeepsLastMatch_data()
{
    QTest::addColumn<QStringList>("texts"); // the field's texts, one change after another
    QTest::addColumn<QString>("letter");

    // An empty list means that the loop in the test does not run, so the starting letter is what
    // is compared.
    QTest::newRow("default untouched") << QStringList{} << "l";
    QTest::newRow("Center chosen") << QStringList{"Center"} << "c";
    QTest::newRow("Right chosen") << QStringList{"Right"} << "r";
    // "Justify" sets j; the two later texts are no alignment names and leave the j in place.
    QTest::newRow("Justify then edited") << QStringList{"Justify", "Justifie", "Justified"} << "j";
    // The comparison heeds case: even the complete word "right" is no match, so the starting l
    // stays.
    QTest::newRow("lower case matches nothing") << QStringList{"r", "ri", "rig", "righ", "right"} << "l";
    // "Lef", "Le" and "L" match nothing and keep l. The empty text is a case of its own: it clears
    // the letter instead of keeping it.
    QTest::newRow("cleared") << QStringList{"Lef", "Le", "L", ""} << "";
    // After clearing, the letter kept by a partial word is the empty one, so no alignment comes
    // back until a full name stands in the field.
    QTest::newRow("cleared, then a partial word") << QStringList{"", "Ce", "Cen"} << "";
    QTest::newRow("typed to a full name") << QStringList{"", "C", "Ce", "Cen", "Cent", "Cente", "Center"} << "c";
    // "Left " with its trailing blank is not "Left", so the r from the step before remains.
    QTest::newRow("trailing blank is no match") << QStringList{"Right", "Left "} << "r";
}

void TestDialogMarkup::alignmentLetterKeepsLastMatch()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, letter);
    // The letter a field has before its first change; the rows that expect l without a match
    // depend on it.
    QString current = QStringLiteral("l");
    // Each result is fed back in as the current letter. alignmentLetter is handed that memory by
    // its caller, which is how a partly typed word can keep the last match.
    for (const QString &text : texts)
        current = alignmentLetter(text, current);
    QCOMPARE(current, letter);
}

// The composed text is a line break, the tag, a line break, the selection and a closing line
// break, so the tag stands on a line of its own wherever the caret was.
void TestDialogMarkup::paragraph_data()
{
    QTest::addColumn<QString>("indent");
    QTest::addColumn<QString>("spacing");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");

    // An empty selection leaves the last two line breaks side by side. The values "0" are written
    // out: only an empty field leaves its attribute away.
    QTest::newRow("defaults, nothing selected") << "0"
                                                << "0"
                                                << "l"
                                                << "" << CRLF + "<p fl=0 spacing=0 align=l>" + CRLF + CRLF;
    QTest::newRow("centred Hello") << "0"
                                   << "0"
                                   << "c"
                                   << "Hello" << CRLF + "<p fl=0 spacing=0 align=c>" + CRLF + "Hello" + CRLF;
    // The indent is passed on as text, so the minus sign needs no special case.
    QTest::newRow("negative indent") << "-20"
                                     << "0"
                                     << "l"
                                     << "" << CRLF + "<p fl=-20 spacing=0 align=l>" + CRLF + CRLF;
    // An empty letter, which a cleared alignment field yields, drops the align attribute.
    QTest::newRow("no alignment") << "0"
                                  << "5"
                                  << ""
                                  << "x" << CRLF + "<p fl=0 spacing=5>" + CRLF + "x" + CRLF;
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "sel" << CRLF + "<p>" + CRLF + "sel" + CRLF;
    // The line break within the selection is copied as it is; line breaks are added only round the
    // whole. The empty spacing drops out between the two neighbours that stay.
    QTest::newRow("multi-line selection")
        << "1"
        << ""
        << "j"
        << "a" + CRLF + "b" << CRLF + "<p fl=1 align=j>" + CRLF + "a" + CRLF + "b" + CRLF;
}

void TestDialogMarkup::paragraph()
{
    QFETCH(QString, indent);
    QFETCH(QString, spacing);
    QFETCH(QString, letter);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(composeParagraph(indent, spacing, letter, selected), expected);
}

// Four tags that carry one value share a composer. The tag kind is the first column, so one test
// function covers their different shapes.
void TestDialogMarkup::valueTags_data()
{
    QTest::addColumn<ValueTag>("tag");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");

    // Spacing, row and cell write the attribute even when the field is empty; the rule leaves its
    // colour out.
    QTest::newRow("space default") << ValueTag::Space << "0"
                                   << ""
                                   << "<space width=0>";
    // Nothing follows the equals sign, and the attribute name stays.
    QTest::newRow("space emptied") << ValueTag::Space << ""
                                   << ""
                                   << "<space width=>";
    QTest::newRow("space as typed") << ValueTag::Space << "abc"
                                    << ""
                                    << "<space width=abc>";
    // The selection comes before the tag and is not wrapped by it: the tag has no closing partner.
    QTest::newRow("row after Name") << ValueTag::Row << "25"
                                    << "Name"
                                    << "Name<row height=25>";
    QTest::newRow("row emptied") << ValueTag::Row << ""
                                 << ""
                                 << "<row height=>";
    QTest::newRow("row negative") << ValueTag::Row << "-5"
                                  << ""
                                  << "<row height=-5>";
    // The cell tag ends in a fixed word, br, that does not depend on the field.
    QTest::newRow("cell default") << ValueTag::Cell << "0"
                                  << ""
                                  << "<cell width=0 br>";
    QTest::newRow("cell emptied") << ValueTag::Cell << ""
                                  << ""
                                  << "<cell width= br>";
    // The blank from the field and the blank before br stand next to each other, which shows that
    // the field is not trimmed.
    QTest::newRow("cell blank") << ValueTag::Cell << " "
                                << "x"
                                << "x<cell width=  br>";
    // The rule is framed by a <br> before and after it, each on its own line, with no line break
    // after the second.
    QTest::newRow("rule default") << ValueTag::HorizontalRule << "FFFFFF"
                                  << ""
                                  << "<br>" + CRLF + "<hr col=FFFFFF>" + CRLF + "<br>";
    // Without a colour the attribute goes together with its name, unlike the emptied fields of the
    // other three tags.
    QTest::newRow("rule emptied") << ValueTag::HorizontalRule << ""
                                  << ""
                                  << "<br>" + CRLF + "<hr>" + CRLF + "<br>";
    // The selected heading runs straight into the first <br>, with no line break between them.
    QTest::newRow("rule after a heading") << ValueTag::HorizontalRule << "00ff00"
                                          << "Chapter 2"
                                          << "Chapter 2<br>" + CRLF + "<hr col=00ff00>" + CRLF + "<br>";
}

void TestDialogMarkup::valueTags()
{
    QFETCH(ValueTag, tag);
    QFETCH(QString, field);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(composeValueTag(tag, field, selected), expected);
}

// This main creates no application object, which suffices for plain string functions. A test that
// needs widgets or an event loop could not be added here without changing it.
QTEST_APPLESS_MAIN(TestDialogMarkup)
#include "tst_dialogmarkup.moc"
