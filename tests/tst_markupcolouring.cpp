// SPDX-License-Identifier: MIT
// The colouring of the markup in the text area: only what is on the screen, refreshed as the view
// moves and the text changes, in styles that follow the palette, and changing nothing else.
#include "Document.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "MarkupColouring.h"
#include "MarkupStyles.h"
#include "MenuTable.h"
#include "PaintedRegion.h"
#include "ProblemUnderlines.h"
#include "ProgramWindows.h"
#include "SpellingControl.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using MarkupReader::Kind;

namespace {

// Lines of text and tags, each one different, with CR LF breaks.
QByteArray articleBytes(int lines)
{
    QByteArray bytes;
    for (int line = 0; line < lines; ++line)
        bytes += "<p align=l>Line " + QByteArray::number(line) +
                 " <link desc=\"caf\xe9 &amp; more\">words</link> &lt;x&gt;\r\n";
    return bytes;
}

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xff));
    palette.setColor(QPalette::LinkVisited, QColor(0xff, 0x00, 0xff));
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::LinkVisited, QColor(0x80, 0x40, 0xa0));
    return palette;
}

// The text area's blocks that lie on its screen.
QList<QTextBlock> blocksOnScreen(EditBuffer *area)
{
    QList<QTextBlock> blocks;
    const int first = area->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last = area->cursorForPosition(QPoint(0, area->viewport()->height() - 1)).blockNumber();
    for (int number = first; number <= last; ++number)
        blocks.append(area->document()->findBlockByNumber(number));
    return blocks;
}

bool allColoured(EditBuffer *area, const QList<QTextBlock> &blocks)
{
    for (const QTextBlock &block : blocks) {
        if (!area->markupColouring()->isColoured(block))
            return false;
    }
    return !blocks.isEmpty();
}

// The markup's formats that the block is drawn with (the layers' marks left out), and those that
// its text calls for.
QList<QTextLayout::FormatRange> markupFormats(const QTextBlock &block)
{
    QList<QTextLayout::FormatRange> ranges = MarkupColouring::formatsOf(block);
    ranges.removeIf([](const QTextLayout::FormatRange &range) {
        return range.format.hasProperty(MarkupColouring::WaveColour) ||
               range.format.hasProperty(ProblemUnderlines::PairMark);
    });
    return ranges;
}

QList<QTextLayout::FormatRange> formatsFor(const QString &text, const MarkupStyles::Formats &formats)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const MarkupReader::Span &span : MarkupReader::readLine(text))
        ranges.append({span.start, span.length, MarkupStyles::formatOf(formats, span.kind)});
    return ranges;
}

// How many pixels of the viewport, in the cell of the character at that place of the document,
// are of ink of that colour: the colour itself over the base, or the base blended with it by the
// edge of a glyph.
int inkOfColour(EditBuffer *area, const QImage &shown, int position, const QColor &colour)
{
    const QColor base = area->palette().color(QPalette::Base);
    const double toColour[] = {double(colour.red() - base.red()), double(colour.green() - base.green()),
                               double(colour.blue() - base.blue())};
    const double span = toColour[0] * toColour[0] + toColour[1] * toColour[1] + toColour[2] * toColour[2];
    QTextCursor cursor(area->document());
    cursor.setPosition(position);
    const QRect start = area->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect end = area->cursorRect(cursor);
    int count = 0;
    for (int y = start.top(); y <= start.bottom(); ++y) {
        for (int x = start.left() + 1; x < end.left(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            const double fromBase[] = {double(pixel.red() - base.red()), double(pixel.green() - base.green()),
                                       double(pixel.blue() - base.blue())};
            const double share =
                (fromBase[0] * toColour[0] + fromBase[1] * toColour[1] + fromBase[2] * toColour[2]) / span;
            double off = 0;
            for (int channel = 0; channel < 3; ++channel)
                off = qMax(off, qAbs(fromBase[channel] - share * toColour[channel]));
            count += share > 0.4 && off < 24 ? 1 : 0;
        }
    }
    return count;
}

QTextLayout::FormatRange coloured(int start, int length, const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return {start, length, format};
}

QTextLayout::FormatRange withBackground(QTextLayout::FormatRange range, const QColor &colour)
{
    range.format.setBackground(colour);
    return range;
}

QTextLayout::FormatRange behind(int start, int length, const QColor &colour)
{
    QTextCharFormat format;
    format.setBackground(colour);
    return {start, length, format};
}

// The format that the block is drawn with for the character at that place in it.
QTextCharFormat formatAt(const QTextBlock &block, int at)
{
    for (const QTextLayout::FormatRange &range : MarkupColouring::formatsOf(block)) {
        if (range.start <= at && at < range.start + range.length)
            return range.format;
    }
    return {};
}

} // namespace

class tst_MarkupColouring : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void largeArticleColouredWhereShown();
    void pageDownColoursTheNewScreen();
    void farColoursDropped();
    void editColoursTheLineAgain();
    void keyRepaintsItsLineOnly_data();
    void keyRepaintsItsLineOnly();
    void colouringChangesNothingElse();
    void contrast_data();
    void contrast();
    void paletteChangeRepaints();
    void longLineColouredAroundTheScreen();
    void markupAroundManyLinesRedrawsEachLine_data();
    void markupAroundManyLinesRedrawsEachLine();
    void bareValueRunningIntoATagIsBroken();
    void resolvedFormats_data();
    void resolvedFormats();
    void colourDrawnOnEveryLine_data();
    void colourDrawnOnEveryLine();

private:
    EditBuffer *openArticle(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramWindows> m_windows;
    QString m_file;
};

void tst_MarkupColouring::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("article.txt"));
}

void tst_MarkupColouring::cleanup()
{
    m_windows.reset();
    m_dir.reset();
}

// Starts the program with that article and waits until its start is on the screen.
EditBuffer *tst_MarkupColouring::openArticle(const QByteArray &bytes)
{
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return nullptr;
    file.close();
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), m_file});
    m_windows->showMain();
    if (!QTest::qWaitForWindowExposed(m_windows->mainWindow()))
        return nullptr;
    return m_windows->mainWindow()->textArea;
}

void tst_MarkupColouring::largeArticleColouredWhereShown()
{
    EditBuffer *area = openArticle(articleBytes(60000)); // some 4 MB, read in parts
    QVERIFY(area);
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    // The first line's styles, by kind.
    const MarkupStyles::Formats &formats = area->markupColouring()->formats();
    const QTextBlock first = area->document()->firstBlock();
    QCOMPARE(formatAt(first, 0), MarkupStyles::formatOf(formats, Kind::Tag));            // <p
    QCOMPARE(formatAt(first, 3), MarkupStyles::formatOf(formats, Kind::AttributeName));  // align
    QCOMPARE(formatAt(first, 9), MarkupStyles::formatOf(formats, Kind::AttributeValue)); // l
    QCOMPARE(formatAt(first, 11), QTextCharFormat());                                    // Line
    const int entity = int(first.text().indexOf(QLatin1String("&lt;")));
    QCOMPARE(formatAt(first, entity), MarkupStyles::formatOf(formats, Kind::Entity));

    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    QCOMPARE(area->document()->blockCount(), 60001);
    // Far below, nothing was read or formatted.
    for (int number : {5000, 30000, 59999}) {
        const QTextBlock block = area->document()->findBlockByNumber(number);
        QVERIFY(!area->markupColouring()->isColoured(block));
        QVERIFY(MarkupColouring::formatsOf(block).isEmpty());
    }
}

void tst_MarkupColouring::pageDownColoursTheNewScreen()
{
    EditBuffer *area = openArticle(articleBytes(3000));
    QVERIFY(area);
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    const int firstShown = blocksOnScreen(area).first().blockNumber();
    for (int page = 0; page < 3; ++page)
        QTest::keyClick(area, Qt::Key_PageDown);
    QTRY_VERIFY(blocksOnScreen(area).first().blockNumber() > firstShown + 20);
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    // Straight to the end, with the scroll bar.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    QVERIFY(blocksOnScreen(area).last().blockNumber() >= 2999);
}

// Reading a long article through keeps the colours of the blocks near the screen only.
void tst_MarkupColouring::farColoursDropped()
{
    EditBuffer *area = openArticle(articleBytes(12000));
    QVERIFY(area);
    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    QScrollBar *bar = area->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        area->viewport()->repaint();
    }
    QVERIFY(allColoured(area, blocksOnScreen(area)));
    int coloured = 0;
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next()) {
        if (!MarkupColouring::formatsOf(block).isEmpty())
            ++coloured;
    }
    QVERIFY2(coloured < 3 * MarkupColouring::KeptBlocks + 200, qPrintable(QString::number(coloured)));
    QVERIFY(MarkupColouring::formatsOf(area->document()->firstBlock()).isEmpty());
    // Shown again, they are coloured again.
    bar->setValue(0);
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    QVERIFY(!MarkupColouring::formatsOf(area->document()->firstBlock()).isEmpty());
}

void tst_MarkupColouring::editColoursTheLineAgain()
{
    EditBuffer *area = openArticle(articleBytes(50));
    QVERIFY(area);
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    const MarkupStyles::Formats &formats = area->markupColouring()->formats();
    QTextCursor cursor(area->document()->findBlockByNumber(2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    area->setTextCursor(cursor);
    QTest::keyClicks(area, QStringLiteral(" <b x=\"1"));
    const QTextBlock block = area->document()->findBlockByNumber(2);
    const int typed = int(block.text().lastIndexOf(QLatin1String("<b")));
    QTRY_VERIFY(area->markupColouring()->isColoured(block));
    // An open tag is broken until its end is typed.
    QCOMPARE(formatAt(block, typed), MarkupStyles::formatOf(formats, Kind::Broken));
    QTest::keyClicks(area, QStringLiteral("\">"));
    QTRY_VERIFY(area->markupColouring()->isColoured(block));
    QCOMPARE(formatAt(block, typed), MarkupStyles::formatOf(formats, Kind::Tag));
    QCOMPARE(formatAt(block, typed + 5), MarkupStyles::formatOf(formats, Kind::AttributeValue));
    // A line break typed in a tag breaks both halves.
    cursor = area->textCursor();
    cursor.setPosition(block.position() + typed + 2);
    area->setTextCursor(cursor);
    QTest::keyClick(area, Qt::Key_Return);
    const QTextBlock head = area->document()->findBlockByNumber(2);
    const QTextBlock tail = head.next();
    QTRY_VERIFY(area->markupColouring()->isColoured(head) && area->markupColouring()->isColoured(tail));
    QCOMPARE(formatAt(head, typed), MarkupStyles::formatOf(formats, Kind::Broken));
    QCOMPARE(formatAt(tail, 0), QTextCharFormat());
}

void tst_MarkupColouring::keyRepaintsItsLineOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a letter") << QStringLiteral("x");
    QTest::newRow("a tag's end") << QStringLiteral(">");
    QTest::newRow("a tag's start") << QStringLiteral("<");
}

// A key typed in a line among many coloured ones repaints that line alone, which is drawn with the
// colours of its new text; the other lines keep theirs.
void tst_MarkupColouring::keyRepaintsItsLineOnly()
{
    QFETCH(QString, typed);
    EditBuffer *area = openArticle(articleBytes(400));
    QVERIFY(area);
    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    // The dictionary's arrival gives every line a fresh colouring: it comes first, not between the
    // key's paint and the look at it.
    const SpellingControl *spelling = m_windows->mainWindow()->spelling();
    QTRY_VERIFY(spelling->isStarted() && !spelling->isLoadingDictionary());
    area->setFocus();
    const QList<QTextBlock> shown = blocksOnScreen(area);
    QVERIFY(shown.size() > 20);
    QTRY_VERIFY(allColoured(area, shown));
    const QTextBlock block = shown.at(10);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + 1); // in the tag "<p"
    area->setTextCursor(cursor);
    area->viewport()->repaint();
    QApplication::processEvents();

    const PaintedRegion painted(area->viewport());
    QTest::keyClicks(area, typed);
    QTRY_VERIFY(painted.paints() > 0);
    QApplication::processEvents();
    const QRect caret = area->cursorRect(QTextCursor(block));
    const QRect line(0, caret.top(), area->viewport()->width(), caret.height());
    QVERIFY2(painted.region().boundingRect().height() < 2 * line.height(),
             qPrintable(QStringLiteral("%1 px painted for a line of %2 px")
                            .arg(painted.region().boundingRect().height())
                            .arg(line.height())));
    QVERIFY(painted.region().boundingRect().intersects(line));
    const MarkupStyles::Formats &formats = area->markupColouring()->formats();
    QVERIFY(area->markupColouring()->isColoured(block));
    QCOMPARE(markupFormats(block), formatsFor(block.text(), formats));
    for (const QTextBlock &other : blocksOnScreen(area)) {
        QVERIFY(area->markupColouring()->isColoured(other));
        QCOMPARE(markupFormats(other), formatsFor(other.text(), formats));
    }
}

void tst_MarkupColouring::colouringChangesNothingElse()
{
    const QByteArray bytes = articleBytes(2000) + "a < b &c \x80\x81\xff";
    EditBuffer *area = openArticle(bytes);
    QVERIFY(area);
    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    QTextDocument *document = area->document();
    // Undo history, the modified flag and what screen readers read, before the screen is coloured.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    const QList<QTextBlock> blocks = blocksOnScreen(area);
    QVERIFY(!allColoured(area, blocks));
    QTest::keyClicks(area, QStringLiteral("x"));
    document->setModified(false);
    const int undoSteps = document->availableUndoSteps();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(area);
    QVERIFY(accessible && accessible->textInterface());
    const int characters = accessible->textInterface()->characterCount();
    const QString heard = accessible->textInterface()->text(0, characters);
    int start = 0;
    int end = 0;
    const int tagAt = blocks.first().position();
    const QString attributes = accessible->textInterface()->attributes(tagAt, &start, &end);

    QSignalSpy changes(document, &QTextDocument::contentsChange);
    QSignalSpy modified(document, &QTextDocument::modificationChanged);
    area->viewport()->repaint();
    QVERIFY(allColoured(area, blocksOnScreen(area)));
    QCOMPARE(changes.count(), 0);
    QCOMPARE(modified.count(), 0);
    // The colours are kept beside the blocks, not in their layouts, which would then have to lay
    // each block out again.
    for (const QTextBlock &block : blocksOnScreen(area)) {
        QVERIFY(!MarkupColouring::formatsOf(block).isEmpty());
        QVERIFY(block.layout()->formats().isEmpty());
    }
    QVERIFY(!document->isModified());
    QCOMPARE(document->availableUndoSteps(), undoSteps);
    QCOMPARE(accessible->textInterface()->characterCount(), characters);
    QCOMPARE(accessible->textInterface()->text(0, characters), heard);
    QCOMPARE(accessible->textInterface()->attributes(tagAt, &start, &end), attributes);

    // The next edit is reported as exactly what it is, not widened by the coloured blocks.
    QTextCursor cursor = area->textCursor();
    const int at = cursor.position();
    QTest::keyClicks(area, QStringLiteral("y"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first(), (QList<QVariant>{at, 0, 1}));
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(document->availableUndoSteps(), undoSteps - 1);

    // Copy carries plain text alone.
    cursor.setPosition(tagAt);
    cursor.setPosition(tagAt + 30, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
    area->copy();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(copied->text(), cursor.selectedText());

    // The bytes saved are the bytes opened.
    m_windows->mainWindow()->document()->save();
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void tst_MarkupColouring::contrast_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
    QPalette pale = lightPalette();
    pale.setColor(QPalette::Link, QColor(0xa0, 0xc0, 0xff)); // too pale to read as it is
    pale.setColor(QPalette::LinkVisited, QColor(0xff, 0xe0, 0xff));
    QTest::newRow("pale links on white") << pale;
    QPalette deep = darkPalette();
    deep.setColor(QPalette::Link, QColor(0x00, 0x00, 0x80));
    deep.setColor(QPalette::Base, Qt::black);
    QTest::newRow("deep links on black") << deep;
}

void tst_MarkupColouring::contrast()
{
    QFETCH(QPalette, palette);
    const MarkupStyles::Formats formats = MarkupStyles::formatsFor(palette);
    const QColor base = palette.color(QPalette::Base);
    for (const QTextCharFormat &format : formats) {
        QVERIFY2(MarkupStyles::contrastRatio(format.foreground().color(), base) >= MarkupStyles::MinimumContrast,
                 qPrintable(format.foreground().color().name()));
        // Nothing that could change a character's width.
        QVERIFY(!format.hasProperty(QTextFormat::FontWeight));
        QVERIFY(!format.hasProperty(QTextFormat::FontFamilies));
        QVERIFY(!format.hasProperty(QTextFormat::FontPointSize));
    }
    // Broken markup does not rely on colour alone.
    QCOMPARE(MarkupStyles::formatOf(formats, Kind::Broken).underlineStyle(), QTextCharFormat::WaveUnderline);
    // The styles differ from one another.
    for (std::size_t i = 0; i < formats.size(); ++i) {
        for (std::size_t j = i + 1; j < formats.size(); ++j)
            QVERIFY(formats[i].foreground() != formats[j].foreground());
    }
    // A colour that already contrasts is kept as it is.
    QCOMPARE(MarkupStyles::withContrast(Qt::black, Qt::white, 4.5), QColor(Qt::black));
    QCOMPARE(MarkupStyles::contrastRatio(Qt::black, Qt::white), 21.0);
}

void tst_MarkupColouring::paletteChangeRepaints()
{
    EditBuffer *area = openArticle(articleBytes(100));
    QVERIFY(area);
    area->setPalette(lightPalette());
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    const QTextBlock first = area->document()->firstBlock();
    const QTextCharFormat light = formatAt(first, 0);
    QCOMPARE(light, MarkupStyles::formatOf(MarkupStyles::formatsFor(lightPalette()), Kind::Tag));

    area->setPalette(darkPalette());
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    QCOMPARE(formatAt(first, 0), MarkupStyles::formatOf(MarkupStyles::formatsFor(darkPalette()), Kind::Tag));
    QVERIFY(formatAt(first, 0) != light);

    // Showing and hiding the selection changes the palette too, but not the styles: nothing is
    // coloured again for it.
    area->clearFocus();
    QApplication::processEvents();
    QVERIFY(area->markupColouring()->isColoured(first));
}

void tst_MarkupColouring::longLineColouredAroundTheScreen()
{
    QByteArray line;
    while (line.size() < 600 * 1024)
        line += "word <b>bold</b> <link desc=\"x\">link</link> &amp; ";
    EditBuffer *area = openArticle(line + "\r\nend <b>\r\n");
    QVERIFY(area);
    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    const QTextBlock block = area->document()->firstBlock();
    QTRY_VERIFY(area->markupColouring()->isColoured(block));
    const QList<QTextLayout::FormatRange> formats = MarkupColouring::formatsOf(block);
    QVERIFY(!formats.isEmpty());
    QVERIFY(formats.first().start < 10);
    // Only a stretch around the screen, not the whole line.
    QVERIFY(formats.last().start < 2 * MarkupColouring::LongBlockMargin);

    // Deep in the line, what is shown is coloured.
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + 400 * 1024);
    area->setTextCursor(cursor);
    area->ensureCursorVisible();
    QTRY_VERIFY(area->markupColouring()->isColoured(block) &&
                !formatAt(block, int(block.text().indexOf(QLatin1String("<b>"), 400 * 1024))).isEmpty());

    // Typed there, a tag is coloured with the keystroke, and the change is told as it is.
    QSignalSpy changes(area->document(), &QTextDocument::contentsChange);
    const int at = area->textCursor().position();
    QTest::keyClicks(area, QStringLiteral("<i>"));
    QCOMPARE(changes.count(), 3);
    QCOMPARE(changes.last(), (QList<QVariant>{at + 2, 0, 1}));
    QVERIFY(area->markupColouring()->isColoured(block));
    QCOMPARE(formatAt(block, at - block.position()),
             MarkupStyles::formatOf(area->markupColouring()->formats(), Kind::Tag));
}

void tst_MarkupColouring::markupAroundManyLinesRedrawsEachLine_data()
{
    QTest::addColumn<int>("length");
    // The text area rewrites every line of a smaller selection, and writes only the pieces on
    // either side of a larger one.
    QTest::newRow("lines rewritten") << 3000;
    QTest::newRow("pieces either side") << 6000;
}

// One change that rewrites many lines on the screen: every one of them is drawn for its new text,
// not only the first and the last.
void tst_MarkupColouring::markupAroundManyLinesRedrawsEachLine()
{
    QFETCH(int, length);
    EditBuffer *area = openArticle(articleBytes(400));
    QVERIFY(area);
    QTRY_VERIFY(!m_windows->mainWindow()->document()->isLoading());
    QTRY_VERIFY(allColoured(area, blocksOnScreen(area)));
    const int start = area->document()->findBlockByNumber(1).position() + 4;
    QTextCursor cursor(area->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
    m_windows->mainWindow()->runCommand(MenuTable::Command::Bold);
    QVERIFY(area->document()->findBlockByNumber(1).text().contains(QLatin1String("<b>")));
    // Back to the start, so that the lines of the change fill the screen.
    area->verticalScrollBar()->setValue(0);
    area->viewport()->repaint();
    const QList<QTextBlock> shown = blocksOnScreen(area);
    QVERIFY(shown.size() > 10);
    QTRY_VERIFY(allColoured(area, shown));
    const MarkupStyles::Formats &formats = area->markupColouring()->formats();
    for (const QTextBlock &block : shown)
        QCOMPARE(markupFormats(block), formatsFor(block.text(), formats));
}

// "<p x=a<b>": a bare value runs into the next tag, and the first tag is never closed.
void tst_MarkupColouring::bareValueRunningIntoATagIsBroken()
{
    EditBuffer *area = openArticle("Before\r\n<p x=a<b>text\r\n");
    QVERIFY(area);
    const QTextBlock block = area->document()->findBlockByNumber(1);
    QTRY_VERIFY(area->markupColouring()->isColoured(block));
    const MarkupStyles::Formats &formats = area->markupColouring()->formats();
    for (int at = 0; at < 6; ++at)
        QCOMPARE(formatAt(block, at), MarkupStyles::formatOf(formats, Kind::Broken));
    QCOMPARE(formatAt(block, 6), MarkupStyles::formatOf(formats, Kind::Tag));
    QCOMPARE(formatAt(block, 9), QTextCharFormat());
}

using Ranges = QList<QTextLayout::FormatRange>;

void tst_MarkupColouring::resolvedFormats_data()
{
    QTest::addColumn<Ranges>("ranges");
    QTest::addColumn<Ranges>("painted");
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    const QColor grey(Qt::gray);
    QTest::newRow("none") << Ranges{} << Ranges{};
    QTest::newRow("apart, in order") << Ranges{coloured(0, 2, red), coloured(5, 3, blue)}
                                     << Ranges{coloured(0, 2, red), coloured(5, 3, blue)};
    QTest::newRow("apart, out of order") << Ranges{coloured(5, 3, blue), coloured(0, 2, red)}
                                         << Ranges{coloured(0, 2, red), coloured(5, 3, blue)};
    QTest::newRow("later colour wins") << Ranges{coloured(0, 10, red), coloured(3, 3, blue)}
                                       << Ranges{coloured(0, 3, red), coloured(3, 3, blue), coloured(6, 4, red)};
    QTest::newRow("earlier under a later one")
        << Ranges{coloured(3, 3, blue), coloured(0, 10, red)} << Ranges{coloured(0, 10, red)};
    QTest::newRow("a background over colours")
        << Ranges{coloured(0, 4, red), coloured(4, 4, blue), behind(2, 4, grey)}
        << Ranges{coloured(0, 2, red), withBackground(coloured(2, 2, red), grey),
                  withBackground(coloured(4, 2, blue), grey), coloured(6, 2, blue)};
    QTest::newRow("equal neighbours joined")
        << Ranges{coloured(0, 3, red), coloured(3, 2, red)} << Ranges{coloured(0, 5, red)};
    QTest::newRow("the same stretch twice")
        << Ranges{coloured(2, 3, red), coloured(2, 3, blue)} << Ranges{coloured(2, 3, blue)};
    QTest::newRow("empty and negative left out")
        << Ranges{coloured(0, 0, red), coloured(1, -2, red), coloured(-1, 3, blue), coloured(4, 1, red)}
        << Ranges{coloured(4, 1, red)};
}

void tst_MarkupColouring::resolvedFormats()
{
    QFETCH(Ranges, ranges);
    QFETCH(Ranges, painted);
    QCOMPARE(MarkupColouring::resolved(ranges), painted);
}

void tst_MarkupColouring::colourDrawnOnEveryLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("selected");
    QByteArray paragraph;
    for (int words = 0; words < 40; ++words)
        paragraph += "word <b>bold</b> and more ";
    QTest::newRow("one line") << QByteArray("<b>bold</b> word") << false;
    QTest::newRow("wrapped over many") << paragraph << false;
    QTest::newRow("wrapped, part selected") << paragraph << true;
}

// Each tag on the screen is drawn in the tag's colour and the text between in the text's, on the
// last line of a wrapped paragraph as on its first; a selection leaves the rest of it as it was.
void tst_MarkupColouring::colourDrawnOnEveryLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, selected);
    EditBuffer *area = openArticle("Before\r\n" + line + "\r\nafter\r\n");
    QVERIFY(area);
    area->setPalette(lightPalette());
    const QTextBlock block = area->document()->findBlockByNumber(1);
    QTRY_VERIFY(area->markupColouring()->isColoured(block));
    if (selected) {
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + 2, QTextCursor::KeepAnchor);
        area->setTextCursor(cursor);
    }
    area->viewport()->repaint();
    const QImage shown = area->viewport()->grab().toImage();
    const QColor tag = MarkupStyles::formatOf(area->markupColouring()->formats(), Kind::Tag).foreground().color();
    const QColor text = area->palette().color(QPalette::Text);
    // The first and the last bold tag whose letter lies on the screen.
    const QString blockText = block.text();
    QList<int> tags;
    for (qsizetype at = blockText.indexOf(QLatin1String("<b>")); at >= 0;
         at = blockText.indexOf(QLatin1String("<b>"), at + 1)) {
        QTextCursor cursor(area->document());
        cursor.setPosition(block.position() + int(at) + 1);
        if (area->viewport()->rect().contains(area->cursorRect(cursor).bottomLeft()))
            tags.append(block.position() + int(at) + 1);
    }
    QVERIFY(!tags.isEmpty());
    QVERIFY(block.layout()->lineCount() == 1 || tags.size() > 10);
    for (const int letter : {tags.first(), tags.last()}) {
        QVERIFY2(inkOfColour(area, shown, letter, tag) > 0, qPrintable(QString::number(letter)));
        QCOMPARE(inkOfColour(area, shown, letter, text), 0);
        // The l of "bold", between the tags.
        QVERIFY(inkOfColour(area, shown, letter + 4, text) > 0);
        QCOMPARE(inkOfColour(area, shown, letter + 4, tag), 0);
    }
}

QTEST_MAIN(tst_MarkupColouring)
#include "tst_markupcolouring.moc"
