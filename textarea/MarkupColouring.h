// SPDX-License-Identifier: MIT
// The one painter of the blocks that the text area shows, and only those, as they come into view:
// it decides everything that a block's layout draws, the markup's colours and, over them, the
// layers that mark stretches of the text (the find matches; any other marking joins as a layer).
// All of it is kept beside each block and handed to its text layout as it is drawn: never a format
// of the layout, which would have to lay the block out again for every change of colour; not part
// of the document, so never an undo step, never marking it modified and never travelling with its
// text.
#pragma once

#include "EditStream.h"
#include "MarkupStyles.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringView>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

class QPainter;
class QTextDocument;

// What the painter has read of a visible block when it colours it, which its layers use rather
// than reading the block again.
struct BlockPaint {
    QTextBlock block;
    QStringView text;
    // The stretch coloured: the whole block but for a long one.
    int from = 0;
    int to = 0;
    // The markup of that stretch (MarkupReader::readLine over it).
    const QList<MarkupReader::Span> &spans;
    // Where the caret stands in the block; -1 when it is in another.
    int caret = -1;
    // Coloured because its text has changed since it was last coloured, rather than because it
    // came into view.
    bool edited = false;
    // The colouring of the blocks that this one is part of: the blocks on the screen, from the top
    // down, or a block changed alone. Nothing changes the document or what the layers read in it
    // meanwhile, so that a layer may keep what it read for one block for the next ones.
    quint64 pass = 0;
};

// What a layer adds over the markup colours of a visible block.
class BlockLayer
{
public:
    virtual ~BlockLayer() = default;
    // The formats for the text of the block in [paint.from, paint.to); they may overlap the
    // markup's, whose properties they override where they set them.
    virtual void addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges) = 0;
    // The block's text has just changed, the caret standing at that place in it (-1 when in
    // another). Told before the block is coloured for it, which may be only when it is next shown.
    virtual void blockChanged(const QTextBlock &block, int caret)
    {
        Q_UNUSED(block);
        Q_UNUSED(caret);
    }
};

class MarkupColouring : public QObject
{
public:
    explicit MarkupColouring(QObject *parent = nullptr);

    // A format property that a layer gives a stretch to have a wave of that colour (a QColor)
    // drawn under it. The text layout's own wavy underline is a dotted line a pixel high at the
    // sizes text is read at; this one is always at least WaveHeight pixels high.
    static constexpr int WaveColour = QTextFormat::UserProperty + 1;
    static constexpr int WaveHeight = 3;
    // With this property true as well, the wave is a row of dots, two pixels square, that tells
    // a lesser mark from a solid wave of another colour without its colour.
    static constexpr int WaveDotted = QTextFormat::UserProperty + 2;
    // Draws the waves that the block's formats hold, over its text, on its lines that reach into
    // the clip; the layout's top left corner stands at that place of the painter.
    static void paintWaves(QPainter &painter, const QTextBlock &block, QPointF topLeft, const QRectF &clip);

    // Draws the block's text in its colours, over the backgrounds that its formats give, with the
    // painter's pen for the rest; the layout's top left corner stands at that place of the painter,
    // and only its lines that reach into the clip are drawn. False, drawing nothing, when a format
    // asks for more than a colour, or the layout holds formats of its own (an input method's): the
    // layout is then to draw it, with paintedFormatsOf() as its selections.
    static bool paintText(QPainter &painter, const QTextBlock &block, QPointF topLeft, const QRectF &clip);

    // The formats that the block was last coloured with: the markup's, then each layer's, in the
    // order they were made, which may overlap; empty when it holds no colours.
    static QList<QTextLayout::FormatRange> formatsOf(const QTextBlock &block);
    // The same as they are drawn: in order, none overlapping another, each with the properties of
    // all that lie over it merged in their order (a later one's win), and equal neighbours joined.
    // Empty while the block's text has changed since it was coloured.
    static const QList<QTextLayout::FormatRange> &paintedFormatsOf(const QTextBlock &block);
    static QList<QTextLayout::FormatRange> resolved(const QList<QTextLayout::FormatRange> &ranges);

    // Off, nothing more is coloured; for measuring what colouring costs.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // Keeps what it needs of that document's blocks; call once for each document.
    void watch(QTextDocument *document);
    // The document told that change (from and added as it counts them, and the change as the text
    // area's stream tells it): the blocks that it changed are coloured again.
    void documentChanged(QTextDocument *document, int from, int added, const TextChange &change);
    // Where the caret stands in the document, near which a long block is coloured first.
    void setCaretPosition(std::function<int()> caretPosition) { m_caretPosition = std::move(caretPosition); }

    // The styles for that palette. When they differ from those in use, every block is coloured
    // again as it is next shown, and true is returned.
    bool setPalette(const QPalette &palette);
    const MarkupStyles::Formats &formats() const { return m_formats; }

    // Layers are drawn in the order they were added; the painter does not own them.
    void addLayer(BlockLayer *layer);
    void removeLayer(BlockLayer *layer);
    // A layer's marks changed: every block is drawn again as it is next shown.
    void layersChanged() { nextGeneration(); }
    // A layer's marks changed in that block alone, which is coloured again now if it holds colours.
    void recolour(const QTextBlock &block);

    // Colours the visible blocks from first on, whose top stands at top in the view, down to
    // bottom; only those that are not coloured yet, or were changed since. True when a long block
    // among them waits: the view is to call colourLongBlocksNext() and paint once more.
    bool colourBlocks(QTextBlock first, qreal top, qreal bottom);
    void colourLongBlocksNext() { m_longBlocksDue = true; }

    // Whether the block holds the colours of its present text in the present styles; for a long
    // block, those of a stretch around what was shown of it.
    bool isColoured(const QTextBlock &block) const;

    // Of a block longer than this only a stretch around the part on the screen is coloured, and
    // coloured again when the view leaves it: reading it whole on every edit would cost too much.
    static constexpr int LongBlock = 4096;
    // Colours are kept for this many blocks above and below the screen; further off they are
    // dropped once this many more blocks have been coloured.
    static constexpr int KeptBlocks = 2000;
    static constexpr int LongBlockMargin = 16 * 1024;

private:
    void nextGeneration();
    void forgetChange(QTextDocument *document, int from, int added, bool blocksChanged, const TextChange &change);
    void blockChanged(QTextBlock block, int changedAt, bool shown, bool blocksChanged);
    void recolourChanged(QTextBlock block, int changedAt, bool shown, bool blocksChanged, bool edited);
    void colourBlock(QTextBlock block, int visibleFrom, int visibleTo, int margin, bool edited);
    void dropFarColours(QTextDocument *document, int shownBlock);

    MarkupStyles::Formats m_formats;
    // Stored as each coloured block's user state; a block whose state differs is coloured again.
    int m_generation = 0;
    quint64 m_pass = 0;
    bool m_enabled = true;
    bool m_longBlocksDue = false;
    int m_colouredSinceDropped = 0;
    std::function<int()> m_caretPosition;
    QList<BlockLayer *> m_layers;
    // The number of blocks each document had after its last change.
    QHash<const QTextDocument *, int> m_blockCounts;
};
