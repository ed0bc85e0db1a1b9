// SPDX-License-Identifier: MIT
#include "SourceMap.h"

#include <algorithm>

namespace Preview {

void SourceMap::add(const Piece &piece)
{
    m_pieces.push_back(piece);
}

const Piece *SourceMap::pieceForSource(SourcePosition position) const
{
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
    if (piece->kind == PieceKind::Text)
        return SourcePosition{piece->source.line, piece->source.column + std::min(offset, piece->sourceLength)};
    return piece->source;
}

} // namespace Preview
