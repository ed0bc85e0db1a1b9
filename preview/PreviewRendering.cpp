// SPDX-License-Identifier: MIT
#include "PreviewRendering.h"

#include "PreviewImages.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

namespace Preview {

// Turns a range of article lines into a QTextDocument, and records for what it inserts which place
// in the source it came from. Renderer::run reads the tags of the whole range, reopens the pairs
// that were open above it, then walks the lines, sending the text between tags to text() and each
// tag to tag(). Words gather in m_pending and enter the document in one insertion when the format
// or the block changes, so code that inserts through m_cursor has to flush first. The functions
// after the class answer questions about a finished rendering, such as what a click hit, or read
// small pieces of markup.
Rendering::Rendering() = default;
Rendering::~Rendering() = default;
Rendering::Rendering(Rendering &&) noexcept = default;
Rendering &Rendering::operator=(Rendering &&) noexcept = default;

namespace {

using Structure::PairKind;
using Structure::Tag;

// In pixels, not points, as are the sizes that the tags give, so the two keep their proportion
// whatever the screen's resolution.
constexpr int DefaultPixelSize = 14;

// The first attribute of that name wins, and the name must match in case. An attribute without a
// value and a missing one both give an empty string: pass present to tell them apart, as openTable
// does for the border.
QString attributeValue(const Tag &tag, QLatin1String name, bool *present = nullptr)
{
    for (const Structure::Attribute &attribute : tag.attributes) {
        if (attribute.name == name) {
            if (present)
                *present = true;
            return attribute.value;
        }
    }
    if (present)
        *present = false;
    return {};
}

// A number of pixels; the fallback for a missing or unreadable value.
int numberValue(const Tag &tag, QLatin1String name, int fallback, int limit = 4000)
{
    bool ok = false;
    // Fails on an empty string, on a number beyond int and on trailing letters: "12" gives 12, but
    // "12px" gives the fallback, not 12.
    const int value = attributeValue(tag, name).trimmed().toInt(&ok);
    if (!ok)
        return fallback;
    // Bounds both signs, so a width of 9000 becomes 4000 and one of -9000 becomes -4000. Negative
    // values do pass: callers that can't use them apply max(0, ...) themselves.
    return std::clamp(value, -limit, limit);
}

// Other white space, such as a no-break space, counts as part of a word and is not collapsed.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An open pair that changes the character format. The delta holds just the properties that this
// pair sets, so that the format can be worked out again when a pair in the middle is closed. The
// link is kept as an index because the vector of links may move as it grows.
struct OpenFormat {
    PairKind kind;
    SourcePosition tag;
    QTextCharFormat delta;
    int linkIndex = -1;
};

// A link's rectangle in the pixels of the picture's file; finishImagemap scales it to the picture
// as loaded.
struct Area {
    QRect rect;
    QColor colour;
};

// The picture is already in the document while this is open. Its areas are gathered until the pair
// ends, then drawn on it all at once.
struct OpenImagemap {
    SourcePosition tag;
    QString resource; // empty when no picture is shown
    QImage image;
    double scale = 1.0;
    std::vector<Area> areas;
};

// A table is inserted with its full size, so its rows and columns are counted ahead of the
// rendering. A width of 0 means that no cell of the column gave one.
struct TableShape {
    int rows = 1;
    int columns = 1;
    std::vector<int> widths;
};

// Where the rendering stands in a table. The column is -1 until a cell's tag comes, so that the
// first cell steps to 0; rowOpen keeps the first row's tag from stepping past row 0.
struct OpenTable {
    QTextTable *table = nullptr;
    SourcePosition tag;
    int row = 0;
    int column = -1;
    bool rowOpen = false;
    int rowHeight = 0;
    QTextBlockFormat paragraph; // the paragraph around the table, taken up again after it
};

// Good for one run: the result is moved out at its end. The lines and the options are held by
// reference and must live until then.
class Renderer
{
public:
    Renderer(const QStringList &lines, const RenderRange &range, const RenderOptions &options)
        : m_lines(lines), m_options(options), m_page(options.page)
    {
        m_offset = range.lineOffset;
        // Line numbers are those of the article, while lines may hold just a part of it: with 10
        // lines at offset 100, the last is 110, and a first line of 95 is moved up to 100.
        const int last = m_offset + int(lines.size());
        m_first = std::clamp(range.firstLine, m_offset, last);
        // A negative end means all the lines given. The lower bound of m_first keeps the range
        // from having a negative length, which run() would turn into a huge size to reserve.
        m_end = range.endLine < 0 ? last : std::clamp(range.endLine, m_first, last);
        m_openAtStart = range.openAtStart;
        m_openingLines = range.openingLines;
    }

    Rendering run();

private:
    // Text
    void text(int line, int column, QStringView text);
    void word(int line, int column, QStringView text);
    void blank();
    void character(QChar c, int line, int column, int sourceLength);
    void rawTag(int line, const Tag &tag);
    void flush();
    // The place where the next character will stand, with the text not yet inserted counted in. It
    // is the same before and after a flush, so pieces can be recorded without forcing one.
    int position() const { return m_cursor.position() + int(m_pending.size()); }
    void addPiece(int documentStart, int documentLength, SourcePosition source, int sourceLength, PieceKind kind);
    QTextCharFormat currentFormat() const;
    void formatChanged();

    // Blocks
    void newBlock(const QTextBlockFormat &format);
    QTextBlockFormat flowFormat() const;
    void lineBreak();

    // Tags
    void tag(int line, int index);
    void openPair(int line, int index, bool fromOutside);
    void closePair(int line, const Tag &tag);
    void paragraph(int line, const Tag &tag);
    void header(int line, const Tag &tag);
    void softBreak(int line, const Tag &tag);
    void horizontalRule(int line, const Tag &tag);
    void gap(int line, const Tag &tag);
    void picture(int line, const Tag &tag, bool imagemap);
    void missingPicture(const QString &name, const QString &note, int align, const QMargins &margins);
    void imagemapLink(const Tag &tag);
    void finishImagemap();
    void openTable(int line, int index, const Tag &tag);
    void tableRow(int line, const Tag &tag);
    void tableCell(int line, const Tag &tag);
    void closeTable();
    void enterCell(SourcePosition tag);
    TableShape shapeFrom(int line, int index) const;

    // True when the text that follows would look the same if the rendering began here, as far as
    // pairs go. An imagemap and tables are checked on their own because they are not in m_formats.
    bool nothingOpen() const
    {
        return m_formats.empty() && m_tables.empty() && !m_imagemap && m_centerDepth == 0 && m_preDepth == 0;
    }
    QColor colourOf(const Tag &tag, QLatin1String name, const QColor &fallback) const;

    // Takes the article's line number; the tags of pairs opened above the range may lie outside
    // the lines held, so run() checks before it calls this for them.
    const QString &lineText(int line) const { return m_lines.at(line - m_offset); }

    const QStringList &m_lines;
    int m_offset = 0;
    QStringList m_openingLines;
    const RenderOptions &m_options;
    const Page m_page;
    int m_first = 0;
    int m_end = 0;
    QList<Structure::OpenPair> m_openAtStart;
    std::vector<QList<Tag>> m_tags; // of lines [m_first, m_end)

    Rendering m_result;
    QTextDocument *m_document = nullptr;
    QTextCursor m_cursor;
    // Text waiting for insertion, all of it in m_pendingFormat. That format is taken from
    // m_current when the first character is added, so m_current may change only after a flush.
    QString m_pending;
    QTextCharFormat m_pendingFormat;
    QTextCharFormat m_base;
    QTextCharFormat m_current;
    std::vector<OpenFormat> m_formats;
    int m_centerDepth = 0;
    int m_preDepth = 0;
    // The format of the last paragraph tag, without any centring. Blocks that follow a heading, a
    // rule or a centred part take it up again.
    QTextBlockFormat m_paragraph;
    // These two collapse blanks: one is dropped at the start of a block and after another blank.
    // Code that inserts through the cursor has to set them itself.
    bool m_atBlockStart = true;
    bool m_lastWasBlank = true;
    std::vector<OpenTable> m_tables;
    std::optional<OpenImagemap> m_imagemap;
    const Tag *m_outsideTag = nullptr; // the opening tag, above the range, of a pair open at its start
    int m_resources = 0;
};

Rendering Renderer::run()
{
    m_result.document = std::make_unique<QTextDocument>();
    m_result.firstLine = m_first;
    m_result.endLine = m_end;
    m_result.page = m_page;
    m_document = m_result.document.get();
    // Keeps the document from recording each of the many insertions for undo.
    m_document->setUndoRedoEnabled(false);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(DefaultPixelSize);
    m_document->setDefaultFont(font);
    m_document->setDocumentMargin(12);
    QTextFrameFormat root = m_document->rootFrame()->frameFormat();
    root.setBackground(pageBackground(m_page));
    m_document->rootFrame()->setFrameFormat(root);

    m_base.setForeground(pageText(m_page));
    m_current = m_base;
    m_cursor = QTextCursor(m_document);
    m_cursor.setBlockFormat(m_paragraph);
    m_cursor.setCharFormat(m_current);

    // All tags are read before any is rendered, because a table's size is counted from lines
    // further down. The vector is indexed by the line less m_first.
    m_tags.reserve(std::size_t(m_end - m_first));
    for (int line = m_first; line < m_end; ++line)
        m_tags.push_back(Structure::readTags(lineText(line)));

    // The pairs open where the range starts, opened from their tags as if they stood before it.
    for (int o = 0; o < m_openAtStart.size(); ++o) {
        // The opening line comes from the lines handed over for this, or else from the lines given
        // when it is among them. With neither there is no tag to find, and the pair is left
        // unopened.
        const Structure::OpenPair &open = m_openAtStart.at(o);
        QString opening;
        if (o < m_openingLines.size())
            opening = m_openingLines.at(o);
        else if (open.tag.line >= m_offset && open.tag.line - m_offset < m_lines.size())
            opening = lineText(open.tag.line);
        const QList<Tag> tags = Structure::readTags(opening);
        for (int i = 0; i < tags.size(); ++i) {
            if (tags.at(i).start != open.tag.column)
                continue;
            // Index -1 tells openTable that its tag is not among m_tags, so that it counts the
            // rows from the start of the range.
            if (open.kind == PairKind::Table) {
                openTable(open.tag.line, -1, tags.at(i));
            } else {
                // Points into the local list of tags, so it is set for this one call and cleared
                // before the list goes.
                m_outsideTag = &tags.at(i);
                openPair(open.tag.line, i, true);
                m_outsideTag = nullptr;
            }
            break;
        }
    }

    for (int line = m_first; line < m_end; ++line) {
        const QString &text = lineText(line);
        const QList<Tag> &tags = m_tags[std::size_t(line - m_first)];
        int at = 0;
        for (int i = 0; i < tags.size(); ++i) {
            const Tag &t = tags.at(i);
            if (t.start > at)
                this->text(line, at, QStringView(text).mid(at, t.start - at));
            tag(line, i);
            at = t.start + t.length;
        }
        if (at < text.size())
            this->text(line, at, QStringView(text).mid(at));
        if (line + 1 < m_end) {
            // The source's line breaks are blanks, but within preformatted text.
            if (m_preDepth > 0)
                lineBreak();
            else
                blank();
        }
    }
    // An imagemap cut off by the end of the range still gets the outlines of the areas met so far.
    if (m_imagemap)
        finishImagemap();
    if (m_lastWasBlank && m_pending.endsWith(QLatin1Char(' ')))
        m_pending.chop(1);
    flush();
    m_result.endsClean = nothingOpen();
    // A block's length counts its separator, so an empty block has length 1.
    m_result.endsAtEmptyBlock = m_atBlockStart && m_cursor.block().length() <= 1;
    // A link not closed within the range has still an end of -1, which is less than any start; it
    // then reaches to the end of the document.
    for (LinkTarget &link : m_result.links) {
        if (link.documentEnd < link.documentStart)
            link.documentEnd = position();
    }
    // The move is needed: a member is not moved on return by itself, and Rendering can't be
    // copied.
    return std::move(m_result);
}

// Text

void Renderer::text(int line, int column, QStringView text)
{
    // In preformatted text blanks are kept as they are, so whole runs go to word(), split only at
    // entities.
    if (m_preDepth > 0) {
        int runStart = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            const auto entity = entityAt(text.mid(i));
            if (!entity)
                continue;
            if (i > runStart)
                word(line, column + runStart, text.mid(runStart, i - runStart));
            character(entity->first, line, column + i, entity->second);
            // Steps to the entity's last character, as the loop adds one more. In "a &lt; b" the
            // entity starts at 2 and is 4 long: i becomes 5 and the next run starts at 6.
            i += entity->second - 1;
            runStart = i + 1;
        }
        if (runStart < text.size())
            word(line, column + runStart, text.mid(runStart));
        return;
    }
    int i = 0;
    const int size = int(text.size());
    while (i < size) {
        if (isBlank(text[i])) {
            // A run of blanks of any length becomes at most one space in the document. No piece is
            // recorded for it.
            while (i < size && isBlank(text[i]))
                ++i;
            blank();
            continue;
        }
        int end = i;
        while (end < size && !isBlank(text[end]))
            ++end;
        // A word, with its entities as their characters.
        int runStart = i;
        for (int j = i; j < end; ++j) {
            if (text[j] != QLatin1Char('&'))
                continue;
            // The search ends with the word. An ampersand that starts no entity stays in the run
            // and is shown as typed.
            const auto entity = entityAt(text.mid(j, end - j));
            if (!entity)
                continue;
            if (j > runStart)
                word(line, column + runStart, text.mid(runStart, j - runStart));
            character(entity->first, line, column + j, entity->second);
            j += entity->second - 1;
            runStart = j + 1;
        }
        if (runStart < end)
            word(line, column + runStart, text.mid(runStart, end - runStart));
        i = end;
    }
}

// Adds text whose characters match the source one to one, so the piece has the same length on both
// sides. The piece goes in before the text is appended, while position() still gives its start.
void Renderer::word(int line, int column, QStringView text)
{
    if (m_pending.isEmpty())
        m_pendingFormat = m_current;
    addPiece(position(), int(text.size()), {line, column}, int(text.size()), PieceKind::Text);
    m_pending.append(text);
    m_atBlockStart = false;
    m_lastWasBlank = false;
}

// Drops a blank that would start a block or follow another. One that ends a block can't be known
// yet: it is added here and cut off again by newBlock or at the end of run().
void Renderer::blank()
{
    if (m_atBlockStart || m_lastWasBlank)
        return;
    if (m_pending.isEmpty())
        m_pendingFormat = m_current;
    m_pending.append(QLatin1Char(' '));
    m_lastWasBlank = true;
}

// Adds one character that stands for several in the source: "&quot;" takes 6 characters there and
// 1 in the document. A piece of its own keeps the words after it from being shifted in the map.
void Renderer::character(QChar c, int line, int column, int sourceLength)
{
    if (m_pending.isEmpty())
        m_pendingFormat = m_current;
    addPiece(position(), 1, {line, column}, sourceLength, PieceKind::Character);
    m_pending.append(c);
    m_atBlockStart = false;
    m_lastWasBlank = false;
}

// Shows a tag as its own text, marked as an error, when it can't be rendered. It is inserted
// directly with its format, so m_current and the open pairs stay as they were.
void Renderer::rawTag(int line, const Tag &tag)
{
    flush();
    QTextCharFormat format = m_current;
    format.setProperty(Property::RawTag, true);
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(0xe5, 0x39, 0x35));
    format.setForeground(m_page == Page::Dark ? QColor(0xff, 0xab, 0x91) : QColor(0xb7, 0x1c, 0x1c));
    format.setBackground(m_page == Page::Dark ? QColor(0x4a, 0x1f, 0x1f) : QColor(0xff, 0xeb, 0xee));
    const QStringView raw = QStringView(lineText(line)).mid(tag.start, tag.length);
    addPiece(position(), int(raw.size()), {line, tag.start}, int(raw.size()), PieceKind::Text);
    m_cursor.insertText(raw.toString(), format);
    m_atBlockStart = false;
    m_lastWasBlank = false;
}

// Leaves m_atBlockStart and m_lastWasBlank alone: they describe the text already added, whether
// waiting or inserted.
void Renderer::flush()
{
    if (m_pending.isEmpty())
        return;
    m_cursor.insertText(m_pending, m_pendingFormat);
    m_pending.clear();
}

void Renderer::addPiece(int documentStart, int documentLength, SourcePosition source, int sourceLength, PieceKind kind)
{
    m_result.map.add(Piece{documentStart, documentLength, source, sourceLength, kind});
}

// Starts again from the base and applies the open pairs in the order they were opened, so that an
// inner pair wins where two set the same property. Properties of a closed pair vanish without
// having to be undone.
QTextCharFormat Renderer::currentFormat() const
{
    QTextCharFormat format = m_base;
    for (const OpenFormat &open : m_formats)
        format.merge(open.delta);
    return format;
}

// The waiting text must go in first; words added after the change would otherwise join it and take
// its older format.
void Renderer::formatChanged()
{
    flush();
    m_current = currentFormat();
}

// Blocks

QTextBlockFormat Renderer::flowFormat() const
{
    // Centring replaces the paragraph's alignment alone: its indent and margins stay.
    QTextBlockFormat format = m_paragraph;
    if (m_centerDepth > 0)
        format.setAlignment(Qt::AlignHCenter);
    return format;
}

// Ends the current block and starts one in the given format. Tags that each ask for a block, such
// as the end of a centred part followed by a paragraph, thus leave one block between them, not an
// empty line.
void Renderer::newBlock(const QTextBlockFormat &format)
{
    // Cuts the collapsed blank that would end the block. Spaces typed in preformatted text leave
    // m_lastWasBlank false and are kept.
    if (m_lastWasBlank && m_pending.endsWith(QLatin1Char(' ')))
        m_pending.chop(1);
    flush();
    // Both tests are needed: a rule's block is empty but must stay, for which its method clears
    // m_atBlockStart, and the block after a table is marked as a start without its length being
    // looked at.
    if (m_atBlockStart && m_cursor.block().length() <= 1) {
        // An empty block takes the new format rather than leave an empty line behind.
        m_cursor.setBlockFormat(format);
    } else {
        m_cursor.insertBlock(format, m_current);
    }
    m_atBlockStart = true;
    m_lastWasBlank = true;
}

// A line separator stays within the block, so the first line's indent and the top margin are not
// applied again. Blanks after it are dropped, while m_atBlockStart is cleared so that the break is
// not lost to a following newBlock.
void Renderer::lineBreak()
{
    if (m_pending.isEmpty())
        m_pendingFormat = m_current;
    m_pending.append(QChar::LineSeparator);
    m_lastWasBlank = true;
    m_atBlockStart = false;
}

// Tags

void Renderer::tag(int line, int index)
{
    const Tag &t = m_tags[std::size_t(line - m_first)].at(index);
    // Broken and unknown tags are shown as text, so that the writer sees them. The rule is thus
    // known to exist in openPair and closePair for tags of the range.
    if (t.broken) {
        rawTag(line, t);
        return;
    }
    const Structure::TagRule *rule = Structure::tagRule(t.name);
    if (!rule) {
        rawTag(line, t);
        return;
    }
    if (t.closing) {
        // Only pairs can be closed; a closing tag of a row, a cell or a single tag has no meaning
        // here.
        if (rule->role != Structure::TagRole::Pair) {
            rawTag(line, t);
            return;
        }
        closePair(line, t);
        return;
    }
    switch (rule->role) {
    case Structure::TagRole::Pair:
        // Tables keep their own stack, and a link inside an imagemap is an area of the picture and
        // makes no text link.
        if (rule->kind == PairKind::Table)
            openTable(line, index, t);
        else if (rule->kind == PairKind::Link && m_imagemap)
            imagemapLink(t);
        else
            openPair(line, index, false);
        return;
    case Structure::TagRole::Header:
        header(line, t);
        return;
    case Structure::TagRole::Row:
        tableRow(line, t);
        return;
    case Structure::TagRole::Cell:
        tableCell(line, t);
        return;
    case Structure::TagRole::Single:
        break;
    }
    const QString &name = t.name;
    if (name == QLatin1String("br")) {
        lineBreak();
        // The break has been added by now, so its character stands one before position().
        addPiece(position() - 1, 1, {line, t.start}, t.length, PieceKind::Character);
    } else if (name == QLatin1String("brs")) {
        softBreak(line, t);
    } else if (name == QLatin1String("p")) {
        paragraph(line, t);
    } else if (name == QLatin1String("space")) {
        gap(line, t);
    } else if (name == QLatin1String("hr")) {
        horizontalRule(line, t);
    } else if (name == QLatin1String("image")) {
        picture(line, t, false);
    }
}

// Opens a pair other than a table. A tag from above the range is taken from m_outsideTag, since
// m_tags doesn't hold its line.
void Renderer::openPair(int line, int index, bool fromOutside)
{
    const Tag &t = fromOutside ? *m_outsideTag : m_tags[std::size_t(line - m_first)].at(index);
    const Structure::TagRule *rule = Structure::tagRule(t.name);
    OpenFormat open{rule->kind, {line, t.start}, {}, -1};
    switch (rule->kind) {
    case PairKind::Bold:
        open.delta.setFontWeight(QFont::Bold);
        break;
    case PairKind::Italics:
        open.delta.setFontItalic(true);
        break;
    case PairKind::Underlined:
        open.delta.setFontUnderline(true);
        break;
    case PairKind::Center:
        // Counted before the block is made, because flowFormat reads the depth. A depth rather
        // than a flag lets pairs nest: the text stays centred until the outer one ends.
        ++m_centerDepth;
        newBlock(flowFormat());
        break;
    case PairKind::Preformatted:
        ++m_preDepth;
        newBlock(flowFormat());
        open.delta.setFontFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        open.delta.setFontFixedPitch(true);
        break;
    case PairKind::Font: {
        const QString style = attributeValue(t, QLatin1String("style")).trimmed();
        if (style == QLatin1String("code")) {
            open.delta.setFontFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
            open.delta.setFontFixedPitch(true);
        } else if (style == QLatin1String("comment")) {
            open.delta.setFontItalic(true);
        } else if (style == QLatin1String("s1") || style == QLatin1String("s2")) {
            open.delta.setFontWeight(QFont::Bold);
        } else if (style == QLatin1String("s3")) {
            open.delta.setFontWeight(QFont::DemiBold);
            open.delta.setFontItalic(true);
        }
        // A missing, unreadable, zero or negative height leaves the size of the surrounding text.
        const int height = numberValue(t, QLatin1String("height"), 0, 400);
        if (height > 0)
            open.delta.setProperty(QTextFormat::FontPixelSize, height);
        // An unreadable colour sets nothing, so the colour of the pair around it shows through.
        if (const auto colour = articleColour(attributeValue(t, QLatin1String("col")), m_page))
            open.delta.setForeground(*colour);
        break;
    }
    case PairKind::Link: {
        flush();
        LinkTarget link;
        link.documentStart = position();
        // Marks the link as open: closePair sets the end, or run() does for a link that is never
        // closed.
        link.documentEnd = -1;
        link.tag = {line, t.start};
        link.colour = colourOf(t, QLatin1String("color"), pageText(m_page));
        link.selectedColour = colourOf(t, QLatin1String("selcolor"), pageText(m_page));
        link.toolTip = linkToolTip(t);
        open.linkIndex = int(m_result.links.size());
        open.delta.setForeground(link.colour);
        open.delta.setAnchor(true);
        open.delta.setAnchorHref(QStringLiteral("link"));
        open.delta.setToolTip(link.toolTip);
        open.delta.setFontUnderline(true);
        m_result.links.push_back(link);
        break;
    }
    case PairKind::Imagemap:
        // The picture was shown above the range, so there is none to outline. The imagemap is
        // still opened, so that its links are taken as areas and its closing tag is recognised;
        // finishImagemap then sees no resource and draws nothing.
        if (fromOutside) {
            m_imagemap = OpenImagemap{{line, t.start}, {}, {}, 1.0, {}};
            return;
        }
        picture(line, t, true);
        return;
    case PairKind::Table:
        return;
    }
    m_formats.push_back(open);
    formatChanged();
}

void Renderer::closePair(int line, const Tag &tag)
{
    const Structure::TagRule *rule = Structure::tagRule(tag.name);
    if (rule->kind == PairKind::Table) {
        if (m_tables.empty()) {
            rawTag(line, tag);
            return;
        }
        closeTable();
        return;
    }
    if (rule->kind == PairKind::Imagemap) {
        if (!m_imagemap) {
            rawTag(line, tag);
            return;
        }
        finishImagemap();
        return;
    }
    // Searches from the innermost pair outwards for one of the same kind. Pairs need not be
    // nested: with bold, then italics open, closing bold leaves the italics on.
    const auto found = std::find_if(m_formats.rbegin(), m_formats.rend(),
                                    [&](const OpenFormat &open) { return open.kind == rule->kind; });
    if (found == m_formats.rend()) {
        rawTag(line, tag);
        return;
    }
    flush();
    if (found->linkIndex >= 0)
        m_result.links[std::size_t(found->linkIndex)].documentEnd = position();
    // A reverse iterator's base is the element after it, hence the step first. With three pairs
    // open and the middle one found, found.base() is at index 2 and next(found).base() at 1, the
    // one to erase.
    m_formats.erase(std::next(found).base());
    formatChanged();
    // The depth falls before the block is made, so that the text after the pair is no longer
    // centred by it.
    if (rule->kind == PairKind::Center) {
        --m_centerDepth;
        newBlock(flowFormat());
    } else if (rule->kind == PairKind::Preformatted) {
        --m_preDepth;
        newBlock(flowFormat());
    }
}

void Renderer::paragraph(int line, const Tag &tag)
{
    QTextBlockFormat format;
    const int indent = numberValue(tag, QLatin1String("fl"), 0, 2000);
    // An indent of 20 moves the first line in by 20. One of -20 gives a left margin of 20 and a
    // text indent of -20, so the first line starts at 0 and the others at 20.
    if (indent >= 0) {
        format.setTextIndent(indent);
    } else {
        // Every line but the first is indented: a hanging indent.
        format.setLeftMargin(-indent);
        format.setTextIndent(indent);
    }
    format.setTopMargin(std::max(0, numberValue(tag, QLatin1String("spacing"), 0, 2000)));
    const QString align = attributeValue(tag, QLatin1String("align")).trimmed();
    if (align == QLatin1String("r"))
        format.setAlignment(Qt::AlignRight);
    else if (align == QLatin1String("c"))
        format.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1String("j"))
        format.setAlignment(Qt::AlignJustify);
    else
        format.setAlignment(Qt::AlignLeft);
    // Replaces the earlier paragraph's format as a whole: attributes missing from this tag go back
    // to their defaults.
    m_paragraph = format;
    // Recorded only for a tag at column 0 with nothing open, so that the lines from there on can
    // be rendered without knowing those above. The position is taken after newBlock, which may
    // drop a blank or add a separator.
    const bool clean = tag.start == 0 && nothingOpen();
    newBlock(flowFormat());
    if (clean)
        m_result.paragraphStarts.push_back(ParagraphStart{line, position()});
    // The tag leaves no character of its own; a piece of length 0 still ties its source place to
    // the start of the block.
    addPiece(position(), 0, {line, tag.start}, tag.length, PieceKind::Object);
}

// Shows the title and the author as centred blocks above the text, or nothing at all when both are
// empty. The texts come from attributes, and the one piece, of length 0, leads back to the tag.
void Renderer::header(int line, const Tag &tag)
{
    const QString title = attributeValue(tag, QLatin1String("title"));
    const QString author = attributeValue(tag, QLatin1String("author"));
    if (title.isEmpty() && author.isEmpty())
        return;
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setProperty(Property::ArticleTitle, true);
    block.setBottomMargin(8);
    newBlock(block);
    addPiece(position(), 0, {line, tag.start}, tag.length, PieceKind::Object);
    if (!title.isEmpty()) {
        QTextCharFormat format = m_current;
        format.setFontWeight(QFont::Bold);
        format.setProperty(QTextFormat::FontPixelSize, 28);
        format.setProperty(Property::ArticleTitle, true);
        m_cursor.insertText(title, format);
    }
    if (!author.isEmpty()) {
        // The author takes the heading's first block when there is no title, so that no empty line
        // stands above.
        if (!title.isEmpty())
            m_cursor.insertBlock(block, m_current);
        QTextCharFormat format = m_current;
        format.setFontItalic(true);
        format.setProperty(QTextFormat::FontPixelSize, 16);
        format.setProperty(Property::ArticleTitle, true);
        m_cursor.insertText(author, format);
    }
    m_atBlockStart = false;
    newBlock(flowFormat());
}

void Renderer::softBreak(int line, const Tag &tag)
{
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    block.setProperty(Property::SoftBreak, true);
    block.setTopMargin(6);
    block.setBottomMargin(6);
    newBlock(block);
    const QString resource = QStringLiteral("preview:softbreak");
    // The image is made once for each document and found again by its name for further breaks.
    if (!m_document->resource(QTextDocument::ImageResource, QUrl(resource)).isValid()) {
        QImage dashes(m_options.softBreakWidth, 1, QImage::Format_ARGB32_Premultiplied);
        dashes.fill(Qt::transparent);
        const QColor colour = m_page == Page::Dark ? QColor(0x80, 0x86, 0x90) : QColor(0x90, 0x90, 0x90);
        for (int x = 0; x < dashes.width(); ++x) {
            // Dashes of 5 pixels with gaps of 3: x from 0 to 4 is painted, 5 to 7 stays clear, and
            // 8 starts the next dash.
            if (x % 8 < 5)
                dashes.setPixelColor(x, 0, colour);
        }
        m_document->addResource(QTextDocument::ImageResource, QUrl(resource), dashes);
    }
    QTextImageFormat image;
    image.setName(resource);
    image.setWidth(m_options.softBreakWidth);
    image.setHeight(1);
    addPiece(position(), 1, {line, tag.start}, tag.length, PieceKind::Object);
    m_cursor.insertImage(image);
    // When asked for, the page break goes on the block after the dashes, so the dashes stay at the
    // foot of the page before.
    QTextBlockFormat after = flowFormat();
    if (m_options.pageBreaksAtSoftBreaks)
        after.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    m_atBlockStart = false;
    newBlock(after);
}

void Renderer::horizontalRule(int line, const Tag &tag)
{
    const QColor colour = colourOf(tag, QLatin1String("col"), pageText(m_page));
    QTextBlockFormat block;
    block.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    block.setBackground(colour);
    block.setProperty(Property::RuleColour, colour);
    newBlock(block);
    addPiece(position(), 0, {line, tag.start}, tag.length, PieceKind::Object);
    // The rule is drawn by an empty block. Without this, newBlock would reuse that block for the
    // next text and the rule would be gone.
    m_atBlockStart = false;
    newBlock(flowFormat());
}

void Renderer::gap(int line, const Tag &tag)
{
    const int width = numberValue(tag, QLatin1String("width"), 0, 2000);
    // A gap with a width is one image character. One without leaves nothing in the document but
    // its place in the source.
    addPiece(position(), width > 0 ? 1 : 0, {line, tag.start}, tag.length, PieceKind::Object);
    if (width <= 0)
        return;
    flush();
    const QString resource = QStringLiteral("preview:gap");
    if (!m_document->resource(QTextDocument::ImageResource, QUrl(resource)).isValid()) {
        QImage transparent(1, 1, QImage::Format_ARGB32_Premultiplied);
        transparent.fill(Qt::transparent);
        m_document->addResource(QTextDocument::ImageResource, QUrl(resource), transparent);
    }
    QTextImageFormat image;
    image.setName(resource);
    image.setWidth(width);
    image.setHeight(1);
    m_cursor.insertImage(image);
    m_atBlockStart = false;
    m_lastWasBlank = false;
}

// Shows a picture in the line, or in a floating frame with align "l" or "r"; a picture that can't
// be shown gets a dashed box that says why. For an imagemap it also keeps what finishImagemap
// needs to draw on the picture later.
void Renderer::picture(int line, const Tag &tag, bool imagemap)
{
    flush();
    const SourcePosition source{line, tag.start};
    const QString file = attributeValue(tag, QLatin1String("file")).trimmed();
    const QString align = attributeValue(tag, QLatin1String("align")).trimmed();
    const QMargins margins(std::max(0, numberValue(tag, QLatin1String("left"), 0)),
                           std::max(0, numberValue(tag, QLatin1String("top"), 0)),
                           std::max(0, numberValue(tag, QLatin1String("right"), 0)),
                           std::max(0, numberValue(tag, QLatin1String("bottom"), 0)));
    const int placement = align == QLatin1String("l")   ? int(QTextFrameFormat::FloatLeft)
                          : align == QLatin1String("r") ? int(QTextFrameFormat::FloatRight)
                                                        : int(QTextFrameFormat::InFlow);
    const int start = this->position();
    // Opened before the file is loaded: even without a picture, the links up to the closing tag
    // belong to the imagemap.
    if (imagemap)
        m_imagemap = OpenImagemap{source, {}, {}, 1.0, {}};

    LoadedImage loaded;
    if (!file.isEmpty() && m_options.images)
        loaded = m_options.images->image(QDir(m_options.articleFolder).filePath(file));
    // Without an image source nothing was looked up, so the box then names the file and gives no
    // reason.
    if (loaded.state != ImageState::Loaded) {
        QString note;
        if (file.isEmpty())
            note = QStringLiteral("no file named");
        else if (loaded.state == ImageState::TooLarge)
            note = QStringLiteral("too large to show: %1 × %2 pixels")
                       .arg(loaded.sourceSize.width())
                       .arg(loaded.sourceSize.height());
        else if (loaded.state == ImageState::Unreadable)
            note = QStringLiteral("cannot be read");
        else if (m_options.images)
            note = QStringLiteral("not found");
        missingPicture(file, note, placement, margins);
    } else {
        // The number makes each picture's name unique in this rendering, even when a file is shown
        // twice. Outlines drawn on one copy therefore don't appear on the other.
        const QString resource = m_options.resourcePrefix + QString::number(++m_resources);
        m_document->addResource(QTextDocument::ImageResource, QUrl(resource), loaded.image);
        m_result.resources.append(resource);
        if (imagemap) {
            m_imagemap->resource = resource;
            m_imagemap->image = loaded.image;
            // The loaded image may be smaller than the file. A file 2000 pixels wide loaded at
            // 1000 gives 0.5, so an area at x 100 is drawn at x 50.
            m_imagemap->scale =
                loaded.sourceSize.width() > 0 ? double(loaded.image.width()) / loaded.sourceSize.width() : 1.0;
        }
        QTextImageFormat image;
        image.setName(resource);
        image.setWidth(loaded.image.width());
        image.setHeight(loaded.image.height());
        if (placement == int(QTextFrameFormat::InFlow)) {
            image.setVerticalAlignment(align == QLatin1String("t") ? QTextCharFormat::AlignTop
                                                                   : QTextCharFormat::AlignBottom);
            // Inline, the margins beside it are gaps; those above and below it make its line taller.
            QTextImageFormat spacer;
            spacer.setName(QStringLiteral("preview:gap"));
            if (!m_document->resource(QTextDocument::ImageResource, QUrl(spacer.name())).isValid()) {
                QImage transparent(1, 1, QImage::Format_ARGB32_Premultiplied);
                transparent.fill(Qt::transparent);
                m_document->addResource(QTextDocument::ImageResource, QUrl(spacer.name()), transparent);
            }
            if (margins.left() > 0) {
                spacer.setWidth(margins.left());
                spacer.setHeight(1);
                m_cursor.insertImage(spacer);
            }
            // Taken after the left spacer, so that the piece covers the picture's character and
            // not the gap beside it.
            const int imageAt = this->position();
            m_cursor.insertImage(image);
            // One spacer serves three margins: a picture 40 high with 5 above and 3 below gets one
            // 48 high. It is at least 1 wide, as it is needed for its height even without a right
            // margin.
            if (margins.right() > 0 || margins.top() > 0 || margins.bottom() > 0) {
                spacer.setWidth(std::max(1, margins.right()));
                spacer.setHeight(std::max(1, loaded.image.height() + margins.top() + margins.bottom()));
                spacer.setVerticalAlignment(QTextCharFormat::AlignBottom);
                m_cursor.insertImage(spacer);
            }
            addPiece(imageAt, 1, source, tag.length, PieceKind::Object);
            m_atBlockStart = false;
            m_lastWasBlank = false;
            return;
        }
        QTextFrameFormat frame;
        frame.setPosition(QTextFrameFormat::Position(placement));
        frame.setLeftMargin(margins.left());
        frame.setTopMargin(margins.top());
        frame.setRightMargin(margins.right());
        frame.setBottomMargin(margins.bottom());
        frame.setBorder(0);
        frame.setPadding(0);
        // A frame is as wide as the page unless told: text flows round the picture alone.
        frame.setWidth(QTextLength(QTextLength::FixedLength, loaded.image.width()));
        frame.setHeight(QTextLength(QTextLength::FixedLength, loaded.image.height()));
        // Inserting a frame moves the cursor into it, so the image lands inside.
        QTextFrame *inserted = m_cursor.insertFrame(frame);
        m_cursor.insertImage(image);
        // One past the frame's last position is the text after it; without the step, what follows
        // would be written into the frame.
        m_cursor.setPosition(inserted->lastPosition() + 1);
    }
    // Covers the whole frame, its borders in the document included, so that a click anywhere in it
    // leads to the tag.
    addPiece(start, std::max(1, this->position() - start), source, tag.length, PieceKind::Object);
    m_atBlockStart = false;
    m_lastWasBlank = false;
    // The text after the picture goes on in the paragraph's format, as its next line.
    if (m_cursor.block().length() <= 1) {
        QTextBlockFormat continued = flowFormat();
        continued.setTextIndent(0);
        continued.setTopMargin(0);
        m_cursor.setBlockFormat(continued);
    }
}

// The box is a frame even for a picture in the line, as it holds text. It leaves the cursor after
// the frame, from where picture() measures its length.
void Renderer::missingPicture(const QString &name, const QString &note, int align, const QMargins &margins)
{
    QTextFrameFormat frame;
    frame.setPosition(QTextFrameFormat::Position(align));
    frame.setLeftMargin(margins.left());
    frame.setTopMargin(margins.top());
    frame.setRightMargin(margins.right());
    frame.setBottomMargin(margins.bottom());
    frame.setBorder(1);
    frame.setBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
    frame.setBorderBrush(m_page == Page::Dark ? QColor(0xb0, 0xb4, 0xbc) : QColor(0x60, 0x60, 0x60));
    frame.setPadding(8);
    frame.setWidth(QTextLength(QTextLength::FixedLength, 200));
    QTextFrame *inserted = m_cursor.insertFrame(frame);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    m_cursor.setBlockFormat(block);
    // Starts from the base format, so that a link or a bold pair around the picture doesn't style
    // the box's text.
    QTextCharFormat format = m_base;
    format.setProperty(Property::MissingPicture, name);
    m_cursor.insertText(name.isEmpty() ? QStringLiteral("(picture)") : name, format);
    if (!note.isEmpty()) {
        format.setFontItalic(true);
        format.setProperty(QTextFormat::FontPixelSize, 12);
        m_cursor.insertText(QString(QChar::LineSeparator) + note, format);
    }
    m_cursor.setPosition(inserted->lastPosition() + 1);
}

// Needs an open imagemap, which tag() has checked. The area adds no text, no piece and no entry to
// the links of the result.
void Renderer::imagemapLink(const Tag &tag)
{
    const int x = numberValue(tag, QLatin1String("x"), 0);
    const int y = numberValue(tag, QLatin1String("y"), 0);
    const int width = numberValue(tag, QLatin1String("width"), 0);
    const int height = numberValue(tag, QLatin1String("height"), 0);
    const QColor colour = colourOf(tag, QLatin1String("selcolor"), pageText(m_page));
    m_imagemap->areas.push_back(Area{QRect(x, y, width, height), colour});
}

// Draws the gathered areas on the picture. The imagemap is taken out of m_imagemap first, so that
// it counts as closed even when there is nothing to draw.
void Renderer::finishImagemap()
{
    OpenImagemap map = std::move(*m_imagemap);
    m_imagemap.reset();
    if (map.resource.isEmpty() || map.areas.empty())
        return;
    QImage outlined = map.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&outlined);
    for (const Area &area : map.areas) {
        QPen pen(area.colour);
        pen.setWidth(1);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF rect(area.rect.x() * map.scale, area.rect.y() * map.scale, area.rect.width() * map.scale,
                          area.rect.height() * map.scale);
        // Half a pixel inwards on each side keeps the one-pixel outline within the area: from x 10
        // with a width of 20, it runs from 10.5 to 29.5.
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.end();
    // The document refers to the picture by name, so storing the outlined copy under the same name
    // replaces what is shown without touching the text.
    m_document->addResource(QTextDocument::ImageResource, QUrl(map.resource), outlined);
}

// Tables

TableShape Renderer::shapeFrom(int line, int index) const
{
    // Counts rows and cells up to the table's closing tag or the end of the range. It must follow
    // the same steps as tableRow and tableCell, or cells would find no place: row, cell, cell,
    // row, cell makes two rows and two columns.
    TableShape shape;
    std::vector<int> cellsPerRow{0};
    bool rowOpen = false;
    int depth = 0;
    // With an index of -1 the first line is read from its first tag, otherwise from the one after
    // the table's own.
    for (int l = std::max(line, m_first); l < m_end; ++l) {
        const QList<Tag> &tags = m_tags[std::size_t(l - m_first)];
        for (int i = l == line ? index + 1 : 0; i < tags.size(); ++i) {
            const Tag &t = tags.at(i);
            if (t.broken)
                continue;
            // Rows and cells of a table within a cell are not this one's. The closing tag met at
            // depth 0 ends the count.
            if (t.name == QLatin1String("table")) {
                if (!t.closing) {
                    ++depth;
                } else if (depth == 0) {
                    goto done;
                } else {
                    --depth;
                }
                continue;
            }
            if (depth > 0 || t.closing)
                continue;
            if (t.name == QLatin1String("row")) {
                // The first row's tag uses the entry made at the start, and a cell without a row's
                // tag opens that row too.
                if (rowOpen)
                    cellsPerRow.push_back(0);
                rowOpen = true;
            } else if (t.name == QLatin1String("cell")) {
                rowOpen = true;
                const int column = cellsPerRow.back()++;
                const int width = numberValue(t, QLatin1String("width"), 0);
                if (int(shape.widths.size()) <= column)
                    shape.widths.resize(std::size_t(column) + 1, 0);
                // The first cell that gives a width decides for its column; later ones are
                // ignored.
                if (shape.widths[std::size_t(column)] == 0 && width > 0)
                    shape.widths[std::size_t(column)] = width;
            }
        }
    }
done:
    shape.rows = int(cellsPerRow.size());
    // At least one column, even for a table without cells, so that there is a cell for the cursor
    // to enter.
    shape.columns = std::max(1, *std::max_element(cellsPerRow.begin(), cellsPerRow.end()));
    shape.widths.resize(std::size_t(shape.columns), 0);
    return shape;
}

void Renderer::openTable(int line, int index, const Tag &tag)
{
    flush();
    // For a table opened above the range, the rows are those from the range's start on, so the
    // first one shown becomes row 0.
    const TableShape shape = index < 0 ? shapeFrom(m_first, -1) : shapeFrom(line, index);
    QTextTableFormat format;
    const int width = numberValue(tag, QLatin1String("width"), 0);
    if (width > 0)
        format.setWidth(QTextLength(QTextLength::FixedLength, width));
    // The attribute's presence turns the border on. Its value is just the colour, and an empty or
    // unreadable one gives the colour of the text.
    bool hasBorder = false;
    attributeValue(tag, QLatin1String("border"), &hasBorder);
    const QColor border = colourOf(tag, QLatin1String("border"), pageText(m_page));
    format.setBorder(hasBorder ? 1 : 0);
    format.setBorderBrush(border);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(false);
    bool hasShadow = false;
    attributeValue(tag, QLatin1String("shadow"), &hasShadow);
    if (hasShadow)
        format.setProperty(QTextFormat::UserProperty + 100, colourOf(tag, QLatin1String("shadow"), border));
    const int hspacing = std::max(0, numberValue(tag, QLatin1String("hspacing"), 0, 400));
    const int vspacing = std::max(0, numberValue(tag, QLatin1String("vspacing"), 0, 400));
    format.setCellSpacing(hspacing);
    format.setCellPadding(vspacing);
    format.setMargin(std::max(0, numberValue(tag, QLatin1String("outspacing"), 0, 400)));
    QList<QTextLength> widths;
    for (const int w : shape.widths)
        widths.append(w > 0 ? QTextLength(QTextLength::FixedLength, w) : QTextLength(QTextLength::VariableLength, 0));
    format.setColumnWidthConstraints(widths);
    // Read before the insertion, which moves the cursor into the first cell.
    const int start = position();
    OpenTable open;
    // Saved before enterCell clears it, for closeTable to bring back.
    open.paragraph = m_paragraph;
    open.tag = {line, tag.start};
    open.table = m_cursor.insertTable(shape.rows, shape.columns, format);
    addPiece(start, 1, open.tag, tag.length, PieceKind::Object);
    m_tables.push_back(open);
    // Enters row 0, column 0 at once, so that text before the first row or cell tag has a place.
    enterCell(open.tag);
}

// Moves the cursor to the cell at the table's current row and column. The first cell is entered
// for the table's tag, then the row's, then the cell's own: its one entry in cells takes the last
// of them.
void Renderer::enterCell(SourcePosition tag)
{
    OpenTable &open = m_tables.back();
    const int column = std::max(0, open.column);
    if (open.row >= open.table->rows() || column >= open.table->columns())
        return; // more than the shape counted: stays in the last cell
    flush();
    const QTextTableCell cell = open.table->cellAt(open.row, column);
    // A cell's tag follows its row's: the last entered is the cell's.
    if (!m_result.cells.empty() && m_result.cells.back().documentStart == cell.firstPosition())
        m_result.cells.back().tag = tag;
    else
        m_result.cells.push_back(CellTarget{cell.firstPosition(), tag});
    m_cursor = cell.firstCursorPosition();
    // A paragraph's indent and alignment outside the table don't reach into a cell, whereas the
    // character format does: a pair open around the table still styles its text.
    m_paragraph = QTextBlockFormat();
    QTextBlockFormat block = flowFormat();
    if (open.rowHeight > 0)
        block.setLineHeight(open.rowHeight, QTextBlockFormat::MinimumHeight);
    m_cursor.setBlockFormat(block);
    m_cursor.setCharFormat(m_current);
    m_atBlockStart = true;
    m_lastWasBlank = true;
}

void Renderer::tableRow(int line, const Tag &tag)
{
    if (m_tables.empty()) {
        rawTag(line, tag);
        return;
    }
    OpenTable &open = m_tables.back();
    // A row ends where the next one starts; its closing tag isn't needed.
    if (open.rowOpen)
        ++open.row;
    open.rowOpen = true;
    open.column = -1;
    open.rowHeight = std::max(0, numberValue(tag, QLatin1String("height"), 0));
    // The column is -1 here, which enterCell takes as 0: text between the row's tag and its first
    // cell goes into that cell.
    enterCell({line, tag.start});
    addPiece(position(), 0, {line, tag.start}, tag.length, PieceKind::Object);
}

void Renderer::tableCell(int line, const Tag &tag)
{
    if (m_tables.empty()) {
        rawTag(line, tag);
        return;
    }
    OpenTable &open = m_tables.back();
    open.rowOpen = true;
    // Goes from -1 to 0 for the first cell of a row, so that it is the cell already entered for
    // the row.
    ++open.column;
    flush();
    enterCell({line, tag.start});
    addPiece(position(), 0, {line, tag.start}, tag.length, PieceKind::Object);
}

void Renderer::closeTable()
{
    flush();
    // A copy, because the entry is destroyed by the next line while its table and paragraph are
    // still needed.
    const OpenTable open = m_tables.back();
    m_tables.pop_back();
    // Just past the table's last position is the block that follows it, where the text goes on.
    m_cursor.setPosition(open.table->lastPosition() + 1);
    m_paragraph = open.paragraph;
    m_cursor.setBlockFormat(flowFormat());
    m_atBlockStart = true;
    m_lastWasBlank = true;
}

QColor Renderer::colourOf(const Tag &tag, QLatin1String name, const QColor &fallback) const
{
    return articleColour(attributeValue(tag, name), m_page).value_or(fallback);
}

} // namespace

Rendering renderArticle(const QStringList &lines, const RenderRange &range, const RenderOptions &options)
{
    Renderer renderer(lines, range, options);
    return renderer.run();
}

QColor pageBackground(Page page)
{
    return page == Page::Dark ? QColor(0x16, 0x18, 0x1d) : QColor(Qt::white);
}

QColor pageText(Page page)
{
    return page == Page::Dark ? QColor(Qt::white) : QColor(Qt::black);
}

// Reads six hexadecimal digits, with or without a leading #; anything else gives no value, so that
// callers can use their own fallback.
std::optional<QColor> articleColour(QStringView hex, Page page)
{
    QStringView digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    if (digits.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    const QColor colour = QColor::fromRgb(QRgb(0xff000000u | rgb));
    if (page == Page::Dark)
        return colour;
    // Article colours are meant for the dark page, so the light one mirrors their lightness and
    // keeps hue and saturation: white (255) becomes black (0), and a light grey of 200 becomes a
    // dark one of 55.
    int h = 0, s = 0, l = 0;
    colour.getHsl(&h, &s, &l);
    return QColor::fromHsl(h, s, 255 - l);
}

// Says what the link does, under the article's own description if it has one. A command other than
// "b" and "e", or none, counts as opening an article.
QString linkToolTip(const Tag &tag)
{
    const QString command = attributeValue(tag, QLatin1String("command")).trimmed();
    const QString description = attributeValue(tag, QLatin1String("desc")).trimmed();
    QString action;
    if (command == QLatin1String("b")) {
        action = QStringLiteral("Goes back to the page before");
    } else if (command == QLatin1String("e")) {
        const QString param = attributeValue(tag, QLatin1String("param")).trimmed();
        // The prefix is 7 characters long, and what follows it is shown.
        if (param.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            action = QStringLiteral("Writes an e-mail to %1").arg(param.mid(7));
        else if (param.isEmpty())
            action = QStringLiteral("Runs an external action, with no parameter");
        else
            action = QStringLiteral("Runs the external action %1").arg(param);
    } else {
        const QString article = attributeValue(tag, QLatin1String("article")).trimmed();
        action = article.isEmpty() ? QStringLiteral("Opens no article: it names none")
                                   : QStringLiteral("Opens the article %1").arg(article);
    }
    return description.isEmpty() ? action : description + QLatin1Char('\n') + action;
}

// Looks at the start of the text alone and gives the character with the length of its source.
// "&amp;lt;" gives an ampersand and 5, and as the caller goes on behind it, "lt;" stays plain
// text.
std::optional<std::pair<QChar, int>> entityAt(QStringView text)
{
    static constexpr struct {
        const char *name;
        char character;
    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}};
    for (const auto &entity : entities) {
        if (text.startsWith(QLatin1String(entity.name)))
            return std::pair{QChar::fromLatin1(entity.character), int(qstrlen(entity.name))};
    }
    return std::nullopt;
}

// Stops after 50 lines, so a long text without the tag costs little. The first opening tag
// decides, even if it has no title.
QString articleTitle(const QStringList &lines)
{
    for (int line = 0; line < std::min<qsizetype>(lines.size(), 50); ++line) {
        for (const Tag &tag : Structure::readTags(lines.at(line))) {
            if (tag.name == QLatin1String("article") && !tag.closing)
                return attributeValue(tag, QLatin1String("title"));
        }
    }
    return {};
}

// The default format is returned for a position that no fragment holds, such as the end of a
// block.
QTextCharFormat formatAt(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat();
    }
    return {};
}

// Gives the index of the link at the position, or -1. The links are in order of their starts, as
// the rendering adds them on its way down.
int linkAt(const Rendering &rendering, int position)
{
    const std::vector<LinkTarget> &links = rendering.links;
    // Finds the first link that starts after the position; the one before it is the candidate.
    // With links at 5 to 9 and 20 to 25, position 7 gives index 0, while 9 gives -1 because the
    // end is not part of the link.
    const auto after = std::upper_bound(links.begin(), links.end(), position,
                                        [](int p, const LinkTarget &link) { return p < link.documentStart; });
    if (after == links.begin() || position >= (after - 1)->documentEnd)
        return -1;
    return int(after - 1 - links.begin());
}

// Picks the most specific target: the link, then a picture or other object, then the table cell.
// Plain text outside a link and a table gives nothing.
std::optional<SourcePosition> clickTarget(const Rendering &rendering, int position)
{
    if (const int link = linkAt(rendering, position); link >= 0)
        return rendering.links[std::size_t(link)].tag;
    const Piece *piece = rendering.map.pieceForDocument(position);
    // The test of the end passes over pieces of length 0, such as those of paragraphs, which would
    // otherwise claim the text after them.
    if (piece && piece->kind == PieceKind::Object && position < piece->documentStart + piece->documentLength)
        return piece->source;
    QTextCursor cursor(rendering.document.get());
    // A cursor can't stand past the last character, so a position outside the document is brought
    // to its nearest end.
    cursor.setPosition(std::clamp(position, 0, rendering.document->characterCount() - 1));
    if (QTextTable *table = cursor.currentTable()) {
        const int first = table->cellAt(cursor).firstPosition();
        // The cells were entered in document order, which the binary search needs. A cell that no
        // tag led to has no entry, hence the exact comparison afterwards.
        const auto found = std::lower_bound(rendering.cells.begin(), rendering.cells.end(), first,
                                            [](const CellTarget &cell, int p) { return cell.documentStart < p; });
        if (found != rendering.cells.end() && found->documentStart == first)
            return found->tag;
    }
    return std::nullopt;
}

} // namespace Preview
