// SPDX-License-Identifier: MIT
// The tags of one line of an article: their names, attributes and values, and the rules of the
// tags that the program's commands and dialogs write (which tags pair, which attributes each takes
// and the shape of their values). A tag never spans lines, so a line is read alone.
#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace Structure {

// The tags that open and close a pair.
enum class PairKind : quint8 { Bold, Italics, Underlined, Center, Preformatted, Font, Table, Link, Imagemap };
inline constexpr int PairKindCount = 9;

// "b", "center", "imagemap", …: the name as the commands write it.
QString tagName(PairKind kind);

struct Attribute {
    QString name;       // empty for a quoted text that no name stands before
    QString value;      // without its quote marks
    int start = 0;      // the column of the name (of the value, when there is no name)
    int length = 0;     // name, "=" and value
    int valueStart = 0; // the column of the value, its quote marks included
    int valueLength = 0;
    bool hasValue = false; // an "=" follows the name
    bool quoted = false;

    friend bool operator==(const Attribute &, const Attribute &) = default;
};

struct Tag {
    QString name;
    int start = 0;  // the column of its "<"
    int length = 0; // up to and with its ">"; to the end of the line, or the next "<", when broken
    bool closing = false;
    // No ">" on its line, or another "<" before it: the viewer cannot read it.
    bool broken = false;
    // A quote mark inside it that nothing closes; the tag still ends at the next ">".
    bool unclosedQuote = false;
    QList<Attribute> attributes;

    friend bool operator==(const Tag &, const Tag &) = default;
};

// Every tag of the line, in order. Text between tags, entities included, is not a tag.
QList<Tag> readTags(QStringView line);

// The rules, and a reader that gives the positions alone, for the structure's reading of every
// line of a long article.

enum class ValueShape : quint8 {
    Text,
    Colour,             // six hexadecimal digits
    Number,             // digits
    SignedNumber,       // digits, with a sign or without
    ParagraphAlignment, // l, c, r or j
    PictureAlignment,   // l, t, r or b
    Command,            // b or e
    Flag,               // a name alone, no value
};

struct AttributeRule {
    QLatin1String name;
    ValueShape shape;
    // The value is written unquoted as typed, blanks and all: it runs up to the next name that the
    // tag takes.
    bool freeText = false;
    // A dialog writes "name=" whatever its field holds.
    bool mayBeEmpty = false;
};

enum class TagRole : quint8 { Pair, Single, Header, Row, Cell };

struct TagRule {
    QLatin1String name;
    TagRole role;
    PairKind kind; // for a pair
    const AttributeRule *attributes;
    int attributeCount;

    const AttributeRule *attribute(QStringView name) const;
};

// The rule of a tag that a command writes, or null.
const TagRule *tagRule(QStringView name);

struct AttributeView {
    int start = 0;
    int nameLength = 0;
    int valueStart = 0;
    int valueLength = 0;
    bool hasValue = false;
    bool quoted = false;
};

enum class Break : quint8 { None, NoEnd, Interrupted, UnclosedQuote };

struct TagView {
    int start = 0;
    int length = 0;
    int nameStart = 0;
    int nameLength = 0;
    bool closing = false;
    Break broken = Break::None;
    int quoteAt = -1; // the quote mark that nothing closes
    const TagRule *rule = nullptr;
    std::vector<AttributeView> attributes;
};

// The value's text, without its quote marks.
QStringView valueOf(QStringView line, const TagView &tag, const AttributeView &attribute);

// Reads the tags of a line one after the other, by the same rules as the colouring of markup: a
// "<" with no ">" after it on its line, or with another "<" before its ">", is broken; a quoted
// value runs to the next quote mark, whatever stands between.
class TagScanner
{
public:
    explicit TagScanner(QStringView line) : m_line(line), m_size(int(line.size())) {}

    // The next tag into tag (whose attribute list is reused); false when the line has no more.
    bool next(TagView &tag);

private:
    bool isBlank(int at) const;
    bool endsName(int at) const;
    bool startsKnownAttribute(int at, const TagRule *rule) const;

    const QStringView m_line;
    const int m_size;
    int m_at = 0;
};

} // namespace Structure
