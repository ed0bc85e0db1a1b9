// SPDX-License-Identifier: MIT
// Words far longer than any real one, and how the text area wraps its lines: ordinary text at word
// boundaries, with no word cut at the right edge; a document that holds a long word, such as a
// minified or a binary file, cut anywhere for as long as it holds one.
#include "EditBuffer.h"
#include "LongWords.h"
#include "TextAreaText.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <memory>

using TextAreaText::documentText;

namespace {

QString repeated(const QString &piece, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

const QString Words = QStringLiteral("the <b>magazine</b> article, \"viewer\" (issue) reader caf\u00e9 page ");

} // namespace

class tst_LongWords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void findsLongWords_data();
    void findsLongWords();
    void ordinaryTextWrapsAtWordBoundaries_data();
    void ordinaryTextWrapsAtWordBoundaries();
    void longWordIsCutAnywhere_data();
    void longWordIsCutAnywhere();
    void wordBoundariesComeBackWithoutTheLongWord_data();
    void wordBoundariesComeBackWithoutTheLongWord();
    void documentSetAsideKeepsItsWrapping();

private:
    // Where each line of the block starts, the block laid out.
    QList<int> lineStarts(const QTextBlock &block) const;
    // Whether every line of the block but the first starts after a blank or where the line breaking
    // rules allow a break (after a slash, a hyphen), never inside a word.
    bool startsLinesAtWords(const QTextBlock &block) const;
    // The same, and no line is wider than the area.
    void verifyWordBoundaries(const QTextBlock &block) const;

    std::unique_ptr<EditBuffer> m_textArea;
};

void tst_LongWords::init()
{
    m_textArea = std::make_unique<EditBuffer>();
    m_textArea->resize(420, 300);
    m_textArea->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_textArea.get()));
}

void tst_LongWords::cleanup()
{
    m_textArea.reset();
}

QList<int> tst_LongWords::lineStarts(const QTextBlock &block) const
{
    m_textArea->document()->documentLayout()->blockBoundingRect(block);
    QList<int> starts;
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        starts.append(block.layout()->lineAt(i).textStart());
    return starts;
}

bool tst_LongWords::startsLinesAtWords(const QTextBlock &block) const
{
    const QString text = block.text();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    const QList<int> starts = lineStarts(block);
    return std::all_of(starts.cbegin() + 1, starts.cend(), [&](int start) {
        breaks.setPosition(start);
        return text.at(start - 1) == QLatin1Char(' ') || breaks.isAtBoundary();
    });
}

void tst_LongWords::verifyWordBoundaries(const QTextBlock &block) const
{
    const QList<int> starts = lineStarts(block);
    QVERIFY2(starts.size() > 2, "the block is not wrapped");
    const QString text = block.text();
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (const int start : starts.sliced(1)) {
        breaks.setPosition(start);
        QVERIFY2(text.at(start - 1) == QLatin1Char(' ') || breaks.isAtBoundary(),
                 qPrintable(QStringLiteral("a line starts inside the word of \"%1|%2\"")
                                .arg(text.mid(start - 10, 10), text.mid(start, 10))));
    }
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        QVERIFY(block.layout()->lineAt(i).naturalTextWidth() <= m_textArea->viewport()->width());
}

void tst_LongWords::findsLongWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holdsOne");
    const int limit = LongWords::Limit;
    const QString word = QString(limit, QLatin1Char('x'));
    const QString half = QString(limit / 2 + 1, QLatin1Char('x'));
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("a word of the longest length") << word << false;
    QTest::newRow("one character longer") << word + QLatin1Char('x') << true;
    QTest::newRow("the same among words") << repeated(Words, 50'000) + word + QLatin1Char('x') + Words << true;
    QTest::newRow("words alone") << repeated(Words, 200'000) << false;
    QTest::newRow("a blank between two halves") << half + QLatin1Char(' ') + half << false;
    QTest::newRow("a tab between two halves") << half + QLatin1Char('\t') + half << false;
    QTest::newRow("a line break between two halves") << half + QChar::ParagraphSeparator + half << false;
    QTest::newRow("CR LF between two halves") << half + QStringLiteral("\r\n") + half << false;
    // The layout ends a word at blanks whatever stands around them, though the line breaking rules
    // would keep some of these together.
    QTest::newRow("a blank before a closing bracket") << half + QStringLiteral(" )") + half << false;
    QTest::newRow("a blank after an opening quote") << half + QStringLiteral("\u201c ") + half << false;
    QTest::newRow("blanks between two halves") << half + QStringLiteral("   ") + half << false;
    // The layout keeps these together, or may: they do not end a word.
    QTest::newRow("a no-break space between two halves") << half + QChar(0x00A0) + half << true;
    QTest::newRow("blanks alone") << QString(limit + 1, QLatin1Char(' ')) << true;
    QTest::newRow("tags without blanks") << repeated(QStringLiteral("<br>"), limit + 1) << true;
    QTest::newRow("hyphens") << repeated(QStringLiteral("a-"), limit + 1) << true;
    QString binary;
    for (int i = 0; i <= limit; ++i)
        binary += QChar(char16_t(0x21 + i % (0xFF - 0x21)));
    QTest::newRow("bytes of a binary file, no blank") << binary << true;
}

void tst_LongWords::findsLongWords()
{
    QFETCH(QString, text);
    QFETCH(bool, holdsOne);
    QCOMPARE(LongWords::holdsLongWord(text), holdsOne);
}

void tst_LongWords::ordinaryTextWrapsAtWordBoundaries_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a paragraph") << repeated(Words, 5000).trimmed();
    QTest::newRow("a paragraph of 200 KB") << repeated(Words, 200'000).trimmed();
    QTest::newRow("a web address in a paragraph")
        << repeated(Words, 3000) + QStringLiteral("<link article=\"https://example.org/") +
               QString(20, QLatin1Char('a')) + QStringLiteral("\">link</link> ") + repeated(Words, 3000).trimmed();
}

void tst_LongWords::ordinaryTextWrapsAtWordBoundaries()
{
    QFETCH(QString, text);
    m_textArea->setDocumentText(QStringLiteral("first line\r\n") + text + QStringLiteral("\r\nlast line"));
    verifyWordBoundaries(m_textArea->document()->findBlockByNumber(1));
    // Typed at the end, as the author writes.
    QTextCursor end(m_textArea->document()->findBlockByNumber(1));
    end.movePosition(QTextCursor::EndOfBlock);
    m_textArea->setTextCursor(end);
    QTest::keyClicks(m_textArea.get(), QStringLiteral(" and more words typed"));
    verifyWordBoundaries(m_textArea->document()->findBlockByNumber(1));
}

void tst_LongWords::longWordIsCutAnywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("one long word") << QString(300'000, QLatin1Char('x'));
    QTest::newRow("words and a long word") << repeated(Words, 3000) + QString(100'000, QLatin1Char('x')) + Words;
}

// Every line of the long word but its last is full; the text is what was put in.
void tst_LongWords::longWordIsCutAnywhere()
{
    QFETCH(QString, text);
    m_textArea->setDocumentText(text);
    const QTextBlock block = m_textArea->document()->firstBlock();
    const QList<int> starts = lineStarts(block);
    QVERIFY(starts.size() > 100);
    const qreal width = m_textArea->viewport()->width();
    const qreal characterWidth =
        QFontMetricsF(m_textArea->document()->defaultFont()).horizontalAdvance(QLatin1Char('x'));
    const int wordStart = int(text.indexOf(QStringLiteral("xxxx")));
    for (int i = 0; i < block.layout()->lineCount() - 1; ++i) {
        const QTextLine line = block.layout()->lineAt(i);
        QVERIFY(line.naturalTextWidth() <= width);
        if (line.textStart() > wordStart && line.textStart() + line.textLength() < wordStart + 100'000)
            QVERIFY(line.naturalTextWidth() >
                    width - 2 * characterWidth - 2 * m_textArea->document()->documentMargin());
    }
    QCOMPARE(documentText(m_textArea.get()), text);
}

void tst_LongWords::wordBoundariesComeBackWithoutTheLongWord_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("the long word pasted, then taken out") << false;
    QTest::newRow("the long word made by joining two") << true;
}

// An ordinary paragraph in a document that comes to hold a long word, which then goes again.
void tst_LongWords::wordBoundariesComeBackWithoutTheLongWord()
{
    QFETCH(bool, typed);
    const QString paragraph = repeated(Words, 4000).trimmed();
    const QString half(LongWords::Limit / 2 + 10, QLatin1Char('x'));
    m_textArea->setDocumentText(paragraph + QStringLiteral("\r\n") +
                                (typed ? half + QLatin1Char(' ') + half : QString()));
    QTextCursor cursor(m_textArea->document()->lastBlock());
    if (typed) {
        // Deleting the blank between the halves makes one word of them.
        cursor.setPosition(cursor.block().position() + int(half.size()));
        m_textArea->setTextCursor(cursor);
        QTest::keyClick(m_textArea.get(), Qt::Key_Delete);
    } else {
        m_textArea->setTextCursor(cursor);
        m_textArea->ReplaceSelection(QString(100'000, QLatin1Char('x')));
    }
    QVERIFY(lineStarts(m_textArea->document()->lastBlock()).size() > 2);
    // Gone again: by undo, or by a blank typed into it.
    if (typed) {
        QTest::keyClick(m_textArea.get(), Qt::Key_Space);
        QCOMPARE(m_textArea->document()->lastBlock().text(), half + QLatin1Char(' ') + half);
    } else {
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        m_textArea->setTextCursor(cursor);
        m_textArea->ReplaceSelection(QString());
        QCOMPARE(m_textArea->document()->lastBlock().text(), QString());
    }
    QTRY_VERIFY(startsLinesAtWords(m_textArea->document()->firstBlock()));
    verifyWordBoundaries(m_textArea->document()->firstBlock());
    QCOMPARE(m_textArea->document()->firstBlock().text(), paragraph);
}

// A document that holds a long word is set aside while a file is read, and an ordinary one shown;
// each wraps its own way, and the first still does when it comes back.
void tst_LongWords::documentSetAsideKeepsItsWrapping()
{
    const QString paragraph = repeated(Words, 4000).trimmed();
    const QString withLongWord = paragraph + QChar::ParagraphSeparator + QString(300'000, QLatin1Char('x'));
    m_textArea->setDocumentText(withLongWord);
    QVERIFY(!startsLinesAtWords(m_textArea->document()->firstBlock()));

    EditBuffer::SetAsideDocument aside = m_textArea->setDocumentAside();
    m_textArea->setDocumentText(paragraph);
    verifyWordBoundaries(m_textArea->document()->firstBlock());

    m_textArea->restoreDocument(std::move(aside));
    QCOMPARE(m_textArea->rawText(), withLongWord);
    QVERIFY(!startsLinesAtWords(m_textArea->document()->firstBlock()));
    QVERIFY(lineStarts(m_textArea->document()->lastBlock()).size() > 100);
}

QTEST_MAIN(tst_LongWords)
#include "tst_longwords.moc"
