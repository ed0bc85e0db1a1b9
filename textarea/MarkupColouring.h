// SPDX-License-Identifier: MIT
// Colours the markup of the blocks that the text area shows, and only those, as they come into
// view. The colours are formats of each block's text layout: they are not part of the document, so
// they are never an undo step, never mark it modified and never travel with its text.
#pragma once

#include "MarkupStyles.h"

#include <QObject>
#include <QTextBlock>

#include <functional>

class QTextDocument;

class MarkupColouring : public QObject
{
public:
    explicit MarkupColouring(QObject *parent = nullptr);

    // Off, nothing more is coloured; for measuring what colouring costs.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // Follows the edits of that document; call once for each document.
    void watch(QTextDocument *document);
    // Where the caret stands in the document, near which a long block is coloured first.
    void setCaretPosition(std::function<int()> caretPosition) { m_caretPosition = std::move(caretPosition); }

    // The styles for that palette. When they differ from those in use, every block is coloured
    // again as it is next shown, and true is returned.
    bool setPalette(const QPalette &palette);
    const MarkupStyles::Formats &formats() const { return m_formats; }

    // Colours the visible blocks from first on, whose top stands at top in the view, down to
    // bottom; only those that are not coloured yet, or were changed since. True when a long block
    // among them waits: the view is to call colourLongBlocksNext() and paint once more.
    bool colourBlocks(QTextBlock first, qreal top, qreal bottom);
    void colourLongBlocksNext() { m_longBlocksDue = true; }

    // Whether the block's layout holds the colours of its present text in the present styles;
    // for a long block, those of a stretch around what was shown of it.
    bool isColoured(const QTextBlock &block) const;

    // Of a block longer than this only a stretch around the part on the screen is coloured, and
    // coloured again when the view leaves it: reading it whole on every edit would cost too much.
    static constexpr int LongBlock = 4096;
    // Colours are kept for this many blocks above and below the screen; further off they are
    // dropped once this many more blocks have been coloured.
    static constexpr int KeptBlocks = 2000;
    static constexpr int LongBlockMargin = 16 * 1024;

private:
    void forgetChange(QTextDocument *document, int from, int added, bool blocksChanged);
    void recolourChanged(QTextBlock block, int changedAt, bool shown, bool blocksChanged);
    void colourBlock(QTextBlock block, int visibleFrom, int visibleTo, int margin);
    void dropFarColours(QTextDocument *document, int shownBlock);
    static void settle(QTextDocument *document, int from, int to);

    MarkupStyles::Formats m_formats;
    // Stored as each coloured block's user state; a block whose state differs is coloured again.
    int m_generation = 0;
    bool m_enabled = true;
    bool m_longBlocksDue = false;
    int m_colouredSinceDropped = 0;
    std::function<int()> m_caretPosition;
};
