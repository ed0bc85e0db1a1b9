// SPDX-License-Identifier: MIT
#include "MarkupColouring.h"

#include "MarkupReader.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPolygon>
#include <QTextDocument>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace {

// A block's user state while it is not coloured; new blocks start with it.
constexpr int NotColoured = -1;
// The user state of a short block whose text changed after it was coloured. It still holds the
// formats of its former text, which no paint draws: it is coloured again first.
constexpr int ChangedSinceColoured = -2;

// The colours of a block, and for a long one the stretch of it that they cover.
class BlockColours : public QTextBlockUserData
{
public:
    BlockColours(int from, int to, QList<QTextLayout::FormatRange> formats)
        : from(from), to(to), formats(std::move(formats)), painted(MarkupColouring::resolved(this->formats)),
          coloursOnly(std::all_of(painted.cbegin(), painted.cend(),
                                  [](const QTextLayout::FormatRange &range) { return isColourOnly(range.format); })),
          waved(std::any_of(this->formats.cbegin(), this->formats.cend(), [](const QTextLayout::FormatRange &range) {
              return range.format.hasProperty(MarkupColouring::WaveColour);
          }))
    {
    }
    const int from;
    const int to;
    const QList<QTextLayout::FormatRange> formats;
    const QList<QTextLayout::FormatRange> painted;
    // Whether each of them sets no more than the colour of the text and of its background, besides
    // the marks that the painter draws itself.
    const bool coloursOnly;
    // Whether any of them has a wave drawn under it.
    const bool waved;

private:
    static bool isColourOnly(const QTextCharFormat &format)
    {
        const QMap<int, QVariant> properties = format.properties();
        return std::all_of(properties.keyBegin(), properties.keyEnd(), [](int property) {
            return property == QTextFormat::ForegroundBrush || property == QTextFormat::BackgroundBrush ||
                   property >= QTextFormat::UserProperty;
        });
    }
};

const BlockColours *blockColours(const QTextBlock &block)
{
    return block.isValid() ? dynamic_cast<const BlockColours *>(block.userData()) : nullptr;
}

const BlockColours *colouredStretch(const QTextBlock &block)
{
    return block.length() > MarkupColouring::LongBlock ? blockColours(block) : nullptr;
}

void dropColours(QTextBlock &block)
{
    block.setUserState(NotColoured);
    block.setUserData(nullptr);
}

} // namespace

MarkupColouring::MarkupColouring(QObject *parent) : QObject(parent) {}

// A zigzag of whole pixels, two across and WaveHeight - 1 down, just below the baseline: drawn
// without smoothing so that it stays as sharp and as tall at every size.
void MarkupColouring::paintWaves(QPainter &painter, const QTextBlock &block, QPointF topLeft, const QRectF &clip)
{
    const QTextLayout *const layout = block.layout();
    const BlockColours *const colours = blockColours(block);
    if (!layout || layout->lineCount() == 0 || !colours || !colours->waved || block.userState() == ChangedSinceColoured)
        return;
    topLeft += layout->position();
    // Only the lines in the clip, of which a long block's tens of thousands hold a few.
    int firstLine = 0;
    for (int below = layout->lineCount(); firstLine < below;) {
        const int middle = (firstLine + below) / 2;
        const QTextLine line = layout->lineAt(middle);
        if (topLeft.y() + line.y() + line.height() < clip.top())
            firstLine = middle + 1;
        else
            below = middle;
    }
    int endLine = firstLine;
    while (endLine < layout->lineCount() && topLeft.y() + layout->lineAt(endLine).y() <= clip.bottom())
        ++endLine;
    bool saved = false;
    for (const QTextLayout::FormatRange &range : colours->formats) {
        if (!range.format.hasProperty(WaveColour) || range.length <= 0)
            continue;
        if (!saved) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            saved = true;
        }
        painter.setPen(QPen(range.format.colorProperty(WaveColour), 1));
        const int end = range.start + range.length;
        for (int i = firstLine; i < endLine; ++i) {
            const QTextLine line = layout->lineAt(i);
            const int from = qMax(range.start, line.textStart());
            const int to = qMin(end, line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const int left = qRound(topLeft.x() + line.cursorToX(from));
            const int right = qRound(topLeft.x() + line.cursorToX(to)) - 1;
            const int lineBottom = qFloor(topLeft.y() + line.y() + line.height()) - 1;
            const int top = qMin(qFloor(topLeft.y() + line.y() + line.ascent()) + 1, lineBottom - (WaveHeight - 1));
            const int bottom = top + WaveHeight - 1;
            if (range.format.boolProperty(WaveDotted)) {
                const QColor colour = range.format.colorProperty(WaveColour);
                for (int x = left; x < right; x += 4)
                    painter.fillRect(QRect(x, bottom - 1, qMin(2, right - x + 1), 2), colour);
                continue;
            }
            QPolygon wave;
            for (int x = left, step = 0; x <= right; x += 2, ++step)
                wave.append(QPoint(x, step % 2 == 0 ? bottom : top));
            if (wave.size() == 1)
                wave.append(QPoint(right, top));
            painter.drawPolyline(wave);
        }
    }
    if (saved)
        painter.restore();
}

void MarkupColouring::watch(QTextDocument *document)
{
    m_blockCounts.insert(document, document->blockCount());
    connect(document, &QObject::destroyed, this, [this, document] { m_blockCounts.remove(document); });
}

void MarkupColouring::documentChanged(QTextDocument *document, int from, int added, const TextChange &change)
{
    int &blockCount = m_blockCounts[document];
    const bool blocksChanged = document->blockCount() != blockCount;
    blockCount = document->blockCount();
    forgetChange(document, from, added, blocksChanged, change);
}

bool MarkupColouring::setPalette(const QPalette &palette)
{
    const MarkupStyles::Formats formats = MarkupStyles::formatsFor(palette);
    if (formats == m_formats)
        return false;
    m_formats = formats;
    nextGeneration();
    return true;
}

void MarkupColouring::nextGeneration()
{
    // Never NotColoured, which the next generation would otherwise reach only after four billion
    // changes.
    m_generation = m_generation == INT_MAX ? 0 : m_generation + 1;
}

void MarkupColouring::addLayer(BlockLayer *layer)
{
    if (!m_layers.contains(layer))
        m_layers.append(layer);
    nextGeneration();
}

void MarkupColouring::removeLayer(BlockLayer *layer)
{
    if (m_layers.removeAll(layer) > 0)
        nextGeneration();
}

bool MarkupColouring::isColoured(const QTextBlock &block) const
{
    return block.isValid() && block.userState() == m_generation;
}

// A change that only puts text in leaves old blocks only where it begins and ends: those between
// are new. One that also takes text away (an undo, a redo, replacements over several lines) is
// told as the span from its first part to its last, and the blocks between may be old ones whose
// text changed: of those, the ones that hold colours are coloured again, only where its parts lie
// when they are known. Finding them costs a lookup a part or a look at every block between, which
// for Replace All's many parts in a large article costs more than colouring again every block as
// it is next shown.
void MarkupColouring::forgetChange(QTextDocument *document, int from, int added, bool blocksChanged,
                                   const TextChange &change)
{
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = added > 0 ? document->findBlock(from + added) : first;
    // A block split or joined may keep its colours in either half.
    const bool shown = first.userState() != NotColoured || last.userState() != NotColoured;
    blockChanged(first, from, shown, blocksChanged);
    if (last != first)
        blockChanged(last, from, shown, blocksChanged);
    const int between = last.blockNumber() - first.blockNumber() - 1;
    if (change.removed == 0 || between <= 0)
        return;
    const auto changedBetween = [&](QTextBlock block, const QTextBlock &end) {
        for (; block.isValid() && block != end; block = block.next()) {
            if (block != first && block != last && block.userState() != NotColoured)
                blockChanged(block, block.position(), true, blocksChanged);
        }
    };
    constexpr int MostLookedAt = 64;
    bool ordered = !change.replacements.isEmpty() && change.replacements.size() <= MostLookedAt;
    for (qsizetype i = 1; ordered && i < change.replacements.size(); ++i) {
        const TextReplacement &before = change.replacements[i - 1];
        ordered = change.replacements[i].position >= before.position + before.text.size();
    }
    if (ordered) {
        // In order, each part lies where it was put.
        for (const TextReplacement &part : change.replacements) {
            const QTextBlock partFirst = document->findBlock(part.position);
            changedBetween(partFirst, document->findBlock(part.position + int(part.text.size())).next());
        }
    } else if (between <= MostLookedAt) {
        changedBetween(first.next(), last);
    } else {
        nextGeneration();
    }
}

// A short block that held colours is coloured again in the paint that the change asks for anyway,
// which may come after several changes. A long block is coloured at once: in the paint it would
// wait for the next one (see colourBlocks()), and show its changed stretch without colours meanwhile.
void MarkupColouring::blockChanged(QTextBlock block, int changedAt, bool shown, bool blocksChanged)
{
    if (!block.isValid())
        return;
    if (!m_layers.isEmpty()) {
        const int caret = m_caretPosition ? m_caretPosition() : -1;
        for (BlockLayer *layer : std::as_const(m_layers))
            layer->blockChanged(block, block.contains(caret) ? caret - block.position() : -1);
    }
    if (block.length() <= LongBlock) {
        if (block.userState() != NotColoured)
            block.setUserState(ChangedSinceColoured);
        return;
    }
    recolourChanged(block, changedAt, shown, blocksChanged, true);
}

void MarkupColouring::recolourChanged(QTextBlock block, int changedAt, bool shown, bool blocksChanged, bool edited)
{
    if (!block.isValid())
        return;
    const bool hadColours = block.userState() != NotColoured;
    const BlockColours *stretch = colouredStretch(block);
    // Text added after the coloured stretch of a long block, as a large article goes in, moves
    // nothing in it, and colouring more of it now would only read it once more.
    if (stretch && hadColours && !blocksChanged && changedAt - block.position() > stretch->to)
        return;
    if (!m_enabled) {
        dropColours(block);
        return;
    }
    if (!hadColours && block.length() <= LongBlock)
        return;
    int visibleFrom = 0;
    int visibleTo = 2 * LongBlock;
    const int caret = m_caretPosition ? m_caretPosition() : -1;
    if (block.contains(caret)) {
        visibleFrom = qMax(0, caret - block.position() - 2 * LongBlock);
        visibleTo = caret - block.position() + 2 * LongBlock;
    } else if (stretch) {
        visibleFrom = stretch->from + LongBlockMargin;
        visibleTo = stretch->to - LongBlockMargin;
    }
    // A long block that held no colours, such as the start of a large article going in, is read
    // for only about a screenful, again at every part: its margins wait until it is shown, or
    // until a change splits or joins it, as the end of the article going in does.
    const int margin = shown || blocksChanged ? LongBlockMargin : 0;
    ++m_pass;
    colourBlock(block, visibleFrom, qMax(visibleFrom, visibleTo), margin, edited);
}

void MarkupColouring::recolour(const QTextBlock &block)
{
    if (!block.isValid() || block.userState() == NotColoured || !m_enabled)
        return;
    recolourChanged(block, block.position(), true, false, block.userState() == ChangedSinceColoured);
}

bool MarkupColouring::colourBlocks(const QTextBlock first, qreal top, qreal bottom)
{
    const bool longBlocksDue = std::exchange(m_longBlocksDue, false);
    if (!first.isValid())
        return false;
    ++m_pass;
    QTextBlock block = first;
    QTextDocument *const document = const_cast<QTextDocument *>(block.document());
    const auto *const documentLayout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    if (!documentLayout)
        return false;
    bool longBlocksWait = false;
    // A block not laid out yet is at least one line high. Taking it for one may colour a few
    // blocks below the screen, never leave one on it uncoloured.
    const qreal lineHeight = QFontMetricsF(document->defaultFont()).lineSpacing();
    for (; block.isValid() && top <= bottom; block = block.next()) {
        if (!block.isVisible())
            continue;
        const QTextLayout *const layout = block.layout();
        const bool laidOut = layout->lineCount() > 0;
        const qreal height = laidOut ? documentLayout->blockBoundingRect(block).height() : lineHeight;
        // The part of a long block on the screen, from its lines where it has them.
        int visibleFrom = 0;
        int visibleTo = block.length();
        if (block.length() > LongBlock) {
            visibleTo = qMin(block.length(), LongBlock);
            if (laidOut) {
                visibleFrom = -1;
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    if (top + line.y() + line.height() < 0)
                        continue;
                    if (top + line.y() > bottom)
                        break;
                    if (visibleFrom < 0)
                        visibleFrom = line.textStart();
                    visibleTo = line.textStart() + line.textLength();
                }
                visibleFrom = qMax(visibleFrom, 0);
            }
        }
        const BlockColours *const stretch = colouredStretch(block);
        const bool changed = block.userState() == ChangedSinceColoured;
        // Off, only the formats of a changed block's former text go.
        const bool current =
            m_enabled ? isColoured(block) && (!stretch || (stretch->from <= visibleFrom && visibleTo <= stretch->to))
                      : !changed;
        // A long block coming into view is read, and its layers look at it, some way on either side
        // of the screen, which can take longer than the paint itself: the screen is shown first,
        // and coloured in the next paint.
        const bool waits = m_enabled && !current && block.length() > LongBlock && !longBlocksDue;
        longBlocksWait = longBlocksWait || waits;
        if (!current && !waits && !m_enabled) {
            dropColours(block);
        } else if (!current && !waits) {
            colourBlock(block, visibleFrom, visibleTo, LongBlockMargin, changed);
            ++m_colouredSinceDropped;
        }
        top += height;
    }
    if (m_colouredSinceDropped > KeptBlocks) {
        m_colouredSinceDropped = 0;
        dropFarColours(document, first.blockNumber());
    }
    return longBlocksWait;
}

// Colours are kept for the blocks near the screen only, so that reading a whole article through
// does not hold the formats of all of it. Those dropped are coloured again if they are shown again.
void MarkupColouring::dropFarColours(QTextDocument *document, int shownBlock)
{
    int number = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++number) {
        if (block.userState() != NotColoured && qAbs(number - shownBlock) > KeptBlocks)
            dropColours(block);
    }
}

void MarkupColouring::colourBlock(QTextBlock block, int visibleFrom, int visibleTo, int margin, bool edited)
{
    using MarkupReader::Span;
    const QString text = block.text();
    const bool isLong = block.length() > LongBlock;
    const int from = isLong ? qMax(0, visibleFrom - margin) : 0;
    const int to = isLong ? qMin(int(text.size()), visibleTo + margin) : int(text.size());
    const QList<Span> spans = isLong ? MarkupReader::readLine(text, from, to) : MarkupReader::readLine(text);
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(spans.size());
    for (const Span &span : spans)
        ranges.append(QTextLayout::FormatRange{span.start, span.length, MarkupStyles::formatOf(m_formats, span.kind)});
    if (!m_layers.isEmpty()) {
        const int caret = m_caretPosition ? m_caretPosition() - block.position() : -1;
        const BlockPaint paint{block,  text,  from, to, spans, caret >= 0 && caret < block.length() ? caret : -1,
                               edited, m_pass};
        for (BlockLayer *layer : std::as_const(m_layers))
            layer->addFormats(paint, ranges);
    }
    block.setUserState(m_generation);
    block.setUserData(new BlockColours(from, to, std::move(ranges))); // the block owns it
}

// Each stretch of one colour of a line is drawn from its glyphs as the layout placed them, whole:
// a glyph is never cut at a stretch's edge, and no line is drawn more than once.
bool MarkupColouring::paintText(QPainter &painter, const QTextBlock &block, QPointF topLeft, const QRectF &clip)
{
    const QTextLayout *const layout = block.layout();
    const BlockColours *const colours = blockColours(block);
    if (!layout || (colours && !colours->coloursOnly) || !layout->formats().isEmpty() ||
        !layout->preeditAreaText().isEmpty())
        return false;
    const QList<QTextLayout::FormatRange> &ranges = paintedFormatsOf(block);
    topLeft += layout->position();
    const QPen pen = painter.pen();
    const QBrush text = pen.brush();
    QBrush drawn = text;
    // The first of the ranges that may reach into the line.
    qsizetype first = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int lineFrom = line.textStart();
        const int lineTo = lineFrom + line.textLength();
        while (first < ranges.size() && ranges[first].start + ranges[first].length <= lineFrom)
            ++first;
        const qreal top = topLeft.y() + line.y();
        if (top > clip.bottom())
            break;
        if (top + line.height() < clip.top() || lineFrom >= lineTo)
            continue;
        const auto xOf = [&](int at) { return topLeft.x() + line.cursorToX(at); };
        for (qsizetype r = first; r < ranges.size() && ranges[r].start < lineTo; ++r) {
            const QBrush background = ranges[r].format.background();
            if (background.style() == Qt::NoBrush)
                continue;
            const qreal left = xOf(qMax(lineFrom, ranges[r].start));
            const qreal right = xOf(qMin(lineTo, ranges[r].start + ranges[r].length));
            painter.fillRect(QRectF(qMin(left, right), top, qAbs(right - left), line.height()), background);
        }
        // The line in stretches of one colour each: the ranges', and the pen's between them.
        qsizetype r = first;
        for (int at = lineFrom; at < lineTo;) {
            const auto stretchAt = [&](int place, int &end) {
                while (r < ranges.size() && ranges[r].start + ranges[r].length <= place)
                    ++r;
                if (r < ranges.size() && ranges[r].start <= place) {
                    end = qMin(lineTo, ranges[r].start + ranges[r].length);
                    const QTextCharFormat &format = ranges[r].format;
                    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground() : text;
                }
                end = r < ranges.size() ? qMin(lineTo, ranges[r].start) : lineTo;
                return text;
            };
            int end = at;
            const QBrush colour = stretchAt(at, end);
            for (int next = end; end < lineTo;) {
                if (stretchAt(end, next) != colour)
                    break;
                end = next;
            }
            if (colour != drawn) {
                painter.setPen(QPen(colour, pen.widthF()));
                drawn = colour;
            }
            for (const QGlyphRun &run : line.glyphRuns(at, end - at))
                painter.drawGlyphRun(topLeft, run);
            at = end;
        }
    }
    if (drawn != text)
        painter.setPen(pen);
    return true;
}

QList<QTextLayout::FormatRange> MarkupColouring::formatsOf(const QTextBlock &block)
{
    const BlockColours *const colours = blockColours(block);
    return colours ? colours->formats : QList<QTextLayout::FormatRange>();
}

const QList<QTextLayout::FormatRange> &MarkupColouring::paintedFormatsOf(const QTextBlock &block)
{
    static const QList<QTextLayout::FormatRange> none;
    const BlockColours *const colours = blockColours(block);
    return colours && block.userState() != ChangedSinceColoured ? colours->painted : none;
}

// A sweep over the places where a range begins or ends, with the ranges that cover the stretch up
// to the next such place kept in their order; few ever overlap, so the merging costs little.
QList<QTextLayout::FormatRange> MarkupColouring::resolved(const QList<QTextLayout::FormatRange> &ranges)
{
    struct Edge {
        int at;
        int range;
        bool begins;
    };
    QList<Edge> edges;
    edges.reserve(2 * ranges.size());
    for (int i = 0; i < int(ranges.size()); ++i) {
        const QTextLayout::FormatRange &range = ranges[i];
        if (range.length <= 0 || range.start < 0)
            continue;
        edges.append({range.start, i, true});
        edges.append({range.start + range.length, i, false});
    }
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.at < b.at; });
    QList<QTextLayout::FormatRange> painted;
    QVarLengthArray<int, 8> covering;
    for (qsizetype i = 0; i < edges.size();) {
        const int at = edges[i].at;
        for (; i < edges.size() && edges[i].at == at; ++i) {
            const Edge &edge = edges[i];
            const auto place = std::lower_bound(covering.begin(), covering.end(), edge.range);
            if (edge.begins)
                covering.insert(place, edge.range);
            else if (place != covering.end() && *place == edge.range)
                covering.erase(place);
        }
        if (covering.isEmpty() || i == edges.size())
            continue;
        const int end = edges[i].at;
        QTextCharFormat format = ranges[covering.front()].format;
        for (qsizetype c = 1; c < covering.size(); ++c)
            format.merge(ranges[covering[c]].format);
        if (!painted.isEmpty() && painted.last().start + painted.last().length == at && painted.last().format == format)
            painted.last().length = end - painted.last().start;
        else
            painted.append(QTextLayout::FormatRange{at, end - at, format});
    }
    return painted;
}
