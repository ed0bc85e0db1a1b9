// SPDX-License-Identifier: MIT
// The article's structure: the tags of a line, the pairs across lines, the problems at their
// places, what the program itself writes never being one, and changes of lines giving what a fresh
// reading gives.
#include "ArticleStructure.h"
#include "DialogMarkup.h"
#include "LinkImageMarkup.h"
#include "Markup.h"
#include "MarkupReader.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <thread>

using namespace Structure;

namespace {

// Holds the line break between article lines in these tests. Multi-line texts are built as a
// literal + CRLF + a literal, which compiles because CRLF is a QString, and linesOf() splits at
// the same two characters, so line numbers in the expectations and in the split list agree.
const QString CRLF = QStringLiteral("\r\n");
const QString Q = QStringLiteral("\""); // a double-quote mark

QString describe(const Problem &p)
{
    return QStringLiteral("%1:%2+%3 %4 %5")
        .arg(p.line)
        .arg(p.column)
        .arg(p.length)
        .arg(p.severity == Severity::Error ? QLatin1Char('E') : QLatin1Char('W'))
        .arg(p.message);
}

// One problem to a line, in the order of the list. An empty list gives an empty string, which is
// why tests may compare the result with QString() or "" to say that there are no problems.
QString describe(const QList<Problem> &problems)
{
    QStringList lines;
    for (const Problem &p : problems)
        lines.append(describe(p));
    return lines.join(QLatin1Char('\n'));
}

// Splits at CRLF alone and keeps empty lines, so the index in the list is the line number that the
// problems and matches use. An empty text gives one empty line, not none.
QStringList linesOf(const QString &text)
{
    return text.split(CRLF);
}

// An expected problem as "line|text|E or W|part of the message": it covers the first occurrence
// of the text on that line.
struct Expected {
    int line;
    QString text;
    Severity severity;
    QString fragment;
};

Expected expected(const QString &description)
{
    const QStringList parts = description.split(QLatin1Char('|'));
    Q_ASSERT(parts.size() == 4);
    return {parts[0].toInt(), parts[1], parts[2] == QLatin1String("E") ? Severity::Error : Severity::Warning, parts[3]};
}

// What a structure shows, for comparing one with another.
QString snapshot(const ArticleStructure &structure, const QStringList &lines)
{
    // The counts go in beside the list of problems because a structure may keep them apart from
    // it. The line count also shows a structure that holds another number of lines than the list
    // given here, before any of the finer differences.
    QString out = QStringLiteral("errors %1 warnings %2 lines %3\n")
                      .arg(structure.errorCount())
                      .arg(structure.warningCount())
                      .arg(structure.lineCount());
    out += describe(structure.problems());
    // Runs one past the last line on purpose: openAt() with the line count tells what is still
    // open at the end of the article, the pairs that are never closed among them.
    for (int line = 0; line <= lines.size(); ++line) {
        const QList<OpenPair> open = structure.openAt(line);
        if (open.isEmpty())
            continue;
        // The innermost pairs, as many as make a line of it.
        out += QStringLiteral("\nopen at %1, %2:").arg(line).arg(open.size());
        // The full number of open pairs is printed first, then the last eight of the list, the
        // innermost ones. With 10 open, mid(2) gives the pairs at 2 to 9; with 3 open, qMax keeps
        // the start at 0. This bounds the text for random articles, where openings without a close
        // pile up.
        for (const OpenPair &pair : open.mid(qMax(0, int(open.size()) - 8)))
            out += QStringLiteral(" %1@%2:%3").arg(tagName(pair.kind)).arg(pair.tag.line).arg(pair.tag.column);
    }
    // Asks for the partner at the start of each tag found by a separate reading of the line. An
    // empty answer means that the tag takes no part in pairs and is left out, while a pair tag
    // without a partner is written as "none", so the two cases stay apart in the comparison.
    for (int line = 0; line < lines.size(); ++line) {
        for (const Tag &tag : Structure::readTags(lines[line])) {
            const std::optional<PairMatch> match = structure.matchAt(line, tag.start);
            if (!match)
                continue;
            out += QStringLiteral("\nmatch %1:%2 -> ").arg(line).arg(tag.start);
            out += match->partner ? QStringLiteral("%1:%2").arg(match->partner->line).arg(match->partner->column)
                                  : QStringLiteral("none");
        }
    }
    return out;
}

// The yardstick of the tests of changes: a new structure reads the final lines in one go, with no
// past of its own, and is written down by the same snapshot(). A changed structure must give
// exactly the same text.
QString freshSnapshot(const QStringList &lines)
{
    ArticleStructure fresh;
    fresh.setLines(lines);
    return snapshot(fresh, lines);
}

// A mix of the lines an article holds, some of them opening or closing pairs over many lines.
QString randomLine(QRandomGenerator &random)
{
    static const QStringList pool = {
        QStringLiteral("The quick brown fox jumps over the lazy dog, and then some more prose."),
        QStringLiteral("Plain text with an entity &amp; a <b>bold</b> word and an <i>italic</i> one."),
        QStringLiteral("<p fl=0 spacing=0 align=l>"),
        QStringLiteral("<center>"),
        QStringLiteral("</center>"),
        QStringLiteral("<b>"),
        QStringLiteral("</b>"),
        QStringLiteral("<i>crossing <b>pairs</i> here</b>"),
        QStringLiteral("<table width=0 border=FFFFFF shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0>"),
        QStringLiteral("<row height=0><cell width=0 br>cell text"),
        QStringLiteral("<cell width=5 br>another cell"),
        QStringLiteral("</table>"),
        QStringLiteral("<link article=news2 desc=My first story color=FFFFFF selcolor=FFFFFF viscolor=FFFFFF>"),
        QStringLiteral("</link>"),
        QStringLiteral("<imagemap file=map.jpg align=b left=0 top=0 right=0 bottom=0>"),
        QStringLiteral("<link command=b desc=\"Back\" selcolor=FFFFFF x=1 y=2 width=3 height=4>"),
        QStringLiteral("</imagemap>"),
        QStringLiteral("<font style=base height=14 col=FF00>coloured</font>"),
        QStringLiteral("a broken <b tag"),
        QStringLiteral("<article scheme=default>"),
        QStringLiteral(""),
    };
    // Prose most of the time, as in an article.
    if (random.bounded(3) == 0)
        return pool.front();
    // Reached in two draws of three; the third gives the first entry outright. All 21 entries are
    // equally likely here, the first one included.
    return pool.at(random.bounded(qsizetype(pool.size())));
}

} // namespace

// Qt Test calls the private slots one by one. A slot whose name ends in _data runs before its
// namesake and fills a table, and the namesake then runs once for each row. The class has no
// fields, so no test leaves anything for the next. Two kinds of check are used: expected places
// written by hand, and comparison with a fresh ArticleStructure that reads the same final lines.
class tst_ArticleStructure : public QObject
{
    Q_OBJECT

private slots:
    void readTags_data();
    void readTags();
    void brokenAsColouring_data();
    void brokenAsColouring();
    void problems_data();
    void problems();
    void neverAProblem_data();
    void neverAProblem();
    void pictureFiles_data();
    void pictureFiles();
    void fileAnswersLater();
    void changeFarAbove();
    void changesAsFreshReading_data();
    void changesAsFreshReading();
    void randomChangesAsFreshReading();
    void slicesAsWholeReading();
    void copiesAreIndependent();
    void readOnAnotherThread();
    void partner_data();
    void partner();
    void partnerFarAway();
    void linesAboveAnOpenPair();
    void openAtLineStart();
    void nextAndPreviousGoRound();
    void problemsOfLineRange_data();
    void problemsOfLineRange();
    void deepNesting();
    void neverClosedAfterAChange_data();
    void neverClosedAfterAChange();
    void crossingCloseTakesOutItsPair_data();
    void crossingCloseTakesOutItsPair();
    void longTags();
};

// Each row picks one tag of a line by its index and spells out what was read of it. The ranges are
// one flat list: the tag's start and length, then a start and length for each attribute in turn,
// so a tag with n attributes has 2 + 2n numbers.
void tst_ArticleStructure::readTags_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<QStringList>("attributes"); // name=value, value without its quote marks
    QTest::addColumn<QList<int>>("ranges");      // start and length of the tag, then of each value

    QTest::newRow("bold") << "a <b>word</b>" << 0 << "b" << false << QStringList() << QList<int>{2, 3};
    QTest::newRow("closing") << "a <b>word</b>" << 1 << "b" << true << QStringList() << QList<int>{9, 4};
    // The value ranges count from the start of the line: <font and its blank take 0 to 5, style=
    // takes 6 to 11, so base starts at 12. The > at 37 belongs to the tag, which makes its length
    // 38.
    QTest::newRow("font") << "<font style=base height=14 col=FFFFFF>x</font>" << 0 << "font" << false
                          << QStringList{"style=base", "height=14", "col=FFFFFF"}
                          << QList<int>{0, 38, 12, 4, 24, 2, 31, 6};
    // The value is given without its quote marks, but its range covers them: 11 characters of text
    // and two marks give length 13 from column 12.
    QTest::newRow("quoted style") << "<font style=\"normal text\">" << 0 << "font" << false
                                  << QStringList{"style=normal text"} << QList<int>{0, 26, 12, 13};
    // Two kinds of empty range. width= has a value of length 0 that starts right after the equals
    // sign, at 12. br is a flag with no value at all, and its range is the empty place right after
    // its name, at 15.
    QTest::newRow("cell with its br") << "<cell width= br>" << 0 << "cell" << false << QStringList{"width=", "br"}
                                      << QList<int>{0, 16, 12, 0, 15, 0};
    // A value without quote marks may hold blanks. "Our site" runs on until color= begins the next
    // attribute, and the blank before that name is left out, so the range is 8 long from 39.
    QTest::newRow("description with blanks")
        << "<link command=e param=http://www. desc=Our site color=FFFFFF>" << 0 << "link" << false
        << QStringList{"command=e", "param=http://www.", "desc=Our site", "color=FFFFFF"}
        << QList<int>{0, 61, 14, 1, 22, 11, 39, 8, 54, 6};
    // Here no equals sign ends the value. The word nosave is taken as a flag of its own and not as
    // a third word of the scheme, so the scheme is the 9 characters from 16.
    QTest::newRow("scheme with a blank, then a flag")
        << "<article scheme=dark blue nosave>" << 0 << "article" << false << QStringList{"scheme=dark blue", "nosave"}
        << QList<int>{0, 33, 16, 9, 32, 0};
    // A tag without its > reaches to the end of the line: 16 characters less the start at 5 gives
    // length 11. Its words are still read as attributes.
    QTest::newRow("no end") << "text <b and more" << 0 << "b" << false << QStringList{"and", "more"}
                            << QList<int>{5, 11, 11, 0, 16, 0};
}

void tst_ArticleStructure::readTags()
{
    QFETCH(QString, line);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(bool, closing);
    QFETCH(QStringList, attributes);
    QFETCH(QList<int>, ranges);

    const QList<Tag> tags = Structure::readTags(line);
    // Must come before the access below: a reader that finds too few tags then fails the row here
    // instead of reaching past the list.
    QVERIFY(index < tags.size());
    const Tag &tag = tags[index];
    QCOMPARE(tag.name, name);
    QCOMPARE(tag.closing, closing);
    // Builds the list in the layout of the ranges column, tag first and then the values in the
    // order they are written, so one comparison covers every position. An attribute with a value
    // is written as name=value even if the value is empty, which keeps width= apart from a flag
    // named width.
    QList<int> found{tag.start, tag.length};
    QStringList written;
    for (const Attribute &attribute : tag.attributes) {
        written.append(attribute.hasValue ? attribute.name + QLatin1Char('=') + attribute.value : attribute.name);
        found << attribute.valueStart << attribute.valueLength;
    }
    QCOMPARE(written, attributes);
    QCOMPARE(found, ranges);
}

// The rows hold no expected places. Two readers are run on the same line and have to agree, so a
// row can be added without counting columns. Most of the rows turn on where a quote mark is left
// open or where a tag is cut off.
void tst_ArticleStructure::brokenAsColouring_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("no end") << "a <b x";
    QTest::newRow("cut short") << "<b <i>x</i> and <font col=1 <u></u>";
    QTest::newRow("quote never closed") << "<font style=\"x>y</font>";
    QTest::newRow("quote never closed, no end") << "<font style=\"x";
    QTest::newRow("quoted text with a >") << "<article title=\"a>b\">";
    QTest::newRow("quote in a description") << "<link desc=say \"hi>x</link>";
    QTest::newRow("quote inside a word of a description") << "<link desc=it\"s here color=FFFFFF>x</link>";
    QTest::newRow("quoted words in a description") << "<link desc=say \"hi\" there>x</link>";
    QTest::newRow("quote inside a value") << "<font col=FF\"FF>x</font>";
    QTest::newRow("bare quoted text") << "<font \"x\" \"y></font>";
    QTest::newRow("less-than in prose") << "3 < 4 and 5 > 4";
    QTest::newRow("scheme with a blank, quote") << "<article scheme=dark \"blue>";
    QTest::newRow("clean") << "<b>ok</b> <br> <space width=>";
}

// The structure and the colouring of markup read the same tags as broken, at the same places.
void tst_ArticleStructure::brokenAsColouring()
{
    QFETCH(QString, line);
    // Only the spans marked Broken are kept, as start and length; the other kinds of colouring
    // have no counterpart among the errors.
    QList<QPair<int, int>> colouring;
    for (const MarkupReader::Span &span : MarkupReader::readLine(line)) {
        if (span.kind == MarkupReader::Kind::Broken)
            colouring.append({span.start, span.length});
    }
    ArticleStructure structure;
    structure.setText(line);
    QList<QPair<int, int>> found;
    // Warnings are left out, since they concern tags that can be read. Every Error counts, though,
    // and a pair that is never closed is one too, so a row with unbalanced pairs would bring in an
    // error that has nothing to do with a broken tag.
    for (const Problem &problem : structure.problems()) {
        if (problem.severity == Severity::Error)
            found.append({problem.column, problem.length});
    }
    QCOMPARE(found, colouring);
}

// Each row gives a text and all the problems it has, in order, in the form that expected() takes
// apart. The list has to be complete, because the test compares the number of problems first.
// Lines count from 0.
void tst_ArticleStructure::problems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // Errors.
    QTest::newRow("closing with nothing open") << "a</b> b" << QStringList{"0|</b>|E|closes nothing"};
    QTest::newRow("closing of another kind") << "<i>a</b></i>" << QStringList{"0|</b>|E|no <b> is open"};
    QTest::newRow("never closed") << "x" + CRLF + "<b>bold to the end" << QStringList{"1|<b>|E|never closed"};
    QTest::newRow("table never closed") << "<table width=0>" + CRLF + "<row height=0>"
                                        << QStringList{"0|<table width=0>|E|<table> is never closed"};
    // The outer close has two effects. It crosses the <font> still open inside it, which is the
    // warning at </center>, and that <font> finds no close later on, which is the error at its
    // opening tag. Compare the row of pairs that cross, where the later close does come and the
    // warning stands alone.
    QTest::newRow("inner never closed, outer closed")
        << "<center>" + CRLF + "<font col=FFFFFF>x" + CRLF + "</center>"
        << QStringList{"1|<font col=FFFFFF>|E|<font> is never closed", "2|</center>|W|pairs cross"};
    QTest::newRow("row outside a table") << "<row height=5>" << QStringList{"0|<row height=5>|E|outside a table"};
    QTest::newRow("row after the table") << "<table>" + CRLF + "</table><row height=5>"
                                         << QStringList{"1|<row height=5>|E|outside a table"};
    QTest::newRow("cell outside a table")
        << "<cell width=5 br>" << QStringList{"0|<cell width=5 br>|E|outside a table"};
    QTest::newRow("cell before the first row")
        << "<table>" + CRLF + "<cell width=5 br>x<row height=0><cell width=5 br>" + CRLF + "</table>"
        << QStringList{"1|<cell width=5 br>|E|before the first <row>"};
    // Rows are counted for each table separately. The outer <row> doesn't serve the first cell of
    // the inner table, which is reported, while the cell after the inner </table> belongs to the
    // outer table again, whose row is still known, and is no problem.
    QTest::newRow("inner table needs its own row")
        << "<table><row height=0>" + CRLF + "<table><cell width=1 br></table><cell width=2 br>" + CRLF + "</table>"
        << QStringList{"1|<cell width=1 br>|E|before the first <row>"};
    QTest::newRow("no > on its line") << "a <b class" << QStringList{"0|<b class|E|no “>”"};
    QTest::newRow("less-than in prose") << "when 3 < 4 holds" << QStringList{"0|< 4 holds|E|&lt;"};
    // The tag ends before the next <, and the range "<b " includes the blank. Only one problem is
    // expected, so a broken <b does not open a pair that would then be told as never closed.
    QTest::newRow("cut short by the next <") << "<b <i>x</i>" << QStringList{"0|<b |E|not closed before the next “<”"};
    // The error covers the value from its quote mark up to the >, and the tag still counts as an
    // opening one: </font> finds its partner, so no second problem is expected. In the next row
    // there is no > either, and the missing > is told for the whole tag instead of the quote mark.
    QTest::newRow("quote that nothing closes")
        << "<font style=\"base>x</font>" << QStringList{"0|\"base|E|quote mark is never closed"};
    QTest::newRow("quote that nothing closes, no >")
        << "<link desc=\"back" << QStringList{"0|<link desc=\"back|E|no “>”"};

    // Warnings.
    QTest::newRow("pairs that cross") << "<b><i>x</b></i>" << QStringList{"0|</b>|W|<i>, opened inside it"};
    QTest::newRow("pairs that cross over lines")
        << "<center>" + CRLF + "<b>x" + CRLF + "</center>" + CRLF + "</b>" << QStringList{"2|</center>|W|cross"};
    // Unknown tags are warned about one by one and stay out of the pairing. Otherwise the opening
    // or the closing one could bring an error about its partner as well.
    QTest::newRow("unknown tag") << "<blink>x</blink>"
                                 << QStringList{"0|<blink>|W|No command writes <blink>",
                                                "0|</blink>|W|No command writes </blink>"};
    QTest::newRow("tag in capitals") << "<B>x</B>"
                                     << QStringList{"0|<B>|W|the commands write <b>",
                                                    "0|</B>|W|the commands write </b>"};
    QTest::newRow("tag with no name") << "a <> b" << QStringList{"0|<>|W|no tag name"};
    QTest::newRow("closing a single tag") << "x</br>" << QStringList{"0|</br>|W|single tag"};
    QTest::newRow("closing tag with attributes")
        << "<b>x</b class=y>" << QStringList{"0|class=y|W|closing tag takes no attributes"};
    QTest::newRow("attribute the tag does not take")
        << "<font size=3>x</font>"
        << QStringList{"0|size=3|W|<font> takes no attribute size; it takes style, height and col"};
    QTest::newRow("attribute on a tag that takes none")
        << "<b class=x>y</b>" << QStringList{"0|class=x|W|<b> takes no attributes"};
    // The second of the two is marked, not the first. The expected text has to name col=000000
    // whole, since the place is found by searching the line for it.
    QTest::newRow("attribute twice") << "<font col=FFFFFF col=000000>x</font>"
                                     << QStringList{"0|col=000000|W|given twice"};
    QTest::newRow("colour of four digits") << "<font col=FF00>x</font>" << QStringList{"0|FF00|W|not a colour"};
    QTest::newRow("colour by name") << "<hr col=red>" << QStringList{"0|red|W|six hexadecimal digits"};
    QTest::newRow("colour of seven digits")
        << "<link color=FFFFFF0>x</link>" << QStringList{"0|FFFFFF0|W|not a colour"};
    QTest::newRow("width typed as letters") << "<space width=abc>" << QStringList{"0|abc|W|not a number of pixels"};
    QTest::newRow("cell width with a sign")
        << "<table><row height=0><cell width=-5 br></table>" << QStringList{"0|-5|W|not a number of pixels"};
    // The text comes from the program's own composing functions, with a size field that has a
    // blank before its digit. The blank belongs to the value, so the range is the two characters "
    // 4". The message is given in full here, to pin down that the advice repeats the number
    // without its blank.
    QTest::newRow("font size with a blank position")
        << Markup::composeFontStyle(QStringLiteral("Default"), Markup::digitPositionsText(QStringLiteral(" 4 ")),
                                    QStringLiteral("FFFFFF"), QStringLiteral("x"))
        << QStringList{"0| 4|W|height= 4 has a blank in its number: write the digits without blanks, such as "
                       "height=4."};
    QTest::newRow("font size with a blank between digits")
        << "<font height=1 4>x</font>" << QStringList{"0|1 4|W|such as height=14"};
    QTest::newRow("cell width with a blank position")
        << "<table><row height=0><cell width= 5 br></table>" << QStringList{"0| 5|W|blank in its number"};
    QTest::newRow("table width with a unit")
        << "<table width=10px>" + CRLF + "</table>" << QStringList{"0|10px|W|not a number"};
    // The indentation of a paragraph may have a sign, and its message says so. The row on spacing
    // with a sign shows the other rule, digits alone, for an attribute of the same tag.
    QTest::newRow("indentation that is no number")
        << "<p fl=abc>" << QStringList{"0|abc|W|with a minus sign to indent every line but the first"};
    QTest::newRow("spacing with a sign") << "<p spacing=-5>" << QStringList{"0|-5|W|digits alone"};
    QTest::newRow("image spacing typed as letters") << "<image file=a.jpg left=x>" << QStringList{"0|x|W|not a number"};
    // Alignment letters depend on the tag: t is refused for <p> and c for <image>, though each is
    // right for the other. The messages list the letters of the tag in question.
    QTest::newRow("paragraph alignment of a picture")
        << "<p align=t>" << QStringList{"0|t|W|not an alignment of <p>: write l, c, r or j"};
    QTest::newRow("picture alignment of a paragraph")
        << "<image file=a.jpg align=c>" << QStringList{"0|c|W|not an alignment of <image>: write l, t, r or b"};
    QTest::newRow("command that is none")
        << "<link command=x>y</link>" << QStringList{"0|x|W|not a command: write b to go back, or e"};
    QTest::newRow("flag with a value") << "<article nosave=1>" << QStringList{"0|nosave=1|W|takes no value"};
    QTest::newRow("attribute without its value") << "<font col>x</font>" << QStringList{"0|col|W|needs a value"};
    QTest::newRow("attribute with an empty value")
        << "<font col=>x</font>" << QStringList{"0|col=|W|needs a value, such as col=FFFFFF"};
    QTest::newRow("quoted text without a name") << "<font \"x\">y</font>" << QStringList{"0|\"x\"|W|no attribute name"};
    // The header must be the first tag. A header that follows another tag is told as not first,
    // but one that follows an earlier header is told as the second header, even with prose between
    // them, and gets a single warning.
    QTest::newRow("header after a tag") << "<b>x</b>" + CRLF + "<article scheme=default>"
                                        << QStringList{"1|<article scheme=default>|W|not the first tag"};
    QTest::newRow("header after a tag on its line")
        << "<br><article>" << QStringList{"0|<article>|W|not the first tag"};
    QTest::newRow("header twice") << "<article>" + CRLF + "text" + CRLF + "<article scheme=x>"
                                  << QStringList{"2|<article scheme=x>|W|second article header"};
    QTest::newRow("imagemap link outside an imagemap")
        << "<link article=a x=1 y=2 width=3 height=4>"
        << QStringList{"0|<link article=a x=1 y=2 width=3 height=4>|W|outside an imagemap"};
    // The </imagemap> ends the stretch in which a link with x, y, width and height is expected.
    // The warning covers the whole tag, and no missing </link> is told, so such a link doesn't
    // open a pair even when it stands outside.
    QTest::newRow("imagemap link after its imagemap")
        << "<imagemap file=m.jpg>" + CRLF + "</imagemap>" + CRLF + "<link article=a x=1 y=2 width=3 height=4>"
        << QStringList{"2|<link article=a x=1 y=2 width=3 height=4>|W|outside an imagemap"};
    QTest::newRow("picture without a file")
        << "<image align=b left=0>" << QStringList{"0|<image align=b left=0>|W|names no file"};
    QTest::newRow("in document order") << "<b>x" + CRLF + "<font col=red>y</font></i>"
                                       << QStringList{"0|<b>|E|never closed", "1|red|W|not a colour",
                                                      "1|</i>|E|closes nothing"};
}

void tst_ArticleStructure::problems()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    ArticleStructure structure;
    structure.setText(text);
    const QStringList lines = linesOf(text);
    const QList<Problem> found = structure.problems();
    // The number is checked first, so the loop can use one index for both lists. On failure the
    // whole list of problems found is printed, which shows the surplus or missing one.
    QVERIFY2(found.size() == expected.size(), qPrintable(describe(found)));
    int errors = 0;
    for (int i = 0; i < found.size(); ++i) {
        // The leading :: is needed because the fetched column is a local variable also called
        // expected, which hides the function.
        const Expected want = ::expected(expected[i]);
        const Problem &got = found[i];
        // The expected column is the first place of the text on its line. A row therefore can't
        // point at a later occurrence of the same text; it has to choose a longer or different
        // piece, as the rows for repeated attributes do.
        const int column = int(lines[want.line].indexOf(want.text));
        QVERIFY(column >= 0);
        QVERIFY2(got.line == want.line && got.column == column && got.length == want.text.size() &&
                     got.severity == want.severity && got.message.contains(want.fragment),
                 qPrintable(describe(got) + QStringLiteral("\n  expected ") + expected[i]));
        // Counts the errors again from the list, to check below that the two counters of the
        // structure agree with what problems() returns.
        errors += got.severity == Severity::Error ? 1 : 0;
    }
    QCOMPARE(structure.errorCount(), errors);
    QCOMPARE(structure.warningCount(), int(found.size()) - errors);
}

// The texts are made by the composing functions of Markup, not typed, so a change in what the
// program writes reaches this test by itself. Besides the usual values there are emptied fields,
// other values and nestings. A row that fails means that the program would complain about markup
// it has just written.
void tst_ArticleStructure::neverAProblem_data()
{
    using namespace Markup;
    QTest::addColumn<QString>("text");

    // Every command without a dialog, with and without a selection, and nested in one another.
    const QList<DirectCommand> direct = {
        DirectCommand::Bold,       DirectCommand::Italics,          DirectCommand::Underlined,
        DirectCommand::CenterText, DirectCommand::PreformattedText, DirectCommand::LineBreak,
        DirectCommand::SoftBreak};
    // Each pass of the loop wraps what the passes before it made, starting from a plain word, so
    // after the loop every direct command is in it at once. The rows of single commands use the
    // plain word and don't depend on this string.
    QString nested = QStringLiteral("word");
    for (const DirectCommand command : direct) {
        QTest::addRow("direct %d, selection", int(command)) << composeDirect(command, QStringLiteral("word"));
        QTest::addRow("direct %d, nothing selected", int(command)) << composeDirect(command, QString());
        nested = composeDirect(command, nested);
    }
    QTest::newRow("direct commands nested") << nested;
    QTest::newRow("character keys") << composeCharacterKey(QStringLiteral("&lt;"), QStringLiteral("a")) +
                                           composeCharacterKey(QStringLiteral("&gt;"), QString()) +
                                           composeCharacterKey(QStringLiteral("&quot;"), QString()) +
                                           composeCharacterKey(QStringLiteral("&amp;"), QStringLiteral(" b")) +
                                           composeCharacterKey(QStringLiteral(">"), QStringLiteral(" c"));
    QTest::newRow("prose") << "Fish &amp; chips, 5 > 4, &#233;t&eacute; and &unknown; things." + CRLF + CRLF +
                                  "A \"quoted\" word, an ampersand & alone.";

    // The article header, first and once.
    QTest::newRow("header, defaults") << composeArticleHeader({QString(), QString(), QStringLiteral("default")}) +
                                             CRLF + QStringLiteral("Text");
    QTest::newRow("header, everything") << composeArticleHeader(
        {QStringLiteral("Spring News"), QStringLiteral("J. Smith"), QStringLiteral("default"), true, true});
    QTest::newRow("header, scheme with a blank")
        << composeArticleHeader({QStringLiteral("Index"), QString(), QStringLiteral("dark blue"), true, false});
    QTest::newRow("header, flags alone") << composeArticleHeader({QString(), QString(), QString(), true, true});
    QTest::newRow("header, empty") << composeArticleHeader({});
    QTest::newRow("header, then all") << composeArticleHeader({QStringLiteral("T"), QStringLiteral("A"),
                                                               QStringLiteral("default"), false, true}) +
                                             composeDirect(DirectCommand::Bold, QStringLiteral("x"));

    // Font styles: every item of the list, a typed name, and fields emptied.
    for (const QString &style : {QStringLiteral("Default"), QStringLiteral("base"), QStringLiteral("s1"),
                                 QStringLiteral("s2"), QStringLiteral("s3"), Q + QStringLiteral("normal text") + Q,
                                 QStringLiteral("code"), QStringLiteral("comment"), QStringLiteral("Mine")})
        QTest::addRow("font %s", qPrintable(style))
            << composeFontStyle(style, QStringLiteral("14"), QStringLiteral("FFFFFF"), QStringLiteral("word"));
    QTest::newRow("font, other values") << composeFontStyle(QStringLiteral("base"), QStringLiteral("999"),
                                                            QStringLiteral("ff00aa"), QString());
    QTest::newRow("font, fields emptied") << composeFontStyle(QString(), QString(), QString(), QStringLiteral("w"));

    // Paragraphs: every alignment, signed indentation, fields emptied.
    for (const QString &letter : {QStringLiteral("l"), QStringLiteral("c"), QStringLiteral("r"), QStringLiteral("j")})
        QTest::addRow("paragraph %s", qPrintable(letter))
            << composeParagraph(QStringLiteral("0"), QStringLiteral("0"), letter, QStringLiteral("Hello"));
    QTest::newRow("paragraph, negative indentation")
        << composeParagraph(QStringLiteral("-20"), QStringLiteral("10"), QStringLiteral("l"), QString());
    QTest::newRow("paragraph, positive indentation")
        << composeParagraph(QStringLiteral("+5"), QStringLiteral("0"), QStringLiteral("j"), QString());
    QTest::newRow("paragraph, fields emptied")
        << composeParagraph(QString(), QString(), QString(), QStringLiteral("x"));

    // The one-value tags; rows and cells inside a table, their fields written even when empty.
    QTest::newRow("space") << composeValueTag(ValueTag::Space, QStringLiteral("0"), QString());
    QTest::newRow("space, emptied") << composeValueTag(ValueTag::Space, QString(), QStringLiteral("x"));
    QTest::newRow("rule") << composeValueTag(ValueTag::HorizontalRule, QStringLiteral("FFFFFF"), QString());
    QTest::newRow("rule, emptied") << composeValueTag(ValueTag::HorizontalRule, QString(), QStringLiteral("Chapter 2"));
    const TableFields tableDefaults{QStringLiteral("0"), QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF"),
                                    QStringLiteral("0"), QStringLiteral("0"),      QStringLiteral("0")};
    // Puts rows into a table: composing it with nothing selected leaves an empty line inside, two
    // line breaks in a row, and that is replaced by one break, the rows and another break. The
    // rows go in after composing, so line breaks within them are not touched. It returns a
    // finished block, so a table can be passed as the rows of another.
    const auto table = [&](const TableFields &fields, const QString &rows) {
        QString block = composeTable(fields, QString());
        return block.replace(CRLF + CRLF, CRLF + rows + CRLF);
    };
    // Two rows of cells, mixing filled fields with empty ones: the second cell has no width and
    // the second row no height, and both must pass when they stand inside a table. The string is
    // used again for several tables below.
    const QString rows = composeValueTag(ValueTag::Row, QStringLiteral("0"), QString()) +
                         composeValueTag(ValueTag::Cell, QStringLiteral("0"), QString()) + QStringLiteral("Name") +
                         composeValueTag(ValueTag::Cell, QString(), QStringLiteral(" ")) + CRLF +
                         composeValueTag(ValueTag::Row, QString(), QString()) +
                         composeValueTag(ValueTag::Cell, QStringLiteral("120"), QStringLiteral("x"));
    QTest::newRow("table, defaults, empty") << composeTable(tableDefaults, QStringLiteral("Results"));
    QTest::newRow("table with rows and cells") << table(tableDefaults, rows);
    QTest::newRow("table, fields emptied") << table({}, rows);
    QTest::newRow("table, other values") << table({QStringLiteral("400"), QString(), QStringLiteral("00ff00"),
                                                   QStringLiteral("2"), QString(), QStringLiteral("15")},
                                                  rows);
    // The inner table is complete before it is put into the outer one. It stands after a row and a
    // cell of the outer table and has a row of its own before its cells, as both tables need.
    QTest::newRow("table in a table") << table(tableDefaults,
                                               composeValueTag(ValueTag::Row, QStringLiteral("0"), QString()) +
                                                   composeValueTag(ValueTag::Cell, QStringLiteral("0"), QString()) +
                                                   table(tableDefaults, rows));

    // Pictures; an imagemap with the links of its areas, of the three kinds.
    const PictureFields pictureDefaults{QStringLiteral("example.jpg"), QStringLiteral("b"), QStringLiteral("0"),
                                        QStringLiteral("0"),           QStringLiteral("0"), QStringLiteral("0")};
    QTest::newRow("image") << composePicture(PictureTag::Image, pictureDefaults, QStringLiteral("Photo"));
    // The three letters not used in the defaults and the emptied field. The file name has a blank
    // in it, and two of the four spacing values are empty at the same time as the others are
    // filled.
    for (const QString &letter : {QStringLiteral("l"), QStringLiteral("t"), QStringLiteral("r"), QString()})
        QTest::addRow("image align %s", qPrintable(letter)) << composePicture(
            PictureTag::Image,
            {QStringLiteral("my photo.jpg"), letter, QString(), QStringLiteral("5"), QString(), QString()}, QString());
    const LinkArea area{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("64"), QStringLiteral("32")};
    const LinkKindFields articleLink{LinkType::Article, GoBackCommand, QStringLiteral("http://www."),
                                     QStringLiteral("map2"), QString()};
    const LinkKindFields goBack{LinkType::Command, GoBackCommand, QStringLiteral("http://www."), QString(),
                                QStringLiteral("Back home")};
    const LinkKindFields external{LinkType::Command, ExternalActionCommand, QStringLiteral("http://www."), QString(),
                                  QStringLiteral("Our site")};
    const LinkKindFields prompt{LinkType::Article, GoBackCommand, QString(), CommandUrlPrompt,
                                QStringLiteral("My first story")};
    const LinkKindFields noUrl{LinkType::Article, GoBackCommand, QString(), QString(), QString()};
    // Collects ten links, two for each of the five kinds: one with a colour and a real area, one
    // without colour, with an area of zeros and a word selected. The same string is used for the
    // imagemap row and again in the whole article at the end.
    QString mapLinks;
    for (const LinkKindFields &kind : {articleLink, goBack, external, prompt, noUrl}) {
        mapLinks += *composeImagemapLink(kind, QStringLiteral("FFFFFF"), area, QString()) + CRLF;
        mapLinks += *composeImagemapLink(
            kind, QString(), {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")},
            QStringLiteral("Area"));
        mapLinks += CRLF;
    }
    // Not const, because the next row changes it. The empty imagemap has to be added to the table
    // first: replace() works on this very string, so after it the links are in.
    QString imagemap = composePicture(PictureTag::Imagemap, pictureDefaults, QString());
    QTest::newRow("imagemap, empty") << imagemap;
    QTest::newRow("imagemap with its links") << imagemap.replace(CRLF + CRLF, CRLF + mapLinks);

    // Links around a selection, of the three kinds, with the colours and without.
    const LinkColours colours{QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF")};
    // The kinds have no names of their own, so the rows are numbered by their place in the list.
    // The number must go up once for each kind, after all three rows have used it.
    int n = 0;
    for (const LinkKindFields &kind : {articleLink, goBack, external, prompt, noUrl}) {
        QTest::addRow("link %d", n) << *composeLink(kind, colours, QStringLiteral("Next"));
        QTest::addRow("link %d, no colours, nothing selected", n) << *composeLink(kind, {}, QString());
        QTest::addRow("link %d, other colours", n)
            << *composeLink(kind, {QStringLiteral("000000"), QStringLiteral("abcdef"), QString()}, QStringLiteral("x"));
        ++n;
    }

    // Nestings that the commands produce when they wrap a selection that holds markup.
    QString deep = composeDirect(DirectCommand::Bold, QStringLiteral("deep"));
    deep = *composeLink(external, colours, deep);
    deep = composeFontStyle(QStringLiteral("base"), QStringLiteral("14"), QStringLiteral("FFFFFF"), deep);
    deep = composeDirect(DirectCommand::CenterText, deep);
    deep = composeParagraph(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("c"), deep);
    deep = composeValueTag(ValueTag::Space, QStringLiteral("10"), deep);
    deep = composePicture(PictureTag::Image, pictureDefaults, deep);
    deep = composeDirect(DirectCommand::PreformattedText, deep);
    QTest::newRow("nested selections") << deep;
    QTest::newRow("table in centred text") << composeDirect(DirectCommand::CenterText, table(tableDefaults, rows));
    QTest::newRow("link in a cell") << table(tableDefaults,
                                             composeValueTag(ValueTag::Row, QStringLiteral("0"), QString()) +
                                                 composeValueTag(ValueTag::Cell, QStringLiteral("0"), QString()) +
                                                 *composeLink(articleLink, colours, QStringLiteral("go")));
    // Puts the pieces into one text, header first, since a header after any other tag would be a
    // warning. It checks that nothing left over from one piece, such as an open pair, makes a
    // problem of the next.
    QTest::newRow("whole article")
        << composeArticleHeader({QStringLiteral("T"), QString(), QStringLiteral("default")}) + CRLF +
               composeParagraph(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("l"),
                                QStringLiteral("Once ") +
                                    composeDirect(DirectCommand::Italics, QStringLiteral("upon")) +
                                    QStringLiteral(" a time &amp; more.")) +
               table(tableDefaults, rows) + composeDirect(DirectCommand::LineBreak, QString()) +
               composePicture(PictureTag::Imagemap, pictureDefaults, QString()).replace(CRLF + CRLF, CRLF + mapLinks);
}

void tst_ArticleStructure::neverAProblem()
{
    QFETCH(QString, text);
    ArticleStructure structure;
    // A picture's file, once known to be there, is no problem either.
    structure.setFileLookup([](const QString &) { return FileAnswer{FilePresence::Exists, QString()}; });
    structure.setText(text);
    // The message holds the text as well as the problems, as the texts are composed and can't be
    // read in the table above.
    QVERIFY2(structure.problems().isEmpty(), qPrintable(text + QLatin1Char('\n') + describe(structure.problems())));
    QCOMPARE(structure.errorCount(), 0);
    QCOMPARE(structure.warningCount(), 0);
}

// The presence is passed as an int and turned back in the test. The problem is the full text of
// describe(): in <image file=a.jpg> the name starts at 7 + 5 = 12, and in <imagemap file=a.jpg>
// three columns later, at 15. Only the name is marked, not the whole tag.
void tst_ArticleStructure::pictureFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("presence");
    QTest::addColumn<QString>("problem"); // empty for none

    QTest::newRow("there") << "<image file=a.jpg>" << int(FilePresence::Exists) << "";
    QTest::newRow("not yet known") << "<image file=a.jpg>" << int(FilePresence::NotYetKnown) << "";
    QTest::newRow("missing") << "<image file=a.jpg>" << int(FilePresence::Missing)
                             << "0:12+5 W No file a.jpg beside the article.";
    QTest::newRow("other case") << "<imagemap file=a.jpg>" + CRLF + "</imagemap>" << int(FilePresence::OnlyOtherCase)
                                << "0:15+5 W No file a.jpg beside the article; there is A.JPG, whose letters "
                                   "differ in case.";
    QTest::newRow("name with a blank") << "<image file=my photo.jpg align=b>" << int(FilePresence::Missing)
                                       << "0:12+12 W No file my photo.jpg beside the article.";
}

void tst_ArticleStructure::pictureFiles()
{
    QFETCH(QString, text);
    QFETCH(int, presence);
    QFETCH(QString, problem);

    // Declared before the structure, because the lookup keeps a reference to it: locals are
    // destroyed in reverse order, so the list outlives the structure that may call the lookup.
    QStringList asked;
    ArticleStructure structure;
    structure.setFileLookup([&](const QString &name) {
        asked.append(name);
        // Answers the same for any name and always adds a name in capitals. Only the row in which
        // the letters differ in case expects to see it, as A.JPG; in the others it must not show
        // up in the message.
        return FileAnswer{FilePresence(presence), name.toUpper()};
    });
    structure.setText(text);
    QCOMPARE(describe(structure.problems()), problem);
    QCOMPARE(structure.warningCount(), problem.isEmpty() ? 0 : 1);
    // Compares the questions one by one, so the file of the row must have been asked for exactly
    // once by now, with its name as written. A lookup repeated for problems() or warningCount()
    // would make the list longer.
    QCOMPARE(asked, structure.fileNames());
}

void tst_ArticleStructure::fileAnswersLater()
{
    QHash<QString, FilePresence> known;
    ArticleStructure structure;
    // A name that is not in the hash gives the value 0 of FilePresence. The check after the first
    // reading needs that value to be one that brings no warning. The hash is captured by
    // reference, so answers put in later are seen at the next question.
    structure.setFileLookup([&](const QString &name) { return FileAnswer{known.value(name), QString()}; });
    structure.setText("<image file=a.jpg>" + CRLF + "<image file=b.jpg><image file=a.jpg>");
    QCOMPARE(structure.warningCount(), 0);
    // a.jpg is used twice but listed once, and the names come in the order in which they are first
    // used.
    QCOMPARE(structure.fileNames(), (QStringList{"a.jpg", "b.jpg"}));

    known.insert(QStringLiteral("a.jpg"), FilePresence::Missing);
    known.insert(QStringLiteral("b.jpg"), FilePresence::Exists);
    // New answers don't reach the problems by themselves; this call asks again. The one missing
    // file then gives a warning at each of its two uses, while b.jpg, now there, gives none.
    structure.refreshFiles();
    QCOMPARE(structure.warningCount(), 2);
    QCOMPARE(structure.problems().at(1).line, 1);
    QCOMPARE(structure.problems().at(1).column, 30);

    known.insert(QStringLiteral("a.jpg"), FilePresence::Exists);
    structure.refreshFiles();
    QCOMPARE(structure.warningCount(), 0);
}

void tst_ArticleStructure::changeFarAbove()
{
    // The article is long enough to put thousands of lines between the change and the tags it
    // affects. Each prose line closes its own <i>, so the only problems are those of the two lines
    // at the end.
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines.append(QStringLiteral("Line %1 of plain prose, with an <i>italic</i> word.").arg(i));
    lines.append(QStringLiteral("<row height=5>bold ends here</b>"));
    lines.append(QStringLiteral("</table>"));
    ArticleStructure structure;
    structure.setLines(lines);
    QCOMPARE(describe(structure.problems()),
             QStringLiteral("5000:0+14 E <row> stands outside a table: rows go between <table> and </table>.\n"
                            "5000:28+4 E </b> closes nothing: no <b> is open before it.\n"
                            "5001:0+8 E </table> closes nothing: no <table> is open before it."));

    // A table and a bold text opened 5,000 lines above take the row and the closing tags in.
    lines[0] = QStringLiteral("<table><row height=0><b>") + lines[0];
    structure.applyChange(0, 1, {lines[0]});
    QCOMPARE(describe(structure.problems()), QString());
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));

    // Closed again above: the problems below come back.
    lines[0] = QStringLiteral("<table><row height=0></table>");
    structure.applyChange(0, 1, {lines[0]});
    QCOMPARE(structure.errorCount(), 3);
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));

    // Lines inserted above move the problems down with them.
    structure.applyChange(1, 0, {QStringLiteral("new"), QStringLiteral("lines")});
    // Both go in at index 1, the later line first, so that "new" ends up above "lines" as in the
    // list given to the structure.
    lines.insert(1, QStringLiteral("lines"));
    lines.insert(1, QStringLiteral("new"));
    QCOMPARE(structure.problems().first().line, 5002);
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));
}

// Each row is one change to an article of 3000 lines: the first line it affects, how many are
// taken out there and what is put in. The rows go for the edges: both ends, the whole article,
// long stretches that run over several blocks, and a place beyond the last line.
void tst_ArticleStructure::changesAsFreshReading_data()
{
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("inserted");

    const QStringList open{QStringLiteral("<center><table>")};
    const QStringList close{QStringLiteral("</table></center>")};
    QTest::newRow("replace the first line") << 0 << 1 << open;
    QTest::newRow("replace the last line") << 2999 << 1 << close;
    QTest::newRow("insert at the start") << 0 << 0 << open;
    QTest::newRow("append at the end") << 3000 << 0 << open;
    QTest::newRow("insert at a block's end") << 1023 << 0 << close;
    QTest::newRow("replace across blocks") << 1000 << 100 << (open + close + open);
    QTest::newRow("remove across blocks") << 500 << 1700 << QStringList();
    QTest::newRow("remove everything") << 0 << 3000 << QStringList();
    QTest::newRow("remove everything, insert") << 0 << 3000 << (open + close);
    QTest::newRow("remove the tail") << 1500 << 1500 << QStringList();
    QTest::newRow("remove one line") << 1700 << 1 << QStringList();
    // 2500 copies of a line that closes its <b> but leaves an <i> open. The change itself needs
    // many blocks, and everything below it has 2500 more pairs open than before.
    QTest::newRow("insert many") << 1200 << 0 << QStringList(2500, QStringLiteral("<b>x</b> prose <i>"));
    // Both numbers are too large for 3000 lines. The first becomes 3000 and the number to remove
    // becomes 0, so the change is the same as appending.
    QTest::newRow("past the end is clamped") << 5000 << 10 << open;
}

void tst_ArticleStructure::changesAsFreshReading()
{
    QFETCH(int, firstLine);
    QFETCH(int, removed);
    QFETCH(QStringList, inserted);

    // A fixed seed: every row starts from the same 3000 lines, and a failure can be repeated.
    QRandomGenerator random(7);
    QStringList lines;
    for (int i = 0; i < 3000; ++i)
        lines.append(randomLine(random));
    ArticleStructure structure;
    structure.setLines(lines);
    structure.applyChange(firstLine, removed, inserted);
    // Applies to the plain list the limits expected of applyChange(). For 5000 and 10 on 3000
    // lines this gives first = 3000 and nothing removed; without it the list would be asked for
    // places it doesn't have.
    const int first = qMin(firstLine, int(lines.size()));
    lines.remove(first, qMin(removed, int(lines.size()) - first));
    for (int i = 0; i < inserted.size(); ++i)
        lines.insert(first + i, inserted[i]);
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));
}

// One structure goes through 250 changes without being read anew, so an error left behind by one
// change shows at that step or a later one. The plain list gets the same changes, and after each
// of them a new structure reads it for the comparison.
void tst_ArticleStructure::randomChangesAsFreshReading()
{
    QRandomGenerator random(20270104);
    QStringList lines;
    for (int i = 0; i < 1500; ++i)
        lines.append(randomLine(random));
    ArticleStructure structure;
    structure.setLines(lines);
    for (int step = 0; step < 250; ++step) {
        // The + 1 lets the place fall right after the last line, so that appending is tried as
        // well.
        const int first = int(random.bounded(lines.size() + 1));
        const int kind = int(random.bounded(10));
        int removed = 0;
        QStringList inserted;
        if (kind < 6) { // a key press: one line replaced
            // At the end of the article there is no line to replace, and the key press becomes a
            // line added.
            removed = first < lines.size() ? 1 : 0;
            inserted.append(randomLine(random));
        } else if (kind < 9) { // a few lines
            // Removes 0 to 3 lines, cut down to what is left below the place, and puts in 0 to 3.
            // Both may be 0, which makes an empty change that must leave everything as it was.
            removed = qMin(int(random.bounded(4)), int(lines.size()) - first);
            for (int i = int(random.bounded(4)); i > 0; --i)
                inserted.append(randomLine(random));
        } else { // a paste or a cut of many
            // Up to 799 lines out and up to 899 in, on an article that starts with 1500. As more
            // come in than go out on average, the article is not worn away over the steps.
            removed = qMin(int(random.bounded(800)), int(lines.size()) - first);
            for (int i = int(random.bounded(900)); i > 0; --i)
                inserted.append(randomLine(random));
        }
        structure.applyChange(first, removed, inserted);
        lines.remove(first, removed);
        for (int i = 0; i < inserted.size(); ++i)
            lines.insert(first + i, inserted[i]);
        ArticleStructure fresh;
        fresh.setLines(lines);
        QCOMPARE(structure.lineCount(), int(lines.size()));
        // Compares the problems of the whole article after each step and names the step on
        // failure, so with the fixed seed the change that did it can be found.
        QVERIFY2(structure.problems() == fresh.problems(), qPrintable(QStringLiteral("step %1").arg(step)));
        QCOMPARE(structure.errorCount(), fresh.errorCount());
        QCOMPARE(structure.warningCount(), fresh.warningCount());
        // Five random lines are looked at in each step, as asking for every line and tag 250 times
        // would be slow. The full snapshot is left for the end of the test.
        for (int probe = 0; probe < 5; ++probe) {
            const int line = int(random.bounded(lines.size() + 1));
            QCOMPARE(structure.openAt(line), fresh.openAt(line));
            // The place after the last line has open pairs to compare but no text to read tags
            // from, so the list must not be asked for it.
            if (line == lines.size())
                continue;
            for (const Tag &tag : Structure::readTags(lines[line])) {
                const auto a = structure.matchAt(line, tag.start);
                const auto b = fresh.matchAt(line, tag.start);
                QCOMPARE(a.has_value(), b.has_value());
                if (a)
                    QCOMPARE(a->partner, b->partner);
            }
        }
    }
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));
}

// An article handed over in pieces must give what one reading gives. The 4000 lines make twelve
// slices of 333 and a last one of 4, so the slices end at odd places, and pairs opened in one
// slice are closed in another.
void tst_ArticleStructure::slicesAsWholeReading()
{
    QRandomGenerator random(3);
    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines.append(randomLine(random));
    ArticleStructure sliced;
    for (qsizetype from = 0; from < lines.size(); from += 333)
        sliced.appendLines(lines.mid(from, 333));
    QCOMPARE(snapshot(sliced, lines), freshSnapshot(lines));
}

void tst_ArticleStructure::copiesAreIndependent()
{
    ArticleStructure original;
    original.setText("<b>x" + CRLF + "y");
    // Taken while the <b> is still open. The change that follows closes it in the original only:
    // the copy has to keep its error and its open pair, whatever the two share inside.
    const ArticleStructure copy = original;
    original.applyChange(1, 1, {QStringLiteral("y</b>")});
    QCOMPARE(original.errorCount(), 0);
    QCOMPARE(copy.errorCount(), 1);
    QCOMPARE(copy.openAt(1).size(), 1);
    // The original is not looked at after this. What is checked is that the new object has both
    // the lines and the counts, the state after the change.
    ArticleStructure moved = std::move(original);
    QCOMPARE(moved.lineCount(), 2);
    QCOMPARE(moved.errorCount(), 0);
}

void tst_ArticleStructure::readOnAnotherThread()
{
    QRandomGenerator random(11);
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines.append(randomLine(random));
    // The first reading on a thread of its own, in slices, while this thread keeps a structure
    // that shares what is open with a copy that the other thread drops.
    ArticleStructure kept;
    kept.setLines(lines.mid(0, 5000));
    // This copy may share data with the structure it was made from. The other thread lets go of it
    // while this one goes on changing its own, so the counting of shared data has to hold across
    // threads.
    ArticleStructure given = kept;
    ArticleStructure read;
    // Everything is captured by reference, so the two threads must keep to their own objects: the
    // reader has read and given, this thread has kept, and the lines are not changed by either
    // while the reader runs.
    std::thread reader([&] {
        for (qsizetype from = 0; from < lines.size(); from += 1000)
            read.appendLines(lines.mid(from, 1000));
        given = ArticleStructure();
    });
    for (int i = 0; i < 200; ++i)
        kept.applyChange(i, 1, {QStringLiteral("<center><b>")});
    // Needed before the structure filled by the other thread is touched here, and before the
    // locals that the thread refers to go out of scope.
    reader.join();
    const ArticleStructure result = std::move(read);
    QCOMPARE(snapshot(result, lines), freshSnapshot(lines));
    QCOMPARE(kept.openAt(200).size(), 400);
}

// Positions are given by a piece of text and not by numbers, and the piece is chosen long enough
// to be found at the right tag. The partner column works the same way, but only its part up to the
// first > is the tag.
void tst_ArticleStructure::partner_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("at"); // the position is the start of this text on the line, + offset
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("partnerLine"); // -1: no partner, -2: no pair tag there
    QTest::addColumn<QString>("partner");

    QTest::newRow("opening") << "a <b>x</b>" << 0 << "<b>" << 0 << 0 << "</b>";
    QTest::newRow("closing") << "a <b>x</b>" << 0 << "</b>" << 0 << 0 << "<b>";
    QTest::newRow("inside the tag") << "<center>x</center>" << 0 << "<center>" << 3 << 0 << "</center>";
    // The offset 9 is the length of </center>, so the position is the one just behind its >. A
    // cursor there still belongs to the tag.
    QTest::newRow("right after the tag") << "<center>x</center>" << 0 << "</center>" << 9 << 0 << "<center>";
    QTest::newRow("across lines") << "<table>" + CRLF + "<row height=0>" + CRLF + "</table>" << 2 << "</table>" << 0
                                  << 0 << "<table>";
    // With two <b> in a row the texts tell them apart: "<b>" finds the outer one at 0 and "</b>."
    // the last close, as only that one has a full stop after it. The next row uses "<b>x" and
    // "</b></b>" for the inner pair.
    QTest::newRow("nested, outer") << "<b><b>x</b></b>." << 0 << "<b>" << 0 << 0 << "</b>.";
    QTest::newRow("nested, inner") << "<b><b>x</b></b>." << 0 << "<b>x" << 0 << 0 << "</b></b>";
    // The early </b> takes its own <b> out and leaves the <i> open, so the </i> after it still
    // finds its partner.
    QTest::newRow("crossing, the later closing") << "<b><i>x</b></i>" << 0 << "</i>" << 0 << 0 << "<i>";
    QTest::newRow("crossing, the opening crossed") << "<b><i>x</b></i>" << 0 << "<i>" << 0 << 0 << "</i>";
    QTest::newRow("never closed") << "<b>x" << 0 << "<b>" << 0 << -1 << "";
    QTest::newRow("closes nothing") << "x</b>" << 0 << "</b>" << 0 << -1 << "";
    QTest::newRow("single tag") << "a<br>b" << 0 << "<br>" << 1 << -2 << "";
    // Inside an imagemap the link of an area stands alone, without a </link>, so its tag is not
    // part of a pair and no match at all is expected, rather than a match without a partner.
    QTest::newRow("imagemap link") << "<imagemap file=a>" + CRLF + "<link x=1 y=1 width=1 height=1>" + CRLF +
                                          "</imagemap>"
                                   << 1 << "<link" << 0 << -2 << "";
    QTest::newRow("imagemap") << "<imagemap file=a>" + CRLF + "<link x=1 y=1 width=1 height=1>" + CRLF + "</imagemap>"
                              << 0 << "<imagemap" << 0 << 2 << "</imagemap>";
    QTest::newRow("prose") << "a <b>x</b>" << 0 << "a" << 0 << -2 << "";
}

void tst_ArticleStructure::partner()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, at);
    QFETCH(int, offset);
    QFETCH(int, partnerLine);
    QFETCH(QString, partner);

    ArticleStructure structure;
    structure.setText(text);
    const QStringList lines = linesOf(text);
    const std::optional<PairMatch> match = structure.matchAt(line, int(lines[line].indexOf(at)) + offset);
    // The two negative values are told apart here: -2 wants no match, because no pair tag is
    // there, and -1 further down wants a match with the tag itself but without a partner.
    if (partnerLine == -2) {
        QVERIFY(!match);
        return;
    }
    QVERIFY(match);
    QCOMPARE(match->tag.line, line);
    // The column reported is where the tag starts, whatever the offset of the position asked for.
    QCOMPARE(match->tag.column, int(lines[line].indexOf(at)));
    if (partnerLine == -1) {
        QVERIFY(!match->partner);
        return;
    }
    QVERIFY(match->partner);
    // The length is counted to the first > of the text: "</b>." has it at 3, so the range is 4
    // long and the full stop is left out.
    const TagRange expected{partnerLine, int(lines[partnerLine].indexOf(partner)),
                            int(partner.indexOf(QLatin1Char('>'))) + 1};
    QCOMPARE(*match->partner, expected);
}

void tst_ArticleStructure::partnerFarAway()
{
    // Every line in between closes what it opens, so the one pair that reaches over them is the
    // <font>. Its partner must be found over nearly 6000 lines, in both directions, and the
    // position in the close is inside the tag and not at its start.
    QStringList lines(6000, QStringLiteral("prose <b>and</b> more <i>prose</i>"));
    lines[10] = QStringLiteral("<font col=FFFFFF>");
    lines[5990] = QStringLiteral("</font>");
    ArticleStructure structure;
    structure.setLines(lines);
    const std::optional<PairMatch> opening = structure.matchAt(10, 0);
    QVERIFY(opening && opening->partner);
    QCOMPARE(*opening->partner, (TagRange{5990, 0, 7}));
    const std::optional<PairMatch> closing = structure.matchAt(5990, 3);
    QVERIFY(closing && closing->partner);
    QCOMPARE(*closing->partner, (TagRange{10, 0, 17}));
    QCOMPARE(structure.openAt(3000), (QList<OpenPair>{{PairKind::Font, {10, 0, 17}}}));
}

void tst_ArticleStructure::linesAboveAnOpenPair()
{
    // Lines inserted or removed above a pair that stays open far below move it with them.
    QStringList lines(6000, QStringLiteral("prose <b>and</b> more"));
    lines[0] = QStringLiteral("<article scheme=default>");
    lines[1] = QStringLiteral("<font style=base><center>");
    lines[5999] = QStringLiteral("</center></font>");
    ArticleStructure structure;
    structure.setLines(lines);
    structure.applyChange(0, 1, {lines[0], QStringLiteral("<b>one</b>"), QStringLiteral("two")});
    lines.insert(1, QStringLiteral("two"));
    lines.insert(1, QStringLiteral("<b>one</b>"));
    QCOMPARE(structure.matchAt(6001, 10)->partner, (TagRange{3, 0, 17}));
    // The outermost pair comes first. <font style=base> is 17 characters long, so the <center>
    // right after it starts at 17.
    QCOMPARE(structure.openAt(4000), (QList<OpenPair>{{PairKind::Font, {3, 0, 17}}, {PairKind::Center, {3, 17, 8}}}));
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));
    structure.applyChange(1, 2, {});
    lines.remove(1, 2);
    // Taking the two lines out again brings the old numbers back. The </font> follows the 9
    // characters of </center>.
    QCOMPARE(structure.matchAt(1, 0)->partner, (TagRange{5999, 9, 7}));
    QCOMPARE(snapshot(structure, lines), freshSnapshot(lines));
}

void tst_ArticleStructure::openAtLineStart()
{
    ArticleStructure structure;
    structure.setText("<center>" + CRLF + "<font col=FFFFFF>a<b>b</b>" + CRLF + "x" + CRLF + "</font>");
    QCOMPARE(structure.openAt(0), QList<OpenPair>());
    QCOMPARE(structure.openAt(1), (QList<OpenPair>{{PairKind::Center, {0, 0, 8}}}));
    QCOMPARE(structure.openAt(2), (QList<OpenPair>{{PairKind::Center, {0, 0, 8}}, {PairKind::Font, {1, 0, 17}}}));
    QCOMPARE(structure.openAt(4), (QList<OpenPair>{{PairKind::Center, {0, 0, 8}}}));
}

void tst_ArticleStructure::nextAndPreviousGoRound()
{
    QStringList lines(3000, QStringLiteral("prose"));
    lines[5] = QStringLiteral("a</b> and </i>");
    lines[2500] = QStringLiteral("<blink>");
    ArticleStructure structure;
    structure.setLines(lines);
    const auto at = [](const std::optional<Problem> &p) {
        return p ? QStringLiteral("%1:%2").arg(p->line).arg(p->column) : QStringLiteral("none");
    };
    QCOMPARE(at(structure.nextProblem(0, 0)), QStringLiteral("5:1"));
    // The search goes on strictly after the given place: asked from a problem, it gives the next
    // one and not the same again. previousProblem() is strict in the other direction. Beyond the
    // last problem, or before the first, both start again from the other end.
    QCOMPARE(at(structure.nextProblem(5, 1)), QStringLiteral("5:10"));
    QCOMPARE(at(structure.nextProblem(5, 10)), QStringLiteral("2500:0"));
    QCOMPARE(at(structure.nextProblem(2500, 0)), QStringLiteral("5:1"));
    QCOMPARE(at(structure.nextProblem(2999, 5)), QStringLiteral("5:1"));
    QCOMPARE(at(structure.previousProblem(2999, 0)), QStringLiteral("2500:0"));
    QCOMPARE(at(structure.previousProblem(2500, 0)), QStringLiteral("5:10"));
    QCOMPARE(at(structure.previousProblem(5, 10)), QStringLiteral("5:1"));
    QCOMPARE(at(structure.previousProblem(5, 1)), QStringLiteral("2500:0"));
    QCOMPARE(at(structure.previousProblem(0, 0)), QStringLiteral("2500:0"));

    // One problem: round to itself.
    structure.applyChange(5, 1, {QStringLiteral("fine")});
    // The strict search finds nothing further on, goes round and comes back to the only problem
    // there is, which may thus be the one it started from. With no problem left the answer is
    // empty.
    QCOMPARE(at(structure.nextProblem(2500, 0)), QStringLiteral("2500:0"));
    QCOMPARE(at(structure.previousProblem(2500, 0)), QStringLiteral("2500:0"));
    structure.applyChange(2500, 1, {QStringLiteral("fine")});
    QCOMPARE(at(structure.nextProblem(0, 0)), QStringLiteral("none"));
    QCOMPARE(at(structure.previousProblem(0, 0)), QStringLiteral("none"));
    ArticleStructure empty;
    QCOMPARE(at(empty.nextProblem(0, 0)), QStringLiteral("none"));
}

// The three rows make one problem on each line in different ways: one depends on what is open
// above, one on what follows below, and one on the tag alone. A range has to give all three kinds.
void tst_ArticleStructure::problemsOfLineRange_data()
{
    QTest::addColumn<QString>("line"); // every line of the article, with one problem each

    QTest::newRow("a close that closes nothing") << "</b>";
    QTest::newRow("a pair never closed") << "<b>";
    QTest::newRow("a problem of the tag alone") << "<font col=1></font>";
}

void tst_ArticleStructure::problemsOfLineRange()
{
    QFETCH(QString, line);
    QStringList lines(2000, line);
    ArticleStructure structure;
    structure.setLines(lines);
    // The sum is used because the first two rows give errors and the third gives warnings.
    QCOMPARE(structure.errorCount() + structure.warningCount(), 2000);
    const QList<Problem> all = structure.problems();
    QCOMPARE(all.size(), 2000);
    // The second number is not included: 1020 to 1030 gives ten lines, the last of them 1029.
    // Since each line has one problem, line numbers and indexes in the full list are the same
    // here.
    const QList<Problem> shown = structure.problems(1020, 1030);
    QCOMPARE(shown, all.mid(1020, 10));
    QCOMPARE(shown.first().line, 1020);
    QCOMPARE(shown.last().line, 1029);
    QVERIFY(!shown.first().message.isEmpty());
    QCOMPARE(structure.problems(1999, 2005), all.mid(1999));
    QVERIFY(structure.problems(5, 5).isEmpty());
}

void tst_ArticleStructure::deepNesting()
{
    // Every block keeps what is open at its start; deep nesting must not copy it for each.
    QStringList lines(100000, QStringLiteral("<b><i>"));
    ArticleStructure structure;
    structure.setLines(lines);
    QCOMPARE(structure.errorCount(), 200000);
    // 64 MiB for 200,000 open pairs leaves about 335 bytes for each, text included. Keeping a full
    // copy of the open pairs at the start of each block would grow with the square of the length
    // and go far beyond it.
    QVERIFY(structure.memoryUsed() < 64 * 1024 * 1024);
    structure.applyChange(0, 1, {QStringLiteral("</b></i>")});
    // The new first line closes two pairs before anything is open, which gives 2 errors, and the
    // two openings it replaced are gone, which leaves 199,998 never closed.
    QCOMPARE(structure.errorCount(), 199998 + 2);
    QCOMPARE(structure.openAt(100000).size(), 199998);
    structure.clear();
    QCOMPARE(structure.lineCount(), 0);
}

void tst_ArticleStructure::neverClosedAfterAChange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("inserted");

    const QStringList prose{QStringLiteral("x prose")};
    QTest::newRow("a key on a line with a tag never closed") << 10 << 1 << QStringList{"x <b>here <i>"};
    QTest::newRow("a key elsewhere in its block") << 12 << 1 << prose;
    QTest::newRow("a key in a block with none") << 1800 << 1 << prose;
    QTest::newRow("the tag never closed taken out") << 10 << 1 << prose;
    QTest::newRow("a line put in above it") << 0 << 0 << prose;
    for (const int removed : {511, 512, 513, 1023, 1024, 1025, 2048}) {
        QTest::addRow("%d lines taken out from the start", removed) << 0 << removed << QStringList();
        QTest::addRow("%d lines taken out from line 512", removed) << 512 << removed << QStringList();
    }
}

// The tags never closed are told where they are after any change, as a fresh reading tells them.
void tst_ArticleStructure::neverClosedAfterAChange()
{
    QFETCH(int, first);
    QFETCH(int, removed);
    QFETCH(QStringList, inserted);
    QStringList lines(3000, QStringLiteral("<b>prose</b> and prose"));
    lines[10] = QStringLiteral("<b>never closed <i>");
    lines[1500] = QStringLiteral("<center>never closed");
    lines[2900] = QStringLiteral("<u>never closed");
    ArticleStructure structure;
    structure.setLines(lines);
    structure.applyChange(first, removed, inserted);
    lines.remove(first, removed);
    for (qsizetype i = 0; i < inserted.size(); ++i)
        lines.insert(first + i, inserted[i]);
    ArticleStructure fresh;
    fresh.setLines(lines);
    QCOMPARE(structure.problems(), fresh.problems());
    QCOMPARE(structure.errorCount(), fresh.errorCount());
    // And so after a second key in the same place.
    structure.applyChange(first, 0, {QStringLiteral("y")});
    lines.insert(first, QStringLiteral("y"));
    // Reading again into the same structure replaces all it had, so it is as good as a new one for
    // the comparison.
    fresh.setLines(lines);
    QCOMPARE(structure.problems(), fresh.problems());
}

void tst_ArticleStructure::crossingCloseTakesOutItsPair_data()
{
    QTest::addColumn<int>("gap"); // lines between the openings and the crossing close

    // With a gap of 0 the close stands on the line right below the openings. Larger gaps push it
    // away by as many lines of prose.
    QTest::newRow("on the same line") << 0;
    QTest::newRow("a few lines on") << 5;
    QTest::newRow("in a later block") << 3000;
}

// What stays open after a close that crosses others, whether the pair it closes was opened in
// its own block or in one that keeps it at its start, and in a copy taken before.
void tst_ArticleStructure::crossingCloseTakesOutItsPair()
{
    QFETCH(int, gap);
    QStringList lines = {QStringLiteral("<center><b><i>")};
    for (int i = 0; i < gap; ++i)
        lines.append(QStringLiteral("prose"));
    lines.append(QStringLiteral("</b> then <link article=a.art desc=A>"));
    lines.append(QStringLiteral("</center>"));
    ArticleStructure structure;
    structure.setLines(lines);
    const ArticleStructure copy = structure;
    // Only the kinds are compared, in order from the outermost in, as the columns and lines are
    // not what differs between the rows.
    const auto kinds = [](const QList<OpenPair> &open) {
        QList<PairKind> kinds;
        for (const OpenPair &pair : open)
            kinds.append(pair.kind);
        return kinds;
    };
    const int closing = gap + 1;
    QCOMPARE(kinds(structure.openAt(closing)), (QList<PairKind>{PairKind::Center, PairKind::Bold, PairKind::Italics}));
    // The <b> is taken out of the middle: <center> below it and <i> above it stay in their order,
    // and the link opened later on the same line comes on top. The </center> on the next line does
    // the same at the bottom of the list.
    QCOMPARE(kinds(structure.openAt(closing + 1)),
             (QList<PairKind>{PairKind::Center, PairKind::Italics, PairKind::Link}));
    QCOMPARE(kinds(structure.openAt(closing + 2)), (QList<PairKind>{PairKind::Italics, PairKind::Link}));
    // The <i> stands behind <center> with 8 characters and <b> with 3, so at 11. Taking out pairs
    // around it must not alter its place.
    QCOMPARE(structure.openAt(closing + 2).at(0).tag, (TagRange{0, 11, 3}));

    // The close taken back: the copy still has it, the structure has them all open again.
    structure.applyChange(closing, 1, {QStringLiteral("then")});
    QCOMPARE(kinds(structure.openAt(closing + 1)),
             (QList<PairKind>{PairKind::Center, PairKind::Bold, PairKind::Italics}));
    // The copy was made before the change and must still show the <b> closed, even if the two
    // share what is kept about the open pairs.
    QCOMPARE(kinds(copy.openAt(closing + 1)), (QList<PairKind>{PairKind::Center, PairKind::Italics, PairKind::Link}));
    ArticleStructure fresh;
    lines[closing] = QStringLiteral("then");
    fresh.setLines(lines);
    QCOMPARE(structure.problems(), fresh.problems());
}

void tst_ArticleStructure::longTags()
{
    // Longer than most tags by far: a value pasted from somewhere, a word of a whole paragraph.
    const QString value(70000, QLatin1Char('a'));
    const QStringList lines = {"<link desc=" + value + ">", "</link>", "<font col=" + value + ">",
                               "<b>" + value + "</b>"};
    ArticleStructure structure;
    structure.setLines(lines);
    // The tag is 11 characters up to the value, then the value and the >, together 70012. The next
    // check asks at 70011, the place of that >, from the other end of the pair.
    QCOMPARE(structure.matchAt(1, 0)->partner, (TagRange{0, 0, 70012}));
    QCOMPARE(structure.matchAt(0, 70011)->partner, (TagRange{1, 0, 7}));
    QCOMPARE(structure.matchAt(3, 70003)->partner, (TagRange{3, 0, 3}));
    QCOMPARE(structure.matchAt(3, 1)->partner, (TagRange{3, 70003, 4}));
    const QList<Problem> problems = structure.problems();
    QCOMPARE(problems.size(), 2);
    QCOMPARE(describe(problems[0]).left(12), QStringLiteral("2:0+70011 E "));
    QCOMPARE(describe(problems[1]).left(12), QStringLiteral("2:10+70000 W"));
    // The message must not repeat a value of this length in full.
    QVERIFY(problems[1].message.size() < 200);
}

// Makes a main() that creates no application object, so a test added here can't count on an event
// loop or on anything else that needs one.
QTEST_APPLESS_MAIN(tst_ArticleStructure)
#include "tst_articlestructure.moc"
