// SPDX-License-Identifier: MIT
// The link between the preview's document and the article's text: every piece that the rendering
// writes (a word of prose, an entity, a picture, a rule, a raw broken tag) is noted with where it
// stands in the document and where its source stands, in the order written, which is the order of
// both. A position on either side is found by a binary search.
#pragma once

#include <QtGlobal>

#include <compare>
#include <optional>
#include <vector>

namespace Preview {

struct SourcePosition {
    int line = 0;
    int column = 0;

    friend bool operator==(const SourcePosition &, const SourcePosition &) = default;
    friend auto operator<=>(const SourcePosition &, const SourcePosition &) = default;
};

enum class PieceKind : quint8 {
    Text,      // one character of the document for each of the source: a word
    Character, // an entity, a blank for a line break: one character for a longer source
    Object,    // a picture, a gap, a rule, a table's or a cell's place: the tag it stands for
};

struct Piece {
    int documentStart = 0;
    int documentLength = 0;
    SourcePosition source;
    int sourceLength = 0;
    PieceKind kind = PieceKind::Text;
};

class SourceMap
{
public:
    void add(const Piece &piece);
    void clear() { m_pieces.clear(); }
    const std::vector<Piece> &pieces() const { return m_pieces; }
    bool isEmpty() const { return m_pieces.empty(); }

    // The piece whose source holds the position, or else the last one before it; none before the
    // first piece.
    const Piece *pieceForSource(SourcePosition position) const;
    // The piece that the document position falls in, or else the last one before it.
    const Piece *pieceForDocument(int documentPosition) const;

    // The document position of a source position: within a word at its character, elsewhere at
    // the piece that stands for it, or at the end of the piece before it.
    std::optional<int> documentPosition(SourcePosition position) const;
    // The source position of a document position: within a word at its character, elsewhere at the
    // start of the piece's source.
    std::optional<SourcePosition> sourcePosition(int documentPosition) const;

    // After lines [firstLine, oldEndLine) were built again as the part, which stands at
    // documentOffset: the pieces of those lines are the part's, and those after them move by
    // lineDelta lines and documentDelta characters.
    void replaceLines(int firstLine, int oldEndLine, int lineDelta, const SourceMap &part, int documentOffset,
                      int documentDelta);

    qsizetype memoryUsed() const { return qsizetype(m_pieces.capacity() * sizeof(Piece)); }

private:
    std::vector<Piece> m_pieces;
};

} // namespace Preview
