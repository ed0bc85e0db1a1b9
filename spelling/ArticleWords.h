// SPDX-License-Identifier: MIT
// The words of the article's own text in one line, as a reader sees them: tags, attributes and
// their values are no words, and an entity inside a word stands for its character ("caf&eacute;"
// is "café"), while the word keeps its place in the line. Counting and spell checking read the
// same words from here. A line is read alone, as every tag stands on one line.
#pragma once

#include "MarkupReader.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace ArticleWords {

struct Word {
    // Where the word stands in the line, entities included: [start, end).
    int start = 0;
    int end = 0;
    // The word as read, every entity in it replaced by its character.
    QString text;
    // Where each character of text begins in the line; empty when text is the line's own
    // characters from start on (no entity in the word).
    QList<int> positions;
    bool hasDigit = false;
    // An entity in the word whose character is not known ("&foo;"): its text cannot be read.
    bool hasUnknownEntity = false;
    // Joined without a space by ".", "/", "@", "_" and the like to more letters or digits, as in
    // an address, a file name or a URL.
    bool inToken = false;

    // Where the character at that index of text begins in the line; text.size() gives the end.
    int lineOffset(int index) const;

    friend bool operator==(const Word &, const Word &) = default;
};

// The character that an entity ("&amp;", "&#233;", "&#xE9;", "&eacute;"), given whole, stands for;
// nothing for an entity that the reader does not know.
std::optional<char32_t> entityCharacter(QStringView entity);

// The words of the line: runs of letters, digits and combining marks, in any script, joined into
// one word by an apostrophe (straight or typographic), a hyphen or an ampersand between two of
// them. An apostrophe or hyphen at either end is not part of the word.
QList<Word> readWords(QStringView line);
// Only the words with a character in [from, to); the markup is still read from the line's start.
// For a line too long to read whole on every paint.
QList<Word> readWords(QStringView line, int from, int to);
// The same with the line's markup already read (MarkupReader::readLine of the line, whole or over
// a stretch that holds [from, to) and a word's length around it), as the painter of the screen
// has it: reading a long line's markup again would cost more than its words.
QList<Word> readWords(QStringView line, int from, int to, const QList<MarkupReader::Span> &spans);

} // namespace ArticleWords
