// SPDX-License-Identifier: MIT
// The bytes of the attribute rules, the direct markup commands and the character keys.
#include "Markup.h"

#include <QTest>

using Markup::DirectCommand;

// Compares the strings that the Markup functions return with exact expected text, down to each
// blank and CR LF. Qt Test pairs a slot with the one of the same name plus _data, calls the latter
// first to fill a table, then runs the test once for each row. The tests share no state, so a new
// case needs only a new row.
class tst_Markup : public QObject
{
    Q_OBJECT

private slots:
    void attrPart_data();
    void attrPart();
    void direct_data();
    void direct();
    void characterKeyKeepsSelection_data();
    void characterKeyKeepsSelection();
};

// One row serves both forms of an attribute, so the two expected texts differ only in the quote
// marks around the value.
void tst_Markup::attrPart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("quoted");

    // An empty field drops the whole attribute, so the quoted form gives no height="" either.
    QTest::newRow("empty gives nothing, not even the blank") << "height" << "" << "" << "";
    QTest::newRow("value") << "height" << "14" << " height=14" << " height=\"14\"";
    // The test for empty does not trim: three blanks still count as a value and are written as
    // they stand.
    QTest::newRow("blanks are not empty") << "height" << "   " << " height=   " << " height=\"   \"";
    QTest::newRow("quote mark unescaped") << "title" << "a\"b" << " title=a\"b" << " title=\"a\"b\"";
    QTest::newRow("tags unescaped") << "desc" << "<b>&" << " desc=<b>&" << " desc=\"<b>&\"";
    QTest::newRow("8-bit characters") << "col" << "\u00e9\u20ac" << " col=\u00e9\u20ac" << " col=\"\u00e9\u20ac\"";
}

void tst_Markup::attrPart()
{
    QFETCH(QString, name);
    QFETCH(QString, field);
    QFETCH(QString, plain);
    QCOMPARE(Markup::AttrPart(name, field), plain);
    QFETCH(QString, quoted);
    // Reached only when the plain form matched, since a failing QCOMPARE returns from the slot.
    QCOMPARE(Markup::QuotedAttrPart(name, field), quoted);
}

void tst_Markup::direct_data()
{
    QTest::addColumn<DirectCommand>("command");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("written");

    // The expected breaks are CR LF; a lone LF in the result would fail the comparison.
    const QString nl = QStringLiteral("\r\n");
    QTest::newRow("bold word") << DirectCommand::Bold << "word" << "<b>word</b>";
    QTest::newRow("bold empty") << DirectCommand::Bold << "" << "<b></b>";
    QTest::newRow("bold already tagged gets a second pair")
        << DirectCommand::Bold << "<b>x</b>" << "<b><b>x</b></b>";
    QTest::newRow("italics blank") << DirectCommand::Italics << " " << "<i> </i>";
    QTest::newRow("italics empty") << DirectCommand::Italics << "" << "<i></i>";
    QTest::newRow("underlined multi-line")
        << DirectCommand::Underlined << "a" + nl + "b" << "<u>a" + nl + "b</u>";
    QTest::newRow("underlined empty") << DirectCommand::Underlined << "" << "<u></u>";
    QTest::newRow("center word")
        << DirectCommand::CenterText << "word" << nl + "<center>" + nl + "word" + nl + "</center>";
    // The same pattern as for a word, with nothing between the inner breaks, so two of them meet.
    QTest::newRow("center empty")
        << DirectCommand::CenterText << "" << nl + "<center>" + nl + nl + "</center>";
    QTest::newRow("pre word") << DirectCommand::PreformattedText << "word" << "<pre>word</pre>";
    QTest::newRow("pre empty wraps the empty selection")
        << DirectCommand::PreformattedText << "" << "<pre></pre>";
    QTest::newRow("line break word")
        << DirectCommand::LineBreak << "word" << nl + "<br>" + nl + "word" + nl + "<br>" + nl;
    // With nothing selected the tag is written once, with no break before it, instead of once on
    // each side of the selection.
    QTest::newRow("line break empty") << DirectCommand::LineBreak << "" << "<br>" + nl;
    QTest::newRow("soft break word")
        << DirectCommand::SoftBreak << "word" << nl + "<brs>" + nl + "word" + nl + "<brs>" + nl;
    QTest::newRow("soft break empty") << DirectCommand::SoftBreak << "" << "<brs>" + nl;
    // A selected line break is not an empty selection: it is wrapped like a word, which puts three
    // breaks in a row between the tags.
    QTest::newRow("soft break line break selected")
        << DirectCommand::SoftBreak << nl << nl + "<brs>" + nl + nl + nl + "<brs>" + nl;
}

void tst_Markup::direct()
{
    QFETCH(DirectCommand, command);
    QFETCH(QString, selected);
    QFETCH(QString, written);
    QCOMPARE(Markup::composeDirect(command, selected), written);
}

// The key's text goes after the selection instead of replacing it: "word" and "&amp;" give
// "word&amp;".
void tst_Markup::characterKeyKeepsSelection_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written");
    QTest::newRow("entity after word") << "word" << "&amp;" << "word&amp;";
    QTest::newRow("raw at caret") << "" << "<" << "<";
    QTest::newRow("after multi-line") << "a\r\nb" << "&quot;" << "a\r\nb&quot;";
}

void tst_Markup::characterKeyKeepsSelection()
{
    QFETCH(QString, selected);
    QFETCH(QString, key);
    QFETCH(QString, written);
    // The key is passed first although its text comes last in the result; both are strings, so
    // swapped arguments would still compile.
    QCOMPARE(Markup::composeCharacterKey(key, selected), written);
}

// Runs without an application object, which is enough for tests that only compare strings.
QTEST_APPLESS_MAIN(tst_Markup)
#include "tst_markup.moc"
