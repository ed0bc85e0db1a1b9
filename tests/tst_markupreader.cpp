// SPDX-License-Identifier: MIT
// The reading of one line's markup: where tags, attributes and entities stand, and what is broken.
#include "MarkupReader.h"

#include <QTest>

using MarkupReader::Kind;
using MarkupReader::Span;

namespace {

// The spans as a line of marks as long as the line: T tag, N attribute name, V attribute value,
// E entity, B broken, "." the article's own text.
QString describe(const QList<Span> &spans, int size)
{
    QString marks(size, QLatin1Char('.'));
    for (const Span &span : spans) {
        const char letter = "TNVEB"[int(span.kind)];
        for (int i = span.start; i < span.start + span.length && i < size; ++i)
            marks[i] = QLatin1Char(letter);
    }
    return marks;
}

} // namespace

class tst_MarkupReader : public QObject
{
    Q_OBJECT

private slots:
    void readLine_data();
    void readLine();
    void adjacentSpansOfOneKind();
    void window_data();
    void window();
    void veryLongLine();
};

void tst_MarkupReader::readLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("marks");

    // Every tag that the program writes.
    QTest::newRow("bold") << "<b>word</b>"
                          << "TTT....TTTT";
    QTest::newRow("italics, underlined") << "<i>a</i><u>b</u>"
                                         << "TTT.TTTTTTT.TTTT";
    QTest::newRow("center, pre") << "<center>x</center><pre>y</pre>"
                                 << "TTTTTTTT.TTTTTTTTTTTTTT.TTTTTT";
    QTest::newRow("breaks") << "a<br>b<brs>"
                            << ".TTTT.TTTTT";
    QTest::newRow("article header") << "<article scheme=2 title=\"T\" author=\"A b\" nosave noscan>"
                                    << "TTTTTTTT.NNNNNN.V.NNNNN.VVV.NNNNNN.VVVVV.NNNNNN.NNNNNNT";
    QTest::newRow("font") << "<font style=b height=14 col=255>x</font>"
                          << "TTTTT.NNNNN.V.NNNNNN.VV.NNN.VVVT.TTTTTTT";
    QTest::newRow("paragraph") << "<p fl=0 spacing=0 align=l>"
                               << "TT.NN.V.NNNNNNN.V.NNNNN.VT";
    QTest::newRow("space, rule") << "<space width=5><br><hr col=1><br>"
                                 << "TTTTTT.NNNNN.VTTTTTTTT.NNN.VTTTTT";
    QTest::newRow("row, cell") << "<row height=2><cell width=3><br>"
                               << "TTTT.NNNNNN.VTTTTTT.NNNNN.VTTTTT";
    QTest::newRow("image") << "<image file=a.gif align=l left=1 top=2 right=3 bottom=4>"
                           << "TTTTTT.NNNN.VVVVV.NNNNN.V.NNNN.V.NNN.V.NNNNN.V.NNNNNN.VT";
    QTest::newRow("imagemap") << "<imagemap file=m.gif>x</imagemap>"
                              << "TTTTTTTTT.NNNN.VVVVVT.TTTTTTTTTTT";
    QTest::newRow("table") << "<table width=1 border=0>"
                           << "TTTTTT.NNNNN.V.NNNNNN.VT";
    QTest::newRow("link") << "<link command=e param=\"go\" desc=\"Next page\">x</link>"
                          << "TTTTT.NNNNNNN.V.NNNNN.VVVV.NNNN.VVVVVVVVVVVT.TTTTTTT";
    QTest::newRow("imagemap link") << "<link article=a.art x=1 y=2 width=3 height=4>"
                                   << "TTTTT.NNNNNNN.VVVVV.N.V.N.V.NNNNN.V.NNNNNN.VT";
    QTest::newRow("self-closing") << "<br/>"
                                  << "TTTTT";

    // Entities, in the text and in values.
    QTest::newRow("the four entities") << "&lt;&gt;&quot;&amp;"
                                       << "EEEEEEEEEEEEEEEEEEE";
    QTest::newRow("named and numbered") << "&eacute; &#233; &#xE9; &#XE9;"
                                        << "EEEEEEEE.EEEEEE.EEEEEE.EEEEEE";
    QTest::newRow("bare ampersand") << "Tom & Jerry &; &#; &#x; &1a; &a"
                                    << "...............................";
    QTest::newRow("entity in a quoted value") << "<link desc=\"a &amp; b\">"
                                              << "TTTTT.NNNN.VVVEEEEEVVVT";
    QTest::newRow("entity in a bare value") << "<p x=&lt;>"
                                            << "TT.N.EEEET";

    // What a quote mark holds belongs to the value.
    QTest::newRow("angle brackets in a quoted value") << "<link desc=\"<b> > x\">t"
                                                      << "TTTTT.NNNN.VVVVVVVVVT.";
    QTest::newRow("blank in a quoted value") << "<p title=\"a  b\">"
                                             << "TT.NNNNN.VVVVVVT";

    // Nested and adjacent.
    QTest::newRow("nested") << "<b><i>x</i></b>"
                            << "TTTTTT.TTTTTTTT";
    QTest::newRow("adjacent with text") << "x<b>y</b>z&lt;"
                                        << ".TTT.TTTT.EEEE";
    QTest::newRow("text outside") << "plain words only"
                                  << "................";

    // 8-bit characters.
    QTest::newRow("8-bit text") << QString::fromLatin1("caf\xe9 <b>\x93x\x94</b> \xa9") << ".....TTT...TTTT..";
    QTest::newRow("8-bit values") << QString::fromLatin1("<p desc=\"d\xe9j\xe0\" col=\xe9\xff>")
                                  << "TT.NNNN.VVVVVV.NNN.VVT";
    QTest::newRow("8-bit in a name") << QString::fromLatin1("<\xe9t a\xff=1>") << "TTT.NN.VT";

    // Broken.
    QTest::newRow("< at the end of the line") << "text <"
                                              << ".....B";
    QTest::newRow("tag never closed") << "a <link desc=x"
                                      << "..BBBBBBBBBBBB";
    QTest::newRow("a second < before the first closes") << "a < b <i>x"
                                                        << "..BBBBTTT.";
    QTest::newRow("unclosed quote, closed tag") << "<link desc=\"Next page>x"
                                                << "TTTTT.NNNN.BBBBBBBBBBT.";
    QTest::newRow("unclosed quote, nothing closes") << "<link desc=\"Next page"
                                                    << "BBBBBBBBBBBBBBBBBBBBB";
    QTest::newRow("stray quote in a tag") << "<p \"a\">"
                                          << "TT.VVVT";
    QTest::newRow("empty tag") << "<>"
                               << "TT";

    QTest::newRow("empty line") << ""
                                << "";
}

void tst_MarkupReader::readLine()
{
    QFETCH(QString, line);
    QFETCH(QString, marks);
    QCOMPARE(marks.size(), line.size()); // the table itself
    const QList<Span> spans = MarkupReader::readLine(line);
    QCOMPARE(describe(spans, int(line.size())), marks);
    // In order and not overlapping, which the text layout needs.
    for (qsizetype i = 1; i < spans.size(); ++i)
        QVERIFY(spans.at(i).start >= spans.at(i - 1).start + spans.at(i - 1).length);
}

// Two spans of one kind side by side stay two (the marks above would merge them).
void tst_MarkupReader::adjacentSpansOfOneKind()
{
    const QList<Span> spans = MarkupReader::readLine(u"<b></b>&lt;&gt;");
    const QList<Span> expected{{0, 2, Kind::Tag}, {2, 1, Kind::Tag},    {3, 3, Kind::Tag},
                               {6, 1, Kind::Tag}, {7, 4, Kind::Entity}, {11, 4, Kind::Entity}};
    QCOMPARE(spans, expected);
}

void tst_MarkupReader::window_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    QTest::newRow("whole") << 0 << 1000;
    QTest::newRow("starts inside a tag") << 7 << 60;
    QTest::newRow("starts inside a quoted value") << 28 << 60;
    QTest::newRow("ends inside a tag") << 0 << 30;
    QTest::newRow("beyond the end") << 50 << 1000;
    QTest::newRow("empty") << 20 << 20;
}

// A window gives the spans of the whole line that reach into it, cut to it: reading from the
// line's start, a window that begins inside a tag or a quoted value is not mistaken for text.
void tst_MarkupReader::window()
{
    QFETCH(int, from);
    QFETCH(int, to);
    const QString line = QStringLiteral("x <link desc=\"a > b &lt;\" x=1>y</link> &amp; <b");
    QList<Span> expected;
    for (const Span &span : MarkupReader::readLine(line)) {
        const int start = qMax(span.start, from);
        const int end = qMin(span.start + span.length, qMin(to, int(line.size())));
        if (end > start)
            expected.append(Span{start, end - start, span.kind});
    }
    QCOMPARE(MarkupReader::readLine(line, from, to), expected);
}

void tst_MarkupReader::veryLongLine()
{
    // Megabytes of tags and text in one line, as a long-line article holds.
    const QString piece = QStringLiteral("word <link desc=\"x\">text</link> &amp; ");
    QString line;
    for (int i = 0; i < 100000; ++i)
        line += piece;
    line += QLatin1Char('<');
    const QList<Span> spans = MarkupReader::readLine(line);
    QCOMPARE(spans.size(), 100000 * 7 + 1);
    QCOMPARE(spans.last(), (Span{int(line.size()) - 1, 1, Kind::Broken}));
    // A window deep in it holds only what lies there.
    const int from = int(piece.size()) * 50000 + 5;
    const QList<Span> window = MarkupReader::readLine(line, from, from + int(piece.size()));
    QCOMPARE(window.size(), 7);
    QCOMPARE(window.first(), (Span{from, 5, Kind::Tag}));

    // Text without markup and a line of blanks give nothing.
    QVERIFY(MarkupReader::readLine(QString(2'000'000, QLatin1Char('a'))).isEmpty());
}

QTEST_APPLESS_MAIN(tst_MarkupReader)
#include "tst_markupreader.moc"
