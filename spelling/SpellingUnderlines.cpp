// SPDX-License-Identifier: MIT
#include "SpellingUnderlines.h"

#include "MarkupStyles.h"
#include "Speller.h"

#include <algorithm>

namespace {

// A hue of its own, apart from the red of broken markup, which also colours the text itself.
const QColor UnderlineHue(0xe0, 0x70, 0x00);

// No word that is checked is longer (see SpellingWords).
constexpr int LongestWord = 100;

} // namespace

SpellingUnderlines::SpellingUnderlines(Speller &speller) : m_speller(speller)
{
    m_format.setProperty(MarkupColouring::WaveColour, UnderlineHue);
}

QColor SpellingUnderlines::colour() const
{
    return m_format.colorProperty(MarkupColouring::WaveColour);
}

void SpellingUnderlines::setPalette(const QPalette &palette)
{
    m_format.setProperty(
        MarkupColouring::WaveColour,
        MarkupStyles::withContrast(UnderlineHue, palette.color(QPalette::Active, QPalette::Base), MinimumContrast));
}

void SpellingUnderlines::addFormats(const BlockPaint &paint, QList<QTextLayout::FormatRange> &ranges)
{
    const int size = int(paint.text.size());
    // Of a long block the painter read the markup of a stretch only: a word at either end of it
    // might begin or end outside, and lies far off the screen anyway.
    const int from = paint.from == 0 ? 0 : paint.from + LongestWord;
    const int to = paint.to >= size ? size : paint.to - LongestWord;
    if (from >= to)
        return;
    const SpellingCheck check{[this](QStringView word) { return m_speller.isCorrect(word); }, m_speller.generation()};
    const QList<SpellingWords::Misspelling> found = m_cache.misspellings(
        quintptr(paint.block.fragmentIndex()), paint.block.revision(), paint.text, from, to, check, &paint.spans);
    const int blockPosition = paint.block.position();
    const int caret = paint.caret;
    const auto atCaret = [caret](const SpellingWords::Misspelling &word) {
        return caret >= word.start && caret <= word.start + word.length;
    };
    // The word is the one being typed while the caret stays where the change left it; a caret
    // that went off before the block was coloured has left it (caretMoved()).
    if (paint.edited && caret >= 0 && m_typed && m_typed->from <= blockPosition + caret &&
        blockPosition + caret <= m_typed->to) {
        const auto typed = std::find_if(found.cbegin(), found.cend(), atCaret);
        m_typed = typed == found.cend()
                      ? TypedWord{blockPosition + caret, blockPosition + caret, false}
                      : TypedWord{blockPosition + typed->start, blockPosition + typed->start + typed->length, true};
    }
    const bool hideAtCaret = caret >= 0 && m_typed && m_typed->hidden && m_typed->from <= blockPosition + caret &&
                             blockPosition + caret <= m_typed->to;
    for (const SpellingWords::Misspelling &word : found) {
        if (!(hideAtCaret && atCaret(word)))
            ranges.append(QTextLayout::FormatRange{word.start, word.length, m_format});
    }
}

void SpellingUnderlines::blockChanged(const QTextBlock &block, int caret)
{
    // The caret then moves within the change, and is not to be taken for leaving the word.
    if (caret >= 0)
        m_typed = TypedWord{block.position() + caret, block.position() + caret, false};
}

std::optional<int> SpellingUnderlines::caretMoved(int position)
{
    if (!m_typed || (m_typed->from <= position && position <= m_typed->to))
        return std::nullopt;
    const TypedWord left = *m_typed;
    m_typed.reset();
    return left.hidden ? std::optional<int>(left.from) : std::nullopt;
}
