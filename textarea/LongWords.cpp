// SPDX-License-Identifier: MIT
#include "LongWords.h"

namespace LongWords {

namespace {

bool isBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

bool isLineBreak(QChar character)
{
    return character == QLatin1Char('\n') || character == QLatin1Char('\r') || character == QChar::ParagraphSeparator;
}

// Whether the line may surely be broken before `at`. Two kinds of place count: a line break, and the
// end of blanks, where the layout ends a word whatever the characters around. It breaks at hyphens,
// slashes and the like too; not counting those can only take a word for longer than the layout
// does, and then the lines of its document are cut anywhere, which costs nothing. Counting a place
// where the layout cannot break would let a long word through to its slow wrapping, so a no-break
// space, for one, does not count.
bool breaksBefore(QStringView text, qsizetype at)
{
    return isLineBreak(text[at]) || isLineBreak(text[at - 1]) || (isBlank(text[at - 1]) && !isBlank(text[at]));
}

} // namespace

// From each break, the last one within Limit characters is looked for backwards from there: in
// ordinary text one is found within a few characters, so only a few characters in every Limit are
// looked at.
bool holdsLongWord(QStringView text)
{
    qsizetype start = 0; // where the stretch under test begins
    while (text.size() - start > Limit) {
        qsizetype at = start + Limit;
        while (at > start && !breaksBefore(text, at))
            --at;
        if (at == start)
            return true;
        start = at;
    }
    return false;
}

} // namespace LongWords
