// SPDX-License-Identifier: MIT
// A copy of a document's text kept in step with each of its changes, in pieces of whole lines.
// A snapshot shares the pieces rather than copying them, so that a search or a word count can read
// it on another thread while the document goes on changing: an edit makes a new piece where it
// changes the text and leaves the others, and the snapshot's, as they were. Reading a document
// through QTextDocument costs about as much as searching it, and only on its own thread; the copy
// is read once, as each change comes, for the few pieces that the change touches.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class QTextDocument;

class DocumentText : public QObject
{
    Q_OBJECT

public:
    // Whole lines of the text, each followed by U+2029 except the last line of the document. The
    // serial names this text: a piece that changes gets a new one.
    struct Piece {
        // The text is held one byte a character, as in the article file (with LF between lines),
        // when the file's code page holds every character, as it does in most articles: half the
        // memory. Else it is held as it is.
        QByteArray bytes;
        QString wide;
        quint64 serial = 0;
        // Characters of the document that a large change put here and that are not read yet: the
        // piece stands for them, with no text, until they are read a slice at a time.
        qsizetype unread = 0;

        static Piece holding(QStringView text, quint64 serial);
        // Shared, not copied, when held as it is.
        QString text() const;
        qsizetype length() const { return bytes.size() + wide.size() + unread; }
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
        // Whether every piece has its text (see Piece::unread).
        bool isWhole() const { return m_unreadPieces == 0; }

    private:
        friend class DocumentText;
        QList<Piece> m_pieces;
        std::vector<qsizetype> m_starts;
        qsizetype m_length = 0;
        quint64 m_generation = 0;
        qsizetype m_unreadPieces = 0;
    };

    // The copy that follows that document, made (a child of the document) the first time.
    static DocumentText *of(QTextDocument *document);

    const Snapshot &snapshot() const { return m_text; }
    // The piece that the last change made within one piece replaced, as it was: a reader that
    // keeps only the pieces' serials reads what it held from this, and holds no snapshot, which
    // would make every key copy the list of pieces.
    const Piece &replacedPiece() const { return m_replaced; }
    // Reads at once what a large change left to be read.
    void readRest();

    // About how many characters a piece holds; a single longer line is a piece of its own.
    static constexpr qsizetype PieceCharacters = 16 * 1024;
    // A change that spans more than this many characters (Replace All or its undo in a long
    // article) is read from the event loop, a few milliseconds at a time, not before the change
    // returns; a shorter one (a whole small article put in) is read at once, so that its words are
    // counted while it is laid out and painted.
    static constexpr qsizetype ReadAtOnce = 1024 * 1024;
    static constexpr qsizetype SliceCharacters = 128 * 1024;
    static constexpr int SliceMs = 8;

signals:
    // The copy has taken in a change of the document.
    void changed();

private:
    explicit DocumentText(QTextDocument *document);
    void readAll();
    void follow(int position, int removed);
    // Puts the text (whole lines), and after it a piece that stands for `unread` characters still
    // to be read, in place of the pieces [first, last].
    void replacePieces(qsizetype first, qsizetype last, const QString &text, qsizetype unread = 0);
    // Puts the text in place of `removed` characters at `at` of the piece, reading no more of the
    // document than that text; false, and nothing changes, when the piece is to be made anew.
    bool spliceInto(qsizetype index, qsizetype at, qsizetype removed, const QString &inserted);
    // Reads the first piece still unread, or its start; false when there was none.
    bool readSome();
    QString documentText(qsizetype from, qsizetype to) const;

    QTextDocument *const m_document;
    Snapshot m_text;
    Piece m_replaced;
    quint64 m_nextSerial = 1;
    QTimer m_reader;
};
