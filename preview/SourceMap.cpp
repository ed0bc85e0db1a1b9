// SPDX-License-Identifier: MIT
#include "SourceMap.h"

#include <algorithm>

namespace Preview {

void SourceMap::add(const Piece &piece)
{
    // Nothing is sorted here: the caller must add pieces in ascending order of both source and
    // document, or the binary searches below give wrong answers.
    m_pieces.push_back(piece);
}

void SourceMap::replaceLines(int firstLine, int oldEndLine, int lineDelta, const SourceMap &part, int documentOffset,
                             int documentDelta)
{
    // Built in three runs, before, part and after, so that the order the searches need is kept.
    // Pieces of the replaced lines match neither test and drop out.
    std::vector<Piece> pieces;
    pieces.reserve(m_pieces.size() + part.m_pieces.size());
    for (const Piece &piece : m_pieces) {
        if (piece.source.line < firstLine)
            pieces.push_back(piece);
    }
    for (Piece piece : part.m_pieces) {
        // Only the document place is shifted; the part's source lines must already be the
        // article's own.
        piece.documentStart += documentOffset;
        pieces.push_back(piece);
    }
    for (Piece piece : m_pieces) {
        if (piece.source.line >= oldEndLine) {
            piece.source.line += lineDelta;
            piece.documentStart += documentDelta;
            pieces.push_back(piece);
        }
    }
    m_pieces = std::move(pieces);
}

const Piece *SourceMap::pieceForSource(SourcePosition position) const
{
    // Finds the first piece that starts after the position, so the one before it starts at or
    // before it. Of several with the same start, the last is returned.
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), position,
                                        [](SourcePosition p, const Piece &piece) { return p < piece.source; });
    if (after == m_pieces.begin())
        return nullptr;
    return &*(after - 1);
}

const Piece *SourceMap::pieceForDocument(int documentPosition) const
{
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), documentPosition,
                                        [](int p, const Piece &piece) { return p < piece.documentStart; });
    if (after == m_pieces.begin())
        return nullptr;
    return &*(after - 1);
}

std::optional<int> SourceMap::documentPosition(SourcePosition position) const
{
    const Piece *piece = pieceForSource(position);
    if (!piece) {
        if (m_pieces.empty())
            return std::nullopt;
        return m_pieces.front().documentStart;
    }
    const bool sameLine = piece->source.line == position.line;
    // Means something only on the piece's own line, hence the sameLine test. For a word at column
    // 5 of length 4, column 7 gives its start plus 2, while column 9 gives its end.
    const int offset = position.column - piece->source.column;
    if (sameLine && offset < piece->sourceLength) {
        if (piece->kind == PieceKind::Text)
            return piece->documentStart + offset;
        return piece->documentStart;
    }
    return piece->documentStart + piece->documentLength;
}

std::optional<SourcePosition> SourceMap::sourcePosition(int documentPosition) const
{
    const Piece *piece = pieceForDocument(documentPosition);
    if (!piece) {
        if (m_pieces.empty())
            return std::nullopt;
        return m_pieces.front().source;
    }
    const int offset = documentPosition - piece->documentStart;
    // The offset is capped at the word's length, so a position in a gap after the word maps to the
    // word's end in the source and not to text beyond it.
    if (piece->kind == PieceKind::Text)
        return SourcePosition{piece->source.line, piece->source.column + std::min(offset, piece->sourceLength)};
    return piece->source;
}

} // namespace Preview
