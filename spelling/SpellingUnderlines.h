// SPDX-License-Identifier: MIT
// The layer that underlines the misspelt words of the blocks on the screen: the article's own
// words only, as spelling reads them, checked once per block and text, and never the word that the
// author is typing until the caret has left it.
#pragma once

#include "MarkupColouring.h"
#include "SpellingCache.h"

#include <QTextCharFormat>

#include <optional>

class Speller;

class SpellingUnderlines : public BlockLayer
{
public:
    // The checker is not owned, and outlives the layer.
    explicit SpellingUnderlines(Speller &speller);

    // The underline's colour, from the text area's background. The underline is a wave that the
    // text area draws (MarkupColouring::WaveColour), taller than the text layout's own.
    void setPalette(const QPalette &palette);
    QColor colour() const;
    const QTextCharFormat &format() const { return m_format; }

    void addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges) override;
    void blockChanged(const QTextBlock &block, int caret) override;

    // The caret moved to that place in the document without a change of the text. When it left
    // the word being typed, that word is checked now: the place of its block, to be coloured again.
    std::optional<int> caretMoved(int position);

    // The underline stands out from the background by at least this much.
    static constexpr double MinimumContrast = 3.0;

private:
    Speller &m_speller;
    SpellingCache m_cache;
    QTextCharFormat m_format;
    // The word at the caret when its block was last changed, in document positions (both ends
    // count as in it), and whether it is a misspelling that is not shown meanwhile. Until the
    // block is coloured for its change, only the caret's place is known.
    struct TypedWord {
        int from = 0;
        int to = 0;
        bool hidden = false;
    };
    std::optional<TypedWord> m_typed;
};
