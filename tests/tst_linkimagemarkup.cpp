// SPDX-License-Identifier: MIT
// Every byte of the picture, table and link markup, checked on the composition functions alone.
#include "LinkImageMarkup.h"

#include <QtTest>

#include <optional>

using namespace Markup;

namespace {

// Two line breaks in a row: the first ends the line of the opening tag, the second leaves an empty
// line before the closing tag.
const QString CrLf2 = QStringLiteral("\r\n\r\n");
const QString Q = QStringLiteral("\""); // a double-quote mark

// Every field of a dialog at its default.
PictureFields defaultPicture()
{
    // Filled by position: the file, the alignment letter, then the four spacings. As those are all
    // "0", a mix-up among them cannot be seen here, which is why a row in picture_data() gives
    // them distinct values.
    return {QStringLiteral("example.jpg"), QStringLiteral("b"), QStringLiteral("0"),
            QStringLiteral("0"),           QStringLiteral("0"), QStringLiteral("0")};
}

// The attributes that defaultPicture() has to produce. The closing bracket is left out so that
// rows can add what follows for an image or an imagemap; change it together with that function.
const QString DefaultImageAttrs = QStringLiteral(" file=example.jpg align=b left=0 top=0 right=0 bottom=0");

// The order is normal, selected, visited, as the row with the colours 1, 2 and 3 in link_data()
// shows.
LinkColours whiteLink()
{
    return {QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF")};
}

// The written form of whiteLink(), with a leading blank so that it can follow any attribute.
const QString WhiteColours = QStringLiteral(" color=FFFFFF selcolor=FFFFFF viscolor=FFFFFF");

// The command and param are filled in although an article link does not use them. The expected
// texts contain neither, so each article row also checks that they are ignored.
LinkKindFields article(const QString &url, const QString &desc = QString())
{
    LinkKindFields kind;
    kind.type = LinkType::Article;
    kind.command = GoBackCommand;
    kind.param = QStringLiteral("http://www.");
    kind.url = url;
    kind.desc = desc;
    return kind;
}

// The counterpart of article(): here the URL holds the prompt, and the expected texts of the
// command rows show that it does not reach the tag.
LinkKindFields command(const QString &commandText, const QString &desc = QString(),
                       const QString &param = QStringLiteral("http://www."))
{
    LinkKindFields kind;
    kind.type = LinkType::Command;
    kind.command = commandText;
    kind.param = param;
    kind.url = CommandUrlPrompt;
    kind.desc = desc;
    return kind;
}

// Whether a link is written at all, then its text.
void compareWritten(const std::optional<QString> &actual, const std::optional<QString> &expected)
{
    // Has to come first: on a mismatch the macro returns from this helper, so the dereference
    // below is reached only when both sides agree on having a text. It does not end the calling
    // test, so the call should remain the last statement there.
    QCOMPARE(actual.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*actual, *expected);
}

} // namespace

// QtTest stores the table's values as meta types, so addColumn() and QFETCH do not compile for
// these types without a declaration. The macro has to stand outside any namespace, with qualified
// names, and before the first use.
Q_DECLARE_METATYPE(Markup::PictureTag)
Q_DECLARE_METATYPE(Markup::PictureFields)
Q_DECLARE_METATYPE(Markup::TableFields)
Q_DECLARE_METATYPE(Markup::LinkKindFields)
Q_DECLARE_METATYPE(Markup::LinkColours)
Q_DECLARE_METATYPE(Markup::LinkArea)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestLinkImageMarkup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the rows for a test by its name with `_data` added, so renaming one slot of a
    // pair without the other leaves the test without its rows.
    void picture_data();
    void picture();
    void alignmentLetter_data();
    void alignmentLetter();
    void table_data();
    void table();
    void link_data();
    void link();
    void imagemapLink_data();
    void imagemapLink();
};

// Variants start from a copy of the defaults and alter just the fields under test, so a difference
// in the result can be traced to those fields.
void TestLinkImageMarkup::picture_data()
{
    QTest::addColumn<PictureTag>("tag");
    QTest::addColumn<PictureFields>("fields");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");

    const PictureFields defaults = defaultPicture();
    QTest::newRow("image, defaults, nothing selected")
        << PictureTag::Image << defaults << QString()
        << QStringLiteral("<image") + DefaultImageAttrs + QStringLiteral(">");
    // The selected text is part of the result, with no blank or line break between "Photo" and the
    // tag.
    QTest::newRow("image follows the selection directly")
        << PictureTag::Image << defaults << QStringLiteral("Photo")
        << QStringLiteral("Photo<image") + DefaultImageAttrs + QStringLiteral(">");
    // Unlike an image, an imagemap is written as a block with a closing tag and an empty line
    // between the two.
    QTest::newRow("imagemap block with its empty line")
        << PictureTag::Imagemap << defaults << QString()
        << QStringLiteral("<imagemap") + DefaultImageAttrs + QStringLiteral(">") + CrLf2 +
               QStringLiteral("</imagemap>");
    // The line break inside the selection has to come through as CR LF, neither joined into one
    // line nor changed to a bare line feed.
    QTest::newRow("imagemap keeps a multi-line selection")
        << PictureTag::Imagemap << defaults << QStringLiteral("a\r\nb")
        << QStringLiteral("a\r\nb<imagemap") + DefaultImageAttrs + QStringLiteral(">") + CrLf2 +
               QStringLiteral("</imagemap>");

    PictureFields left = defaults;
    left.alignLetter = QStringLiteral("l");
    QTest::newRow("align takes the letter")
        << PictureTag::Image << left << QString()
        << QStringLiteral("<image file=example.jpg align=l left=0 top=0 right=0 bottom=0>");

    PictureFields noAlign = defaults;
    // An empty field takes its whole attribute with it, name and leading blank included, so no
    // "align=" without a value and no double blank remain.
    noAlign.alignLetter.clear();
    QTest::newRow("empty letter drops align")
        << PictureTag::Image << noAlign << QString()
        << QStringLiteral("<image file=example.jpg left=0 top=0 right=0 bottom=0>");

    // Distinct values show that the spacing runs left, top, right, bottom.
    PictureFields spacing = defaults;
    // The values are set as left 1, right 2, top 3 and bottom 4, and come out as 1, 3, 2, 4. With
    // equal values a swap of top and right would pass unnoticed.
    spacing.left = QStringLiteral("1");
    spacing.right = QStringLiteral("2");
    spacing.top = QStringLiteral("3");
    spacing.bottom = QStringLiteral("4");
    QTest::newRow("spacing order left top right bottom")
        << PictureTag::Image << spacing << QString()
        << QStringLiteral("<image file=example.jpg align=b left=1 top=3 right=2 bottom=4>");

    // Each spacing is dropped on its own: one filled field is written even when the other three
    // are empty.
    PictureFields onlyTop = defaults;
    onlyTop.left.clear();
    onlyTop.right.clear();
    onlyTop.bottom.clear();
    onlyTop.top = QStringLiteral("5");
    QTest::newRow("only top spacing") << PictureTag::Image << onlyTop << QString()
                                      << QStringLiteral("<image file=example.jpg align=b top=5>");

    // An empty file name is no reason to write nothing; the tag appears with its remaining
    // attributes.
    PictureFields noFile = defaults;
    noFile.file.clear();
    QTest::newRow("empty file drops the attribute, tag still written")
        << PictureTag::Image << noFile << QString() << QStringLiteral("<image align=b left=0 top=0 right=0 bottom=0>");

    // Value initialisation leaves the six texts empty, so what remains is the bare frame of the
    // block.
    const PictureFields empty{};
    QTest::newRow("imagemap, every field empty")
        << PictureTag::Imagemap << empty << QString()
        << QStringLiteral("<imagemap>") + CrLf2 + QStringLiteral("</imagemap>");

    PictureFields asTyped = defaults;
    // The quotes inside the name are neither escaped nor removed, and the blanks in it do not
    // cause the value to be quoted.
    asTyped.file = QStringLiteral("my \"pic\".jpg");
    // Two blanks are not an empty text, so the attribute stays. The three blanks after "left=" in
    // the expected tag are these two and the one that separates "top".
    asTyped.left = QStringLiteral("  ");
    QTest::newRow("fields written as typed") << PictureTag::Image << asTyped << QString()
                                             << QStringLiteral("<image file=my ") + Q + QStringLiteral("pic") + Q +
                                                    QStringLiteral(".jpg align=b left=   top=0 right=0 bottom=0>");
}

// Calls the composition function directly with plain values, so a failure here points to the
// markup and not to a dialog or the text area.
void TestLinkImageMarkup::picture()
{
    QFETCH(PictureTag, tag);
    QFETCH(PictureFields, fields);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(composePicture(tag, fields, selected), expected);
}

// `inForce` is the letter before the text was entered. The function has no memory of its own:
// whatever it does not recognise has to give this letter back.
void TestLinkImageMarkup::alignmentLetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inForce");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Left") << QStringLiteral("Left") << QStringLiteral("b") << QStringLiteral("l");
    QTest::newRow("Top") << QStringLiteral("Top") << QStringLiteral("b") << QStringLiteral("t");
    // Starts from "l" instead of "b", so the result shows that a match replaces any previous
    // letter and not just the default.
    QTest::newRow("Right") << QStringLiteral("Right") << QStringLiteral("l") << QStringLiteral("r");
    QTest::newRow("Bottom after empty") << QStringLiteral("Bottom") << QString() << QStringLiteral("b");
    // The empty text is a case of its own: it clears the "r" instead of keeping it as an unknown
    // text would.
    QTest::newRow("empty text empties the letter") << QString() << QStringLiteral("r") << QString();
    QTest::newRow("lower case keeps the letter")
        << QStringLiteral("left") << QStringLiteral("t") << QStringLiteral("t");
    // The text one key before a match, as it occurs while "Left" is being typed; it must not
    // change the letter early.
    QTest::newRow("prefix keeps the letter") << QStringLiteral("Lef") << QStringLiteral("b") << QStringLiteral("b");
    // The text is compared untrimmed, so a single trailing blank is enough to miss the item.
    QTest::newRow("blank around keeps the letter")
        << QStringLiteral("Left ") << QStringLiteral("b") << QStringLiteral("b");
    // A blank is not the empty text: it counts as unknown and keeps the "r".
    QTest::newRow("blank alone keeps the letter") << QStringLiteral(" ") << QStringLiteral("r") << QStringLiteral("r");
    // Keeping the previous letter applies to an empty one as well; there is no falling back to the
    // default "b".
    QTest::newRow("unknown keeps an empty letter") << QStringLiteral("Centre") << QString() << QString();
}

void TestLinkImageMarkup::alignmentLetter()
{
    QFETCH(QString, text);
    QFETCH(QString, inForce);
    QFETCH(QString, expected);
    QCOMPARE(pictureAlignmentLetter(text, inForce), expected);
}

// A table is written like the imagemap block: the selection first, then the opening tag, an empty
// line and the closing tag.
void TestLinkImageMarkup::table_data()
{
    QTest::addColumn<TableFields>("fields");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");

    // Shared by the rows, since everything from the bracket onwards does not depend on the fields.
    const QString close = QStringLiteral(">") + CrLf2 + QStringLiteral("</table>");
    // Filled by position in the order width, border, shadow, hspacing, vspacing, outspacing, which
    // is also the order of the attributes in the tag.
    const TableFields defaults{QStringLiteral("0"), QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF"),
                               QStringLiteral("0"), QStringLiteral("0"),      QStringLiteral("0")};
    const QString defaultAttrs =
        QStringLiteral(" width=0 border=FFFFFF shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0");

    QTest::newRow("defaults, nothing selected")
        << defaults << QString() << QStringLiteral("<table") + defaultAttrs + close;
    QTest::newRow("selection kept on the same line")
        << defaults << QStringLiteral("Results") << QStringLiteral("Results<table") + defaultAttrs + close;
    // With no field filled, the bracket follows the tag name directly and no trailing blank is
    // left.
    QTest::newRow("all fields empty") << TableFields{} << QString() << QStringLiteral("<table") + close;

    TableFields wide = defaults;
    wide.width = QStringLiteral("400");
    // Emptied in the middle of the list on purpose: width and shadow then have to stand one blank
    // apart.
    wide.border.clear();
    QTest::newRow("empty border between width and shadow")
        << wide << QString()
        << QStringLiteral("<table width=400 shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0") + close;

    // Distinct values show the attribute order.
    const TableFields distinct{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    // Numbers 1 to 6 in field order have to come out in the same order; with the defaults, the
    // repeated "0" and "FFFFFF" values would hide a swap.
    QTest::newRow("attribute order") << distinct << QString()
                                     << QStringLiteral(
                                            "<table width=1 border=2 shadow=3 hspacing=4 vspacing=5 outspacing=6") +
                                            close;

    TableFields odd = defaults;
    // Neither this word nor the short colour below is checked or corrected; both reach the tag
    // unchanged.
    odd.width = QStringLiteral("abc");
    odd.border = QStringLiteral("ff0");
    QTest::newRow("written as typed")
        << odd << QString()
        << QStringLiteral("<table width=abc border=ff0 shadow=FFFFFF hspacing=0 vspacing=0 outspacing=0") + close;
}

// The arguments are the fields and the selected text; nothing is read from or written to a text
// area.
void TestLinkImageMarkup::table()
{
    QFETCH(TableFields, fields);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    QCOMPARE(composeTable(fields, selected), expected);
}

// The result is optional because some commands write nothing at all. That is different from a bare
// tag, which a row with every used field empty does produce.
void TestLinkImageMarkup::link_data()
{
    QTest::addColumn<LinkKindFields>("kind");
    QTest::addColumn<LinkColours>("colours");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<std::optional<QString>>("expected");

    const QString backHome = QStringLiteral("Back home");

    // The basic shape: the article, the three colours, then the selection between the opening and
    // closing tags.
    QTest::newRow("article, defaults") << article(QStringLiteral("news2")) << whiteLink() << QStringLiteral("Next")
                                       << std::optional<QString>(QStringLiteral("<link article=news2") + WhiteColours +
                                                                 QStringLiteral(">Next</link>"));
    // The quotes belong to the go-back command alone; the article and external-action rows expect
    // the same attribute without them.
    QTest::newRow("go back, description quoted")
        << command(GoBackCommand, backHome) << whiteLink() << QStringLiteral("Back")
        << std::optional<QString>(QStringLiteral("<link command=b desc=") + Q + backHome + Q + WhiteColours +
                                  QStringLiteral(">Back</link>"));
    // The quotes are added only around a description that has text, so an empty one does not leave
    // a pair of quotes behind.
    QTest::newRow("go back, empty description leaves no quotes")
        << command(GoBackCommand) << whiteLink() << QStringLiteral("Back")
        << std::optional<QString>(QStringLiteral("<link command=b") + WhiteColours + QStringLiteral(">Back</link>"));
    // The param comes before the description, and the blank in "Our site" does not lead to quotes.
    QTest::newRow("external action, param first, description unquoted")
        << command(ExternalActionCommand, QStringLiteral("Our site")) << whiteLink() << QStringLiteral("site")
        << std::optional<QString>(QStringLiteral("<link command=e param=http://www. desc=Our site") + WhiteColours +
                                  QStringLiteral(">site</link>"));
    // An empty param is dropped without affecting the command: the tag still says "command=e" and
    // goes on with the description.
    QTest::newRow("external action, empty param")
        << command(ExternalActionCommand, QStringLiteral("d"), QString()) << whiteLink() << QString()
        << std::optional<QString>(QStringLiteral("<link command=e desc=d") + WhiteColours + QStringLiteral("></link>"));
    QTest::newRow("article, description unquoted")
        << article(QStringLiteral("a"), QStringLiteral("x y")) << whiteLink() << QString()
        << std::optional<QString>(QStringLiteral("<link article=a desc=x y") + WhiteColours +
                                  QStringLiteral("></link>"));
    // Without a selection the closing tag follows the opening one directly, and the link is still
    // written.
    QTest::newRow("nothing selected") << article(QStringLiteral("news2")) << whiteLink() << QString()
                                      << std::optional<QString>(QStringLiteral("<link article=news2") + WhiteColours +
                                                                QStringLiteral("></link>"));
    // `LinkColours{}` leaves the three colours empty, which keeps the tag short and the view on
    // the CR LF inside the link text.
    QTest::newRow("multi-line selection enclosed")
        << article(QStringLiteral("a")) << LinkColours{} << QStringLiteral("one\r\ntwo")
        << std::optional<QString>(QStringLiteral("<link article=a>one\r\ntwo</link>"));
    // Distinct values tie each position in the structure to its attribute: 1 to color, 2 to
    // selcolor, 3 to viscolor.
    QTest::newRow("colour order normal, selected, visited")
        << article(QStringLiteral("a")) << LinkColours{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
        << QString() << std::optional<QString>(QStringLiteral("<link article=a color=1 selcolor=2 viscolor=3></link>"));
    QTest::newRow("all colours emptied") << command(GoBackCommand) << LinkColours{} << QStringLiteral("x")
                                         << std::optional<QString>(QStringLiteral("<link command=b>x</link>"));
    // The prompt gets no special treatment: once the type is an article, it is written like any
    // other URL.
    QTest::newRow("article with the command prompt in the URL")
        << article(CommandUrlPrompt) << whiteLink() << QString()
        << std::optional<QString>(QStringLiteral("<link article=") + CommandUrlPrompt + WhiteColours +
                                  QStringLiteral("></link>"));
    // Combines an empty URL with a filled command and param. The type alone decides, so the action
    // must not step in for the missing article.
    LinkKindFields articleBesideAction = article(QString(), QStringLiteral("d"));
    articleBesideAction.command = ExternalActionCommand;
    articleBesideAction.param = QStringLiteral("mailto:x");
    QTest::newRow("article with empty URL, command box on external action")
        << articleBesideAction << whiteLink() << QString()
        << std::optional<QString>(QStringLiteral("<link desc=d") + WhiteColours + QStringLiteral("></link>"));
    // The smallest link possible: nothing to put into the tag, yet a result is returned.
    QTest::newRow("article with empty URL and nothing else")
        << article(QString()) << LinkColours{} << QString() << std::optional<QString>(QStringLiteral("<link></link>"));
    // The description's own quotes stay as they are, so the text ends in two: one typed, one added
    // around the whole.
    QTest::newRow("quote in a go-back description is not escaped")
        << command(GoBackCommand, QStringLiteral("say \"hi\"")) << LinkColours{} << QString()
        << std::optional<QString>(QStringLiteral("<link command=b desc=") + Q + QStringLiteral("say ") + Q +
                                  QStringLiteral("hi") + Q + Q + QStringLiteral("></link>"));

    // Holds no value, which stands for "write nothing"; an optional with an empty string would
    // compare as different.
    const std::optional<QString> nothing;
    // The selection "Back" does not come back either, so the caller has no text to put in its
    // place and has to leave the selection alone.
    QTest::newRow("command, lower-case go back")
        << command(QStringLiteral("go back")) << whiteLink() << QStringLiteral("Back") << nothing;
    QTest::newRow("command, lower-case external action")
        << command(QStringLiteral("execute an external action")) << whiteLink() << QString() << nothing;
    // Command texts are compared without trimming, as the alignment texts are; one blank too many
    // makes the command unknown.
    QTest::newRow("command, trailing blank")
        << command(QStringLiteral("Go back ")) << whiteLink() << QString() << nothing;
    QTest::newRow("command, empty text") << command(QString()) << whiteLink() << QString() << nothing;
}

// Passes through compareWritten(), since the expected text may only be read once both sides are
// known to have one.
void TestLinkImageMarkup::link()
{
    QFETCH(LinkKindFields, kind);
    QFETCH(LinkColours, colours);
    QFETCH(QString, selected);
    QFETCH(std::optional<QString>, expected);
    compareWritten(composeLink(kind, colours, selected), expected);
}

// Takes a single colour and an area in place of the three colours of a link, and has no closing
// tag to expect.
void TestLinkImageMarkup::imagemapLink_data()
{
    QTest::addColumn<LinkKindFields>("kind");
    QTest::addColumn<QString>("selcolor");
    QTest::addColumn<LinkArea>("area");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<std::optional<QString>>("expected");

    const QString white = QStringLiteral("FFFFFF");
    // Filled in the order x, y, width, height, matching the attributes in `areaAttrs`.
    const LinkArea area{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("64"), QStringLiteral("32")};
    const QString areaAttrs = QStringLiteral(" x=10 y=20 width=64 height=32");
    // Separate from an empty area: "0" is a text like any other and is written, whereas an empty
    // field is dropped.
    const LinkArea zeros{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};

    QTest::newRow("article, nothing selected")
        << article(QStringLiteral("map2")) << white << area << QString()
        << std::optional<QString>(QStringLiteral("<link article=map2 selcolor=FFFFFF") + areaAttrs +
                                  QStringLiteral(">"));
    // The selection stands in front of the tag and is not enclosed by it, unlike in composeLink(),
    // where it becomes the link text.
    QTest::newRow("after the selection, no closing tag")
        << article(QStringLiteral("map2")) << white << area << QStringLiteral("Area")
        << std::optional<QString>(QStringLiteral("Area<link article=map2 selcolor=FFFFFF") + areaAttrs +
                                  QStringLiteral(">"));
    // The description follows the same quoting rule as in an ordinary link: quoted for go back,
    // bare for the external action in the next row.
    QTest::newRow("go back, description quoted")
        << command(GoBackCommand, QStringLiteral("Back home")) << white << area << QString()
        << std::optional<QString>(QStringLiteral("<link command=b desc=") + Q + QStringLiteral("Back home") + Q +
                                  QStringLiteral(" selcolor=FFFFFF") + areaAttrs + QStringLiteral(">"));
    QTest::newRow("external action, param before description")
        << command(ExternalActionCommand, QStringLiteral("Our site"), QStringLiteral("mailto:a@example.com")) << white
        << area << QString()
        << std::optional<QString>(
               QStringLiteral("<link command=e param=mailto:a@example.com desc=Our site selcolor=FFFFFF") + areaAttrs +
               QStringLiteral(">"));
    QTest::newRow("area fields of 0 still written")
        << article(QStringLiteral("m")) << white << zeros << QString()
        << std::optional<QString>(QStringLiteral("<link article=m selcolor=FFFFFF x=0 y=0 width=0 height=0>"));
    // Drops the colour together with x and width, so y follows the article directly; each area
    // field is judged by itself.
    QTest::newRow("emptied area fields and colour dropped")
        << article(QStringLiteral("m")) << QString()
        << LinkArea{QString(), QStringLiteral("5"), QString(), QStringLiteral("7")} << QString()
        << std::optional<QString>(QStringLiteral("<link article=m y=5 height=7>"));
    // Numbers 1 to 4 show the order within the area, and "c" shows that the colour comes before
    // it.
    QTest::newRow("area order after the colour")
        << command(GoBackCommand) << QStringLiteral("c")
        << LinkArea{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")} << QString()
        << std::optional<QString>(QStringLiteral("<link command=b selcolor=c x=1 y=2 width=3 height=4>"));
    // The combo box text is the external action while the type is an article. Neither a command
    // nor the param may appear, although the URL is empty.
    LinkKindFields articleBesideAction = article(QString());
    articleBesideAction.command = ExternalActionCommand;
    QTest::newRow("article with empty URL ignores the command box")
        << articleBesideAction << white << zeros << QString()
        << std::optional<QString>(QStringLiteral("<link selcolor=FFFFFF x=0 y=0 width=0 height=0>"));

    // No value is expected even with an area and a selection given: an unknown command stops the
    // whole tag, not just its command attribute.
    QTest::newRow("command, lower-case go back")
        << command(QStringLiteral("go back")) << white << area << QStringLiteral("Area") << std::optional<QString>();
    // The beginning of "Go back" is not taken for the command itself.
    QTest::newRow("command, other text") << command(QStringLiteral("Go")) << white << area << QString()
                                         << std::optional<QString>();
}

// The colour is a plain text here and not a LinkColours, because this tag has one colour
// attribute.
void TestLinkImageMarkup::imagemapLink()
{
    QFETCH(LinkKindFields, kind);
    QFETCH(QString, selcolor);
    QFETCH(LinkArea, area);
    QFETCH(QString, selected);
    QFETCH(std::optional<QString>, expected);
    compareWritten(composeImagemapLink(kind, selcolor, area, selected), expected);
}

// Runs without an application object, which is enough for functions that work on strings alone. A
// test that creates a widget would need QTEST_MAIN instead.
QTEST_APPLESS_MAIN(TestLinkImageMarkup)
#include "tst_linkimagemarkup.moc"
