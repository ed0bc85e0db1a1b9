// SPDX-License-Identifier: MIT
#include "ArticleStructure.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <optional>
#include <vector>

namespace Structure {

namespace {

// Blocks are rebuilt whole when one of their lines changes, and re-paired whole when the pairs
// open at their start change: small enough for a key press, large enough that a long article
// has few of them to walk.
constexpr int TargetBlockLines = 512;
// The split rule in change() keeps a range of up to this many lines in one block, and cuts a
// longer one into blocks of TargetBlockLines: 1030 lines become 512, 512 and 6. The value must
// stay at or below 2048, as an event has eleven bits for its line within the block.
constexpr int MaxBlockLines = 1024;
// When the last block made by a change has fewer lines than this, it takes in the block after it,
// provided that both together stay within MaxBlockLines. Without that, cutting blocks up would
// leave ever more tiny ones to walk.
constexpr int SmallBlockLines = 64;

// A stack whose copies share what they have in common, so that every block can keep the pairs
// open at its start without a copy of its own, however deep the nesting. Its nodes are counted by
// the copies that hold them; a copy may live on another thread.
template <typename T> class SharedStack
{
    // One value and the link to the value beneath it. The references count the stacks whose top it
    // is and the nodes that stand directly on it, starting at 1 for whoever made it. The size
    // counts the nodes from here to the bottom, so a stack knows its size without a walk.
    struct Node {
        T value;
        Node *below;
        int size;
        std::atomic<int> references{1};
    };

public:
    SharedStack() = default;
    SharedStack(const SharedStack &other) : m_top(other.m_top) { retain(m_top); }
    SharedStack(SharedStack &&other) noexcept : m_top(std::exchange(other.m_top, nullptr)) {}
    SharedStack &operator=(const SharedStack &other)
    {
        if (this != &other) {
            retain(other.m_top);
            release(m_top);
            m_top = other.m_top;
        }
        return *this;
    }
    // The nodes held before go to the other stack by the swap, and are released when that one is
    // destroyed or assigned anew.
    SharedStack &operator=(SharedStack &&other) noexcept
    {
        std::swap(m_top, other.m_top);
        return *this;
    }
    ~SharedStack() { release(m_top); }

    int size() const { return m_top ? m_top->size : 0; }
    bool isEmpty() const { return !m_top; }
    // The stack must not be empty, here and in pop(): neither looks for a null top.
    const T &top() const { return m_top->value; }

    void push(const T &value)
    {
        // The new node takes over this stack's reference to the old top.
        m_top = new Node{value, m_top, size() + 1};
    }
    // Copies that share the old top keep it, as only this stack's own reference to it is given up.
    void pop()
    {
        Node *const old = m_top;
        m_top = old->below;
        // The node below is retained before the old top is released. If this stack alone held the
        // old top, release() deletes it and drops its reference to the node below, which would go
        // too without the reference taken here.
        retain(m_top);
        release(old);
    }
    // Takes out the value at that depth (0 is the top). Nodes that this stack alone holds are
    // unlinked where they are; when one of them is shared, the values above it are copied.
    void removeAt(int depth)
    {
        // The link is the pointer that leads to the node: the stack's top at first, then the below
        // of the node above. The walk goes on only through nodes held once, because past a shared
        // node all that lies beneath is reachable from another stack too and must not be altered.
        Node **link = &m_top;
        Node *node = m_top;
        int owned = 0;
        while (owned < depth && isOwnedAlone(node)) {
            link = &node->below;
            node = node->below;
            ++owned;
        }
        if (owned == depth && isOwnedAlone(node)) {
            // The node's reference to the one below passes to the node above it (or to the stack).
            *link = node->below;
            delete node;
            // Each node above the one taken out now stands on one node fewer. The loop ends at the
            // node that the link now points to; for depth 0 that is the new top, and nothing is
            // changed.
            for (Node *above = m_top; above != *link; above = above->below)
                --above->size;
            return;
        }
        // The copying way, for a shared node: with a, b, c, d from the top down and depth 2, a and
        // b are noted, d is kept, and b and then a are pushed on it. The other stacks still hold
        // a, b, c and d as they were.
        std::vector<T> above;
        above.reserve(depth);
        node = m_top;
        for (int i = 0; i < depth; ++i, node = node->below)
            above.push_back(node->value);
        Node *const kept = node->below;
        // Retained before the old top is let go, for the same reason as in pop(): the release may
        // run down through the nodes and would delete this one as well.
        retain(kept);
        release(m_top);
        m_top = kept;
        for (auto it = above.rbegin(); it != above.rend(); ++it)
            push(*it);
    }
    // Adds the nodes that seen does not hold yet, and says how many they were.
    int countNewNodes(QSet<const void *> &seen) const
    {
        // The walk can stop at the first node already seen, since whoever added it also added all
        // the nodes beneath it. Called for one stack after another with the same set, it counts
        // shared nodes once.
        int count = 0;
        for (const Node *node = m_top; node && !seen.contains(node); node = node->below) {
            seen.insert(node);
            ++count;
        }
        return count;
    }
    static constexpr qsizetype NodeSize = qsizetype(sizeof(Node));

    // Whether the values of this stack, changed by f, are those of other.
    template <typename F> bool equalsMapped(const SharedStack &other, F f) const
    {
        // Equal sizes let both walks run in step and reach the bottom together, so neither pointer
        // is read past its end. The walk stops early at the first node that both have.
        if (size() != other.size())
            return false;
        // The nodes that both share hold values that f leaves as they are.
        for (const Node *x = m_top, *y = other.m_top; x != y; x = x->below, y = y->below) {
            if (!(f(x->value) == y->value))
                return false;
        }
        return true;
    }

    // The stack with f applied to every value. Nodes whose values and whose nodes below stay as
    // they are are kept; made keeps the node made for each node already seen, so that stacks that
    // shared nodes share them still.
    template <typename F> SharedStack mapped(F f, QHash<const void *, void *> &made) const
    {
        // The nodes not yet mapped are gathered from the top down, until the bottom or a node
        // whose result is known. They have to be handled from the bottom up, because whether a
        // node can be kept depends on what became of the one below it.
        std::vector<const Node *> chain;
        const Node *node = m_top;
        Node *below = nullptr;
        for (; node; node = node->below) {
            const auto it = made.constFind(node);
            if (it != made.constEnd()) {
                below = static_cast<Node *>(it.value());
                break;
            }
            chain.push_back(node);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Node *const old = *it;
            const T value = f(old->value);
            Node *result = const_cast<Node *>(old);
            // A node is replaced when its value changes or when the one below it was replaced; a
            // change deep down therefore replaces all nodes above it, while those beneath the
            // change are kept and shared.
            if (!(value == old->value) || below != old->below) {
                result = new Node{value, below, old->size};
                // The count starts at 0 as nobody holds the node yet. The first reference comes
                // from the node built on it next, or from the finished stack below; a replaced
                // node always gets one of the two, as the node above it is then replaced as well.
                result->references.store(0, std::memory_order_relaxed);
                retain(below);
            }
            // The map takes no reference. A result found in it later is valid only as long as some
            // stack holds it, so the stacks made with one map have to be kept until the last of
            // them is made.
            made.insert(old, result);
            below = result;
        }
        SharedStack stack;
        stack.m_top = below;
        retain(below);
        return stack;
    }

    // Calls f with each value from the top down, until it returns false.
    template <typename F> void visit(F f) const
    {
        for (const Node *node = m_top; node; node = node->below) {
            if (!f(node->value))
                return;
        }
    }
    std::vector<T> bottomFirst() const
    {
        std::vector<T> values;
        values.reserve(size());
        visit([&](const T &value) {
            values.push_back(value);
            return true;
        });
        std::reverse(values.begin(), values.end());
        return values;
    }

    friend bool operator==(const SharedStack &a, const SharedStack &b)
    {
        if (a.size() != b.size())
            return false;
        // Below the first node that both share, they are the same.
        for (const Node *x = a.m_top, *y = b.m_top; x != y; x = x->below, y = y->below) {
            if (!(x->value == y->value))
                return false;
        }
        return true;
    }

private:
    // Held by one holder only, this stack or the node above, and so reached by no other copy.
    static bool isOwnedAlone(const Node *node) { return node->references.load(std::memory_order_acquire) == 1; }
    // Relaxed order is enough for adding a reference: the caller reaches the node through a holder
    // that has one, so the count cannot fall to zero meanwhile.
    static void retain(Node *node)
    {
        if (node)
            node->references.fetch_add(1, std::memory_order_relaxed);
    }
    // Without recursion: a stack can be as deep as the article has opening tags.
    static void release(Node *node)
    {
        // Giving up the last reference also gives up the node's reference to the one below, so the
        // loop goes on there and stops at the first node that someone else still holds. The
        // acquire and release order makes the other holders' use of the node end before it is
        // deleted.
        while (node && node->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Node *const below = node->below;
            delete node;
            node = below;
        }
    }

    Node *m_top = nullptr;
};

// The order matters to the packed code of an event: the first three types have a code for each
// pair kind, and those from Row on have one code each. A new type that needs its kind has to go
// before Row, and the arithmetic in Event has to follow.
enum class EventType : quint8 { Open, Close, LocalPair, Row, Cell, MapLink, Header, OtherTag };

// A tag that counts across lines, in eight bytes, as an article has millions. Lines are counted
// within their block. An opening tag and its closing tag with nothing but text between them and
// no attributes ("<b>word</b>") leave what is open as it was: they are kept as one, with the
// distance between them.
class Event
{
public:
    static constexpr quint16 LongSize = 0xFFFF; // the length is kept aside, in the block

    Event(int column, int size, int line, EventType type, PairKind kind)
        : m_column(column), m_size(quint16(size)), m_packed(quint16(line << 5 | codeOf(type, kind)))
    {
    }

    int column() const { return m_column; }
    int size() const { return m_size; }
    int line() const { return m_packed >> 5; }
    void setLine(int line) { m_packed = quint16(line << 5 | (m_packed & 31)); }
    EventType type() const
    {
        const int code = m_packed & 31;
        if (code < 3 * PairKindCount)
            return EventType(code / PairKindCount);
        return EventType(int(EventType::Row) + code - 3 * PairKindCount);
    }
    PairKind kind() const
    {
        const int code = m_packed & 31;
        return code < 3 * PairKindCount ? PairKind(code % PairKindCount) : PairKind::Bold;
    }
    // The event keeps the line and column of the opening tag, while its size now holds the gap: in
    // "<b>word</b>" at column 0 the closing tag starts at 7, and 7 - (0 + 3) gives 4. The length
    // of the opening tag is not lost, as decode() has it from the tag's name.
    void becomeLocalPair(int gap)
    {
        m_size = quint16(gap);
        m_packed = quint16(line() << 5 | codeOf(EventType::LocalPair, kind()));
    }

private:
    static int codeOf(EventType type, PairKind kind)
    {
        if (type <= EventType::LocalPair)
            return int(type) * PairKindCount + int(kind);
        return 3 * PairKindCount + int(type) - int(EventType::Row);
    }

    qint32 m_column;
    // The length of the tag, or LongSize when the block's longLengths has it, or, for a local
    // pair, the number of characters between its two tags.
    quint16 m_size;
    quint16 m_packed; // line, then the type and kind in five bits
};
static_assert(sizeof(Event) == 8);
// Five bits hold the codes 0 to 31. The five types from Row to OtherTag take the last ones, which
// leaves room for at most nine pair kinds: 3 * 9 + 4 = 31.
static_assert(3 * PairKindCount + int(EventType::OtherTag) - int(EventType::Row) < 32);

// An event as the pairing reads it.
struct Tagged {
    int column;
    int length;
    int line;
    EventType type;
    PairKind kind;
};

// A tag longer than an event can tell.
struct LongLength {
    qint32 column;
    qint32 length;
    quint16 line;
};

// An opening tag still open, named by its block's identity so that it stays the same when lines
// are inserted or removed above its block.
struct OpenTag {
    quint32 block;
    qint32 column;
    qint32 length;
    quint16 line;
    PairKind kind;

    friend bool operator==(const OpenTag &, const OpenTag &) = default;
};

// All that the tags before a place can do to the tags after it. Two equal states therefore make
// the same following tags pair in the same way, and pairFrom() relies on this to stop early.
// Anything new that pair() looks at has to be added here and to the comparison.
struct PairState {
    SharedStack<OpenTag> open;
    SharedStack<bool> tableHasRow; // one for each open table, the innermost on top
    // How many tags of each kind are in the open stack. A closing tag that matches nothing is told
    // by a zero here, without a walk down the stack. The count for tables is also the size of
    // tableHasRow.
    std::array<qint32, PairKindCount> openCounts{};
    bool anyTag = false;
    bool header = false;

    friend bool operator==(const PairState &a, const PairState &b)
    {
        // The cheap parts are compared first, so that most differences are found before the stacks
        // are walked.
        return a.anyTag == b.anyTag && a.header == b.header && a.openCounts == b.openCounts && a.open == b.open &&
               a.tableHasRow == b.tableHasRow;
    }
};

// Pairing problems are kept as codes, and messageOf() makes their text when they are asked for.
// Pairing can then run over many blocks at a change without building a string.
enum class ContextCode : quint8 {
    UnmatchedClose,
    Crossing,
    RowOutsideTable,
    CellOutsideTable,
    CellBeforeRow,
    HeaderNotFirst,
    HeaderTwice,
    MapLinkOutside,
    NeverClosed,
};

Severity severityOf(ContextCode code)
{
    switch (code) {
    case ContextCode::UnmatchedClose:
    case ContextCode::RowOutsideTable:
    case ContextCode::CellOutsideTable:
    case ContextCode::CellBeforeRow:
    case ContextCode::NeverClosed:
        return Severity::Error;
    case ContextCode::Crossing:
    case ContextCode::HeaderNotFirst:
    case ContextCode::HeaderTwice:
    case ContextCode::MapLinkOutside:
        break;
    }
    return Severity::Warning;
}

// The line counts within the block. The second kind matters to Crossing alone, where it is the
// pair opened inside the one being closed; messageOf() reads it for no other code.
struct ContextProblem {
    qint32 column;
    qint32 length;
    quint16 line;
    ContextCode code;
    PairKind kind;
    PairKind other;
};

QString messageOf(const ContextProblem &problem)
{
    const QString name = tagName(problem.kind);
    switch (problem.code) {
    case ContextCode::UnmatchedClose:
        return QStringLiteral("</%1> closes nothing: no <%1> is open before it.").arg(name);
    case ContextCode::NeverClosed:
        return QStringLiteral("<%1> is never closed: write </%1> where its text ends.").arg(name);
    case ContextCode::Crossing:
        return QStringLiteral("</%1> closes <%1> while <%2>, opened inside it, is still open: the pairs cross; "
                              "close </%2> first.")
            .arg(name, tagName(problem.other));
    case ContextCode::RowOutsideTable:
        return QStringLiteral("<row> stands outside a table: rows go between <table> and </table>.");
    case ContextCode::CellOutsideTable:
        return QStringLiteral("<cell> stands outside a table: cells go in the rows of a table.");
    case ContextCode::CellBeforeRow:
        return QStringLiteral("<cell> comes before the first <row> of its table: begin a row first.");
    case ContextCode::HeaderNotFirst:
        return QStringLiteral("The article header is not the first tag: the article begins with it.");
    case ContextCode::HeaderTwice:
        return QStringLiteral("A second article header: an article has one, at its beginning.");
    case ContextCode::MapLinkOutside:
        return QStringLiteral("This imagemap link (a link with x, y, width or height) stands outside an imagemap: "
                              "put it between <imagemap> and </imagemap>.");
    }
    return {};
}

struct LocalProblem {
    qint32 column;
    qint32 length;
    quint16 line;
    Severity severity;
    QString message;
};

// The name is kept along with the answer, so that refreshFiles() can ask about it again without
// the line's text.
struct FileReference {
    qint32 column;
    qint32 length;
    quint16 line;
    FilePresence presence;
    QString name;
    QString nameOnDisk;
};

// A file that is not yet known is no problem: nothing is told about a picture until a lookup has
// answered.
bool isFileProblem(const FileReference &file)
{
    return file.presence == FilePresence::Missing || file.presence == FilePresence::OnlyOtherCase;
}

QString messageOf(const FileReference &file)
{
    if (file.presence == FilePresence::OnlyOtherCase)
        return QStringLiteral("No file %1 beside the article; there is %2, whose letters differ in case.")
            .arg(file.name, file.nameOnDisk);
    return QStringLiteral("No file %1 beside the article.").arg(file.name);
}

// A run of lines with two sorts of findings. The events, local problems, files and long lengths
// come from reading the lines, and are copied when lines move to another block. The start state,
// context and neverClosed come from pairing, depend on what stands before or after the block, and
// are worked out anew. The counts beside them spare errorCount() and warningCount() a look at
// single problems.
struct Block {
    explicit Block(quint32 identity) : id(identity) {}

    // Open tags name their block by this number and not by its index, which changes when blocks
    // come and go before it. No two blocks of an article may share it.
    quint32 id;
    int lineCount = 0;
    bool dirty = true; // to be paired, whatever the state at its start
    std::vector<Event> events;
    std::vector<LocalProblem> local;
    std::vector<FileReference> files;
    int localErrors = 0;
    int localWarnings = 0;
    int fileProblems = 0;

    // The pairs open at the block's start, and what they make of its tags.
    PairState start;
    std::vector<ContextProblem> context;
    int contextErrors = 0;
    std::vector<ContextProblem> neverClosed;

    std::vector<LongLength> longLengths;

    Tagged decode(const Event &event) const
    {
        int length = event.size();
        const EventType type = event.type();
        // A local pair has its gap in the size field, so the length is worked out: the name and
        // the two angle brackets, which is exact because tags with attributes are never joined.
        if (type == EventType::LocalPair) {
            length = int(tagName(event.kind()).size()) + 2;
        } else if (length == Event::LongSize) {
            const auto it = std::find_if(longLengths.begin(), longLengths.end(), [&](const LongLength &l) {
                return l.line == event.line() && l.column == event.column();
            });
            length = it != longLengths.end() ? it->length : 0;
        }
        return Tagged{event.column(), length, event.line(), type, event.kind()};
    }

    int errors() const { return localErrors + contextErrors + int(neverClosed.size()); }
    // The context holds errors and warnings together: five problems of which two are errors leave
    // three warnings. Tags never closed are counted as errors above, and file problems as warnings
    // here.
    int warnings() const { return localWarnings + int(context.size()) - contextErrors + fileProblems; }
    bool hasProblems() const { return !local.empty() || !context.empty() || !neverClosed.empty() || fileProblems; }
};

int lineOf(const Event &event)
{
    return event.line();
}
template <typename Item> int lineOf(const Item &item)
{
    return item.line;
}
void setLineOf(Event &event, int line)
{
    event.setLine(line);
}
template <typename Item> void setLineOf(Item &item, int line)
{
    item.line = quint16(line);
}

// A binary search, which needs the items in order of their lines. They are, since lines are read
// and copied into a block in order, each at its end.
template <typename Item> auto firstOfLine(const std::vector<Item> &items, int line)
{
    return std::lower_bound(items.begin(), items.end(), line,
                            [](const Item &item, int value) { return lineOf(item) < value; });
}

// Lines [from, to) of source, after the lines of target.
void appendBlockLines(Block &target, const Block &source, int from, int to)
{
    const int shift = target.lineCount - from;
    const auto copy = [&](const auto &items, auto &into) {
        for (auto it = firstOfLine(items, from); it != items.end() && lineOf(*it) < to; ++it) {
            into.push_back(*it);
            setLineOf(into.back(), lineOf(*it) + shift);
        }
    };
    copy(source.events, target.events);
    copy(source.longLengths, target.longLengths);
    // The counts grow by the newly copied problems alone; those that the target had before are
    // already counted. The files below are treated in the same way.
    const qsizetype localBefore = qsizetype(target.local.size());
    copy(source.local, target.local);
    for (auto it = target.local.begin() + localBefore; it != target.local.end(); ++it)
        ++(it->severity == Severity::Error ? target.localErrors : target.localWarnings);
    const qsizetype filesBefore = qsizetype(target.files.size());
    copy(source.files, target.files);
    for (auto it = target.files.begin() + filesBefore; it != target.files.end(); ++it)
        target.fileProblems += isFileProblem(*it) ? 1 : 0;
    target.lineCount += to - from;
    // The lines now stand after others, so what pairing said of them no longer holds. The pairing
    // results of the source are not copied.
    target.dirty = true;
}

// A block is built by appending; an article has many, and most stay as they are for long. Done
// as soon as each is built, the next one's growing takes the memory given back.
void fitted(Block &block)
{
    block.events.shrink_to_fit();
    block.local.shrink_to_fit();
    block.files.shrink_to_fit();
    block.longLengths.shrink_to_fit();
}

// Reading one line --------------------------------------------------------------------------------

QString shortened(QStringView text)
{
    constexpr qsizetype Longest = 40;
    if (text.size() <= Longest)
        return text.toString();
    return text.first(Longest).toString() + QStringLiteral("…");
}

// Empty for a text, which has no typical value; the caller then writes its message without an
// example.
QString exampleOf(ValueShape shape)
{
    switch (shape) {
    case ValueShape::Colour:
        return QStringLiteral("FFFFFF");
    case ValueShape::Number:
    case ValueShape::SignedNumber:
        return QStringLiteral("0");
    case ValueShape::ParagraphAlignment:
        return QStringLiteral("l");
    case ValueShape::PictureAlignment:
    case ValueShape::Command:
        return QStringLiteral("b");
    case ValueShape::Text:
    case ValueShape::Flag:
        break;
    }
    return {};
}

bool isDigits(QStringView text)
{
    // Just the ten ASCII digits count, not the digits of other scripts, and an empty text is no
    // number.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool hasShape(QStringView value, ValueShape shape)
{
    switch (shape) {
    case ValueShape::Text:
    case ValueShape::Flag:
        return true;
    case ValueShape::Colour:
        return value.size() == 6 && std::all_of(value.begin(), value.end(), [](QChar c) {
                   return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
               });
    case ValueShape::Number:
        return isDigits(value);
    case ValueShape::SignedNumber:
        // One sign at most is taken off, and digits must follow: "-20" and "+5" pass, while "-"
        // and "--20" do not.
        if (value.startsWith(QLatin1Char('-')) || value.startsWith(QLatin1Char('+')))
            value = value.sliced(1);
        return isDigits(value);
    case ValueShape::ParagraphAlignment:
        return value.size() == 1 && QStringLiteral("lcrj").contains(value.front());
    case ValueShape::PictureAlignment:
        return value.size() == 1 && QStringLiteral("ltrb").contains(value.front());
    case ValueShape::Command:
        return value == QLatin1String("b") || value == QLatin1String("e");
    }
    return true;
}

QString shapeMessage(QStringView name, QStringView value, ValueShape shape, const TagRule &rule)
{
    const QString written = name.toString() + QLatin1Char('=') + shortened(value);
    switch (shape) {
    case ValueShape::Colour:
        return QStringLiteral("%1 is not a colour: write six hexadecimal digits, such as %2=FFFFFF.")
            .arg(written, name);
    case ValueShape::Number:
        return QStringLiteral("%1 is not a number of pixels: write digits alone, such as %2=0.").arg(written, name);
    case ValueShape::SignedNumber:
        return QStringLiteral("%1 is not a number of pixels: write digits, with a minus sign to indent every line "
                              "but the first, such as %2=-20.")
            .arg(written, name);
    case ValueShape::ParagraphAlignment:
        return QStringLiteral("%1 is not an alignment of <p>: write l, c, r or j.").arg(written);
    case ValueShape::PictureAlignment:
        return QStringLiteral("%1 is not an alignment of <%2>: write l, t, r or b.").arg(written, rule.name);
    case ValueShape::Command:
        return QStringLiteral("%1 is not a command: write b to go back, or e for an external action.").arg(written);
    case ValueShape::Text:
    case ValueShape::Flag:
        break;
    }
    return {};
}

QString attributeList(const TagRule &rule)
{
    QString list;
    for (int i = 0; i < rule.attributeCount; ++i) {
        // With three attributes the second gets ", " before it and the third " and ", which reads
        // "a, b and c".
        if (i > 0)
            list += i + 1 == rule.attributeCount ? QStringLiteral(" and ") : QStringLiteral(", ");
        list += rule.attributes[i].name;
    }
    return list;
}

bool isAreaAttribute(QStringView name)
{
    return name == QLatin1String("x") || name == QLatin1String("y") || name == QLatin1String("width") ||
           name == QLatin1String("height");
}

// Reads one line into the end of a block and is then done with. The line's number is the count of
// lines the block had before, so the caller has to choose a block with room first. The scanner
// fills the tag it is lent anew for each tag, and the flags carry what later tags of the line need
// to know of the earlier ones.
class LineReader
{
public:
    LineReader(QStringView line, Block &block, const FileLookup &lookup, TagView &tag)
        : m_line(line), m_block(block), m_lookup(lookup), m_tag(tag), m_lineNumber(quint16(block.lineCount))
    {
    }

    void read()
    {
        const qsizetype problemsBefore = qsizetype(m_block.local.size());
        TagScanner scanner(m_line);
        while (scanner.next(m_tag))
            readTag();
        // A tag's problems are found in the order of its checks, not of their columns.
        std::stable_sort(m_block.local.begin() + problemsBefore, m_block.local.end(),
                         [](const LocalProblem &a, const LocalProblem &b) { return a.column < b.column; });
        // Counted last, as the problems and events of the line were recorded under the count
        // before it. A line without tags is counted as well, or the numbers of all the lines after
        // it would be off.
        ++m_block.lineCount;
        m_block.dirty = true;
    }

private:
    void problem(Severity severity, int column, int length, const QString &message)
    {
        m_block.local.push_back(LocalProblem{column, length, m_lineNumber, severity, message});
        ++(severity == Severity::Error ? m_block.localErrors : m_block.localWarnings);
    }
    void warning(int column, int length, const QString &message)
    {
        problem(Severity::Warning, column, length, message);
    }

    void event(EventType type, PairKind kind)
    {
        const int bareLength = int(tagName(kind).size()) + 2;
        // The closing tag is joined to the last event when the tag just before it was an opening
        // tag of the same kind, both written with nothing but their names. In "<b><i>x</i></b>"
        // the inner pair becomes one event and the outer tags stay two. The flag is set only right
        // after an Open event, so the list is not empty here.
        if (type == EventType::Close && m_pairable && m_tag.length == bareLength + 1 &&
            m_block.events.back().kind() == kind) {
            const int gap = m_tag.start - (m_block.events.back().column() + bareLength);
            // The gap has to fit in the sixteen bits of the size. A wider pair keeps its two
            // events and is matched by the pairing like any other.
            if (gap < Event::LongSize) {
                m_block.events.back().becomeLocalPair(gap);
                return;
            }
        }
        int size = m_tag.length;
        // The size field cannot tell such a length, so it gets the mark LongSize, and decode()
        // looks the true length up by line and column.
        if (size >= Event::LongSize) {
            m_block.longLengths.push_back(LongLength{m_tag.start, m_tag.length, m_lineNumber});
            size = Event::LongSize;
        }
        m_block.events.emplace_back(m_tag.start, size, m_lineNumber, type, kind);
        m_lastOpenBare = type == EventType::Open && m_tag.length == bareLength;
        m_eventOnLine = true;
    }

    void readTag()
    {
        // The flag of the tag before is taken over and cleared at once. Any tag in between, even a
        // broken or unknown one, so keeps an opening tag from being joined with a later closing
        // tag.
        m_pairable = m_lastOpenBare;
        m_lastOpenBare = false;
        const TagView &tag = m_tag;
        // A tag broken in this way or by the next "<" is reported and left at that: it gives no
        // event, so it neither opens nor closes a pair.
        if (tag.broken == Break::NoEnd) {
            problem(Severity::Error, tag.start, tag.length,
                    QStringLiteral("This tag has no “>” on its line: close it with “>”, or write &lt; for a “<” of "
                                   "the text."));
            return;
        }
        if (tag.broken == Break::Interrupted) {
            problem(Severity::Error, tag.start, tag.length,
                    QStringLiteral("This tag is not closed before the next “<”: close it with “>”, or write &lt; for "
                                   "a “<” of the text."));
            return;
        }
        // The tag has its end, so it is read on and counts in the pairing. The mark runs from the
        // quote to just before the ">": a tag at 10 of length 20 with the quote at 15 is marked
        // for 10 + 20 - 1 - 15 = 14 characters.
        if (tag.broken == Break::UnclosedQuote)
            problem(Severity::Error, tag.quoteAt, tag.start + tag.length - 1 - tag.quoteAt,
                    QStringLiteral("This quote mark is never closed: close it, or write &quot; for a quote mark of "
                                   "the text."));
        const TagRule *const rule = tag.rule;
        const QStringView name = m_line.sliced(tag.nameStart, tag.nameLength);
        bool counted = false;
        if (!rule) {
            unknownTag(name);
        } else if (tag.closing) {
            if (rule->role == TagRole::Pair) {
                // A closing tag with attributes still closes its pair; the attributes are only
                // warned of below.
                event(EventType::Close, rule->kind);
                counted = true;
            } else {
                warning(tag.start, tag.length,
                        QStringLiteral("<%1> is a single tag: it has no closing </%1>.").arg(rule->name));
            }
            if (!tag.attributes.empty()) {
                const int from = tag.attributes.front().start;
                warning(from, tag.start + tag.length - 1 - from, QStringLiteral("A closing tag takes no attributes."));
            }
        } else {
            const bool area = readAttributes(*rule);
            switch (rule->role) {
            case TagRole::Pair:
                // A link that gives an area is not put among the open tags: the pairing asks just
                // whether an imagemap is open around it.
                event(rule->kind == PairKind::Link && area ? EventType::MapLink : EventType::Open, rule->kind);
                counted = true;
                break;
            case TagRole::Header:
                event(EventType::Header, rule->kind);
                counted = true;
                break;
            case TagRole::Row:
                event(EventType::Row, rule->kind);
                counted = true;
                break;
            case TagRole::Cell:
                event(EventType::Cell, rule->kind);
                counted = true;
                break;
            case TagRole::Single:
                break;
            }
        }
        // Only the first tag of a line matters to the header's place.
        if (!counted && !m_eventOnLine)
            event(EventType::OtherTag, PairKind::Bold);
    }

    void unknownTag(QStringView name)
    {
        const QString written =
            (m_tag.closing ? QStringLiteral("</") : QStringLiteral("<")) + shortened(name) + QLatin1Char('>');
        if (name.isEmpty()) {
            warning(m_tag.start, m_tag.length,
                    QStringLiteral("A “<” with no tag name after it: write &lt; for a “<” of the text."));
            return;
        }
        const QString lower = name.toString().toLower();
        // The name was not found as it is written, so it is tried in lower case. When that finds a
        // rule, the message can say which spelling the commands write.
        if (const TagRule *rule = tagRule(lower)) {
            warning(m_tag.start, m_tag.length,
                    QStringLiteral("No command writes %1: the viewer may not know it; the commands write <%2%3>.")
                        .arg(written, m_tag.closing ? QStringLiteral("/") : QString(), rule->name));
            return;
        }
        warning(m_tag.start, m_tag.length,
                QStringLiteral("No command writes %1: the viewer may not know it.").arg(written));
    }

    // Checks the attributes; whether they give the area of an imagemap link.
    bool readAttributes(const TagRule &rule)
    {
        const TagView &tag = m_tag;
        const bool picture = rule.name == QLatin1String("image") || rule.name == QLatin1String("imagemap");
        bool area = false;
        bool file = false;
        // One bit for each attribute of the rule, by its position there, to notice one given
        // twice. A rule can have 32 attributes at most for this to hold.
        quint32 seen = 0;
        for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
            const AttributeView &a = tag.attributes[i];
            const int end = a.valueStart + a.valueLength;
            const QStringView name = m_line.sliced(a.start, a.nameLength);
            if (a.nameLength == 0) {
                warning(a.start, end - a.start,
                        QStringLiteral("%1 has no attribute name before it.")
                            .arg(shortened(m_line.sliced(a.start, end - a.start))));
                continue;
            }
            const AttributeRule *attribute = rule.attribute(name);
            if (!attribute) {
                warning(a.start, end - a.start,
                        rule.attributeCount == 0 ? QStringLiteral("<%1> takes no attributes.").arg(rule.name)
                                                 : QStringLiteral("<%1> takes no attribute %2; it takes %3.")
                                                       .arg(rule.name, shortened(name), attributeList(rule)));
                continue;
            }
            const quint32 bit = 1u << (attribute - rule.attributes);
            if (seen & bit)
                warning(a.start, end - a.start, QStringLiteral("%1 is given twice in this tag.").arg(name));
            seen |= bit;
            if (attribute->shape == ValueShape::Flag) {
                if (a.hasValue)
                    warning(a.start, end - a.start, QStringLiteral("%1 is a flag: it takes no value.").arg(name));
                continue;
            }
            // What an unclosed quote mark runs over is told once, as that.
            if (tag.broken == Break::UnclosedQuote && i + 1 == tag.attributes.size())
                continue;
            const QStringView value = valueOf(m_line, tag, a);
            if (const std::size_t last = digitsAfterBlanks(i, *attribute, rule); last > i) {
                const int to = tag.attributes[last].start + tag.attributes[last].nameLength;
                QString digits = value.toString();
                // For "x=1 4" the value is "1" and the next word "4", so the message suggests
                // x=14. For "x= 4" the value is empty and the suggestion is x=4.
                for (std::size_t k = i + 1; k <= last; ++k)
                    digits += m_line.sliced(tag.attributes[k].start, tag.attributes[k].nameLength);
                warning(a.valueStart, to - a.valueStart,
                        QStringLiteral("%1 has a blank in its number: write the digits without blanks, such as %2=%3.")
                            .arg(shortened(m_line.sliced(a.start, to - a.start)), name, digits));
                // The digit words belong to this number and have been told with it. Skipping them
                // keeps them from being reported again as attributes that the tag does not take.
                i = last;
                continue;
            }
            if (!a.hasValue || value.isEmpty()) {
                // An attribute that may be empty still needs its equals sign: the name alone is
                // reported as lacking a value.
                if (a.hasValue && attribute->mayBeEmpty)
                    continue;
                const QString example = exampleOf(attribute->shape);
                warning(a.start, end - a.start,
                        example.isEmpty() ? QStringLiteral("%1 needs a value.").arg(name)
                                          : QStringLiteral("%1 needs a value, such as %1=%2.").arg(name, example));
                continue;
            }
            if (!hasShape(value, attribute->shape)) {
                warning(a.valueStart, a.valueLength, shapeMessage(name, value, attribute->shape, rule));
                continue;
            }
            // Reached only with a value of the right shape, so a link whose x, y, width and height
            // are all unreadable is still treated as an ordinary opening tag.
            if (rule.kind == PairKind::Link && rule.role == TagRole::Pair && isAreaAttribute(name))
                area = true;
            if (picture && name == QLatin1String("file")) {
                file = true;
                fileReference(a, value.toString());
            }
        }
        if (picture && !file)
            warning(tag.start, tag.length,
                    QStringLiteral("This picture names no file: add file= with the name of a picture beside the "
                                   "article."));
        return area;
    }

    // A field of digit positions writes a blank for each position left empty (" 4", "1 4"): the
    // digits after the blank read as names of their own. The last of those that follow.
    std::size_t digitsAfterBlanks(std::size_t at, const AttributeRule &attribute, const TagRule &rule) const
    {
        const AttributeView &a = m_tag.attributes[at];
        // A quoted value ends at its quote mark, so words after it are not part of its number.
        // Returning the given index means that nothing follows, which is how the caller tells the
        // two cases apart.
        if ((attribute.shape != ValueShape::Number && attribute.shape != ValueShape::SignedNumber) || !a.hasValue ||
            a.quoted)
            return at;
        std::size_t last = at;
        while (last + 1 < m_tag.attributes.size()) {
            const AttributeView &next = m_tag.attributes[last + 1];
            const QStringView word = m_line.sliced(next.start, next.nameLength);
            // The run ends at a word with a value of its own, at one that is not all digits, and
            // at one that the rule knows as an attribute.
            if (next.hasValue || next.nameLength == 0 || !isDigits(word) || rule.attribute(word))
                break;
            ++last;
        }
        return last;
    }

    void fileReference(const AttributeView &a, const QString &name)
    {
        // Without a lookup the presence stays not yet known, and the reference is recorded all the
        // same, so that refreshFiles() can settle it once a lookup is there.
        FileReference file{a.valueStart, a.valueLength, m_lineNumber, FilePresence::NotYetKnown, name, QString()};
        if (m_lookup) {
            const FileAnswer answer = m_lookup(name);
            file.presence = answer.presence;
            file.nameOnDisk = answer.nameOnDisk;
        }
        m_block.fileProblems += isFileProblem(file) ? 1 : 0;
        m_block.files.push_back(std::move(file));
    }

    const QStringView m_line;
    Block &m_block;
    const FileLookup &m_lookup;
    TagView &m_tag;
    const quint16 m_lineNumber;
    bool m_eventOnLine = false;
    // The last tag of the line was an opening tag without attributes, just before.
    bool m_lastOpenBare = false;
    bool m_pairable = false;
};

// Pairing --------------------------------------------------------------------------------------------

// What one tag does to the pairs open before it. For a closing tag, the opening tag it closes.
std::optional<OpenTag> pair(PairState &state, quint32 block, const Tagged &event, std::vector<ContextProblem> *problems)
{
    // Without a list nothing is reported. matchAt() and openAt() use this to replay tags for the
    // sake of the state alone.
    const auto report = [&](ContextCode code, PairKind other = PairKind::Bold) {
        if (problems)
            problems->push_back(
                ContextProblem{event.column, event.length, quint16(event.line), code, event.kind, other});
    };
    std::optional<OpenTag> closed;
    const int kind = int(event.kind);
    switch (event.type) {
    case EventType::Open:
        state.open.push(OpenTag{block, event.column, event.length, quint16(event.line), event.kind});
        ++state.openCounts[kind];
        if (event.kind == PairKind::Table)
            state.tableHasRow.push(false);
        break;
    case EventType::Close: {
        // A zero count settles it without a walk. Past this check the walk below is sure to find
        // an open tag of the kind.
        if (state.openCounts[kind] == 0) {
            report(ContextCode::UnmatchedClose);
            break;
        }
        // The walk goes from the innermost tag outwards to the nearest one of the same kind. With
        // A, B and C opened in that order, closing A passes C and B: the depth is 2, and B, passed
        // last, is the one named in the message.
        int depth = 0;
        std::optional<PairKind> inside;
        state.open.visit([&](const OpenTag &open) {
            if (open.kind == event.kind) {
                closed = open;
                return false;
            }
            inside = open.kind;
            ++depth;
            return true;
        });
        if (inside)
            report(ContextCode::Crossing, *inside);
        // Only the matching tag is taken out. Those opened inside it stay open, so their own
        // closing tags still find them and one crossing does not bring further errors.
        state.open.removeAt(depth);
        --state.openCounts[kind];
        // The walk found the innermost open table, whose entry is the one on top here. Both have
        // to be dropped together, or a later row would be judged by the wrong table.
        if (event.kind == PairKind::Table)
            state.tableHasRow.pop();
        break;
    }
    case EventType::Row:
        if (state.openCounts[int(PairKind::Table)] == 0) {
            report(ContextCode::RowOutsideTable);
        } else if (!state.tableHasRow.top()) {
            // Replaced and not changed in place, as the node may be shared with the start states
            // of blocks.
            state.tableHasRow.pop();
            state.tableHasRow.push(true);
        }
        break;
    case EventType::Cell:
        if (state.openCounts[int(PairKind::Table)] == 0)
            report(ContextCode::CellOutsideTable);
        else if (!state.tableHasRow.top())
            report(ContextCode::CellBeforeRow);
        break;
    case EventType::MapLink:
        if (state.openCounts[int(PairKind::Imagemap)] == 0)
            report(ContextCode::MapLinkOutside);
        break;
    case EventType::Header:
        if (state.header)
            report(ContextCode::HeaderTwice);
        else if (state.anyTag)
            report(ContextCode::HeaderNotFirst);
        state.header = true;
        break;
    case EventType::LocalPair:
    case EventType::OtherTag:
        break;
    }
    // Set for local pairs and other tags too. It is the one thing that they do to the state, and
    // it lets a header that comes after them be told as not the first tag.
    state.anyTag = true;
    return closed;
}

bool before(const Problem &a, const Problem &b)
{
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

} // namespace

// The structure ------------------------------------------------------------------------------------

struct ArticleStructure::Data {
    std::vector<Block> blocks;
    std::vector<int> starts; // the first line of each block
    int lineCount = 0;
    // Counts up from 1, so the 0 in a default LineShift names no block and such a shift moves
    // nothing.
    quint32 nextId = 1;
    FileLookup lookup;
    PairState end; // what is open at the article's end
    TagView scratch;

    int blockOf(int line) const
    {
        const auto it = std::upper_bound(starts.begin(), starts.end(), line);
        return std::max(0, int(it - starts.begin()) - 1);
    }

    int indexOfBlock(quint32 id) const
    {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].id == id)
                return int(i);
        }
        return -1;
    }

    void computeStarts(int from)
    {
        starts.resize(blocks.size());
        // Needs the starts before the index to be right already; they are after a change, as
        // nothing above the first block made anew has moved.
        int line = from > 0 ? starts[from - 1] + blocks[from - 1].lineCount : 0;
        for (std::size_t i = from; i < blocks.size(); ++i) {
            starts[i] = line;
            line += blocks[i].lineCount;
        }
    }

    TagRange rangeOf(const OpenTag &open, const QHash<quint32, int> *indexes = nullptr) const
    {
        // The search through the blocks will do for a single tag. Callers with many tags pass a
        // table of indexes, so that the blocks are not searched for each one.
        const int index = indexes ? indexes->value(open.block, -1) : indexOfBlock(open.block);
        return TagRange{index >= 0 ? starts[index] + open.line : 0, open.column, open.length};
    }

    void change(int firstLine, int removedLineCount, const QStringList &inserted);
    // Lines of one block that moved by delta, from fromLine of the old count on; none when delta is 0.
    struct LineShift {
        quint32 block = 0;
        int fromLine = 0;
        int delta = 0;

        OpenTag operator()(OpenTag open) const
        {
            if (open.block == block && open.line >= fromLine)
                open.line = quint16(open.line + delta);
            return open;
        }
    };
    // The blocks from index on are paired again until one starts as before. When the block at
    // index was made anew in place of one of the same identity, formerNeverClosed holds what that
    // one told of the tags open at the end.
    void pairFrom(int index, const PairState &startState, const LineShift &shift,
                  std::optional<std::vector<ContextProblem>> formerNeverClosed = std::nullopt);
    void placeNeverClosed();
    // Only those of the lines [firstLine, lastLine): a block holds hundreds of lines, and their
    // messages are made only for the problems asked for.
    void collect(int index, std::vector<Problem> &into, int firstLine = 0, int lastLine = INT_MAX) const;
    // The first problem after that place, or the last before it, going round the article.
    std::optional<Problem> problemFrom(int line, int column, bool forward) const;
};

void ArticleStructure::Data::change(int firstLine, int removedLineCount, const QStringList &inserted)
{
    // Both numbers are brought within the article, so a place past the end appends, and a removal
    // stops at the last line.
    firstLine = std::clamp(firstLine, 0, lineCount);
    removedLineCount = std::clamp(removedLineCount, 0, lineCount - firstLine);
    if (removedLineCount == 0 && inserted.isEmpty())
        return;

    // The blocks [first, last] that hold the changed lines are made anew from their lines that
    // stay and the inserted lines; the first keeps its identity, as its lines above the change
    // keep their places.
    int first = 0;
    int last = -1;
    int keptAbove = 0;
    int keptBelowFrom = 0;
    PairState startState;
    std::vector<ContextProblem> formerNeverClosed;
    std::vector<Block> made;
    if (!blocks.empty()) {
        // The place just after the last line belongs to no block, so lines appended there continue
        // the last one.
        first = firstLine == lineCount ? int(blocks.size()) - 1 : blockOf(firstLine);
        keptAbove = firstLine - starts[first];
        const int endLine = firstLine + removedLineCount;
        // With nothing removed the change lies within one block, and the lines below it begin
        // where those above it end.
        last = removedLineCount == 0 ? first : blockOf(endLine - 1);
        keptBelowFrom = endLine - starts[last];
        // The tags above this block did not change, so its start state still holds and pairing can
        // begin here rather than at the top. It is copied now because the block is erased before
        // it is used.
        startState = blocks[first].start;
        formerNeverClosed = std::move(blocks[first].neverClosed);
        made.emplace_back(blocks[first].id);
    } else {
        made.emplace_back(nextId++);
    }
    // The lines that the blocks made will hold: those kept above, the inserted ones and those kept
    // below. It decides the block size before anything is copied. A block of 1000 lines with ten
    // more stays whole; with thirty more it is cut.
    const int total = keptAbove + int(inserted.size()) + (last >= 0 ? blocks[last].lineCount - keptBelowFrom : 0);
    const int blockLines = total <= MaxBlockLines ? MaxBlockLines : TargetBlockLines;
    // Gives the block that the next line goes to, and starts another with a new identity when the
    // last is full. It is asked again before each line or run, since adding to the list can move
    // the blocks in it.
    const auto room = [&]() -> Block & {
        if (made.back().lineCount >= blockLines) {
            fitted(made.back());
            made.emplace_back(nextId++);
        }
        return made.back();
    };
    const auto keep = [&](const Block &source, int from, int to) {
        while (from < to) {
            Block &target = room();
            const int count = std::min(to - from, blockLines - target.lineCount);
            appendBlockLines(target, source, from, from + count);
            from += count;
        }
    };
    if (last >= 0)
        keep(blocks[first], 0, keptAbove);
    // Just the inserted lines are read. The lines kept around them bring along what was found when
    // they were read before.
    for (const QString &line : inserted)
        LineReader(line, room(), lookup, scratch).read();
    if (last >= 0)
        keep(blocks[last], keptBelowFrom, blocks[last].lineCount);
    // A block left small takes in the block after it.
    LineShift shift;
    // One block made from one block is the case in which its tags below the change have merely
    // moved. When several blocks went in or came out, tags have changed their block as well, which
    // no single shift can describe.
    if (last == first && made.size() == 1)
        shift = LineShift{made.front().id, keptBelowFrom, int(inserted.size()) - removedLineCount};
    if (made.back().lineCount < SmallBlockLines && last + 1 < int(blocks.size()) &&
        made.back().lineCount + blocks[last + 1].lineCount <= MaxBlockLines) {
        ++last;
        appendBlockLines(made.back(), blocks[last], 0, blocks[last].lineCount);
        // The tags of the block taken in now go by another identity and other line numbers, so the
        // shift no longer tells all that moved and the pairing must not rely on it.
        shift = LineShift();
    }
    // Empty when all lines of the range are gone, none came, and no block follows that could be
    // taken in.
    if (made.back().lineCount == 0)
        made.pop_back();
    if (!made.empty())
        fitted(made.back());

    if (last >= 0)
        blocks.erase(blocks.begin() + first, blocks.begin() + last + 1);
    blocks.insert(blocks.begin() + first, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    lineCount += int(inserted.size()) - removedLineCount;
    computeStarts(first);
    if (first < int(blocks.size())) {
        blocks[first].dirty = true;
        pairFrom(first, startState, shift, made.empty() ? std::nullopt : std::optional(std::move(formerNeverClosed)));
    } else {
        // The range reached the end of the article and left nothing, so what was open at its start
        // is what is open at the end now.
        end = startState;
        placeNeverClosed();
    }
}

void ArticleStructure::Data::pairFrom(int index, const PairState &startState, const LineShift &shift,
                                      std::optional<std::vector<ContextProblem>> formerNeverClosed)
{
    PairState state = startState;
    bool settled = false;
    for (std::size_t i = index; i < blocks.size(); ++i) {
        Block &block = blocks[i];
        // Past the change, a block whose start is as before pairs as before, and so does the rest.
        if (!block.dirty && block.start == state) {
            // What is open at the end is as it was, so each block tells the same tags never closed:
            // the new blocks after the first none, as no tag open there is one of theirs. A key
            // needs no pass over every block and every open tag.
            if (formerNeverClosed)
                blocks[index].neverClosed = std::move(*formerNeverClosed);
            return;
        }
        // So it does when what differs is only that tags opened in the changed block, below the
        // change, have moved with its lines: then only where they are told is changed.
        if (!block.dirty && shift.delta != 0 && block.start.anyTag == state.anyTag &&
            block.start.header == state.header && block.start.openCounts == state.openCounts &&
            block.start.tableHasRow == state.tableHasRow && block.start.open.equalsMapped(state.open, shift)) {
            // One map serves all the remaining blocks, so that start states which shared nodes
            // before share the moved ones too. The problems in their contexts need no change, as
            // those tell places in their own block.
            QHash<const void *, void *> made;
            for (std::size_t k = i; k < blocks.size(); ++k)
                blocks[k].start.open = blocks[k].start.open.mapped(shift, made);
            end.open = end.open.mapped(shift, made);
            // The state at hand is that at the start of this block, not at the article's end. The
            // end has just been brought up to date, and must not be overwritten below.
            settled = true;
            break;
        }
        // The state is kept as the block's start before its own tags change it. The copy costs
        // little, as the stacks share their nodes, and pushing or removing a tag afterwards leaves
        // the nodes shared with this copy as they are.
        block.start = state;
        block.context.clear();
        block.contextErrors = 0;
        for (const Event &event : block.events)
            pair(state, block.id, block.decode(event), &block.context);
        for (const ContextProblem &problem : block.context)
            block.contextErrors += severityOf(problem.code) == Severity::Error ? 1 : 0;
        block.dirty = false;
    }
    if (!settled)
        end = state;
    placeNeverClosed();
}

// The tags open at the end are told at their own places, in their blocks.
void ArticleStructure::Data::placeNeverClosed()
{
    for (Block &block : blocks)
        block.neverClosed.clear();
    if (end.open.isEmpty())
        return;
    // The open tags may be many, so their blocks are found by a table rather than by a search for
    // each.
    QHash<quint32, int> indexes;
    indexes.reserve(qsizetype(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        indexes.insert(blocks[i].id, int(i));
    end.open.visit([&](const OpenTag &open) {
        const int index = indexes.value(open.block, -1);
        if (index >= 0)
            blocks[index].neverClosed.push_back(
                ContextProblem{open.column, open.length, open.line, ContextCode::NeverClosed, open.kind, open.kind});
        return true;
    });
    for (Block &block : blocks) {
        // The visit above goes from the innermost tag outwards, which puts later tags first, so
        // they have to be brought back into the order of the text.
        std::sort(block.neverClosed.begin(), block.neverClosed.end(), [](const auto &a, const auto &b) {
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
    }
}

void ArticleStructure::Data::collect(int index, std::vector<Problem> &into, int firstLine, int lastLine) const
{
    const Block &block = blocks[index];
    const int base = starts[index];
    const qsizetype from = qsizetype(into.size());
    // The limits are lines of the article and the problems have lines of the block, so the block's
    // first line is added before comparing.
    const auto wanted = [&](int line) { return base + line >= firstLine && base + line < lastLine; };
    for (const LocalProblem &p : block.local) {
        if (wanted(p.line))
            into.push_back(Problem{base + p.line, p.column, p.length, p.severity, p.message});
    }
    for (const ContextProblem &p : block.context) {
        if (wanted(p.line))
            into.push_back(Problem{base + p.line, p.column, p.length, severityOf(p.code), messageOf(p)});
    }
    for (const ContextProblem &p : block.neverClosed) {
        if (wanted(p.line))
            into.push_back(Problem{base + p.line, p.column, p.length, Severity::Error, messageOf(p)});
    }
    for (const FileReference &f : block.files) {
        if (wanted(f.line) && isFileProblem(f))
            into.push_back(Problem{base + f.line, f.column, f.length, Severity::Warning, messageOf(f)});
    }
    // Only what this call added is sorted, since the blocks are collected in order. Problems at
    // one and the same place stay in the order above: local, context, never closed, files.
    std::stable_sort(into.begin() + from, into.end(), before);
}

ArticleStructure::ArticleStructure() : d(std::make_unique<Data>()) {}
ArticleStructure::~ArticleStructure() = default;
// The blocks are copied whole, while the stacks in them go on sharing their nodes with the
// original. Their counts are atomic for this, as the two may then be used on different threads.
ArticleStructure::ArticleStructure(const ArticleStructure &other) : d(std::make_unique<Data>(*other.d)) {}
ArticleStructure &ArticleStructure::operator=(const ArticleStructure &other)
{
    if (this != &other)
        d = std::make_unique<Data>(*other.d);
    return *this;
}
// The other one gets new, empty data in exchange and not a null pointer, so its methods still work
// as those of an empty article.
ArticleStructure::ArticleStructure(ArticleStructure &&other) noexcept
    : d(std::exchange(other.d, std::make_unique<Data>()))
{
}
ArticleStructure &ArticleStructure::operator=(ArticleStructure &&other) noexcept
{
    std::swap(d, other.d);
    return *this;
}

void ArticleStructure::setLines(const QStringList &lines)
{
    clear();
    d->change(0, 0, lines);
}

// A carriage return, a line feed, and the two together each end one line. "a\r\nb\n" gives "a",
// "b" and an empty line, and an empty text gives one empty line.
void ArticleStructure::setText(QStringView text)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.sliced(from, at - from).toString());
        if (c == QLatin1Char('\r') && at + 1 < text.size() && text[at + 1] == QLatin1Char('\n'))
            ++at;
        from = at + 1;
    }
    lines.append(text.sliced(from).toString());
    setLines(lines);
}

void ArticleStructure::clear()
{
    // The file lookup outlives the text, and the identities go on counting from where they were,
    // so that no block of the new text gets one used before.
    FileLookup lookup = std::move(d->lookup);
    const quint32 nextId = d->nextId;
    d = std::make_unique<Data>();
    d->lookup = std::move(lookup);
    d->nextId = nextId;
}

void ArticleStructure::appendLines(const QStringList &lines)
{
    d->change(d->lineCount, 0, lines);
}

void ArticleStructure::applyChange(int firstLine, int removedLineCount, const QStringList &insertedLines)
{
    d->change(firstLine, removedLineCount, insertedLines);
}

int ArticleStructure::lineCount() const
{
    return d->lineCount;
}

void ArticleStructure::setFileLookup(FileLookup lookup)
{
    // Files already read keep their old answers until refreshFiles() asks the new lookup about
    // them.
    d->lookup = std::move(lookup);
}

void ArticleStructure::refreshFiles()
{
    for (Block &block : d->blocks) {
        // Only the answers and their counts change here. The lines are not read again and the
        // pairs stay as they are, since no file has a part in the pairing.
        block.fileProblems = 0;
        for (FileReference &file : block.files) {
            const FileAnswer answer = d->lookup ? d->lookup(file.name) : FileAnswer();
            file.presence = answer.presence;
            file.nameOnDisk = answer.nameOnDisk;
            block.fileProblems += isFileProblem(file) ? 1 : 0;
        }
    }
}

QStringList ArticleStructure::fileNames() const
{
    QStringList names;
    for (const Block &block : d->blocks) {
        for (const FileReference &file : block.files)
            names.append(file.name);
    }
    names.removeDuplicates();
    return names;
}

int ArticleStructure::errorCount() const
{
    int count = 0;
    for (const Block &block : d->blocks)
        count += block.errors();
    return count;
}

int ArticleStructure::warningCount() const
{
    int count = 0;
    for (const Block &block : d->blocks)
        count += block.warnings();
    return count;
}

QList<Problem> ArticleStructure::problems() const
{
    return problems(0, d->lineCount);
}

QList<Problem> ArticleStructure::problems(int firstLine, int lastLine) const
{
    std::vector<Problem> found;
    if (d->blocks.empty() || firstLine >= lastLine)
        return {};
    // The last line is not included, so the block that matters is that of the line before it.
    const int lastBlock = d->blockOf(lastLine - 1);
    for (int i = d->blockOf(firstLine); i <= lastBlock; ++i) {
        if (d->blocks[i].hasProblems())
            d->collect(i, found, firstLine, lastLine);
    }
    QList<Problem> result;
    result.reserve(qsizetype(found.size()));
    for (Problem &problem : found)
        result.append(std::move(problem));
    return result;
}

// The block of the place is looked at twice: after the place, and, once round, before it.
std::optional<Problem> ArticleStructure::Data::problemFrom(int line, int column, bool forward) const
{
    const int count = int(blocks.size());
    if (count == 0)
        return std::nullopt;
    const Problem position{line, column, 0, Severity::Error, QString()};
    const int start = blockOf(std::clamp(line, 0, lineCount));
    std::vector<Problem> found;
    // One step more than there are blocks, so that the walk ends in the block it began in. At step
    // 0 that block is asked only for what lies beyond the place, and at the last step for whatever
    // it has.
    for (int step = 0; step <= count; ++step) {
        // Going back, the remainder can be negative in C++, so the count is added before it is
        // taken again: from block 1 of 4, step 3 gives -2, which becomes 2.
        const int index = forward ? (start + step) % count : ((start - step) % count + count) % count;
        if (!blocks[index].hasProblems())
            continue;
        found.clear();
        collect(index, found);
        // In a block other than the first, the nearest problem is its first or its last. Back in
        // the starting block it may be the one at the place itself, when the article has no other.
        if (step > 0)
            return forward ? found.front() : found.back();
        if (forward) {
            const auto it =
                std::find_if(found.begin(), found.end(), [&](const Problem &p) { return before(position, p); });
            if (it != found.end())
                return *it;
        } else {
            const auto it =
                std::find_if(found.rbegin(), found.rend(), [&](const Problem &p) { return before(p, position); });
            if (it != found.rend())
                return *it;
        }
    }
    return std::nullopt;
}

std::optional<Problem> ArticleStructure::nextProblem(int line, int column) const
{
    return d->problemFrom(line, column, true);
}

std::optional<Problem> ArticleStructure::previousProblem(int line, int column) const
{
    return d->problemFrom(line, column, false);
}

// First finds the tag at the place, then pairs the block's tags again up to it to know what was
// open there. A closing tag gets its partner straight from that. For an opening tag the search
// goes on through the rest of the block, and then uses the start states of the later blocks to
// find the one that closes it.
std::optional<PairMatch> ArticleStructure::matchAt(int line, int column) const
{
    if (line < 0 || line >= d->lineCount)
        return std::nullopt;
    const int index = d->blockOf(line);
    const Block &block = d->blocks[index];
    const int local = line - d->starts[index];
    // A tag that the position stands in wins over one that it stands right after.
    auto found = block.events.end();
    bool inClosingOfLocalPair = false;
    // A tag at 5 of length 3 gives 2 for the columns 5 to 7, which are inside it, and 1 for column
    // 8, just after it. Only a higher value replaces the tag found so far.
    const auto touches = [&](int start, int length) {
        if (column >= start && column < start + length)
            return 2;
        return column == start + length ? 1 : 0;
    };
    int best = 0;
    for (auto it = firstOfLine(block.events, local); it != block.events.end() && it->line() == local; ++it) {
        const EventType type = it->type();
        if (type != EventType::Open && type != EventType::Close && type != EventType::LocalPair)
            continue;
        const Tagged tag = block.decode(*it);
        int how = touches(tag.column, tag.length);
        if (how > best) {
            best = how;
            found = it;
            inClosingOfLocalPair = false;
        }
        if (type == EventType::LocalPair) {
            // The closing tag of a local pair has no event, so its place is worked out: past the
            // opening tag and the gap, and one character longer for its slash.
            how = touches(tag.column + tag.length + it->size(), tag.length + 1);
            if (how > best) {
                best = how;
                found = it;
                inClosingOfLocalPair = true;
            }
        }
        if (best == 2)
            break;
    }
    if (found == block.events.end())
        return std::nullopt;

    const Tagged tag = block.decode(*found);
    PairMatch match;
    match.kind = tag.kind;
    if (tag.type == EventType::LocalPair) {
        const TagRange opening{line, tag.column, tag.length};
        const TagRange closing{line, tag.column + tag.length + found->size(), tag.length + 1};
        match.opening = !inClosingOfLocalPair;
        match.tag = match.opening ? opening : closing;
        match.partner = match.opening ? closing : opening;
        return match;
    }
    match.opening = tag.type == EventType::Open;
    match.tag = TagRange{line, tag.column, tag.length};
    PairState state = block.start;
    // The tags before the one found are applied to a copy of the block's start state, which leaves
    // the state just before that tag.
    for (auto it = block.events.begin(); it != found; ++it)
        pair(state, block.id, block.decode(*it), nullptr);
    const std::optional<OpenTag> closed = pair(state, block.id, tag, nullptr);
    // A closing tag that closes nothing is returned without a partner, so the caller can still
    // tell that the place is in a tag.
    if (!match.opening) {
        if (closed)
            match.partner = d->rangeOf(*closed);
        return match;
    }
    const OpenTag opening{block.id, tag.column, tag.length, quint16(local), tag.kind};
    const auto closes = [&](int in, PairState &s, auto from) -> bool {
        const Block &b = d->blocks[in];
        for (auto it = from; it != b.events.end(); ++it) {
            const Tagged next = b.decode(*it);
            // The result is compared with the opening tag as a whole, block identity and place
            // included, so a closing tag of the same kind that belongs to an inner pair is passed
            // over.
            if (pair(s, b.id, next, nullptr) == opening) {
                match.partner = TagRange{d->starts[in] + next.line, next.column, next.length};
                return true;
            }
        }
        return false;
    };
    if (closes(index, state, found + 1))
        return match;
    // It is closed in the block before the first at whose start it is no longer open.
    const auto isOpenAt = [&](const PairState &s) {
        bool open = false;
        s.open.visit([&](const OpenTag &tag) {
            open = tag == opening;
            return !open;
        });
        return open;
    };
    // The blocks in which the tag stays open are passed over by their start states, without
    // pairing their tags. When it is still open at the article's end, no block is searched and the
    // match has no partner.
    for (std::size_t i = index + 1; i < d->blocks.size(); ++i) {
        const bool openAfter = i + 1 < d->blocks.size() ? isOpenAt(d->blocks[i + 1].start) : isOpenAt(d->end);
        if (openAfter)
            continue;
        PairState s = d->blocks[i].start;
        closes(int(i), s, d->blocks[i].events.begin());
        break;
    }
    return match;
}

QList<OpenPair> ArticleStructure::openAt(int line) const
{
    // Nothing can be open before the first line. Further down, a line at or past the end is
    // answered from the state at the article's end.
    if (d->blocks.empty() || line <= 0)
        return {};
    PairState state;
    if (line >= d->lineCount) {
        state = d->end;
    } else {
        const int index = d->blockOf(line);
        const Block &block = d->blocks[index];
        const int local = line - d->starts[index];
        state = block.start;
        // Just the tags of the lines before count, so what is returned is open at the beginning of
        // the line, whatever the line itself opens or closes.
        for (auto it = block.events.begin(); it != block.events.end() && it->line() < local; ++it)
            pair(state, block.id, block.decode(*it), nullptr);
    }
    QHash<quint32, int> indexes;
    for (std::size_t i = 0; i < d->blocks.size(); ++i)
        indexes.insert(d->blocks[i].id, int(i));
    QList<OpenPair> open;
    // Listed from the bottom of the stack, so the pair opened first comes first.
    for (const OpenTag &tag : state.open.bottomFirst())
        open.append(OpenPair{tag.kind, d->rangeOf(tag, &indexes)});
    return open;
}

qsizetype ArticleStructure::memoryUsed() const
{
    qsizetype bytes =
        sizeof(Data) + qsizetype(d->blocks.capacity() * sizeof(Block)) + qsizetype(d->starts.capacity() * sizeof(int));
    for (const Block &block : d->blocks) {
        // Capacities are counted, not sizes, as the room held is what takes memory. The characters
        // of strings count two bytes each, being UTF-16.
        bytes += qsizetype(block.events.capacity() * sizeof(Event));
        bytes += qsizetype(block.longLengths.capacity() * sizeof(LongLength));
        bytes += qsizetype(block.local.capacity() * sizeof(LocalProblem));
        bytes += qsizetype(block.files.capacity() * sizeof(FileReference));
        bytes += qsizetype((block.context.capacity() + block.neverClosed.capacity()) * sizeof(ContextProblem));
        for (const LocalProblem &problem : block.local)
            bytes += problem.message.capacity() * 2;
        for (const FileReference &file : block.files)
            bytes += (file.name.capacity() + file.nameOnDisk.capacity()) * 2;
    }
    // The stacks share their nodes.
    QSet<const void *> seen;
    for (const Block &block : d->blocks) {
        bytes += block.start.open.countNewNodes(seen) * SharedStack<OpenTag>::NodeSize;
        bytes += block.start.tableHasRow.countNewNodes(seen) * SharedStack<bool>::NodeSize;
    }
    bytes += d->end.open.countNewNodes(seen) * SharedStack<OpenTag>::NodeSize;
    return bytes;
}

} // namespace Structure
