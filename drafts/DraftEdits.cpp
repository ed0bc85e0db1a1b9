// SPDX-License-Identifier: MIT
// The edits of a draft: the text that they go on, whether they fit it, replaying them, and the
// ranges of the text that they changed, worked out without copying a large article.
#include "DraftJournal.h"

#include "CodePage.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DraftJournal {

namespace {

// The text as pieces of a source text and of the inserted texts, so that an edit costs the number
// of pieces, not a move of the rest of a text of some megabytes; the text is put together once.
struct Piece {
    const QString *source;
    qsizetype start;
    qsizetype length;
};

// The pieces in order, held in a tree balanced by random priorities (a treap) whose nodes know the
// length of the text below them: an edit finds its place and splits the pieces there in a time
// that grows with the logarithm of their number, so that a journal of some hundred thousand
// ranges (a Replace All) comes back in a time near linear in its size. The nodes live in one
// array, so that a copy of the text is one copy of it.
class PieceText
{
public:
    explicit PieceText(const QString &text) : PieceText(&text, text.size()) {}
    // A text of that length whose characters are not known: `source` stands for them and is
    // never read. Edits fit it and ranges between two such texts are found all the same, since
    // the ranges that changed hold only inserted characters.
    PieceText(const QString *source, qsizetype length)
    {
        if (length > 0)
            m_root = makeNode({source, 0, length});
    }

    // The edit applied; false, and nothing changed, when it does not fit.
    bool apply(const Edit &edit)
    {
        if (!editFits(edit, size()))
            return false;
        const auto [before, rest] = split(m_root, edit.position);
        // The removed pieces' nodes stay in the array, unused.
        const int after = split(rest, edit.removed).second;
        const int inserted = edit.inserted.isEmpty() ? None : makeNode({&edit.inserted, 0, edit.inserted.size()});
        m_root = merge(merge(before, inserted), after);
        return true;
    }

    QString text() const
    {
        QString result;
        result.reserve(size());
        forEachPiece(
            [&result](const Piece &piece) { result += QStringView(*piece.source).sliced(piece.start, piece.length); });
        return result;
    }

    std::vector<Piece> pieces() const
    {
        std::vector<Piece> result;
        forEachPiece([&result](const Piece &piece) { result.push_back(piece); });
        return result;
    }
    qsizetype size() const { return lengthOf(m_root); }

private:
    static constexpr int None = -1;
    struct Node {
        Piece piece;
        qsizetype length; // of the text of this node and those below it
        int left;
        int right;
        quint32 priority;
    };

    int makeNode(const Piece &piece)
    {
        // A fixed sequence (xorshift): the same edits always make the same tree.
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 17;
        m_seed ^= m_seed << 5;
        m_nodes.push_back({piece, piece.length, None, None, m_seed});
        return int(m_nodes.size() - 1);
    }
    qsizetype lengthOf(int node) const { return node == None ? 0 : m_nodes[std::size_t(node)].length; }
    void update(int node)
    {
        Node &n = m_nodes[std::size_t(node)];
        n.length = n.piece.length + lengthOf(n.left) + lengthOf(n.right);
    }

    // The tree as two: the first `at` characters, and the rest; a piece across `at` is cut in two.
    std::pair<int, int> split(int node, qsizetype at)
    {
        if (node == None)
            return {None, None};
        const qsizetype leftLength = lengthOf(m_nodes[std::size_t(node)].left);
        const qsizetype pieceLength = m_nodes[std::size_t(node)].piece.length;
        if (at <= leftLength) {
            const auto [first, second] = split(m_nodes[std::size_t(node)].left, at);
            m_nodes[std::size_t(node)].left = second;
            update(node);
            return {first, node};
        }
        if (at >= leftLength + pieceLength) {
            const auto [first, second] = split(m_nodes[std::size_t(node)].right, at - leftLength - pieceLength);
            m_nodes[std::size_t(node)].right = first;
            update(node);
            return {node, second};
        }
        const qsizetype within = at - leftLength;
        const Piece whole = m_nodes[std::size_t(node)].piece;
        const int tail = makeNode({whole.source, whole.start + within, whole.length - within});
        Node &n = m_nodes[std::size_t(node)];
        n.piece.length = within;
        const int right = std::exchange(n.right, None);
        update(node);
        return {node, merge(tail, right)};
    }

    int merge(int first, int second)
    {
        if (first == None)
            return second;
        if (second == None)
            return first;
        if (m_nodes[std::size_t(first)].priority > m_nodes[std::size_t(second)].priority) {
            const int right = merge(m_nodes[std::size_t(first)].right, second);
            m_nodes[std::size_t(first)].right = right;
            update(first);
            return first;
        }
        const int left = merge(first, m_nodes[std::size_t(second)].left);
        m_nodes[std::size_t(second)].left = left;
        update(second);
        return second;
    }

    template <typename Visit> void forEachPiece(Visit visit) const
    {
        std::vector<int> path;
        int node = m_root;
        while (node != None || !path.empty()) {
            while (node != None) {
                path.push_back(node);
                node = m_nodes[std::size_t(node)].left;
            }
            node = path.back();
            path.pop_back();
            visit(m_nodes[std::size_t(node)].piece);
            node = m_nodes[std::size_t(node)].right;
        }
    }

    std::vector<Node> m_nodes;
    int m_root = None;
    quint32 m_seed = 2463534242u;
};

// The edits that turn the text of `from` into that of `to`, where `to` came of `from` by further
// edits: the pieces that `to` kept of `from` are found by their source, and everything between
// them is what changed.
QList<Edit> rangesBetween(const PieceText &from, const PieceText &to)
{
    struct Kept {
        qsizetype start;
        qsizetype length;
        qsizetype offset; // in the text of `from`
    };
    std::unordered_map<const QString *, std::vector<Kept>> bySource;
    qsizetype offset = 0;
    const std::vector<Piece> fromPieces = from.pieces();
    for (const Piece &piece : fromPieces) {
        bySource[piece.source].push_back({piece.start, piece.length, offset});
        offset += piece.length;
    }
    for (auto &[source, kept] : bySource)
        std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.start < b.start; });
    const auto offsetInFrom = [&bySource](const Piece &piece) -> qsizetype {
        const auto found = bySource.find(piece.source);
        if (found == bySource.end())
            return -1;
        const std::vector<Kept> &kept = found->second;
        auto after = std::upper_bound(kept.begin(), kept.end(), piece.start,
                                      [](qsizetype start, const Kept &k) { return start < k.start; });
        if (after == kept.begin())
            return -1;
        const Kept &k = *(after - 1);
        if (piece.start + piece.length > k.start + k.length)
            return -1;
        return k.offset + piece.start - k.start;
    };

    QList<Edit> edits;
    qsizetype fromDone = 0; // characters of `from` accounted for
    qsizetype toDone = 0;
    bool open = false;
    qsizetype openAt = 0;
    qsizetype openFrom = 0;
    QString inserted;
    const auto close = [&](qsizetype fromEnd) {
        const qsizetype at = open ? openAt : toDone;
        const qsizetype removedFrom = open ? openFrom : fromDone;
        if (open || fromEnd > fromDone)
            edits.append({int(at), int(fromEnd - removedFrom), inserted});
        inserted.clear();
        open = false;
    };
    for (const Piece &piece : to.pieces()) {
        const qsizetype at = offsetInFrom(piece);
        if (at >= fromDone) {
            close(at);
            fromDone = at + piece.length;
        } else {
            if (!open) {
                open = true;
                openAt = toDone;
                openFrom = fromDone;
            }
            inserted += QStringView(*piece.source).sliced(piece.start, piece.length);
        }
        toDone += piece.length;
    }
    close(from.size());
    return edits;
}

// The ranges that `more` changes in the text that `edits` make of `from`; none when an edit does
// not fit.
std::optional<QList<Edit>> rangesAfter(PieceText from, const QList<Edit> &edits, const QList<Edit> &more)
{
    for (const Edit &edit : edits) {
        if (!from.apply(edit))
            return std::nullopt;
    }
    PieceText to = from;
    for (const Edit &edit : more) {
        if (!to.apply(edit))
            return std::nullopt;
    }
    return rangesBetween(from, to);
}

} // namespace

QString textForBytes(QByteArrayView articleBytes)
{
    // As decoding does, and in the same pass each line break (CR LF, a lone CR, a lone LF) becomes
    // the one U+2029 that the text area holds for it.
    const std::array<char16_t, 256> &characters = ArticleFile::charactersOfBytes();
    const auto *data = reinterpret_cast<const uchar *>(articleBytes.data());
    const qsizetype size = articleBytes.size();
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype written = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const uchar byte = data[at];
        if (byte == '\r' || byte == '\n') {
            out[written++] = QChar::ParagraphSeparator;
            if (byte == '\r' && at + 1 < size && data[at + 1] == '\n')
                ++at;
        } else {
            out[written++] = characters[byte];
        }
    }
    text.truncate(written);
    return text;
}

qsizetype fittingEdits(qsizetype length, const QList<Edit> &edits)
{
    qsizetype fitting = 0;
    for (; fitting < edits.size() && editFits(edits[fitting], length); ++fitting)
        length += edits[fitting].inserted.size() - edits[fitting].removed;
    return fitting;
}

bool editsFit(qsizetype length, const QList<Edit> &edits)
{
    return fittingEdits(length, edits) == edits.size();
}

std::optional<QString> replay(QString text, const QList<Edit> &edits)
{
    PieceText pieces(text);
    for (const Edit &edit : edits) {
        if (!pieces.apply(edit))
            return std::nullopt;
    }
    return pieces.text();
}

Edit differenceEdit(QStringView from, QStringView to)
{
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype start = 0;
    while (start < shorter && from[start] == to[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && from[from.size() - 1 - end] == to[to.size() - 1 - end])
        ++end;
    return {int(start), int(from.size() - start - end), to.sliced(start, to.size() - start - end).toString()};
}

std::optional<QList<Edit>> changedRanges(const QString &text, const QList<Edit> &edits, const QList<Edit> &more)
{
    return rangesAfter(PieceText(text), edits, more);
}

std::optional<QList<Edit>> changedRanges(qsizetype length, const QList<Edit> &edits, const QList<Edit> &more)
{
    // Stands for the characters of the text, which rangesBetween() never reads: the pieces that
    // `to` keeps of it are all found in `from`, since edits only remove from it.
    static const QString unknown;
    return rangesAfter(PieceText(&unknown, length), edits, more);
}

QList<Edit> reversedRanges(QStringView text, const QList<Edit> &forward)
{
    QList<Edit> backward;
    backward.reserve(forward.size());
    qsizetype shift = 0;
    for (const Edit &edit : forward) {
        // Where the range stands in `text`, which is where it stands once the ranges before it
        // are taken back: they moved it by what they changed.
        const qsizetype at = edit.position - shift;
        backward.append({int(at), int(edit.inserted.size()), text.sliced(at, edit.removed).toString()});
        shift += edit.inserted.size() - edit.removed;
    }
    return backward;
}

} // namespace DraftJournal
