// SPDX-License-Identifier: MIT
#include "DocumentText.h"

#include "CodePage.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <memory>

qsizetype DocumentText::Snapshot::pieceAt(qsizetype position) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), position);
    return qMax(qsizetype(0), qsizetype(after - m_starts.begin()) - 1);
}

namespace {

// The line break between the blocks of a document, which no block holds.
constexpr uchar LineBreakByte = '\n';

// Each character's byte in the article's code page, or NoByte.
constexpr quint16 NoByte = 0xffff;
const std::array<quint16, 0x10000> &byteOfCharacter()
{
    // Made from the 256 bytes' characters rather than by asking for each of the 65,536: every byte
    // stands for a character of its own.
    static const std::unique_ptr<const std::array<quint16, 0x10000>> table = [] {
        auto bytes = std::make_unique<std::array<quint16, 0x10000>>();
        bytes->fill(NoByte);
        const std::array<char16_t, 256> &characters = ArticleFile::charactersOfBytes();
        for (int byte = 0; byte < 256; ++byte) {
            if (byte != LineBreakByte)
                (*bytes)[characters[size_t(byte)]] = quint16(byte);
        }
        (*bytes)[QChar::ParagraphSeparator] = LineBreakByte;
        return std::unique_ptr<const std::array<quint16, 0x10000>>(std::move(bytes));
    }();
    return *table;
}

const std::array<char16_t, 256> &characterOfByte()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> characters{};
        for (int byte = 0; byte < 256; ++byte)
            characters[size_t(byte)] = ArticleFile::characterForByte(uchar(byte)).unicode();
        characters[LineBreakByte] = QChar::ParagraphSeparator;
        return characters;
    }();
    return table;
}

} // namespace

DocumentText::Piece DocumentText::Piece::holding(QStringView text, quint64 serial)
{
    Piece piece;
    piece.serial = serial;
    if (text.isEmpty())
        return piece;
    const std::array<quint16, 0x10000> &byteOf = byteOfCharacter();
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const quint16 byte = byteOf[c.unicode()];
        if (byte == NoByte) {
            piece.wide = text.toString();
            return piece;
        }
        *out++ = char(byte);
    }
    piece.bytes = std::move(bytes);
    return piece;
}

QString DocumentText::Piece::text() const
{
    if (bytes.isEmpty())
        return wide;
    const std::array<char16_t, 256> &characterOf = characterOfByte();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *out++ = characterOf[uchar(byte)];
    return text;
}

DocumentText *DocumentText::of(QTextDocument *document)
{
    if (auto *const text = document->findChild<DocumentText *>(QString(), Qt::FindDirectChildrenOnly))
        return text;
    return new DocumentText(document); // the document owns it
}

DocumentText::DocumentText(QTextDocument *document) : QObject(document), m_document(document)
{
    connect(document, &QTextDocument::contentsChange, this,
            [this](int position, int removed, int) { follow(position, removed); });
    m_reader.setSingleShot(true);
    m_reader.setInterval(0);
    connect(&m_reader, &QTimer::timeout, this, [this] {
        QElapsedTimer clock;
        clock.start();
        while (readSome()) {
            if (clock.elapsed() >= SliceMs) {
                m_reader.start();
                return;
            }
        }
    });
    readAll();
}

void DocumentText::readRest()
{
    m_reader.stop();
    while (readSome()) {
    }
}

bool DocumentText::readSome()
{
    if (m_text.m_unreadPieces == 0)
        return false;
    qsizetype index = 0;
    while (m_text.piece(index).unread == 0)
        ++index;
    const qsizetype start = m_text.start(index);
    const qsizetype unread = m_text.piece(index).unread;
    QString text = documentText(start, start + qMin(unread, SliceCharacters));
    if (text.size() < unread) {
        // Whole lines only; a line longer than a slice is read whole.
        const qsizetype lineEnd = text.lastIndexOf(QChar::ParagraphSeparator);
        if (lineEnd >= 0)
            text.truncate(lineEnd + 1);
        else
            text = documentText(start, start + unread);
    }
    replacePieces(index, index, text, unread - text.size());
    return true;
}

QString DocumentText::documentText(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return QString();
    QTextCursor cursor(m_document);
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void DocumentText::readAll()
{
    m_text.m_pieces.clear();
    m_text.m_starts.clear();
    m_text.m_length = 0;
    m_text.m_unreadPieces = 0;
    m_text.m_pieces.append(Piece{});
    m_text.m_starts.push_back(0);
    replacePieces(0, 0, QString(), m_document->characterCount() - 1);
    // A document that is small or empty, as a new one is, is whole at once.
    if (m_text.length() <= ReadAtOnce)
        readRest();
}

// The document tells where a change began and how many characters it took away there; how many
// it put in follows from the document's length, which stays right where the reported counts are
// known to be off (the first change of a document counts the final line break as well).
void DocumentText::follow(int position, int removed)
{
    const qsizetype oldLength = m_text.m_length;
    const qsizetype delta = qsizetype(m_document->characterCount()) - 1 - oldLength;
    const qsizetype from = qBound(qsizetype(0), qsizetype(position), oldLength);
    const qsizetype removedEnd = qBound(from, qsizetype(position) + qMax(0, removed), oldLength);
    if (removedEnd + delta < from) {
        // More went than the document told: nothing of the copy can be trusted.
        readAll();
        return;
    }
    // The pieces from the one where the change begins to the one that holds the first character
    // after it: the line breaks before and after those are untouched, so they hold whole lines
    // still.
    qsizetype first = m_text.pieceAt(from);
    qsizetype last = m_text.pieceAt(removedEnd);
    const auto end = [this](qsizetype piece) { return m_text.start(piece) + m_text.piece(piece).length(); };
    // Edits that leave pieces short join them with a neighbour, so that they do not pile up.
    if (end(last) + delta - m_text.start(first) < PieceCharacters / 4) {
        if (first > 0)
            --first;
        else if (last + 1 < m_text.size())
            ++last;
    }
    const qsizetype start = m_text.start(first);
    const qsizetype newEnd = end(last) + delta;
    // A key, a word or a line changes one piece: that much is read, not the whole piece again.
    if (first == last && removedEnd + delta - from <= PieceCharacters &&
        spliceInto(first, from - start, removedEnd - from, documentText(from, removedEnd + delta)))
        return;
    if (newEnd - start > ReadAtOnce) {
        replacePieces(first, last, QString(), newEnd - start);
        return;
    }
    replacePieces(first, last, documentText(start, newEnd));
}

bool DocumentText::spliceInto(qsizetype index, qsizetype at, qsizetype removed, const QString &inserted)
{
    const Piece &piece = m_text.piece(index);
    const qsizetype length = piece.length() - removed + inserted.size();
    if (piece.unread > 0 || length == 0)
        return false;
    // Past this the piece is cut anew into pieces of the usual size, unless it is one line: a line
    // break that ends the piece, as one ends every piece but the document's last, does not count.
    const auto breaksInside = [](auto text, auto lineBreak) {
        const qsizetype found = text.indexOf(lineBreak);
        return found >= 0 && found + 1 < text.size();
    };
    if (length > 2 * PieceCharacters && (inserted.contains(QChar::ParagraphSeparator) ||
                                         breaksInside(QByteArrayView(piece.bytes), char(LineBreakByte)) ||
                                         breaksInside(QStringView(piece.wide), QChar::ParagraphSeparator)))
        return false;
    Piece spliced;
    if (!piece.bytes.isEmpty()) {
        const Piece middle = Piece::holding(inserted, 0);
        if (middle.bytes.size() != inserted.size())
            return false; // a character that the code page lacks: the piece is held as it is
        // Made at its size: the old piece stays shared with the snapshots, and replacing in a copy
        // of it would leave room to grow as large again, megabytes for a long line.
        spliced.bytes = QByteArray(length, Qt::Uninitialized);
        char *const out = spliced.bytes.data();
        std::copy_n(piece.bytes.constData(), at, out);
        std::copy_n(middle.bytes.constData(), middle.bytes.size(), out + at);
        std::copy_n(piece.bytes.constData() + at + removed, piece.bytes.size() - at - removed,
                    out + at + middle.bytes.size());
    } else {
        spliced = Piece::holding(QString(piece.wide).replace(at, removed, inserted), 0);
    }
    spliced.serial = m_nextSerial++;
    const qsizetype oldLength = piece.length();
    m_replaced = piece;
    m_text.m_pieces[index] = std::move(spliced);
    for (qsizetype i = index + 1; i < m_text.m_pieces.size(); ++i)
        m_text.m_starts[size_t(i)] += length - oldLength;
    m_text.m_length += length - oldLength;
    ++m_text.m_generation;
    emit changed();
    return true;
}

void DocumentText::replacePieces(qsizetype first, qsizetype last, const QString &text, qsizetype unread)
{
    QList<Piece> pieces;
    for (qsizetype at = 0; at < text.size() || (pieces.isEmpty() && unread == 0);) {
        const qsizetype cut = text.indexOf(QChar::ParagraphSeparator, qMin(text.size(), at + PieceCharacters - 1));
        const qsizetype next = cut < 0 ? text.size() : cut + 1;
        pieces.append(Piece::holding(QStringView(text).sliced(at, next - at), m_nextSerial++));
        at = next;
    }
    // Only the last piece of the document may be empty: an empty one elsewhere goes.
    if (pieces.size() == 1 && pieces.first().length() == 0 && last + 1 < m_text.size())
        pieces.clear();
    if (unread > 0) {
        Piece standIn;
        standIn.serial = m_nextSerial++;
        standIn.unread = unread;
        pieces.append(standIn);
        m_reader.start();
    }

    qsizetype oldLength = 0;
    for (qsizetype i = first; i <= last; ++i) {
        oldLength += m_text.piece(i).length();
        m_text.m_unreadPieces -= m_text.piece(i).unread > 0 ? 1 : 0;
    }
    m_text.m_unreadPieces += unread > 0 ? 1 : 0;
    m_text.m_pieces.remove(first, last - first + 1);
    m_text.m_pieces.insert(first, pieces.size(), Piece{});
    std::move(pieces.begin(), pieces.end(), m_text.m_pieces.begin() + first);
    m_text.m_starts.resize(size_t(m_text.m_pieces.size()));
    for (qsizetype i = qMax(qsizetype(1), first); i < m_text.m_pieces.size(); ++i)
        m_text.m_starts[size_t(i)] = m_text.m_starts[size_t(i - 1)] + m_text.m_pieces.at(i - 1).length();
    m_text.m_length += text.size() + unread - oldLength;
    ++m_text.m_generation;
    emit changed();
}
