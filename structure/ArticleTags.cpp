// SPDX-License-Identifier: MIT
#include "ArticleTags.h"

namespace Structure {

namespace {

using L = QLatin1String;

// Each row gives name, shape, freeText and mayBeEmpty in that order; flags left out are false. The
// free-text rows matter to TagScanner::next, which lets their unquoted values hold blanks:
// title=My first day author=Bob gives the title "My first day".
constexpr AttributeRule HeaderAttributes[] = {
    {L("scheme"), ValueShape::Text, true}, {L("title"), ValueShape::Text, true}, {L("author"), ValueShape::Text, true},
    {L("nosave"), ValueShape::Flag},       {L("noscan"), ValueShape::Flag},
};
// No row here is free text, so an unquoted value stops at its first blank: style=Big Red reads as
// the style "Big" and then a separate attribute named "Red".
constexpr AttributeRule FontAttributes[] = {
    {L("style"), ValueShape::Text},
    {L("height"), ValueShape::Number},
    {L("col"), ValueShape::Colour},
};
constexpr AttributeRule ParagraphAttributes[] = {
    {L("fl"), ValueShape::SignedNumber},
    {L("spacing"), ValueShape::Number},
    {L("align"), ValueShape::ParagraphAlignment},
};
// The false stands for freeText and has to be written so that the true lands on mayBeEmpty.
constexpr AttributeRule SpaceAttributes[] = {{L("width"), ValueShape::Number, false, true}};
constexpr AttributeRule RuleAttributes[] = {{L("col"), ValueShape::Colour}};
constexpr AttributeRule RowAttributes[] = {{L("height"), ValueShape::Number, false, true}};
constexpr AttributeRule CellAttributes[] = {{L("width"), ValueShape::Number, false, true}, {L("br"), ValueShape::Flag}};
// Shared by the rules of image and imagemap, so a change here alters what both tags take.
constexpr AttributeRule PictureAttributes[] = {
    {L("file"), ValueShape::Text, true}, {L("align"), ValueShape::PictureAlignment}, {L("left"), ValueShape::Number},
    {L("top"), ValueShape::Number},      {L("right"), ValueShape::Number},           {L("bottom"), ValueShape::Number},
};
constexpr AttributeRule TableAttributes[] = {
    {L("width"), ValueShape::Number},    {L("border"), ValueShape::Colour},   {L("shadow"), ValueShape::Colour},
    {L("hspacing"), ValueShape::Number}, {L("vspacing"), ValueShape::Number}, {L("outspacing"), ValueShape::Number},
};
constexpr AttributeRule LinkAttributes[] = {
    {L("command"), ValueShape::Command}, {L("param"), ValueShape::Text, true}, {L("article"), ValueShape::Text, true},
    {L("desc"), ValueShape::Text, true}, {L("color"), ValueShape::Colour},     {L("selcolor"), ValueShape::Colour},
    {L("viscolor"), ValueShape::Colour}, {L("x"), ValueShape::Number},         {L("y"), ValueShape::Number},
    {L("width"), ValueShape::Number},    {L("height"), ValueShape::Number},
};

// N is deduced from the array, so the count cannot drift from the table when rows are added. The
// rule keeps only a pointer to the array, which therefore has to have static storage like the
// tables above.
template <std::size_t N>
constexpr TagRule rule(const char *name, TagRole role, PairKind kind, const AttributeRule (&attributes)[N])
{
    return TagRule{L(name), role, kind, attributes, int(N)};
}

// With a null table and a count of 0, TagRule::attribute runs no round and answers null for every
// name.
constexpr TagRule bareRule(const char *name, TagRole role, PairKind kind = PairKind::Bold)
{
    return TagRule{L(name), role, kind, nullptr, 0};
}

// The kind of a tag that is not a pair is not read.
const TagRule Rules[] = {
    bareRule("b", TagRole::Pair, PairKind::Bold),
    bareRule("i", TagRole::Pair, PairKind::Italics),
    bareRule("u", TagRole::Pair, PairKind::Underlined),
    bareRule("center", TagRole::Pair, PairKind::Center),
    bareRule("pre", TagRole::Pair, PairKind::Preformatted),
    bareRule("br", TagRole::Single),
    bareRule("brs", TagRole::Single),
    rule("article", TagRole::Header, PairKind::Bold, HeaderAttributes),
    rule("font", TagRole::Pair, PairKind::Font, FontAttributes),
    rule("p", TagRole::Single, PairKind::Bold, ParagraphAttributes),
    rule("space", TagRole::Single, PairKind::Bold, SpaceAttributes),
    rule("hr", TagRole::Single, PairKind::Bold, RuleAttributes),
    rule("row", TagRole::Row, PairKind::Bold, RowAttributes),
    rule("cell", TagRole::Cell, PairKind::Bold, CellAttributes),
    rule("image", TagRole::Single, PairKind::Bold, PictureAttributes),
    rule("imagemap", TagRole::Pair, PairKind::Imagemap, PictureAttributes),
    rule("table", TagRole::Pair, PairKind::Table, TableAttributes),
    rule("link", TagRole::Pair, PairKind::Link, LinkAttributes),
};

} // namespace

// These names have to agree with the pair rows of Rules, because nothing ties the two together: a
// new PairKind needs a case here and a row there.
QString tagName(PairKind kind)
{
    switch (kind) {
    case PairKind::Bold:
        return QStringLiteral("b");
    case PairKind::Italics:
        return QStringLiteral("i");
    case PairKind::Underlined:
        return QStringLiteral("u");
    case PairKind::Center:
        return QStringLiteral("center");
    case PairKind::Preformatted:
        return QStringLiteral("pre");
    case PairKind::Font:
        return QStringLiteral("font");
    case PairKind::Table:
        return QStringLiteral("table");
    case PairKind::Link:
        return QStringLiteral("link");
    case PairKind::Imagemap:
        return QStringLiteral("imagemap");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

// The comparison is exact and respects case, so "COL" does not find "col". The pointer leads into
// a static table and stays valid for as long as the program runs.
const AttributeRule *TagRule::attribute(QStringView name) const
{
    for (int i = 0; i < attributeCount; ++i) {
        if (attributes[i].name.size() == name.size() && name == attributes[i].name)
            return &attributes[i];
    }
    return nullptr;
}

const TagRule *tagRule(QStringView name)
{
    // front() below needs at least one character, and the scanner does pass an empty name, for
    // instance for the "<" in "a < b".
    if (name.isEmpty())
        return nullptr;
    const QChar first = name.front();
    for (const TagRule &rule : Rules) {
        // Length and first letter are compared before the whole name, which turns down most rows
        // cheaply; the length alone already keeps "br" and "brs" apart.
        if (rule.name.size() == name.size() && rule.name.front() == first && name == rule.name)
            return &rule;
    }
    return nullptr;
}

bool TagScanner::isBlank(int at) const
{
    // The index is not checked here, so callers test it against m_size first.
    const QChar c = m_line[at];
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Where a tag's or an attribute's name ends.
bool TagScanner::endsName(int at) const
{
    // A slash ends a name only directly before ">", so "nosave/>" gives the name "nosave", while a
    // slash elsewhere stays part of an attribute's name.
    const QChar c = m_line[at];
    return isBlank(at) || c == QLatin1Char('=') || c == QLatin1Char('>') || c == QLatin1Char('<') ||
           c == QLatin1Char('"') || (c == QLatin1Char('/') && at + 1 < m_size && m_line[at + 1] == QLatin1Char('>'));
}

// Whether a name that the tag takes begins there: "name=" for a value, the name alone for a flag.
bool TagScanner::startsKnownAttribute(int at, const TagRule *rule) const
{
    int end = at;
    while (end < m_size && !endsName(end))
        ++end;
    if (end == at)
        return false;
    const AttributeRule *attribute = rule->attribute(m_line.sliced(at, end - at));
    if (!attribute)
        return false;
    // A flag counts only when it stands alone, and any other name only with its "=". In title=The
    // author speaks, the word "author" has no "=" and so stays in the title, whereas a lone
    // "nosave" after a title ends it.
    if (attribute->shape == ValueShape::Flag)
        return end >= m_size || isBlank(end) || m_line[end] == QLatin1Char('>') || m_line[end] == QLatin1Char('/');
    return end < m_size && m_line[end] == QLatin1Char('=');
}

bool TagScanner::next(TagView &tag)
{
    const int open = m_at < m_size ? int(m_line.indexOf(QLatin1Char('<'), m_at)) : -1;
    if (open < 0) {
        // Moving to the end makes every later call return false without searching again.
        m_at = m_size;
        return false;
    }
    tag.start = open;
    // The caller hands in the same view for each tag, so whatever the last one left has to be
    // reset; clear() keeps the vector's memory for reuse.
    tag.attributes.clear();
    tag.broken = Break::None;
    tag.quoteAt = -1;
    int at = open + 1;
    tag.closing = at < m_size && m_line[at] == QLatin1Char('/');
    if (tag.closing)
        ++at;
    tag.nameStart = at;
    // Unlike an attribute's name, the tag's name stops at any slash, whatever follows it.
    while (at < m_size && !endsName(at) && m_line[at] != QLatin1Char('/'))
        ++at;
    tag.nameLength = at - tag.nameStart;
    tag.rule = tagRule(m_line.sliced(tag.nameStart, tag.nameLength));

    // Every return of true goes through here, so the tag's length and the place where the next
    // call resumes cannot disagree.
    const auto ends = [&](int end) {
        tag.length = end - open;
        m_at = end;
        return true;
    };
    const auto noEnd = [&] {
        tag.broken = Break::NoEnd;
        return ends(m_size);
    };
    // A quote mark that nothing closes: the value runs to the tag's next ">", which ends the tag.
    const auto unclosedQuote = [&](int quote, AttributeView &attribute) {
        // In <font style="Big> the quote is at column 12 and the ">" at 16: the value gets length
        // 4, its mark included, and the tag length 17. Without a ">" the tag is broken instead,
        // and this attribute is not added to the list.
        const int end = int(m_line.indexOf(QLatin1Char('>'), quote + 1));
        if (end < 0)
            return noEnd();
        tag.broken = Break::UnclosedQuote;
        tag.quoteAt = quote;
        attribute.valueLength = end - attribute.valueStart;
        tag.attributes.push_back(attribute);
        return ends(end + 1);
    };

    // Each round either returns or moves forward by at least one character, which is what ends the
    // loop. A stray "=" also advances: it is read as an attribute with an empty name.
    for (;;) {
        while (at < m_size && isBlank(at))
            ++at;
        if (at >= m_size)
            return noEnd();
        const QChar c = m_line[at];
        if (c == QLatin1Char('>'))
            return ends(at + 1);
        if (c == QLatin1Char('/') && at + 1 < m_size && m_line[at + 1] == QLatin1Char('>'))
            return ends(at + 2);
        if (c == QLatin1Char('<')) {
            tag.broken = Break::Interrupted;
            // The tag ends before the "<", so that the next call starts on it: "<b <i>" gives a
            // broken tag of length 3 and then a whole <i> at column 3.
            return ends(at);
        }
        AttributeView attribute;
        attribute.start = at;
        if (c != QLatin1Char('"')) {
            while (at < m_size && !endsName(at))
                ++at;
            attribute.nameLength = at - attribute.start;
            if (at >= m_size || m_line[at] != QLatin1Char('=')) {
                // The empty value is placed right after the name, because readTags computes the
                // attribute's length from valueStart.
                attribute.valueStart = at;
                tag.attributes.push_back(attribute);
                continue;
            }
            ++at;
            attribute.hasValue = true;
            attribute.valueStart = at;
            // When a quote mark does follow the "=", control leaves this block with at still on
            // the mark and joins the code for quoted values below.
            if (at >= m_size || m_line[at] != QLatin1Char('"')) {
                const AttributeRule *rule =
                    tag.rule ? tag.rule->attribute(m_line.sliced(attribute.start, attribute.nameLength)) : nullptr;
                // Takes the value word by word and stops before the next known attribute. In
                // <article title=My first day author=Bob> the value starts at column 15 and the
                // last word ends at 27, so its length is 12 and the blank before "author" is left
                // out.
                if (rule && rule->freeText) {
                    int wordEnd = at;
                    for (;;) {
                        // As everywhere in a tag, a quote mark opens a quoted text only where a
                        // word begins.
                        const int wordStart = at;
                        while (at < m_size && !isBlank(at) && m_line[at] != QLatin1Char('>') &&
                               m_line[at] != QLatin1Char('<')) {
                            if (at == wordStart && m_line[at] == QLatin1Char('"')) {
                                const int close = int(m_line.indexOf(QLatin1Char('"'), at + 1));
                                if (close < 0)
                                    return unclosedQuote(at, attribute);
                                // Jumping to the closing mark keeps blanks and a ">" between the
                                // marks inside the value; the increment below then steps past the
                                // mark.
                                at = close;
                            }
                            ++at;
                        }
                        wordEnd = at;
                        int next = at;
                        while (next < m_size && isBlank(next))
                            ++next;
                        // next equals at when no blank follows the word, so the value has reached
                        // a ">", a "<" or the end of the line.
                        if (next == at || next >= m_size || m_line[next] == QLatin1Char('>') ||
                            m_line[next] == QLatin1Char('<') || startsKnownAttribute(next, tag.rule))
                            break;
                        at = next;
                    }
                    at = wordEnd;
                } else {
                    while (at < m_size && !isBlank(at) && m_line[at] != QLatin1Char('>') &&
                           m_line[at] != QLatin1Char('<'))
                        ++at;
                }
                attribute.valueLength = at - attribute.valueStart;
                tag.attributes.push_back(attribute);
                continue;
            }
        } else {
            // A quoted text without a name: start and valueStart coincide, and nameLength and
            // hasValue keep their defaults of 0 and false.
            attribute.valueStart = at;
        }
        // A quoted value runs to the next quote mark, whatever stands between.
        attribute.quoted = true;
        const int close = int(m_line.indexOf(QLatin1Char('"'), at + 1));
        if (close < 0)
            return unclosedQuote(at, attribute);
        // The length counts both marks, so an empty "" has length 2; valueOf takes them off.
        attribute.valueLength = close + 1 - attribute.valueStart;
        at = close + 1;
        tag.attributes.push_back(attribute);
    }
}

// Returns a view into line, which has to be the line that was scanned and has to outlive the
// result. An unquoted value comes back as it stands, with any marks inside it.
QStringView valueOf(QStringView line, const TagView &tag, const AttributeView &attribute)
{
    QStringView value = line.sliced(attribute.valueStart, attribute.valueLength);
    if (attribute.quoted && !value.isEmpty()) {
        value = value.sliced(1);
        // The opening mark is already gone here, so a value that is a single mark becomes empty
        // and is not cut twice. Where the opening mark is the one at quoteAt, there is no closing
        // mark to remove.
        if (attribute.valueStart != tag.quoteAt && value.endsWith(QLatin1Char('"')))
            value.chop(1);
    }
    return value;
}

// Copies what the scanner finds into strings of its own, so the result does not depend on line
// once it is returned. One view serves all rounds, which saves allocating an attribute list for
// each tag.
QList<Tag> readTags(QStringView line)
{
    QList<Tag> tags;
    TagScanner scanner(line);
    TagView view;
    while (scanner.next(view)) {
        Tag tag;
        tag.name = line.sliced(view.nameStart, view.nameLength).toString();
        tag.start = view.start;
        tag.length = view.length;
        tag.closing = view.closing;
        // An unclosed quote is kept apart from broken because such a tag still has its ">".
        tag.broken = view.broken == Break::NoEnd || view.broken == Break::Interrupted;
        tag.unclosedQuote = view.broken == Break::UnclosedQuote;
        for (const AttributeView &a : view.attributes) {
            Attribute attribute;
            attribute.name = line.sliced(a.start, a.nameLength).toString();
            attribute.start = a.start;
            // Runs from the name to the end of the value: for style="Big" with the name at column
            // 6 and the value at 12, 12 + 5 - 6 gives 11.
            attribute.length = a.valueStart + a.valueLength - a.start;
            attribute.valueStart = a.valueStart;
            attribute.valueLength = a.valueLength;
            attribute.hasValue = a.hasValue;
            attribute.quoted = a.quoted;
            attribute.value = valueOf(line, view, a).toString();
            tag.attributes.append(attribute);
        }
        tags.append(tag);
    }
    return tags;
}

} // namespace Structure
