// SPDX-License-Identifier: MIT
// The preview: what each tag and attribute renders as, the page's colours, entities, broken and
// half-typed tags, pictures (a missing one, a hostile one), the map from the source to the preview
// and back, the window of a large article that follows the caret, the pane (its updates, its
// place, its clicks, what screen readers read) and the printed proof.
#include "ArticleStructure.h"
#include "PreviewImages.h"
#include "PreviewPane.h"
#include "PreviewRendering.h"
#include "PreviewWindow.h"
#include "PrintProof.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QToolTip>

using namespace Preview;

namespace {

QStringList linesOf(const QString &text)
{
    return text.split(QLatin1Char('\n'));
}

// Goes from source text to a finished rendering in one call, for the tests that need no pane. The
// default RenderRange covers the whole article. Without an image cache and a folder the call suits
// sources with no pictures; the picture tests pass both, and must keep the cache and the folder
// alive for the length of the call.
Rendering render(const QString &source, Page page = Page::Dark, ImageCache *images = nullptr,
                 const QString &folder = {})
{
    RenderOptions options;
    options.page = page;
    options.images = images;
    options.articleFolder = folder;
    return renderArticle(linesOf(source), RenderRange{}, options);
}

// The document's text with its line separators as "|" and its blocks as "\n".
QString textOf(const QTextDocument &document)
{
    // The raw text keeps the separators apart. toPlainText turns line separators, block ends and
    // frame marks alike into "\n", and a test could then no longer tell a <br> from a new block.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar(0xfdd0), QLatin1Char('\n')); // a frame's start and end
    text.replace(QChar(0xfdd1), QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('|'));
    // A picture takes one character in a document, so "# after" means a picture, a blank and a
    // word. A "#" written in the source would look the same, so the sources compared this way hold
    // none.
    text.replace(QChar::ObjectReplacementCharacter, QLatin1Char('#'));
    return text;
}

// The format of the first character of the first occurrence of the word.
QTextCharFormat formatOf(const QTextDocument &document, const QString &word)
{
    // The search ignores case, matches inside longer words and stops at the first hit. A test has
    // to choose a word whose first occurrence is the one it means. An empty word finds nothing and
    // gives a default format.
    const QTextCursor found = document.find(word);
    if (found.isNull())
        return {};
    QTextCursor cursor(found);
    // charFormat() describes the character before the cursor, so the cursor is put just behind the
    // word's first letter. For a word that starts at position 5 it stands at 6 and reads the
    // format of the character at 5; at 5 it could read what precedes the word.
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// Alignment, indents and margins belong to the whole block, so it does not matter where in the
// paragraph the word stands. A word that is not found gives a default format, whose indents and
// margins read as 0.
QTextBlockFormat blockOf(const QTextDocument &document, const QString &word)
{
    const QTextCursor found = document.find(word);
    return found.isNull() ? QTextBlockFormat() : found.block().blockFormat();
}

// The checksum that closes a PNG chunk, worked out bit by bit without a table. It starts with all
// bits set and returns the complement, as the PNG format asks; leaving out either step would make
// the chunks built below invalid.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast keeps the byte in the range 0 to 255. Where char is signed, 0x89 would
        // otherwise widen to 0xffffff89 and disturb the upper 24 bits too.
        crc ^= quint8(byte);
        // One step for each bit of the byte. The subtraction makes a mask out of the lowest bit: 0
        // - 1 wraps to 0xffffffff and lets the polynomial through, 0 - 0 stays 0 and leaves a
        // plain shift.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first, so the shifts run 24, 16, 8, 0: the length
// 13 becomes 00 00 00 0d. Lengths, sizes and checksums of the chunks go through here.
void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// BMP stores its numbers with the lowest byte first and in fields of two widths. 54 in 4 bytes
// becomes 36 00 00 00, and 24 in 2 bytes becomes 18 00. The size must not exceed 4, as a shift by
// 32 or more is undefined for a 32-bit value.
void appendLittleEndian(QByteArray &bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// A PNG whose header claims the size, with a few bytes of pixels that cannot fill it.
QByteArray hostilePng(quint32 width, quint32 height)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The chunk's type and its data share one array because the checksum covers both, while the
    // length written before them counts the data alone: 4 bytes of width, 4 of height and 5 of
    // settings make the 13 below.
    QByteArray header("IHDR");
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // Eight bits a channel, colour with alpha, then the standard compression and filter and no
    // interlacing. That is 4 bytes a pixel, so a claimed 100,000 x 100,000 asks for 40,000,000,000
    // bytes.
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    appendBigEndian(bytes, 13);
    bytes.append(header);
    // The checksum is a true one, so the header is well formed and a reader has to judge the size
    // it claims instead of stopping at a damaged chunk.
    appendBigEndian(bytes, crc32(header));
    // The length is given because the bytes contain zeros, at the first of which a constructor
    // without a length would stop. 4 bytes of type and 9 of data make 13; the next line takes the
    // type off again and writes 9 as the chunk's length.
    QByteArray data("IDAT\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 13);
    appendBigEndian(bytes, quint32(data.size() - 4));
    bytes.append(data);
    appendBigEndian(bytes, crc32(data));
    QByteArray end("IEND");
    // The closing chunk has no data, so its length is 0, but it still carries a checksum, taken
    // over its type alone.
    appendBigEndian(bytes, 0);
    bytes.append(end);
    appendBigEndian(bytes, crc32(end));
    return bytes;
}

// A BMP whose header claims the size, with no pixels at all.
QByteArray hostileBmp(quint32 width, quint32 height)
{
    QByteArray bytes("BM");
    // The file's own size: 14 bytes of file header and 40 of picture header. The second 54 is the
    // offset at which the pixels should begin, which here is the very end of the file.
    appendLittleEndian(bytes, 54, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 54, 4);
    appendLittleEndian(bytes, 40, 4);
    appendLittleEndian(bytes, width, 4);
    appendLittleEndian(bytes, height, 4);
    // One colour plane, then 24 bits a pixel without compression. A row of 100,000 pixels would
    // take 300,000 bytes, and 100,000 such rows 30,000,000,000, against a file of 54 bytes.
    appendLittleEndian(bytes, 1, 2);
    appendLittleEndian(bytes, 24, 2);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 2835, 4);
    appendLittleEndian(bytes, 2835, 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, 0, 4);
    return bytes;
}

// Succeeds if the file could be opened and took every byte. An existing file is emptied first, as
// WriteOnly truncates. The file is closed when the function returns, so the code under test can
// open it straight away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Counts the pages from the file itself, as a check that does not rest on the number exportPdf
// reports. A file that cannot be opened gives -1, which no real count equals.
int pdfPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so the binary streams inside a PDF pass through
    // without decoding errors and the names between them stay searchable.
    const QString text = QString::fromLatin1(file.readAll());
    // The last character class keeps the page tree out of the count: "/Type /Page" followed by a
    // line break matches, "/Type /Pages" does not. At least one character has to follow "Page" for
    // a match.
    return int(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// A long article of paragraphs, with a table now and then, of about the given size.
QStringList largeArticle(qsizetype bytes)
{
    // The size is measured after whole paragraphs, so the result ends with a complete paragraph,
    // at or a little past the size asked for. The header line is added before the loop, so a size
    // of 0 gives that line alone.
    QStringList lines;
    lines.append(QStringLiteral("<article scheme=default title=\"Long\">"));
    qsizetype size = 0;
    int paragraph = 0;
    while (size < bytes) {
        lines.append(QStringLiteral("<p fl=0 spacing=0 align=l>"));
        for (int i = 0; i < 4; ++i)
            lines.append(
                QStringLiteral("Paragraph %1 line %2 holds <b>bold</b> words of prose.").arg(paragraph).arg(i));
        // One paragraph in ten, the numbers 5, 15, 25 and so on, also holds a table of one cell.
        // The windows cut from this article so meet tables as well as prose.
        if (paragraph % 10 == 5) {
            lines.append(QStringLiteral("<table width=0 border=FFFFFF>"));
            lines.append(QStringLiteral("<row height=0><cell width=0 br>Cell %1").arg(paragraph));
            lines.append(QStringLiteral("</table>"));
        }
        ++paragraph;
        size = textBytes(lines);
    }
    return lines;
}

// Two documents alike in their text and every format, the names of their pictures aside.
QString differenceBetween(const QTextDocument &shown, const QTextDocument &fresh)
{
    // Comparing the raw text first settles more than the words: it contains the separators of
    // blocks and the marks of frames and cells. Once it is equal, both documents have the same
    // blocks in the same places, and the loop below can walk them side by side.
    if (shown.toRawText() != fresh.toRawText())
        return QStringLiteral("text: \"%1\" against \"%2\"").arg(shown.toRawText(), fresh.toRawText());
    QTextBlock a = shown.begin();
    QTextBlock b = fresh.begin();
    for (; a.isValid() && b.isValid(); a = a.next(), b = b.next()) {
        if (a.blockFormat() != b.blockFormat())
            return QStringLiteral("the block format of \"%1\"").arg(a.text());
        auto i = a.begin();
        auto j = b.begin();
        for (; !i.atEnd() && !j.atEnd(); ++i, ++j) {
            // The formats are taken as copies, so clearing a property leaves both documents as
            // they are. The name is the key under which a document keeps a picture and may differ
            // between two builds that look alike; width, height and the other properties still
            // count.
            QTextCharFormat x = i.fragment().charFormat();
            QTextCharFormat y = j.fragment().charFormat();
            x.clearProperty(QTextFormat::ImageName);
            y.clearProperty(QTextFormat::ImageName);
            if (i.fragment().text() != j.fragment().text() || x != y)
                return QStringLiteral("the fragment \"%1\"").arg(i.fragment().text());
        }
        if (i.atEnd() != j.atEnd())
            return QStringLiteral("the fragments of \"%1\"").arg(a.text());
    }
    return {};
}

// What differs between a rendering shown (built in parts) and a whole build of the same lines.
QString renderingDifference(const Rendering &shown, const Rendering &fresh)
{
    // Gives an empty string when the two agree, otherwise a short name for the first difference
    // met. The text and formats come first: once they agree, a difference further down lies in the
    // bookkeeping that clicks, links and the caret rest on.
    const QString text = differenceBetween(*shown.document, *fresh.document);
    if (!text.isEmpty())
        return text;
    const auto &a = shown.map.pieces();
    const auto &b = fresh.map.pieces();
    // The sizes are compared before the elements here and for the lists below, because each loop
    // counts by one list and indexes both.
    if (a.size() != b.size())
        return QStringLiteral("%1 pieces against %2").arg(a.size()).arg(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A piece ties a stretch of the document to a stretch of the source. After a change higher
        // up, the text can be right while these numbers still hold their old values: one line
        // inserted above has to raise source.line by 1 in the pieces below it.
        if (a[i].documentStart != b[i].documentStart || a[i].documentLength != b[i].documentLength ||
            a[i].source != b[i].source || a[i].sourceLength != b[i].sourceLength)
            return QStringLiteral("piece %1 (line %2)").arg(i).arg(b[i].source.line);
    }
    if (shown.links.size() != fresh.links.size())
        return QStringLiteral("the links");
    for (std::size_t i = 0; i < fresh.links.size(); ++i) {
        if (shown.links[i].documentStart != fresh.links[i].documentStart ||
            shown.links[i].documentEnd != fresh.links[i].documentEnd || shown.links[i].tag != fresh.links[i].tag)
            return QStringLiteral("link %1").arg(i);
    }
    if (shown.cells.size() != fresh.cells.size())
        return QStringLiteral("the cells");
    for (std::size_t i = 0; i < fresh.cells.size(); ++i) {
        if (shown.cells[i].documentStart != fresh.cells[i].documentStart || shown.cells[i].tag != fresh.cells[i].tag)
            return QStringLiteral("cell %1").arg(i);
    }
    if (shown.paragraphStarts.size() != fresh.paragraphStarts.size())
        return QStringLiteral("the paragraphs' starts");
    for (std::size_t i = 0; i < fresh.paragraphStarts.size(); ++i) {
        if (shown.paragraphStarts[i].line != fresh.paragraphStarts[i].line ||
            shown.paragraphStarts[i].documentStart != fresh.paragraphStarts[i].documentStart)
            return QStringLiteral("paragraph start %1").arg(i);
    }
    // The line after the last one rendered, counted from 0. For a whole article of 12 lines it is
    // 12.
    if (shown.endLine != fresh.endLine)
        return QStringLiteral("the last line");
    return {};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is no test of its own: it fills the table of rows for which the slot of the same name is
// then run. The class has no fields, so a test builds its article, structure, cache and pane
// itself, depends on no other and can be run alone.
class tst_Preview : public QObject
{
    Q_OBJECT

private slots:
    void shownText_data();
    void shownText();
    void characterFormats_data();
    void characterFormats();
    void paragraphs_data();
    void paragraphs();
    void pageColours_data();
    void pageColours();
    void rulesBreaksAndGaps();
    void tables();
    void tableOpenBeforeTheRange();
    void links_data();
    void links();
    void pictures_data();
    void pictures();
    void hostilePictures_data();
    void hostilePictures();
    void allocationLimitStopsWhatTheHeaderAllows();
    void picturesAreKeptUntilTheFileChanges();
    void imagemapAreasAreOutlined();
    void sourceToPreviewAndBack_data();
    void sourceToPreviewAndBack();
    void clickTargets_data();
    void clickTargets();
    void windowOfALargeArticle();
    void windowKeepsATableWhole();
    void paneShowsTheArticleAndItsChanges();
    void paneBuildsOnceForABurstOfChanges();
    void paneBuildsAChangedParagraphAlone_data();
    void paneBuildsAChangedParagraphAlone();
    void paneBuiltInPartsIsBuiltWhole();
    void paneKeepsItsPlace();
    void paneWindowFollowsTheCaret();
    void paneClickTellsTheSource();
    void paneHoverShowsTheLinksSelectedColour();
    void paneIsReadByScreenReaders();
    void pdfExport_data();
    void pdfExport();
    void pdfExportToAMissingFolderWritesNothing();
};

// The expected texts are written in textOf's notation: "|" for a line break within a block, "\n"
// for a new block.
void tst_Preview::shownText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");

    QTest::newRow("prose") << "Plain words"
                           << "Plain words";
    QTest::newRow("source line breaks are blanks") << "one\ntwo\nthree"
                                                   << "one two three";
    QTest::newRow("blanks collapse") << "a    b\t c"
                                     << "a b c";
    // The line break in the source after <br> adds nothing. If it became a blank as it does
    // between prose lines, the result would be "one| two".
    QTest::newRow("br breaks the line") << "one<br>\ntwo"
                                        << "one|two";
    // Entities are decoded in a single pass. "&amp;amp;" becomes "&amp;", and that result is not
    // decoded a second time into "&".
    QTest::newRow("entities") << "&lt;b&gt; &quot;x&quot; &amp;amp;"
                              << "<b> \"x\" &amp;";
    // Two ways of not being an entity: a name that is not known, and a known name without its
    // semicolon. Both stay as they were typed.
    QTest::newRow("unknown entity stays") << "&nbsp;&lt"
                                          << "&nbsp;&lt";
    QTest::newRow("pairs leave their text") << "<b>bold</b> <i>it</i> <u>un</u>"
                                            << "bold it un";
    // Inside <pre> the line break of the source is kept as a break within the block, and runs of
    // blanks are not collapsed. The element is a block of its own, so the text before and after it
    // is set apart.
    QTest::newRow("pre keeps blanks and breaks") << "x<pre>a  b\n  c</pre>y"
                                                 << "x\na  b|  c\ny";
    QTest::newRow("center is a block of its own") << "before<center>mid</center>after"
                                                  << "before\nmid\nafter";
    QTest::newRow("paragraphs are blocks") << "<p fl=0 spacing=0 align=l>\nfirst\n<p>\nsecond"
                                           << "first\nsecond";
    QTest::newRow("header title and author")
        << "<article scheme=default title=\"Spring News\" author=\"J. Smith\">\nText"
        << "Spring News\nJ. Smith\nText";
    QTest::newRow("header without title") << "<article scheme=default>\nText"
                                          << "Text";
    QTest::newRow("broken tag shown raw") << "a <b bold"
                                          << "a <b bold";
    QTest::newRow("half-typed tag at the end") << "words <fo"
                                               << "words <fo";
    // A second "<" before any ">" ends the broken tag there. "<b" is shown as text, and the <i>
    // pair that follows is read as usual and vanishes from the text.
    QTest::newRow("tag cut by another") << "x <b <i>y</i>"
                                        << "x <b y";
    QTest::newRow("unknown tag shown raw") << "a <blink>b"
                                           << "a <blink>b";
    QTest::newRow("closing tag that closes nothing") << "a</b> b"
                                                     << "a</b> b";
    // The end of a line does not close a pair, and a pair that is still open at the end of the
    // article is not taken for a broken tag.
    QTest::newRow("pair never closed runs on") << "<b>bold\nstill"
                                               << "bold still";
    QTest::newRow("closing of a single tag shown raw") << "a</br>"
                                                       << "a</br>";
    // One empty line goes in, and one block without text comes out.
    QTest::newRow("empty article") << ""
                                   << "";
}

void tst_Preview::shownText()
{
    QFETCH(QString, source);
    QFETCH(QString, shown);
    const Rendering rendering = render(source);
    QCOMPARE(textOf(*rendering.document), shown);
}

void tst_Preview::characterFormats_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    // 0 is what intProperty returns for a property that is not set, so it stands for text that
    // leaves the size to the page.
    QTest::addColumn<int>("pixelSize"); // 0: the page's own
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("fixedPitch");
    QTest::addColumn<bool>("raw");

    QTest::newRow("plain") << "word"
                           << "word" << false << false << false << 0 << "#ffffff" << false << false;
    QTest::newRow("bold") << "<b>word</b>"
                          << "word" << true << false << false << 0 << "#ffffff" << false << false;
    QTest::newRow("italics") << "<i>word</i>"
                             << "word" << false << true << false << 0 << "#ffffff" << false << false;
    QTest::newRow("underlined") << "<u>word</u>"
                                << "word" << false << false << true << 0 << "#ffffff" << false << false;
    // The <b> is opened on the line before the word, so open pairs have to be carried from one
    // line to the next and added up.
    QTest::newRow("nested across lines") << "<b>a\n<i>word</i></b>"
                                         << "word" << true << true << false << 0 << "#ffffff" << false << false;
    QTest::newRow("closed pair ends") << "<b>a</b> word"
                                      << "word" << false << false << false << 0 << "#ffffff" << false << false;
    // </b> closes the <b>, although <i> was opened after it, and leaves <i> open. The word is
    // therefore italic and no longer bold, which a strict stack of tags would get wrong.
    QTest::newRow("closed out of order") << "<b><i>a</b> word</i>"
                                         << "word" << false << true << false << 0 << "#ffffff" << false << false;
    QTest::newRow("pre") << "<pre>word</pre>"
                         << "word" << false << false << false << 0 << "#ffffff" << true << false;
    QTest::newRow("font height and colour") << "<font style=Default height=20 col=FF8000>word</font>"
                                            << "word" << false << false << false << 20 << "#ff8000" << false << false;
    QTest::newRow("font style code") << "<font style=code>word</font>"
                                     << "word" << false << false << false << 0 << "#ffffff" << true << false;
    QTest::newRow("font style s1") << "<font style=s1>word</font>"
                                   << "word" << true << false << false << 0 << "#ffffff" << false << false;
    QTest::newRow("font style comment") << "<font style=comment>word</font>"
                                        << "word" << false << true << false << 0 << "#ffffff" << false << false;
    // A colour that cannot be read counts as none given, so the word takes the page's text colour
    // instead of an invalid one.
    QTest::newRow("font colour not a colour") << "<font col=zz>word</font>"
                                              << "word" << false << false << false << 0 << "#ffffff" << false << false;
    QTest::newRow("font closed") << "<font height=30>a</font>word"
                                 << "word" << false << false << false << 0 << "#ffffff" << false << false;
    // An empty colour tells the test to leave the colour unchecked. What counts for this row is
    // the mark that sets raw tags apart.
    QTest::newRow("broken tag marked") << "a <b word"
                                       << "<b" << false << false << false << 0 << "" << false << true;
    // A broken tag reaches no further than the end of its line. The word on the next line carries
    // no raw mark and is still in the <i> that was opened before the broken tag.
    QTest::newRow("text after a broken tag as usual")
        << "<i>a <b\nword</i>"
        << "word" << false << true << false << 0 << "#ffffff" << false << false;
    // The title is an attribute of the tag and not text of the article. The renderer writes it out
    // as a heading of its own, bold and 28 pixels high.
    QTest::newRow("header title") << "<article title=\"Big\">"
                                  << "Big" << true << false << false << 28 << "#ffffff" << false << false;
}

void tst_Preview::characterFormats()
{
    QFETCH(QString, source);
    QFETCH(QString, word);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(int, pixelSize);
    QFETCH(QString, colour);
    QFETCH(bool, fixedPitch);
    QFETCH(bool, raw);

    const Rendering rendering = render(source);
    const QTextCharFormat format = formatOf(*rendering.document, word);
    // A word that is not found would leave a default format, and the comparisons below would then
    // fail for a reason hard to see, or even hold. This check fails first and prints what was
    // shown instead.
    QVERIFY2(!rendering.document->find(word).isNull(), qPrintable(textOf(*rendering.document)));
    QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    // For raw text the row's underline value is not looked at; the mark compared at the end is
    // what decides there.
    if (!raw)
        QCOMPARE(format.fontUnderline(), underline);
    QCOMPARE(format.intProperty(QTextFormat::FontPixelSize), pixelSize);
    if (!colour.isEmpty())
        QCOMPARE(format.foreground().color().name(), colour);
    QCOMPARE(format.fontFixedPitch(), fixedPitch);
    // The renderer's own property, stored in the format beside Qt's. A format without it reads as
    // false, so ordinary text needs no entry.
    QCOMPARE(format.boolProperty(Property::RawTag), raw);
}

void tst_Preview::paragraphs_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("textIndent");
    QTest::addColumn<int>("leftMargin");
    QTest::addColumn<int>("topMargin");
    QTest::addColumn<int>("alignment");

    QTest::newRow("defaults") << "<p fl=0 spacing=0 align=l>\nword"
                              << "word" << 0 << 0 << 0 << int(Qt::AlignLeft);
    // fl becomes the indent of the first line and spacing the space above the paragraph. The two
    // numbers differ, so an exchange of the two would show.
    QTest::newRow("first line indent") << "<p fl=20 spacing=8 align=l>\nword"
                                       << "word" << 20 << 0 << 8 << int(Qt::AlignLeft);
    // A negative indent is balanced by a left margin of the same size. The first line starts at 15
    // - 15 = 0 and the following ones at 15, so the text hangs and its first line does not run off
    // the left edge.
    QTest::newRow("negative indent hangs") << "<p fl=-15>\nword"
                                           << "word" << -15 << 15 << 0 << int(Qt::AlignLeft);
    QTest::newRow("right") << "<p align=r>\nword"
                           << "word" << 0 << 0 << 0 << int(Qt::AlignRight);
    QTest::newRow("centre") << "<p align=c>\nword"
                            << "word" << 0 << 0 << 0 << int(Qt::AlignHCenter);
    QTest::newRow("justified") << "<p align=j>\nword"
                               << "word" << 0 << 0 << 0 << int(Qt::AlignJustify);
    QTest::newRow("no attributes") << "<p>\nword"
                                   << "word" << 0 << 0 << 0 << int(Qt::AlignLeft);
    // Two values that are not taken over: a word in place of a number, and a negative spacing.
    // Both give 0. A negative number is refused for spacing alone, as the row above accepts one
    // for fl.
    QTest::newRow("unreadable numbers") << "<p fl=abc spacing=-5>\nword"
                                        << "word" << 0 << 0 << 0 << int(Qt::AlignLeft);
    QTest::newRow("center tag") << "<center>\nword\n</center>"
                                << "word" << 0 << 0 << 0 << int(Qt::AlignHCenter);
    // <center> overrides the alignment for its own block. After </center> the paragraph's
    // alignment holds again, right here, and not the default.
    QTest::newRow("after center the paragraph's") << "<p align=r>\n<center>a</center>word"
                                                  << "word" << 0 << 0 << 0 << int(Qt::AlignRight);
    // A <p> starts from the defaults. It takes neither the indent nor the alignment of the
    // paragraph before it.
    QTest::newRow("next paragraph resets") << "<p fl=20 align=c>\na\n<p>\nword"
                                           << "word" << 0 << 0 << 0 << int(Qt::AlignLeft);
}

void tst_Preview::paragraphs()
{
    QFETCH(QString, source);
    QFETCH(QString, word);
    QFETCH(int, textIndent);
    QFETCH(int, leftMargin);
    QFETCH(int, topMargin);
    QFETCH(int, alignment);

    const Rendering rendering = render(source);
    const QTextBlockFormat format = blockOf(*rendering.document, word);
    QCOMPARE(int(format.textIndent()), textIndent);
    QCOMPARE(int(format.leftMargin()), leftMargin);
    QCOMPARE(int(format.topMargin()), topMargin);
    // The mask leaves out the vertical flags. A block whose alignment was not set reads as left,
    // which is why the rows without an align attribute expect AlignLeft.
    QCOMPARE(int(format.alignment() & Qt::AlignHorizontal_Mask), alignment);
}

void tst_Preview::pageColours_data()
{
    // The page is carried through the table as a plain number and turned back into a Page by the
    // test.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("colour");

    QTest::newRow("dark: white text") << int(Page::Dark) << "word"
                                      << "word"
                                      << "#ffffff";
    QTest::newRow("light: black text") << int(Page::Light) << "word"
                                       << "word"
                                       << "#000000";
    QTest::newRow("dark: colour as written") << int(Page::Dark) << "<font col=3366FF>word</font>"
                                             << "word"
                                             << "#3366ff";
    QTest::newRow("light: white font turns black") << int(Page::Light) << "<font col=FFFFFF>word</font>"
                                                   << "word"
                                                   << "#000000";
    // The hue stays at 60 degrees while the lightness changes sides. FFFF80 has a lightness of
    // about 192 out of 255 and 7e7e00 one of 63, and 192 + 63 = 255. By the same mirroring, white
    // in the row above becomes black.
    QTest::newRow("light: a colour keeps its hue") << int(Page::Light) << "<font col=FFFF80>word</font>"
                                                   << "word"
                                                   << "#7e7e00";
}

void tst_Preview::pageColours()
{
    QFETCH(int, page);
    QFETCH(QString, source);
    QFETCH(QString, word);
    QFETCH(QString, colour);

    const Rendering rendering = render(source, Page(page));
    QCOMPARE(formatOf(*rendering.document, word).foreground().color().name(), colour);
    // The background belongs to the document's root frame, so it covers the whole page and not
    // just the lines with text.
    const QColor background = rendering.document->rootFrame()->frameFormat().background().color();
    QCOMPARE(background, pageBackground(Page(page)));
    // The comparison above would hold for any colour, as long as the renderer and pageBackground
    // agree. This one checks that the dark page is in fact dark and the light one light.
    QVERIFY(page == int(Page::Dark) ? background.lightness() < 64 : background.lightness() > 200);
}

// Covers the tags that put something other than words on the page. The article holds two <br>, two
// <hr>, one <brs> and one <space>, so the counts below also show that none of them is taken for
// another.
void tst_Preview::rulesBreaksAndGaps()
{
    const Rendering rendering = render(QStringLiteral("a<br>\n<hr col=FF0000>\n<br>b\n<brs>\nc<space width=30>d\n"
                                                      "<hr>\ne"));
    const QTextDocument &document = *rendering.document;
    int rules = 0;
    int softBreaks = 0;
    QList<QColor> colours;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A rule is a block of its own, known by this property. Qt draws the line because of the
        // ruler width checked below, and the colour is kept beside it in the renderer's own
        // property.
        if (format.hasProperty(Property::RuleColour)) {
            ++rules;
            colours.append(qvariant_cast<QColor>(format.property(Property::RuleColour)));
            QVERIFY(format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
        }
        if (format.boolProperty(Property::SoftBreak))
            ++softBreaks;
    }
    // The counts come before colours.at(0) and at(1), since a failed comparison leaves the test
    // and keeps the indexes within the list. The blocks are walked in the order of the document,
    // so the red rule is the first.
    QCOMPARE(rules, 2);
    QCOMPARE(colours.at(0), QColor(0xff, 0, 0));
    QCOMPARE(colours.at(1), QColor(Qt::white)); // the dialog's default, white
    QCOMPARE(softBreaks, 1);

    // The gap is a picture of that width and nothing to read.
    const QTextCursor c = document.find(QStringLiteral("c"));
    QTextCursor gap(c);
    // The end of the selection lies between the letter and the gap. One further, the cursor stands
    // behind the gap's single character, which is the one charFormat() then describes.
    gap.setPosition(c.selectionEnd() + 1);
    QVERIFY(gap.charFormat().isImageFormat());
    QCOMPARE(int(gap.charFormat().toImageFormat().width()), 30);

    // For the proof, a soft break starts a page.
    RenderOptions options;
    options.pageBreaksAtSoftBreaks = true;
    const Rendering proof = renderArticle(linesOf(QStringLiteral("a\n<brs>\nb")), RenderRange{}, options);
    QCOMPARE(blockOf(*proof.document, QStringLiteral("b")).pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    QCOMPARE(blockOf(*rendering.document, QStringLiteral("c")).pageBreakPolicy(), QTextFormat::PageBreak_Auto);
}

void tst_Preview::tables()
{
    // The values are all different, so a mix-up would show: hspacing 3 becomes the cell spacing,
    // vspacing 4 the cell padding and outspacing 5 the margin. The second row has one cell less
    // than the first.
    const QString source = QStringLiteral("<table width=400 border=FF0000 shadow=FFFFFF hspacing=3 vspacing=4 "
                                          "outspacing=5>\n"
                                          "<row height=30><cell width=100 br>one<cell width=0 br>two\n"
                                          "<row height=0><cell width=0 br>three\n"
                                          "</table>after");
    const Rendering rendering = render(source);
    const QTextDocument &document = *rendering.document;
    const QTextCursor one = document.find(QStringLiteral("one"));
    QTextTable *table = one.currentTable();
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    // The widest row decides the number of columns. The second row fills column 0 and leaves
    // column 1 empty.
    QCOMPARE(table->columns(), 2);
    const QTextTableFormat format = table->format();
    QCOMPARE(format.width(), QTextLength(QTextLength::FixedLength, 400));
    QCOMPARE(format.border(), 1.0);
    QCOMPARE(format.borderBrush().color(), QColor(0xff, 0, 0));
    QCOMPARE(format.cellSpacing(), 3.0);
    QCOMPARE(format.cellPadding(), 4.0);
    QCOMPARE(format.margin(), 5.0);
    QCOMPARE(format.columnWidthConstraints().at(0), QTextLength(QTextLength::FixedLength, 100));
    // A cell width of 0 means no fixed width: the column stays variable, and the table's 400 is
    // shared out around the 100 of the first column.
    QCOMPARE(format.columnWidthConstraints().at(1).type(), QTextLength::VariableLength);
    QCOMPARE(table->cellAt(one).row(), 0);
    QCOMPARE(table->cellAt(one).column(), 0);
    const QTextCursor two = document.find(QStringLiteral("two"));
    QCOMPARE(table->cellAt(two).column(), 1);
    const QTextCursor three = document.find(QStringLiteral("three"));
    // Placing the third cell in row 1, column 0 shows that <row> starts a new line of the table,
    // rather than the cells filling up one after another.
    QCOMPARE(table->cellAt(three).row(), 1);
    QCOMPARE(table->cellAt(three).column(), 0);
    // The row's height as the least height of its lines.
    QCOMPARE(one.block().blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
    QCOMPARE(int(one.block().blockFormat().lineHeight()), 30);
    // The text after the table is outside it.
    QVERIFY(!document.find(QStringLiteral("after")).currentTable());

    // Without a border attribute, no border; a table never closed still shows its cells.
    const Rendering open = render(QStringLiteral("<table>\n<cell width=0 br>x<cell width=0 br>y"));
    // This table has no <row> and no </table>. Its cells still open a row, and the end of the
    // article ends the table.
    QTextTable *openTable = open.document->find(QStringLiteral("y")).currentTable();
    QVERIFY(openTable);
    QCOMPARE(openTable->format().border(), 0.0);
    QCOMPARE(openTable->columns(), 2);
    // Rows and cells outside a table are shown raw.
    const Rendering stray = render(QStringLiteral("<cell width=0 br>x"));
    QVERIFY(formatOf(*stray.document, QStringLiteral("<cell")).boolProperty(Property::RawTag));
}

void tst_Preview::tableOpenBeforeTheRange()
{
    const QStringList lines = linesOf(QStringLiteral("<table border=00FF00>\n<row height=0><cell width=0 br>a\n"
                                                     "<row height=0><cell width=0 br><b>b\nc</b>\n</table>\nd"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    RenderRange range;
    range.firstLine = 3;
    range.openAtStart = structure.openAt(3);
    QCOMPARE(range.openAtStart.size(), 2);
    const Rendering rendering = renderArticle(lines, range, RenderOptions{});
    // With the block ends and frame marks taken out, what remains is the words. That neither "a"
    // nor "b" is among them shows that the lines before the range lend their formats and not their
    // text.
    QCOMPARE(textOf(*rendering.document).remove(QLatin1Char('\n')), QStringLiteral("c d"));
    const QTextCursor c = rendering.document->find(QStringLiteral("c"));
    QVERIFY(c.currentTable());
    QCOMPARE(c.currentTable()->format().borderBrush().color(), QColor(0, 0xff, 0));
    QVERIFY(formatOf(*rendering.document, QStringLiteral("c")).fontWeight() >= QFont::Bold);
    QVERIFY(!rendering.document->find(QStringLiteral("d")).currentTable());
}

void tst_Preview::links_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("selectedColour");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("article") << "<link article=news2 color=FFFF00 selcolor=00FF00 viscolor=FFFFFF>Next</link>"
                             << "#ffff00"
                             << "#00ff00"
                             << "Opens the article news2";
    // A description comes first in the tool tip, and what the link does follows on a line of its
    // own. Without a description the tip is that second part alone, as in the row above.
    QTest::newRow("go back") << "<link command=b desc=\"Back home\" color=FFFFFF selcolor=FFFFFF>Next</link>"
                             << "#ffffff"
                             << "#ffffff"
                             << "Back home\nGoes back to the page before";
    QTest::newRow("external") << "<link command=e param=http://www.example.org desc=Our site color=FFFFFF>Next</link>"
                              << "#ffffff"
                              << "#ffffff"
                              << "Our site\nRuns the external action http://www.example.org";
    // The same command as in the row above, but a parameter beginning with mailto: is worded as an
    // e-mail. The tag gives no colours, so both fall back to white.
    QTest::newRow("mail") << "<link command=e param=mailto:ed@example.org>Next</link>"
                          << "#ffffff"
                          << "#ffffff"
                          << "Writes an e-mail to ed@example.org";
    QTest::newRow("no article named") << "<link color=FFFFFF>Next</link>"
                                      << "#ffffff"
                                      << "#ffffff"
                                      << "Opens no article: it names none";
    // A link without its closing tag is still a link. The test reads its end and the text after it
    // in the rows that have a </link> and passes over both here.
    QTest::newRow("never closed") << "<link article=a color=FF0000>Next"
                                  << "#ff0000"
                                  << "#ffffff"
                                  << "Opens the article a";
}

void tst_Preview::links()
{
    QFETCH(QString, source);
    QFETCH(QString, colour);
    QFETCH(QString, selectedColour);
    QFETCH(QString, toolTip);

    // The added word stands outside a closed link, so the test can check that the link stops at
    // its closing tag. There has to be exactly one link, as front() is read next.
    const Rendering rendering = render(source + QStringLiteral(" after"));
    QCOMPARE(rendering.links.size(), std::size_t(1));
    const LinkTarget &link = rendering.links.front();
    const QTextCharFormat format = formatOf(*rendering.document, QStringLiteral("Next"));
    QVERIFY(format.isAnchor());
    QCOMPARE(format.foreground().color().name(), colour);
    QCOMPARE(link.selectedColour.name(), selectedColour);
    QCOMPARE(link.toolTip, toolTip);
    QCOMPARE(format.toolTip(), toolTip);
    QCOMPARE(link.tag, (SourcePosition{0, 0}));
    const QTextCursor next = rendering.document->find(QStringLiteral("Next"));
    // The range is counted in positions of the document, with the end just behind the last letter,
    // the same way as a cursor's selection. The pane can so find the link under the mouse without
    // looking at the source.
    QCOMPARE(link.documentStart, next.selectionStart());
    if (source.contains(QLatin1String("</link>"))) {
        QCOMPARE(link.documentEnd, next.selectionEnd());
        QVERIFY(!formatOf(*rendering.document, QStringLiteral("after")).isAnchor());
    }
}

void tst_Preview::pictures_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("shown");
    // Floating pictures sit in a frame of their own. An inline picture that can be shown is a
    // character of the text and has no frame at all.
    QTest::addColumn<int>("position"); // of its frame; -1 inline
    QTest::addColumn<QString>("margins");
    QTest::addColumn<QString>("note");

    QTest::newRow("bottom, inline") << "<image file=red.png align=b left=0 top=0 right=0 bottom=0>" << true << -1 << ""
                                    << "";
    QTest::newRow("left floats") << "<image file=red.png align=l left=1 top=2 right=3 bottom=4>" << true
                                 << int(QTextFrameFormat::FloatLeft) << "1 2 3 4"
                                 << "";
    QTest::newRow("right floats") << "<image file=red.png align=r left=0 top=0 right=0 bottom=0>" << true
                                  << int(QTextFrameFormat::FloatRight) << "0 0 0 0"
                                  << "";
    QTest::newRow("missing file") << "<image file=gone.jpg align=l left=5 top=0 right=0 bottom=0>" << false
                                  << int(QTextFrameFormat::FloatLeft) << "5 0 0 0"
                                  << "not found";
    // Without the picture even an inline tag gets a frame: the box that names the missing file,
    // placed in the flow of the text. So a position is given here, where the same tag with a
    // picture has -1.
    QTest::newRow("missing, inline") << "<image file=gone.jpg align=b>" << false << int(QTextFrameFormat::InFlow)
                                     << "0 0 0 0"
                                     << "not found";
    QTest::newRow("no file named") << "<image align=b>" << false << int(QTextFrameFormat::InFlow) << "0 0 0 0"
                                   << "no file named";
    // This file exists, but its content is plain text whatever its name says. The note has to
    // differ from that of a missing file.
    QTest::newRow("not a picture") << "<image file=text.png align=b>" << false << int(QTextFrameFormat::InFlow)
                                   << "0 0 0 0"
                                   << "cannot be read";
}

void tst_Preview::pictures()
{
    QFETCH(QString, tag);
    QFETCH(bool, shown);
    QFETCH(int, position);
    QFETCH(QString, margins);
    QFETCH(QString, note);

    QTemporaryDir folder;
    // The sides differ, so an exchange of width and height would show in the sizes compared below.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(folder.filePath(QStringLiteral("red.png"))));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("text.png")), "not a picture"));
    ImageCache images;
    const Rendering rendering =
        render(QStringLiteral("a ") + tag + QStringLiteral(" b"), Page::Dark, &images, folder.path());
    const QTextDocument &document = *rendering.document;

    // An article with a single picture has at most one child frame, so the last one seen is that
    // one. It stays null when the picture is inline.
    QTextFrame *frame = nullptr;
    for (QTextFrame *child : document.rootFrame()->childFrames())
        frame = child;
    if (shown) {
        // toPlainText keeps one character for each position of the document, so an index into this
        // string can be used as a document position.
        const int at = int(document.toPlainText().indexOf(QChar::ObjectReplacementCharacter));
        QVERIFY(at >= 0);
        const QTextCharFormat format = formatAt(document, at);
        QVERIFY(format.isImageFormat());
        QCOMPARE(int(format.toImageFormat().width()), 40);
        QCOMPARE(int(format.toImageFormat().height()), 20);
        // The document answers for the picture under the name in its format. Were it not
        // registered there, the cast would give a null image and the size would not match.
        const QImage image =
            qvariant_cast<QImage>(document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name())));
        QCOMPARE(image.size(), QSize(40, 20));
        QCOMPARE(clickTarget(rendering, at), (std::optional<SourcePosition>{SourcePosition{0, 2}}));
    } else {
        QVERIFY(frame);
        // The rows without a missing file search for an empty word, which finds nothing; their
        // format is not looked at. For them the note in the text is the proof.
        const QTextCharFormat name = formatOf(document, tag.contains(QLatin1String("file=gone")) ? "gone.jpg" : "");
        if (tag.contains(QLatin1String("file=gone")))
            QCOMPARE(name.stringProperty(Property::MissingPicture), QStringLiteral("gone.jpg"));
        QVERIFY2(document.toPlainText().contains(note), qPrintable(document.toPlainText()));
        QCOMPARE(frame->frameFormat().border(), 1.0);
    }
    if (position >= 0) {
        QVERIFY(frame);
        const QTextFrameFormat format = frame->frameFormat();
        QCOMPARE(int(format.position()), position);
        // Put together in the order of the row: left, top, right, bottom. A single comparison then
        // shows all four values when one of them is wrong.
        QCOMPARE(QStringLiteral("%1 %2 %3 %4")
                     .arg(format.leftMargin())
                     .arg(format.topMargin())
                     .arg(format.rightMargin())
                     .arg(format.bottomMargin()),
                 margins);
    } else {
        QVERIFY(!frame);
    }
    // Everything else renders as usual.
    QVERIFY(!document.find(QStringLiteral("b")).isNull());
}

void tst_Preview::hostilePictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    // Files of well under 100 bytes that claim pictures of many gigabytes. A loader that reserves
    // memory by the header's word would ask for 40,000,000,000 bytes for the first one.
    QTest::newRow("PNG claiming 100,000 x 100,000") << hostilePng(100000, 100000) << "huge.png";
    QTest::newRow("BMP claiming 100,000 x 100,000") << hostileBmp(100000, 100000) << "huge.bmp";
    // One pixel high, so neither the height nor the length of the file gives a hint. At 4 bytes a
    // pixel a single row already overflows a 32-bit int.
    QTest::newRow("PNG claiming 2^31 - 1 wide") << hostilePng(0x7fffffff, 1) << "wide.png";
}

void tst_Preview::hostilePictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(name), bytes));
    ImageCache images;
    const LoadedImage loaded = images.image(folder.filePath(name));
    // The state is left open: whether the cache refuses by the claimed size or the reader fails on
    // the data, the picture must not come out as loaded. The last check of the test ties the
    // wording to the state.
    QVERIFY(loaded.state != ImageState::Loaded);
    QVERIFY(loaded.image.isNull());
    // A refused picture must not count towards the memory the cache keeps, or useless entries
    // could push out real pictures.
    QCOMPARE(images.memoryUsed(), qsizetype(0));

    // The same cache is now used by the renderer. The refusal has to stay local to the picture:
    // its name appears in the text, and the words after the tag are still there.
    const Rendering rendering =
        render(QStringLiteral("<image file=%1 align=b>after").arg(name), Page::Dark, &images, folder.path());
    const QString text = rendering.document->toPlainText();
    QVERIFY2(text.contains(name), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("after")));
    if (loaded.state == ImageState::TooLarge)
        QVERIFY2(text.contains(QLatin1String("too large to show")), qPrintable(text));
}

void tst_Preview::allocationLimitStopsWhatTheHeaderAllows()
{
    // With no limit of its own on pixels, the reader's allocation limit still refuses the picture.
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("huge.png")), hostilePng(30000, 30000)));
    ImageLimits limits;
    // 30,000 x 30,000 is 900,000,000 pixels and passes this limit. The shown width of 1 << 20, or
    // 1,048,576, lies far above 30,000, so the picture is not scaled down while it is read either.
    limits.maxPixels = std::numeric_limits<qint64>::max();
    limits.maxShownWidth = 1 << 20;
    ImageCache images(limits);
    const LoadedImage loaded = images.image(folder.filePath(QStringLiteral("huge.png")));
    // Unreadable rather than TooLarge shows which check said no: the cache's own limit let the
    // size through, and the reading failed.
    QCOMPARE(loaded.state, ImageState::Unreadable);
    QCOMPARE(images.memoryUsed(), qsizetype(0));
}

void tst_Preview::picturesAreKeptUntilTheFileChanges()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.png"));
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    QVERIFY(small.save(path));
    ImageCache images;
    // Asked for twice, read once: the count of reads below tells a kept picture from one that was
    // read again, which the equal sizes alone could not.
    QCOMPARE(images.image(path).image.size(), QSize(10, 10));
    QCOMPARE(images.image(path).image.size(), QSize(10, 10));
    QCOMPARE(images.readCount(), 1);
    // Changed on disk (another size, and another time): read again.
    QImage larger(30, 12, QImage::Format_RGB32);
    larger.fill(Qt::green);
    QVERIFY(larger.save(path));
    QFile file(path);
    // The file has to be open for its time to be set, and ReadWrite opens it without emptying it.
    // The time is put 10 seconds ahead because two saves in quick succession can get the same time
    // on a file system with coarse time stamps.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(images.image(path).image.size(), QSize(30, 12));
    QCOMPARE(images.readCount(), 2);
    // Wider than shown: scaled down as it is read.
    ImageLimits narrow;
    narrow.maxShownWidth = 15;
    ImageCache scaled(narrow);
    // Scaled from 30 to 15 wide, the height follows from 12 to 6. The size of the source is kept
    // beside the smaller image, so the article can still be told how large the picture really is.
    QCOMPARE(scaled.image(path).image.size(), QSize(15, 6));
    QCOMPARE(scaled.image(path).sourceSize, QSize(30, 12));
    QFile::remove(path);
    // The picture had been read and kept, yet a deleted file is reported as missing: a kept
    // picture does not outlive its file.
    QCOMPARE(images.image(path).state, ImageState::Missing);

    // Past the limit of what is kept, the picture used longest ago goes first.
    ImageLimits tight;
    // Room for three pictures of 100 x 100 at 4 bytes a pixel, 40,000 bytes each and 120,000
    // together. The fourth one must push out another.
    tight.keptBytes = 3 * 100 * 100 * 4;
    ImageCache bounded(tight);
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::gray);
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        paths.append(folder.filePath(QStringLiteral("s%1.png").arg(i)));
        QVERIFY(square.save(paths.last()));
    }
    // Traced from the longest unused to the newest: 0, 1, 2 after three reads; 1, 2, 0 once the
    // first is used again. Picture 3 then pushes out 1 and leaves 2, 0, 3. That makes four reads,
    // so asking for 0 adds none and asking for 1 adds the fifth.
    bounded.image(paths[0]);
    bounded.image(paths[1]);
    bounded.image(paths[2]);
    bounded.image(paths[0]); // used again: now the newest
    bounded.image(paths[3]);
    QCOMPARE(bounded.memoryUsed(), qsizetype(3 * 100 * 100 * 4));
    QCOMPARE(bounded.readCount(), 4);
    bounded.image(paths[0]);
    QCOMPARE(bounded.readCount(), 4); // still kept
    bounded.image(paths[1]);
    QCOMPARE(bounded.readCount(), 5); // it had gone
}

void tst_Preview::imagemapAreasAreOutlined()
{
    QTemporaryDir folder;
    QImage black(50, 50, QImage::Format_RGB32);
    black.fill(Qt::black);
    QVERIFY(black.save(folder.filePath(QStringLiteral("map.png"))));
    ImageCache images;
    // The area starts at 10, 10 and is 20 x 20, within a black picture of 50 x 50. Its colour is
    // the link's selcolor.
    const Rendering rendering = render(QStringLiteral("<imagemap file=map.png align=b>\n"
                                                      "<link article=a selcolor=00FF00 x=10 y=10 width=20 height=20>\n"
                                                      "</imagemap>after"),
                                       Page::Dark, &images, folder.path());
    const QTextDocument &document = *rendering.document;
    const int at = int(document.toPlainText().indexOf(QChar::ObjectReplacementCharacter));
    const QTextImageFormat format = formatAt(document, at).toImageFormat();
    const QImage image = qvariant_cast<QImage>(document.resource(QTextDocument::ImageResource, QUrl(format.name())));
    // One pixel on the corner of the area, one inside it and one outside. The corner has the
    // colour and the other two stay black, so the area is outlined and not filled.
    QCOMPARE(image.pixelColor(10, 10), QColor(0, 0xff, 0));
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::black));
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::black));
    // The area's link is no text link.
    QVERIFY(rendering.links.empty());
    QCOMPARE(textOf(document), QStringLiteral("# after"));
}

void tst_Preview::sourceToPreviewAndBack_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // The mapped position is checked by the text found there and not by its number, so a row does
    // not depend on how many characters the frames of a table take up.
    QTest::addColumn<QString>("shownAround"); // the document's text from the mapped position on
    QTest::addColumn<int>("backLine");
    QTest::addColumn<int>("backColumn");

    QTest::newRow("start of a word") << "one two" << 0 << 4 << "two" << 0 << 4;
    QTest::newRow("inside a word") << "one two" << 0 << 5 << "wo" << 0 << 5;
    // The tag takes columns 0 to 2, so column 4 is the "o" of "bold". The map has to leave the tag
    // out in one direction and add it again in the other.
    QTest::newRow("after a bold tag") << "<b>bold</b> x" << 0 << 4 << "old x" << 0 << 4;
    // A place inside a tag has nothing of its own in the preview, so it leads to the text that
    // follows. Going back gives column 3, where that text starts, and not the column 1 it came
    // from.
    QTest::newRow("in a tag: at what follows") << "<b>bold</b>" << 0 << 1 << "bold" << 0 << 3;
    QTest::newRow("second line") << "one\ntwo three" << 1 << 4 << "three" << 1 << 4;
    // Four characters of source stand for one in the document. Column 3 lies within the entity and
    // maps to the "<", which leads back to column 2, the entity's start.
    QTest::newRow("an entity") << "a &lt; b" << 0 << 3 << "< b" << 0 << 2;
    // After an entity the two sides no longer run in step: "y" is at column 6 of the source but is
    // the third character shown. A map that counted one for one would land 4 places too far.
    QTest::newRow("after an entity") << "x&amp;yz" << 0 << 6 << "yz" << 0 << 6;
    QTest::newRow("in a paragraph tag") << "<p fl=0>\nword" << 0 << 3 << "word" << 1 << 0;
    // The <row> tag takes 14 characters and the <cell> tag 17, so "alpha" starts at column 31 and
    // "beta" at 37.
    QTest::newRow("in a table cell") << "<table>\n<row height=0><cell width=0 br>alpha beta\n</table>" << 1 << 37
                                     << "beta" << 1 << 37;
    QTest::newRow("pre keeps columns") << "<pre>a   b</pre>" << 0 << 9 << "b" << 0 << 9;
    QTest::newRow("a broken tag shown raw") << "x <b y" << 0 << 3 << "b y" << 0 << 3;
}

void tst_Preview::sourceToPreviewAndBack()
{
    QFETCH(QString, source);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, shownAround);
    QFETCH(int, backLine);
    QFETCH(int, backColumn);

    const Rendering rendering = render(source);
    const auto position = rendering.map.documentPosition({line, column});
    QVERIFY(position);
    // The plain text has one character for each position of the document, so the mapped position
    // can be used as an index into it.
    const QString text = rendering.document->toPlainText();
    QVERIFY2(text.mid(*position).startsWith(shownAround), qPrintable(text.mid(*position)));
    QCOMPARE(rendering.map.sourcePosition(*position), (std::optional<SourcePosition>{{backLine, backColumn}}));
}

void tst_Preview::clickTargets_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("clicked"); // a word of the preview
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("prose: the word") << "one two"
                                     << "two" << 0 << 4;
    QTest::newRow("a link: its tag") << "see <link article=x>there</link>"
                                     << "there" << 0 << 4;
    QTest::newRow("a cell: its tag") << "<table>\n<row height=0>\n<cell width=0 br>alpha"
                                     << "alpha" << 2 << 0;
    // 14 characters of <row>, 17 of <cell> and the one letter of the first cell put the second
    // <cell> at column 32. The click must choose the nearest cell before it and not the first of
    // the row.
    QTest::newRow("a second cell") << "<table>\n<row height=0><cell width=0 br>a<cell width=0 br>beta"
                                   << "beta" << 1 << 32;
    QTest::newRow("a missing picture: its tag") << "x\n  <image file=gone.png>"
                                                << "gone.png" << 1 << 2;
}

void tst_Preview::clickTargets()
{
    QFETCH(QString, source);
    QFETCH(QString, clicked);
    QFETCH(int, line);
    QFETCH(int, column);

    // The folder is empty, so gone.png is not found and its box with the name is there to be
    // clicked.
    ImageCache images;
    QTemporaryDir folder;
    const Rendering rendering = render(source, Page::Dark, &images, folder.path());
    const QTextCursor found = rendering.document->find(clicked);
    QVERIFY(!found.isNull());
    const int at = found.selectionStart();
    SourcePosition target;
    // Links, cells and pictures come first and lead to their tag. For plain prose clickTarget has
    // no answer, and the map gives the character itself. The fallback -1, -1 is no place in a
    // source, so a click that leads nowhere fails the comparison.
    if (const auto tag = clickTarget(rendering, at))
        target = *tag;
    else
        target = rendering.map.sourcePosition(at).value_or(SourcePosition{-1, -1});
    QCOMPARE(target, (SourcePosition{line, column}));
}

void tst_Preview::windowOfALargeArticle()
{
    const QStringList lines = largeArticle(2 * 1024 * 1024);
    const qsizetype total = textBytes(lines);
    const qsizetype budget = 200 * 1024;
    const int middle = int(lines.size() / 2);
    // The window is built around the caret's line, from whole paragraphs, until it holds the
    // budget. That is why the size may pass the budget of 204,800 bytes by up to a quarter, to
    // 256,000, but not fall short of it.
    const LineWindow window = chooseWindow(lines, total, middle, budget);
    QVERIFY(window.contains(middle));
    const qsizetype shown = textBytes(lines.mid(window.firstLine, window.endLine - window.firstLine));
    QVERIFY2(shown >= budget && shown <= budget + budget / 4, qPrintable(QString::number(shown)));
    // Whole paragraphs.
    QVERIFY(lines.at(window.firstLine).startsWith(QLatin1String("<p")));
    QVERIFY(lines.at(window.endLine).startsWith(QLatin1String("<p")));
    // At the article's start and end, the window stops at its edge.
    QCOMPARE(chooseWindow(lines, total, 0, budget).firstLine, 0);
    QCOMPARE(chooseWindow(lines, total, int(lines.size()) - 1, budget).endLine, int(lines.size()));
    // A short article is shown whole.
    const QStringList few = linesOf(QStringLiteral("a\nb"));
    QCOMPARE(chooseWindow(few, textBytes(few), 1, budget), (LineWindow{0, 2}));

    // The window stays while the caret is well inside it and moves when the caret comes near an
    // edge or has left it, so ordinary steps do not cause a new build.
    QVERIFY(!windowShouldMove(window, middle, int(lines.size())));
    QVERIFY(windowShouldMove(window, window.firstLine + 1, int(lines.size())));
    QVERIFY(windowShouldMove(window, window.endLine + 10, int(lines.size())));
    QVERIFY(!windowShouldMove(LineWindow{0, 100}, 1, 1000)); // the article's own start
}

void tst_Preview::windowKeepsATableWhole()
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("prose line %1 with some words in it to fill the budget").arg(i));
    lines.append(QStringLiteral("<table border=FFFFFF>"));
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("<row height=0><cell width=0 br>cell %1").arg(i));
    lines.append(QStringLiteral("</table>"));
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("more prose line %1 with some words in it to fill it").arg(i));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    const int tableLine = 400;
    // The caret just inside the table's end: the window would otherwise start within it.
    const LineWindow window = chooseWindow(lines, textBytes(lines), tableLine + 38, 4096, &structure);
    QVERIFY2(window.firstLine <= tableLine, qPrintable(QString::number(window.firstLine)));
    // The end is exclusive, so it has to be past 441 for the closing tag to be in the window.
    QVERIFY(window.endLine > tableLine + 41);
}

void tst_Preview::paneShowsTheArticleAndItsChanges()
{
    PreviewPane pane;
    pane.resize(500, 400);
    pane.show();
    QStringList lines = linesOf(QStringLiteral("<p>\nHello <b>world</b>\nsecond line"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    // The spy is set up before the article is handed over, so the first update is counted too. The
    // counts below then show that each change brings exactly one update.
    QSignalSpy updated(&pane, &PreviewPane::updated);
    pane.setArticle(lines, &structure);
    // The pane builds some time after it is told, so the test lets events run until the pane is up
    // to date and has sent its signal. Comparing the text directly after setArticle would be too
    // early.
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 1);
    QCOMPARE(pane.view()->document()->toPlainText(), QStringLiteral("Hello world second line"));
    QVERIFY(pane.view()->isReadOnly());
    QVERIFY(!pane.findChild<QLabel *>(QStringLiteral("previewLines"))->isVisible());
    QVERIFY(pane.updateDelay() < 100);

    lines[2] = QStringLiteral("changed <i>line</i>");
    // The pane holds a pointer to the structure but does not keep it up to date; that is left to
    // its owner. The change is made there first, so that the structure already fits the new lines
    // when the pane is told. Both calls take the first line, the number of lines removed and the
    // lines put in their place.
    structure.applyChange(2, 1, {lines[2]});
    pane.articleChanged(2, 1, {lines[2]});
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 2);
    QCOMPARE(pane.view()->document()->toPlainText(), QStringLiteral("Hello world changed line"));

    // A half-typed tag never blanks the preview.
    structure.applyChange(2, 1, {QStringLiteral("changed <i")});
    pane.articleChanged(2, 1, {QStringLiteral("changed <i")});
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 3);
    QCOMPARE(pane.view()->document()->toPlainText(), QStringLiteral("Hello world changed <i"));

    // Lines inserted and removed.
    structure.applyChange(1, 1, {QStringLiteral("one"), QStringLiteral("two")});
    pane.articleChanged(1, 1, {QStringLiteral("one"), QStringLiteral("two")});
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 4);
    QCOMPARE(pane.view()->document()->toPlainText(), QStringLiteral("one two changed <i"));

    // The light page.
    pane.setPage(Page::Light);
    // A change of page needs a new build although no line has changed, since the colours are part
    // of the character formats. The view's own base colour has to follow, or the margin around the
    // document would keep the old one.
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 5);
    QCOMPARE(pane.rendering()->page, Page::Light);
    QCOMPARE(pane.view()->palette().color(QPalette::Base), pageBackground(Page::Light));
}

void tst_Preview::paneBuildsOnceForABurstOfChanges()
{
    PreviewPane pane;
    QStringList lines = linesOf(QStringLiteral("a"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate());
    const int before = pane.buildCount();
    QString text = QStringLiteral("a");
    // No events run within the loop, so the 20 changes reach the pane in one go. They have to be
    // gathered into a single build, which shows the last text with its 20 added letters.
    for (int i = 0; i < 20; ++i) {
        text += QLatin1Char('x');
        structure.applyChange(0, 1, {text});
        pane.articleChanged(0, 1, {text});
    }
    QTRY_VERIFY(pane.isUpToDate());
    QCOMPARE(pane.buildCount(), before + 1);
    QCOMPARE(pane.view()->document()->toPlainText(), text);
}

void tst_Preview::paneBuildsAChangedParagraphAlone_data()
{
    // The lines refer to the article in the test below, counted from 0: 0 to 2 are the first
    // paragraph with its soft break, 3 and 4 the second, 5 to 9 the one with the table, 10 and 11
    // the last.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<bool>("alone"); // the part alone is built

    QTest::newRow("a key in prose") << 4 << 1 << QStringList{"Second paragraph, with a lxink in it."} << true;
    QTest::newRow("a word made bold") << 4 << 1 << QStringList{"Second <b>paragraph</b> more"} << true;
    QTest::newRow("a new paragraph") << 5 << 0 << QStringList{"<p fl=10 align=c>", "New <i>one</i>"} << true;
    QTest::newRow("lines taken away") << 1 << 2 << QStringList{} << true;
    QTest::newRow("a paragraph taken away") << 3 << 2 << QStringList{} << true;
    // An unclosed <b> also changes the text of the paragraphs after it, so building the changed
    // paragraph alone would leave those wrong. A whole build is expected.
    QTest::newRow("a pair left open") << 4 << 1 << QStringList{"Second <b>paragraph"} << false;
    QTest::newRow("a link typed") << 1 << 1 << QStringList{"First <link article=x color=00FF00>link</link>"} << true;
    QTest::newRow("in the last paragraph") << 11 << 1 << QStringList{"the end, changed"} << true;
    QTest::newRow("a line added at the end") << 12 << 0 << QStringList{"more at the end"} << true;
    QTest::newRow("a soft break typed") << 4 << 0 << QStringList{"<brs>"} << true;
    // Rows and cells depend on the table around them, so a change inside a table is built whole.
    QTest::newRow("in a table") << 8 << 1 << QStringList{"<row height=0><cell width=0 br>other"} << false;
    QTest::newRow("a paragraph's tag taken away") << 3 << 1 << QStringList{"no longer a paragraph"} << true;
    QTest::newRow("all but the first line taken away") << 1 << 11 << QStringList{} << false;
}

void tst_Preview::paneBuildsAChangedParagraphAlone()
{
    QFETCH(int, line);
    QFETCH(int, removed);
    QFETCH(QStringList, inserted);
    QFETCH(bool, alone);

    QStringList lines = linesOf(QStringLiteral("<p fl=0 spacing=0 align=l>\n"
                                               "First paragraph <link article=a>with a link</link>.\n"
                                               "<brs>\n"
                                               "<p fl=20 spacing=4 align=j>\n"
                                               "Second paragraph, with a link in it.\n"
                                               "<p fl=0>\n"
                                               "<table border=FFFFFF>\n"
                                               "<row height=0><cell width=0 br>cell\n"
                                               "<row height=0><cell width=0 br>more\n"
                                               "</table>\n"
                                               "<p>\n"
                                               "the end"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    QSignalSpy updated(&pane, &PreviewPane::updated);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 1);
    // Taken after the first build, so that the comparison at the end sees the effect of the one
    // change alone.
    const int partsBefore = pane.partBuildCount();

    // The lines behind a removed one move up, so the index stays the same through the loop. The
    // insertion below does the opposite and moves on with i, which keeps the new lines in order.
    for (int i = 0; i < removed; ++i)
        lines.removeAt(line);
    for (int i = 0; i < inserted.size(); ++i)
        lines.insert(line + i, inserted.at(i));
    structure.applyChange(line, removed, inserted);
    pane.articleChanged(line, removed, inserted);
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 2);

    // Whatever way it was built, it is what a whole build makes of the lines.
    const Rendering fresh = renderArticle(lines, RenderRange{}, RenderOptions{});
    const Rendering &shown = *pane.rendering();
    const QString difference = differenceBetween(*shown.document, *fresh.document);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(shown.map.pieces().size(), fresh.map.pieces().size());
    // The positions after the changed part have moved in the document, and their lines in the
    // source, without being rendered again. These comparisons show that they were shifted by the
    // right amounts.
    for (std::size_t i = 0; i < fresh.map.pieces().size(); ++i) {
        const Piece &a = shown.map.pieces()[i];
        const Piece &b = fresh.map.pieces()[i];
        QCOMPARE(a.documentStart, b.documentStart);
        QCOMPARE(a.documentLength, b.documentLength);
        QCOMPARE(a.source, b.source);
        QCOMPARE(a.sourceLength, b.sourceLength);
    }
    QCOMPARE(shown.links.size(), fresh.links.size());
    for (std::size_t i = 0; i < fresh.links.size(); ++i) {
        QCOMPARE(shown.links[i].documentStart, fresh.links[i].documentStart);
        QCOMPARE(shown.links[i].documentEnd, fresh.links[i].documentEnd);
        QCOMPARE(shown.links[i].tag, fresh.links[i].tag);
    }
    QCOMPARE(shown.paragraphStarts.size(), fresh.paragraphStarts.size());
    for (std::size_t i = 0; i < fresh.paragraphStarts.size(); ++i) {
        QCOMPARE(shown.paragraphStarts[i].line, fresh.paragraphStarts[i].line);
        QCOMPARE(shown.paragraphStarts[i].documentStart, fresh.paragraphStarts[i].documentStart);
    }
    QCOMPARE(shown.endLine, int(lines.size()));
    QCOMPARE(shown.cells.size(), fresh.cells.size());
    for (std::size_t i = 0; i < fresh.cells.size(); ++i) {
        QCOMPARE(shown.cells[i].documentStart, fresh.cells[i].documentStart);
        QCOMPARE(shown.cells[i].tag, fresh.cells[i].tag);
    }
    // The count of part builds must grow in the rows marked as alone and stay the same in the
    // others. Without it, a pane that built everything whole each time would pass the comparisons
    // above.
    QCOMPARE(pane.partBuildCount() > partsBefore, alone);
}

void tst_Preview::paneBuiltInPartsIsBuiltWhole()
{
    // Random edits of every kind, each shown before the next: what the pane shows, built in parts
    // where it can, is always what a whole build makes of the lines.
    static const QStringList balanced = {
        QStringLiteral("word "),
        QStringLiteral("<i>x</i>"),
        QStringLiteral("<link article=a>l</link>"),
        QStringLiteral("<br>"),
        QStringLiteral("&amp;"),
        QStringLiteral("<space width=5>"),
        QStringLiteral("<image file=none.png align=b>"),
        QStringLiteral("<hr col=00FF00>"),
        QStringLiteral("<brs>"),
    };
    // Halves of pairs and single brackets. They reach beyond the paragraph they are typed in or
    // break the tag they fall into, and so test when a whole build is needed.
    static const QStringList unbalanced = {
        QStringLiteral("<b>"),
        QStringLiteral("</b>"),
        QStringLiteral("<"),
        QStringLiteral(">"),
        QStringLiteral("<center>"),
        QStringLiteral("</center>"),
        QStringLiteral("<font col=FF0000>"),
        QStringLiteral("</font>"),
    };
    // Entries for whole lines, one or several at a time: paragraph tags, prose, a soft break, a
    // complete table, a table left open and an empty line.
    static const QList<QStringList> newLines = {
        {QStringLiteral("<p fl=5 spacing=2 align=c>")},
        {QStringLiteral("<p>")},
        {QStringLiteral("plain prose line")},
        {QStringLiteral("<brs>")},
        {QStringLiteral("<table border=FFFFFF>"), QStringLiteral("<row height=0><cell width=0 br>c"),
         QStringLiteral("</table>")},
        {QStringLiteral("<table border=FFFFFF>")},
        {QString()},
    };
    // 12 paragraphs of a tag line and a text line, 24 lines in all, with a bold pair and a link in
    // each text line.
    const auto fixture = [] {
        QStringList lines;
        for (int i = 0; i < 12; ++i) {
            lines.append(QStringLiteral("<p fl=0 spacing=0 align=l>"));
            lines.append(QStringLiteral("Paragraph %1 of <b>prose</b> with <link article=n%1>a link</link>.").arg(i));
        }
        return lines;
    };
    QStringList lines = fixture();
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    QSignalSpy updated(&pane, &PreviewPane::updated);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 1);
    // The fixed seed gives the same edits in each run, so a step that failed fails again and can
    // be studied.
    QRandomGenerator random(38);
    for (int step = 0; step < 150; ++step) {
        if (step % 30 == 29) {
            // A fresh article now and then: unclosed tags pile up, after which little is built alone.
            lines = fixture();
            structure.setLines(lines);
            // The number of updates is noted before the change and the wait asks for a higher one,
            // so the comparison cannot look at the build from before. An exact count is not needed
            // here.
            const int before = int(updated.size());
            pane.setArticle(lines, &structure);
            QTRY_VERIFY(pane.isUpToDate() && updated.size() > before);
            continue;
        }
        // The upper bound is exclusive, so the line runs from 0 to lines.size(). The last value
        // means behind the article's end, which suits an insertion; the other two kinds of edit
        // treat it apart.
        int line = int(random.bounded(qsizetype(lines.size()) + 1));
        int removed = 0;
        QStringList inserted;
        // Of six equally likely values four type within a line, one adds lines and one takes some
        // away.
        switch (random.bounded(6)) {
        case 0:
        case 1:
        case 2:
        case 3: { // typing within a line
            // Behind the last line there is nothing to type in, so the last line is used. The list
            // cannot be empty here: lines are taken away from a list of at least 4, and at most 3
            // at a time.
            if (line == lines.size())
                --line;
            QString text = lines.at(line);
            // One insertion in eight is an unbalanced one. More of them would soon leave pairs
            // open throughout the article, and the building in parts would hardly be reached.
            const QStringList &from = random.bounded(8) == 0 ? unbalanced : balanced;
            text.insert(int(random.bounded(text.size() + 1)), from.at(random.bounded(qsizetype(from.size()))));
            removed = 1;
            inserted = {text};
            break;
        }
        case 4: // a line added
            inserted = newLines.at(random.bounded(qsizetype(newLines.size())));
            break;
        default: // lines taken away
            // This continue leaves the whole step, not just the switch: nothing has been changed,
            // so there would be no update to wait for.
            if (line == lines.size() || lines.size() < 4)
                continue;
            // One to three lines, but no more than there are from this line to the end: on the
            // last line the result is 1 whatever was drawn.
            removed = std::min(int(random.bounded(3)) + 1, int(lines.size()) - line);
            break;
        }
        for (int i = 0; i < removed; ++i)
            lines.removeAt(line);
        for (int i = 0; i < inserted.size(); ++i)
            lines.insert(line + i, inserted.at(i));
        structure.applyChange(line, removed, inserted);
        const int before = int(updated.size());
        pane.articleChanged(line, removed, inserted);
        QTRY_VERIFY(pane.isUpToDate() && updated.size() > before);
        ImageCache images;
        RenderOptions options;
        options.images = &images; // as the pane reads pictures: none.png is not found
        const Rendering fresh = renderArticle(lines, RenderRange{}, options);
        const QString difference = renderingDifference(*pane.rendering(), fresh);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(difference)));
    }
    // Guards the test itself. If the pane fell back to whole builds, the comparisons would hold
    // without having tested anything.
    QVERIFY2(pane.partBuildCount() > 30, qPrintable(QString::number(pane.partBuildCount())));
}

void tst_Preview::paneKeepsItsPlace()
{
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(QStringLiteral("<p>\nline%1 of the article").arg(i));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    QSignalSpy updated(&pane, &PreviewPane::updated);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 1);
    QScrollBar *bar = pane.view()->verticalScrollBar();
    // Halfway down, so that there is text above the place as well as below it, and the bar is not
    // held at one of its ends.
    bar->setValue(bar->maximum() / 2);
    const QTextCursor topBefore = pane.view()->cursorForPosition(QPoint(0, 0));
    // The paragraphs carry their number in their text, so the same text at the top means the same
    // place in the article.
    const QString wordBefore = topBefore.block().text();

    // A change above the place shifts what follows; the same text stays at the top.
    structure.applyChange(0, 0, {QStringLiteral("<p>"), QStringLiteral("new first paragraph")});
    pane.articleChanged(0, 0, {QStringLiteral("<p>"), QStringLiteral("new first paragraph")});
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 2);
    QCOMPARE(pane.view()->cursorForPosition(QPoint(0, 0)).block().text(), wordBefore);
}

void tst_Preview::paneWindowFollowsTheCaret()
{
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    // Set before the article is handed over, so that the first build already shows a window of
    // about 64 KB out of 512.
    pane.setWindowBudget(64 * 1024);
    const QStringList lines = largeArticle(512 * 1024);
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    QSignalSpy updated(&pane, &PreviewPane::updated);
    pane.setCaret(0, 0);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 1);
    QCOMPARE(pane.shownLines().firstLine, 0);
    QVERIFY(pane.shownLines().endLine < lines.size());
    auto *label = pane.findChild<QLabel *>(QStringLiteral("previewLines"));
    QVERIFY(label->isVisible());
    // The label counts lines from 1 while the window counts from 0 with an exclusive end. A window
    // from 0 to 900 thus reads "1 to 900": the first number needs 1 added and the second does not.
    QCOMPARE(label->text(),
             QStringLiteral("Showing lines 1 to %L1 of %L2").arg(pane.shownLines().endLine).arg(lines.size()));

    // A move within the window's middle keeps it; a move far away brings a window around the caret.
    const LineWindow first = pane.shownLines();
    pane.setCaret(first.endLine / 8, 0);
    // Checked without waiting: the pane is still up to date right after the move, so no new build
    // was asked for.
    QVERIFY(pane.isUpToDate());
    const int far = int(lines.size()) * 3 / 4;
    pane.setCaret(far, 2);
    QTRY_VERIFY(pane.isUpToDate() && updated.size() == 2);
    QVERIFY(pane.shownLines().contains(far));
    QVERIFY(label->text().startsWith(QStringLiteral("Showing lines %L1 to").arg(pane.shownLines().firstLine + 1)));
    // The caret's element is in view.
    const auto position = pane.rendering()->map.documentPosition({far, 2});
    QVERIFY(position);
    // cursorRect needs a cursor of the document the view shows. The rendering's own document is
    // that one, so its map's position can be used directly.
    QTextCursor cursor(pane.rendering()->document.get());
    cursor.setPosition(*position);
    QVERIFY(pane.view()->viewport()->rect().intersects(pane.view()->cursorRect(cursor)));
    QVERIFY(!pane.view()->extraSelections().isEmpty());
    // A bold pair open across the window's start, a table open there: both still render.
    QVERIFY(pane.view()->document()->toPlainText().contains(QLatin1String("bold")));
}

void tst_Preview::paneClickTellsTheSource()
{
    PreviewPane pane;
    pane.resize(500, 400);
    pane.show();
    // The clicks go by positions on the screen, which are settled once the window is shown and
    // laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QStringList lines = linesOf(QStringLiteral("Some prose here\n<table border=FFFFFF>\n"
                                                     "<row height=0><cell width=0 br>first<cell width=0 br>second\n"
                                                     "</table>"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && pane.rendering());
    QSignalSpy clicked(&pane, &PreviewPane::sourcePositionClicked);

    const auto clickOn = [&](const QString &word) {
        QTextCursor found = pane.view()->document()->find(word);
        // Setting the position drops the selection and leaves the cursor behind the word's first
        // letter. The middle of its rectangle is then a point between the first two letters, in
        // the viewport's coordinates, as the click needs them.
        found.setPosition(found.selectionStart() + 1);
        const QPoint at = pane.view()->cursorRect(found).center();
        QTest::mouseClick(pane.view()->viewport(), Qt::LeftButton, {}, at);
    };
    clickOn(QStringLiteral("second"));
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 2);
    // The click in the cell reports the cell's tag: 14 characters of <row>, 17 of <cell> and the 5
    // of "first" put the second <cell> at column 36.
    QCOMPARE(clicked.at(0).at(1).toInt(), 36);
    clickOn(QStringLiteral("prose"));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 0);
    // The click lands on the border between "p" at column 5 and "r" at column 6, and either is a
    // fair answer for prose.
    QVERIFY(clicked.at(1).at(1).toInt() >= 5 && clicked.at(1).at(1).toInt() <= 6);
}

void tst_Preview::paneHoverShowsTheLinksSelectedColour()
{
    PreviewPane pane;
    pane.resize(400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QStringList lines =
        linesOf(QStringLiteral("plain words <link command=b color=00FF00 selcolor=FF0000>there</link> more"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && pane.rendering());
    const auto pointAt = [&](const QString &word) {
        QTextCursor found = pane.view()->document()->find(word);
        found.setPosition(found.selectionStart() + 1);
        return pane.view()->cursorRect(found).center();
    };
    // The view may have other extra selections, such as the mark of the caret's place. Those
    // without a text colour are left out, so the list holds what hovering adds.
    const auto hoverColours = [&] {
        QList<QColor> colours;
        for (const QTextEdit::ExtraSelection &selection : pane.view()->extraSelections()) {
            if (selection.format.hasProperty(QTextFormat::ForegroundBrush))
                colours.append(selection.format.foreground().color());
        }
        return colours;
    };
    QTest::mouseMove(pane.view()->viewport(), pointAt(QStringLiteral("there")));
    QTRY_COMPARE(hoverColours(), QList<QColor>{QColor(0xff, 0, 0)});
    // The event is sent directly instead of waiting for the mouse to rest. It carries the place
    // twice, within the viewport to find the link and on the screen to place the tip.
    QHelpEvent help(QEvent::ToolTip, pointAt(QStringLiteral("there")),
                    pane.view()->viewport()->mapToGlobal(pointAt(QStringLiteral("there"))));
    QCoreApplication::sendEvent(pane.view()->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Goes back to the page before"));
    QTest::mouseMove(pane.view()->viewport(), pointAt(QStringLiteral("plain")));
    // Leaving the link has to take the colour back, or links passed over earlier would stay lit.
    QTRY_VERIFY(hoverColours().isEmpty());
}

void tst_Preview::paneIsReadByScreenReaders()
{
    PreviewPane pane;
    pane.show();
    const QStringList lines = linesOf(QStringLiteral("<b>Readable</b> &amp; rendered"));
    Structure::ArticleStructure structure;
    structure.setLines(lines);
    pane.setArticle(lines, &structure);
    QTRY_VERIFY(pane.isUpToDate() && pane.rendering());
    // Asks for what the platform's accessibility layer would be given, so the test needs no screen
    // reader running.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(pane.view());
    QVERIFY(view);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Preview"));
    QVERIFY(view->state().readOnly);
    QAccessibleTextInterface *text = view->textInterface();
    QVERIFY(text);
    // The reader hears the rendered text: no tags, and the entity as the sign it stands for.
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Readable & rendered"));
}

void tst_Preview::pdfExport_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("rawText");
    // A positive number must be met exactly. A negative one is a lower bound, for texts whose
    // length in pages depends on fonts: -2 means two pages or more.
    QTest::addColumn<int>("pages");

    QTest::newRow("one page") << "<article title=\"Proof\">\nShort." << false << 1;
    QTest::newRow("soft breaks start pages") << "one\n<brs>\ntwo\n<brs>\nthree" << false << 3;
    // The same source as the row above. In the raw proof <brs> is text to be printed like the
    // rest, so the three words stay on one page.
    QTest::newRow("raw text ignores soft breaks") << "one\n<brs>\ntwo\n<brs>\nthree" << true << 1;
    QTest::newRow("long text runs on") << QString(QStringLiteral("A line of prose.<br>\n")).repeated(400) << false
                                       << -2;
}

void tst_Preview::pdfExport()
{
    QFETCH(QString, source);
    QFETCH(bool, rawText);
    QFETCH(int, pages);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("proof.pdf"));
    ProofDetails details;
    // A name for the proof's details. The test does not create this file; the lines to print are
    // passed separately.
    details.fileName = folder.filePath(QStringLiteral("article.txt"));
    const PdfExport result = exportPdf(path, linesOf(source), details, rawText);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The PDF is written under this temporary name first. After a success it must be gone, leaving
    // the finished file alone.
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    if (pages > 0) {
        QCOMPARE(result.pages, pages);
    } else {
        QVERIFY(result.pages >= -pages);
    }
    // Compares the number reported with the pages found in the file, so a wrong report fails even
    // where the row gives just a lower bound.
    QCOMPARE(pdfPageCount(path), result.pages);
}

void tst_Preview::pdfExportToAMissingFolderWritesNothing()
{
    QTemporaryDir folder;
    // Neither "no" nor "such" exists in the new folder. The export must report that and not create
    // them.
    const QString path = folder.filePath(QStringLiteral("no/such/proof.pdf"));
    const PdfExport result = exportPdf(path, {QStringLiteral("text")}, ProofDetails{});
    QVERIFY(!result.ok);
    QVERIFY(result.error.contains(QLatin1String("does not exist")));
    QVERIFY(!QFile::exists(path));

    // An earlier file stays as it was when the new one cannot be made (its temporary's name is
    // taken by a folder).
    const QString kept = folder.filePath(QStringLiteral("kept.pdf"));
    QVERIFY(writeFile(kept, "earlier"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("kept.pdf.part")));
    const PdfExport refused = exportPdf(kept, {QStringLiteral("text")}, ProofDetails{});
    QVERIFY(!refused.ok);
    QVERIFY(!refused.error.isEmpty());
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing the content, and not just the file's existence, shows that the earlier proof was
    // neither emptied nor partly overwritten by the failed attempt.
    QCOMPARE(file.readAll(), QByteArray("earlier"));
}

// Supplies main(), which sets up the application object that the pane's widgets and the fonts need
// and then runs the tests. The .moc file has to be included below because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(tst_Preview)
#include "tst_preview.moc"
