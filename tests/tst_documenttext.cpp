// SPDX-License-Identifier: MIT
// The copy of a document's text that searches and the word count read: it equals the document
// after every kind of change (typing, lines joined and split across pieces, undo, redo, the whole
// text replaced), its pieces stay whole lines, a change reads again only the pieces it touches,
// and a snapshot taken before a change keeps the text it had.
#include "DocumentText.h"

#include "CodePage.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// 3000 lines of 20 characters and a line break: about four pieces.
QString article()
{
    QString text;
    for (int line = 0; line < 3000; ++line)
        text += QStringLiteral("line %1 of the text\n").arg(line, 5, 10, QLatin1Char('0'));
    return text;
}

QString joined(const DocumentText::Snapshot &text)
{
    QString whole;
    for (qsizetype i = 0; i < text.size(); ++i)
        whole += text.piece(i).text();
    return whole;
}

} // namespace

class tst_DocumentText : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void followsChanges_data();
    void followsChanges();
    void readsOnlyThePiecesChanged();
    void editsInALongLine_data();
    void editsInALongLine();
    void followsRandomEditsAndUndo();
    void snapshotKeepsItsText();
    void largeChangeIsReadInSlices();
    void pieceIsHeldInBytesWhenTheCodePageHasItsText_data();
    void pieceIsHeldInBytesWhenTheCodePageHasItsText();

private:
    // The copy equals the document, and each of its pieces but the last ends a line.
    void verifyCopy();
    std::unique_ptr<QTextDocument> m_document;
};

void tst_DocumentText::init()
{
    m_document = std::make_unique<QTextDocument>();
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.get())); // the document owns it
    m_document->setPlainText(article());
}

void tst_DocumentText::cleanup()
{
    m_document.reset();
}

void tst_DocumentText::verifyCopy()
{
    const DocumentText::Snapshot &text = DocumentText::of(m_document.get())->snapshot();
    QVERIFY(text.isWhole());
    QCOMPARE(joined(text), m_document->toRawText());
    QCOMPARE(text.length(), m_document->characterCount() - 1);
    QVERIFY(text.size() >= 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString piece = text.piece(i).text();
        QCOMPARE(text.start(i), i == 0 ? 0 : text.start(i - 1) + text.piece(i - 1).length());
        if (i + 1 < text.size()) {
            QVERIFY(!piece.isEmpty());
            QCOMPARE(piece.back(), QChar::ParagraphSeparator);
        }
        // A piece holds whole lines: it begins where a block begins.
        QCOMPARE(m_document->findBlock(int(text.start(i))).position(), text.start(i));
    }
}

void tst_DocumentText::followsChanges_data()
{
    QTest::addColumn<int>("position"); // < 0: from the end (-1: the end itself)
    QTest::addColumn<int>("removed");  // < 0: to the end
    QTest::addColumn<QString>("inserted");

    // 21 characters a line; a piece ends after about 16,384 characters, on line 780.
    const int pieceEnd = int(QStringView(article()).left(DocumentText::PieceCharacters + 21).lastIndexOf(u'\n')) + 1;
    QTest::newRow("a word typed") << 100 << 0 << "word";
    QTest::newRow("a line split") << 105 << 0 << "\n";
    QTest::newRow("typed where a piece begins") << pieceEnd << 0 << "at the start ";
    QTest::newRow("lines joined across two pieces") << pieceEnd - 1 << 1 << "";
    QTest::newRow("several pieces taken out") << 50 << 40000 << "";
    QTest::newRow("several pieces put in") << 50 << 0 << article();
    QTest::newRow("the last line break") << -2 << 1 << "";
    QTest::newRow("at the end") << -1 << 0 << "the end\nand more";
    QTest::newRow("everything removed") << 0 << -1 << "";
    QTest::newRow("everything replaced") << 0 << -1 << "one line";
}

void tst_DocumentText::followsChanges()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    DocumentText::of(m_document.get());
    const int length = m_document->characterCount() - 1;
    const int from = position < 0 ? length + position + 1 : position;
    const int to = removed < 0 ? length : from + removed;
    QTextCursor cursor(m_document.get());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    verifyCopy();
    m_document->undo();
    verifyCopy();
    QCOMPARE(m_document->toPlainText(), article());
    m_document->redo();
    verifyCopy();
    m_document->setPlainText(QStringLiteral("all new\ntext"));
    verifyCopy();
}

// Reading the document again costs what the search costs: a key reads its own piece, not the rest.
void tst_DocumentText::readsOnlyThePiecesChanged()
{
    const DocumentText *const text = DocumentText::of(m_document.get());
    const DocumentText::Snapshot before = text->snapshot();
    QVERIFY(before.size() >= 3);
    QTextCursor cursor(m_document->findBlockByNumber(1500));
    cursor.insertText(QStringLiteral("x"));
    const DocumentText::Snapshot after = text->snapshot();
    QCOMPARE(after.size(), before.size());
    const qsizetype changed = after.pieceAt(cursor.position());
    for (qsizetype i = 0; i < after.size(); ++i) {
        QCOMPARE(after.piece(i).serial == before.piece(i).serial, i != changed);
        if (i != changed)
            QCOMPARE(after.piece(i).bytes.constData(), before.piece(i).bytes.constData());
    }
    QVERIFY(after.generation() != before.generation());
}

void tst_DocumentText::editsInALongLine_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("rest"); // the lines after the long one
    const struct {
        const char *name;
        int position;
        int removed;
        const char *inserted;
    } edits[] = {{"a key at the start", 0, 0, "a"},          {"a key in the middle", 200000, 0, "a"},
                 {"a key at the end", 400000, 0, "a"},       {"a character taken out", 200000, 1, ""},
                 {"a word replaced", 123456, 9, "replaced"}, {"a character the code page lacks", 200000, 0, "\u20ac"}};
    for (const auto &edit : edits) {
        for (const QString &rest : {QString(), QStringLiteral("\nshort line")}) {
            QTest::addRow("%s, %s", edit.name, rest.isEmpty() ? "the last line" : "lines after it")
                << edit.position << edit.removed << QString::fromUtf8(edit.inserted) << rest;
        }
    }
}

// A key in a line of megabytes makes that line's piece anew, at its size (a copy edited in place
// would keep room for as much again), whether or not lines follow it, and leaves the other pieces;
// the snapshot taken before keeps the former text.
void tst_DocumentText::editsInALongLine()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QString, rest);
    const QString line = QStringLiteral("the magazine <b>article</b> reader ").repeated(400000 / 35 + 1).left(400000);
    m_document->setPlainText(line + rest);
    const DocumentText *const text = DocumentText::of(m_document.get());
    const DocumentText::Snapshot before = text->snapshot();
    QTextCursor cursor(m_document.get());
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    verifyCopy();
    QCOMPARE(joined(before), QString(line + rest).replace(QLatin1Char('\n'), QChar::ParagraphSeparator));
    const DocumentText::Snapshot &after = text->snapshot();
    QCOMPARE(after.size(), before.size());
    const DocumentText::Piece &piece = after.piece(0);
    QVERIFY(piece.serial != before.piece(0).serial);
    for (qsizetype i = 1; i < after.size(); ++i)
        QCOMPARE(after.piece(i).serial, before.piece(i).serial);
    const qsizetype held = piece.bytes.isEmpty() ? piece.wide.capacity() : piece.bytes.capacity();
    QVERIFY2(held < piece.length() + piece.length() / 8, qPrintable(QString::number(held)));
}

void tst_DocumentText::followsRandomEditsAndUndo()
{
    DocumentText::of(m_document.get());
    QRandomGenerator random(29);
    const QString pieces[] = {QStringLiteral("a"),
                              QStringLiteral("\n"),
                              QStringLiteral("two\nlines"),
                              QStringLiteral("<b>caf&eacute;</b>"),
                              QString(),
                              article().left(20000),
                              QStringLiteral("\u20ac and \u00e9")};
    for (int step = 0; step < 200; ++step) {
        const int length = m_document->characterCount() - 1;
        switch (random.bounded(6)) {
        case 0:
            m_document->undo();
            break;
        case 1:
            m_document->redo();
            break;
        default: {
            QTextCursor cursor(m_document.get());
            const int from = random.bounded(length + 1);
            cursor.setPosition(from);
            cursor.setPosition(qMin(length, from + random.bounded(random.bounded(2) ? 30 : 30000)),
                               QTextCursor::KeepAnchor);
            cursor.insertText(pieces[random.bounded(int(std::size(pieces)))]);
        }
        }
        verifyCopy();
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
    }
}

// A search on another thread reads a snapshot while the document changes.
void tst_DocumentText::snapshotKeepsItsText()
{
    const DocumentText *const text = DocumentText::of(m_document.get());
    const DocumentText::Snapshot before = text->snapshot();
    QTextCursor cursor(m_document.get());
    cursor.select(QTextCursor::Document);
    cursor.insertText(QStringLiteral("gone"));
    QCOMPARE(joined(before), article().replace(QLatin1Char('\n'), QChar::ParagraphSeparator));
    QCOMPARE(joined(text->snapshot()), QStringLiteral("gone"));
}

// Replace All or its undo over a whole large article changes one long span: the change returns
// before it is read, and the copy reads it from the event loop, edits meanwhile included.
void tst_DocumentText::largeChangeIsReadInSlices()
{
    DocumentText *const text = DocumentText::of(m_document.get());
    QTextCursor cursor(m_document.get());
    cursor.setPosition(100);
    cursor.insertText(article().repeated(20));
    QVERIFY(!text->snapshot().isWhole());
    QCOMPARE(text->snapshot().length(), m_document->characterCount() - 1);
    cursor.setPosition(1100000);
    cursor.insertText(QStringLiteral("typed meanwhile"));
    cursor.setPosition(10);
    cursor.insertText(QStringLiteral("and here"));
    QVERIFY(!text->snapshot().isWhole());
    QTRY_VERIFY(text->snapshot().isWhole());
    verifyCopy();
    m_document->undo();
    m_document->undo();
    m_document->undo();
    text->readRest();
    verifyCopy();
    QCOMPARE(m_document->toPlainText(), article());
}

void tst_DocumentText::pieceIsHeldInBytesWhenTheCodePageHasItsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inBytes");

    QString everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\n')
            everyByte += ArticleFile::characterForByte(uchar(byte));
    }
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("every byte's character") << everyByte << true;
    QTest::newRow("lines") << QStringLiteral("one\u2029two\u2029") << true;
    QTest::newRow("a character beyond the code page") << QStringLiteral("a \u03a9") << false;
    QTest::newRow("a line separator") << QStringLiteral("a\u2028b") << false;
    QTest::newRow("a line feed") << QStringLiteral("a\nb") << false;
    QTest::newRow("a surrogate pair") << QStringLiteral("a \U0001F600") << false;
}

// The text comes back as it went in, whichever way it is held.
void tst_DocumentText::pieceIsHeldInBytesWhenTheCodePageHasItsText()
{
    QFETCH(QString, text);
    QFETCH(bool, inBytes);
    const DocumentText::Piece piece = DocumentText::Piece::holding(text, 7);
    QCOMPARE(piece.text(), text);
    QCOMPARE(piece.length(), text.size());
    QCOMPARE(piece.bytes.size(), inBytes ? text.size() : 0);
    QCOMPARE(piece.serial, quint64(7));
}

QTEST_MAIN(tst_DocumentText)
#include "tst_documenttext.moc"
