// SPDX-License-Identifier: MIT
// How each kind of markup looks in the text area: colours that follow the desktop's palette and
// stand out from the area's background at least as far as text must for the WCAG contrast rule.
#pragma once

#include "MarkupReader.h"

#include <QColor>
#include <QPalette>
#include <QTextCharFormat>

#include <array>

namespace MarkupStyles {

// The WCAG 2 contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// The least change of the colour, towards black or white, whichever the background leaves more
// room for, that stands out from the background by at least that ratio.
QColor withContrast(const QColor &colour, const QColor &background, double ratio);

// The contrast that every style keeps against the text area's background.
constexpr double MinimumContrast = 4.5;

using Formats = std::array<QTextCharFormat, 5>;

// One format for each kind, indexed by the kind's value, for text on the palette's Base. None
// changes the font, so every character keeps its width.
Formats formatsFor(const QPalette &palette);

inline const QTextCharFormat &formatOf(const Formats &formats, MarkupReader::Kind kind)
{
    return formats[std::size_t(kind)];
}

} // namespace MarkupStyles
