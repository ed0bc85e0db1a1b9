// SPDX-License-Identifier: MIT
// The sizes the text area's font takes when the author enlarges or reduces the text: steps that
// grow with the size, as a type foundry's sizes do, between the smallest and the largest that can
// still be read and worked in. No widgets.
#pragma once

#include <QtGlobal>

namespace TextZoom {

inline constexpr qreal Smallest = 6;
inline constexpr qreal Largest = 72;

// The size kept within the limits; a size that is no number gives the smallest.
qreal bounded(qreal pointSize);
// The next step above or below the size (which need not be a step itself), within the limits.
qreal larger(qreal pointSize);
qreal smaller(qreal pointSize);
// That many steps larger (or, below zero, smaller).
qreal stepped(qreal pointSize, int steps);

} // namespace TextZoom
