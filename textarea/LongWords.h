// SPDX-License-Identifier: MIT
// Words far longer than any real one: stretches of a line in which the text layout finds no place
// to break it, as a minified or a binary file holds.
#pragma once

#include <QStringView>

namespace LongWords {

// Longer than any word of prose, or a web address, by far; yet a word of this length costs the
// layout's wrapping at word boundaries (see EditBuffer.cpp) well under a millisecond.
constexpr int Limit = 1000;

// Whether the text holds a stretch of more than Limit characters with no sure break opportunity.
// Line breaks (CR, LF, U+2029) end a stretch.
bool holdsLongWord(QStringView text);

} // namespace LongWords
