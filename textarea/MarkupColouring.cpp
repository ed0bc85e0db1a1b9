// SPDX-License-Identifier: MIT
#include "MarkupColouring.h"

#include "MarkupReader.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPolygon>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <memory>
#include <utility>

namespace {

// A block's user state while it is not coloured; new blocks start with it.
constexpr int NotColoured = -1;
// The user state of a short block whose text changed after it was coloured. Its layout still holds
// the formats of its former text, which no paint draws: it is coloured again first.
constexpr int ChangedSinceColoured = -2;

// The stretch of a long block whose colours its layout holds.
class ColouredStretch : public QTextBlockUserData
{
public:
    ColouredStretch(int from, int to) : from(from), to(to) {}
    const int from;
    const int to;
};

const ColouredStretch *colouredStretch(const QTextBlock &block)
{
    return block.length() > MarkupColouring::LongBlock ? dynamic_cast<const ColouredStretch *>(block.userData())
                                                       : nullptr;
}

} // namespace

MarkupColouring::MarkupColouring(QObject *parent) : QObject(parent) {}

// A zigzag of whole pixels, two across and WaveHeight - 1 down, just below the baseline: drawn
// without smoothing so that it stays as sharp and as tall at every size.
void MarkupColouring::paintWaves(QPainter &painter, const QTextBlock &block, QPointF topLeft)
{
    const QTextLayout *const layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    topLeft += layout->position();
    bool saved = false;
    for (const QTextLayout::FormatRange &range : layout->formats()) {
        if (!range.format.hasProperty(WaveColour) || range.length <= 0)
            continue;
        if (!saved) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing, false);
            saved = true;
        }
        painter.setPen(QPen(range.format.colorProperty(WaveColour), 1));
        const int end = range.start + range.length;
        for (int i = 0; i < layout->lineCount(); ++i) {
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
    // A block split or joined may keep its colours in either half, and the layout with them.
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

// A short block that held colours is coloured again in the paint that the change asks for anyway.
// Colouring it now, while the document is still telling of the change, would report its new formats
// as part of that change: the change would then reach into the next block, and the document layout
// would repaint the whole screen rather than the one block. No layout's line breaks depend on the
// formats (they change no width), so its lines laid out meanwhile stay right.
// A long block is coloured at once, before the document lays it out after the change: colouring it
// when it is painted would clear that layout and lay the whole block out again, which costs as much
// as the change itself. Here it costs only the reading. The document takes these formats in with
// the change it is telling of, and tells nobody of them.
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

// When the number of blocks changes, the document clears the changed blocks' layouts and lays them
// out only when they are painted: then colouring costs no layout of its own.
void MarkupColouring::recolourChanged(QTextBlock block, int changedAt, bool shown, bool blocksChanged, bool edited)
{
    if (!block.isValid())
        return;
    const bool hadColours = block.userState() != NotColoured;
    const ColouredStretch *stretch = colouredStretch(block);
    // Text added after the coloured stretch of a long block, as a large article goes in, moves
    // nothing in it, and colouring more of it now would lay it out once more.
    if (stretch && hadColours && !blocksChanged && changedAt - block.position() > stretch->to)
        return;
    if (!m_enabled) {
        if (hadColours)
            block.layout()->clearFormats();
        block.setUserState(NotColoured);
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
    // While the number of blocks stays, the document lays the block out again at once, twice
    // over now that its formats are new, and formats cost time in each layout: a long block that
    // held no colours, such as the start of a large article going in, gets only about a
    // screenful. A later change that splits or joins it, as the end of the article going in
    // does, gives it its margins at no cost.
    const int margin = shown || blocksChanged ? LongBlockMargin : 0;
    colourBlock(block, visibleFrom, qMax(visibleFrom, visibleTo), margin, edited);
}

// Outside a change the document is to be told that the block's layout is new (see settle()).
void MarkupColouring::recolour(const QTextBlock &block)
{
    if (!block.isValid() || block.userState() == NotColoured || !m_enabled)
        return;
    recolourChanged(block, block.position(), true, false, block.userState() == ChangedSinceColoured);
    settle(const_cast<QTextDocument *>(block.document()), block.position(), block.position() + block.length());
}

bool MarkupColouring::colourBlocks(const QTextBlock first, qreal top, qreal bottom)
{
    const bool longBlocksDue = std::exchange(m_longBlocksDue, false);
    if (!first.isValid())
        return false;
    QTextBlock block = first;
    QTextDocument *const document = const_cast<QTextDocument *>(block.document());
    const auto *documentLayout = qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout());
    if (!documentLayout)
        return false;
    bool longBlocksWait = false;
    // A block not laid out yet is at least one line high. Taking it for one may colour a few
    // blocks below the screen, never leave one on it uncoloured.
    const qreal lineHeight = QFontMetricsF(document->defaultFont()).lineSpacing();
    int runFrom = -1;
    int runTo = -1;
    for (; block.isValid() && top <= bottom; block = block.next()) {
        if (!block.isVisible())
            continue;
        QTextLayout *const layout = block.layout();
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
        const ColouredStretch *stretch = colouredStretch(block);
        const bool changed = block.userState() == ChangedSinceColoured;
        // Off, only the formats of a changed block's former text go.
        const bool current = m_enabled ? isColoured(block) &&
                                             (!stretch || (stretch->from <= visibleFrom && visibleTo <= stretch->to))
                                       : !changed;
        // Colouring a long block lays it out again, which takes longer than the paint itself: the
        // screen is shown first, and coloured in the next paint.
        const bool waits = m_enabled && !current && block.length() > LongBlock && !longBlocksDue;
        longBlocksWait = longBlocksWait || waits;
        if (current || waits) {
            if (runFrom >= 0)
                settle(document, runFrom, runTo);
            runFrom = -1;
        } else if (!m_enabled) {
            layout->clearFormats();
            block.setUserState(NotColoured);
            if (runFrom < 0)
                runFrom = block.position();
            runTo = block.position() + block.length();
        } else {
            colourBlock(block, visibleFrom, visibleTo, LongBlockMargin, changed);
            ++m_colouredSinceDropped;
            if (runFrom < 0)
                runFrom = block.position();
            runTo = block.position() + block.length();
        }
        top += height;
    }
    if (runFrom >= 0)
        settle(document, runFrom, runTo);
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
    int from = -1;
    int to = -1;
    int number = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++number) {
        if (block.userState() == NotColoured || qAbs(number - shownBlock) <= KeptBlocks)
            continue;
        block.layout()->clearFormats();
        block.setUserState(NotColoured);
        block.setUserData(nullptr);
        if (from < 0)
            from = block.position();
        to = block.position() + block.length();
    }
    if (from >= 0)
        settle(document, from, to);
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
        const BlockPaint paint{block, text, from, to, spans, caret >= 0 && caret < block.length() ? caret : -1, edited};
        for (BlockLayer *layer : std::as_const(m_layers))
            layer->addFormats(paint, ranges);
    }
    block.layout()->setFormats(ranges);
    block.setUserState(m_generation);
    block.setUserData(isLong ? new ColouredStretch(from, to) : nullptr); // the block owns it
}

// Setting a layout's formats clears its lines and also marks its text as changed in the document,
// which the next edit would then report as changed with it. Marking it dirty here settles that at
// once. Over two blocks or more the document layout only clears their lines, which the paint lays
// out again; over one it would lay the block out twice at once, so the run takes in a little of the
// shorter neighbour.
void MarkupColouring::settle(QTextDocument *document, int from, int to)
{
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(to - 1);
    if (first == last) {
        const QTextBlock next = last.next();
        const QTextBlock previous = first.previous();
        if (next.isValid() && (!previous.isValid() || next.length() <= previous.length()))
            to = next.position() + 1;
        else if (previous.isValid())
            from = previous.position() + previous.length() - 1;
        else {
            document->markContentsDirty(from, to - from);
            return;
        }
    }
    // Clearing lines changes no size, and the paint under way draws them; an update would only
    // paint the screen once more.
    const QSignalBlocker quiet(document->documentLayout());
    document->markContentsDirty(from, to - from);
}
