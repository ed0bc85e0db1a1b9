// SPDX-License-Identifier: MIT
// Reads the markup in one line of an article: where its tags, attributes and entities stand, and
// what the viewer could not read. Every tag that the program writes stands on one line, so a line
// is read alone, with nothing carried over from the lines before it.
#pragma once

#include <QList>
#include <QStringView>

namespace MarkupReader {

enum class Kind : quint8 {
    Tag,            // "<", "</" with the tag's name, and the closing ">"
    AttributeName,  // a name inside a tag, with or without "=" and a value after it
    AttributeValue, // what follows "=", between its quote marks (which belong to it) or bare
    Entity,         // "&name;", "&#123;" or "&#x1F;", in the text or inside a value
    Broken,         // a "<" with no ">" after it on its line, or a quote mark that no other closes
                    // inside its tag
};

struct Span {
    int start = 0;
    int length = 0;
    Kind kind = Kind::Tag;

    friend bool operator==(const Span &, const Span &) = default;
};

// The spans of the line, in order, none overlapping; the article's own text between them is not
// a span.
QList<Span> readLine(QStringView line);

// Only the spans that reach into [from, to), cut to it; the line is still read from its start, so
// a span that begins before from is told as it is. For a line too long to give every span of at
// once.
QList<Span> readLine(QStringView line, int from, int to);

} // namespace MarkupReader
