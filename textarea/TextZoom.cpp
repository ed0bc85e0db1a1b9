// SPDX-License-Identifier: MIT
#include "TextZoom.h"

#include <array>
#include <cmath>

namespace TextZoom {

namespace {

// Must stay in ascending order: larger() takes the first entry above a size, and smaller() walks
// the table backwards for the first below.
constexpr std::array Steps{6.0,  7.0,  8.0,  9.0,  10.0, 11.0, 12.0, 13.0, 14.0, 16.0, 18.0,
                           20.0, 22.0, 24.0, 28.0, 32.0, 36.0, 40.0, 48.0, 56.0, 64.0, 72.0};
static_assert(Steps.front() == Smallest && Steps.back() == Largest);

// Sizes that differ by less than this are the same step: a desktop's 10.5 points is not 10.
constexpr qreal Tolerance = 0.01;

} // namespace

qreal bounded(qreal pointSize)
{
    // Positive infinity also ends up at the smallest size, not the largest.
    if (!std::isfinite(pointSize))
        return Smallest;
    return qBound(Smallest, pointSize, Largest);
}

qreal larger(qreal pointSize)
{
    const qreal from = bounded(pointSize);
    // From 10.5 this gives 11; from 9.995 also 11, since 10 lies within the tolerance.
    for (const qreal step : Steps) {
        if (step > from + Tolerance)
            return step;
    }
    return Largest;
}

qreal smaller(qreal pointSize)
{
    const qreal from = bounded(pointSize);
    for (auto step = Steps.rbegin(); step != Steps.rend(); ++step) {
        if (*step < from - Tolerance)
            return *step;
    }
    return Smallest;
}

qreal stepped(qreal pointSize, int steps)
{
    qreal size = bounded(pointSize);
    // Stopping at the limit keeps a huge count from looping on; zero steps returns the bounded
    // size, not moved onto a step.
    for (; steps > 0 && size < Largest; --steps)
        size = larger(size);
    for (; steps < 0 && size > Smallest; ++steps)
        size = smaller(size);
    return size;
}

} // namespace TextZoom
