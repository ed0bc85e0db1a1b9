// SPDX-License-Identifier: MIT
// The edits of a draft: the text that they go on, whether they fit it, replaying them, and the
// ranges of the text that they changed, worked out without copying a large article.
#include "DraftJournal.h"

#include "CodePage.h"

#include <algorithm>
#include <array>
#include <unordered_map>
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
            m_pieces.push_back({source, 0, length});
        m_size = length;
    }

    // The edit applied; false, and nothing changed, when it does not fit.
    bool apply(const Edit &edit)
    {
        if (!editFits(edit, m_size))
            return false;
        const std::size_t first = splitAt(edit.position);
        const std::size_t end = splitAt(edit.position + edit.removed);
        m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(first), m_pieces.begin() + std::ptrdiff_t(end));
        if (!edit.inserted.isEmpty())
            m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(first), Piece{&edit.inserted, 0, edit.inserted.size()});
        m_size += edit.inserted.size() - edit.removed;
        return true;
    }

    QString text() const
    {
        QString result;
        result.reserve(m_size);
        for (const Piece &piece : m_pieces)
            result += QStringView(*piece.source).sliced(piece.start, piece.length);
        return result;
    }

    const std::vector<Piece> &pieces() const { return m_pieces; }
    qsizetype size() const { return m_size; }

private:
    // Splits the pieces so that one starts at `at`, and gives its index.
    std::size_t splitAt(qsizetype at)
    {
        std::size_t index = 0;
        for (; index < m_pieces.size(); ++index) {
            if (at == 0)
                return index;
            if (at < m_pieces[index].length) {
                Piece &piece = m_pieces[index];
                const Piece rest{piece.source, piece.start + at, piece.length - at};
                piece.length = at;
                m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(index) + 1, rest);
                return index + 1;
            }
            at -= m_pieces[index].length;
        }
        return index;
    }

    std::vector<Piece> m_pieces;
    qsizetype m_size = 0;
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
    for (const Piece &piece : from.pieces()) {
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
