// SPDX-License-Identifier: MIT
// A copy of a document's text kept in step with each of its changes, in pieces of whole lines.
// A snapshot shares the pieces rather than copying them, so that a search or a word count can read
// it on another thread while the document goes on changing: an edit makes a new piece where it
// changes the text and leaves the others, and the snapshot's, as they were. Reading a document
// through QTextDocument costs about as much as searching it, and only on its own thread; the copy
// is read once, as each change comes, for the few pieces that the change touches.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <vector>

class QTextDocument;

class DocumentText : public QObject
{
    Q_OBJECT

public:
    // Whole lines of the text, each followed by U+2029 except the last line of the document. The
    // serial names this text: a piece that changes gets a new one.
    struct Piece {
        QString text;
        quint64 serial = 0;
    };

    // The text as it stood at one moment; cheap to copy, and safe to read on any thread.
    class Snapshot
    {
    public:
        qsizetype size() const { return m_pieces.size(); }
        const Piece &piece(qsizetype index) const { return m_pieces.at(index); }
        // Where the piece begins in the document.
        qsizetype start(qsizetype index) const { return m_starts.at(size_t(index)); }
        // The piece that holds that position (the last one for the document's end).
        qsizetype pieceAt(qsizetype position) const;
        qsizetype length() const { return m_length; }
        // Counts the changes of the document: snapshots of the same text have the same.
        quint64 generation() const { return m_generation; }

    private:
        friend class DocumentText;
        QList<Piece> m_pieces;
        std::vector<qsizetype> m_starts;
        qsizetype m_length = 0;
        quint64 m_generation = 0;
    };

    // The copy that follows that document, made (a child of the document) the first time.
    static DocumentText *of(QTextDocument *document);

    const Snapshot &snapshot() const { return m_text; }

    // About how many characters a piece holds; a single longer line is a piece of its own.
    static constexpr qsizetype PieceCharacters = 16 * 1024;

signals:
    // The copy has taken in a change of the document.
    void changed();

private:
    explicit DocumentText(QTextDocument *document);
    void readAll();
    void follow(int position, int removed);
    // Puts the text (whole lines) in place of the pieces [first, last].
    void replacePieces(qsizetype first, qsizetype last, const QString &text);

    QTextDocument *const m_document;
    Snapshot m_text;
    quint64 m_nextSerial = 1;
};
