// SPDX-License-Identifier: MIT
// Searching a whole document a slice at a time: the next and previous match from a place, going
// round once, across runs of many lines; the count and its limit; a change meanwhile.
#include "DocumentSearch.h"

#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// 4000 lines, about 60,000 characters: several runs. "needle" stands on lines 10, 2000 and 3990,
// and in a tag on line 3000.
QString article()
{
    // Each line ends with a newline, the last one too, so the document closes with one more, empty
    // block. Positions stay easy to work out: "Needle" begins at column 2 of its lines.
    QString text;
    for (int line = 0; line < 4000; ++line) {
        // The tag holds the word in small letters while the three plain lines have it with a
        // capital, so a search for "needle" with default options also proves that case is ignored.
        if (line == 3000)
            text += QStringLiteral("<link param=needle>");
        else
            text += line == 10 || line == 2000 || line == 3990 ? QStringLiteral("a Needle here") : QStringLiteral("plain words");
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

class tst_DocumentSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void find_data();
    void find();
    void countStopsAtTheLimit();
    void changeMeanwhileBeginsAgain();

private:
    // Where a line begins in the document.
    int lineStart(int line) const { return m_document.findBlockByNumber(line).position(); }
    // Filled anew by init() before each test and each data row, because
    // changeMeanwhileBeginsAgain() edits it.
    QTextDocument m_document;
};

void tst_DocumentSearch::init()
{
    m_document.setDocumentLayout(new QPlainTextDocumentLayout(&m_document)); // the document owns it
    m_document.setPlainText(article());
}

void tst_DocumentSearch::find_data()
{
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("skipMarkup");
    QTest::addColumn<int>("foundLine"); // -1: none
    QTest::addColumn<bool>("wrapped");

    QTest::newRow("next, same line") << 10 << 0 << true << false << 10 << false;
    QTest::newRow("next, far on") << 11 << 0 << true << false << 2000 << false;
    QTest::newRow("next, in a tag") << 2001 << 0 << true << false << 3000 << false;
    QTest::newRow("next, tag skipped") << 2001 << 0 << true << true << 3990 << false;
    QTest::newRow("next, round the end") << 3991 << 0 << true << false << 10 << true;
    QTest::newRow("next, after the match on its line") << 10 << 3 << true << false << 2000 << false;
    QTest::newRow("previous, far back") << 1999 << 0 << false << false << 10 << false;
    QTest::newRow("previous, round the start") << 5 << 0 << false << true << 3990 << true;
    // The match covers columns 2 to 7 and the caret is at column 5. A match that begins before the
    // caret is a previous one, even if it ends after it.
    QTest::newRow("previous, before the caret on its line") << 2000 << 5 << false << false << 2000 << false;
}

void tst_DocumentSearch::find()
{
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(bool, forward);
    QFETCH(bool, skipMarkup);
    QFETCH(int, foundLine);
    QFETCH(bool, wrapped);
    ArticleText::FindOptions options;
    options.skipMarkup = skipMarkup;
    DocumentSearch search;
    // The outer optional tells whether the callback has run, the inner one whether it was given a
    // match.
    std::optional<std::optional<DocumentSearch::Found>> result;
    search.findFrom(&m_document, QStringLiteral("needle"), options, lineStart(fromLine) + fromColumn,
                    forward ? DocumentSearch::Mode::Next : DocumentSearch::Mode::Previous,
                    [&](std::optional<DocumentSearch::Found> found) { result = found; });
    // QTRY_VERIFY keeps events running while it waits, so the search ends by itself here; the
    // other tests force it with finishNow().
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->has_value());
    const DocumentSearch::Found found = **result;
    QCOMPARE(m_document.findBlock(found.position).blockNumber(), foundLine);
    QCOMPARE(found.length, 6);
    QCOMPARE(found.wrapped, wrapped);
    QVERIFY(!search.isRunning());
}

void tst_DocumentSearch::countStopsAtTheLimit()
{
    DocumentSearch search;
    std::optional<DocumentSearch::Counted> counted;
    // The callback must have run by the time finishNow() returns, since the counted result is read
    // straight after it.
    search.count(&m_document, QStringLiteral("needle"), {}, [&](const DocumentSearch::Counted &c) { counted = c; });
    search.finishNow();
    QVERIFY(counted);
    // Default options do not skip markup, so the one in the tag counts along with the three in
    // plain lines.
    QCOMPARE(counted->count, 4);
    QVERIFY(!counted->moreThanLimit);
    QCOMPARE(counted->positions.at(1), lineStart(2000) + 2);
    counted.reset();
    // "words" stands on 3996 of the 4000 lines, so this holds only while CountLimit is below 3996.
    search.count(&m_document, QStringLiteral("words"), {}, [&](const DocumentSearch::Counted &c) { counted = c; });
    search.finishNow();
    QVERIFY(counted);
    QCOMPARE(counted->count, DocumentSearch::CountLimit);
    QVERIFY(counted->moreThanLimit);
    // Nothing found is an answer too.
    std::optional<std::optional<DocumentSearch::Found>> result;
    search.findFrom(&m_document, QStringLiteral("absent"), {}, 0, DocumentSearch::Mode::Next,
                    [&](std::optional<DocumentSearch::Found> found) { result = found; });
    search.finishNow();
    QVERIFY(result.has_value());
    QVERIFY(!result->has_value());
}

// The places found before a change would be wrong after it: the search begins again.
void tst_DocumentSearch::changeMeanwhileBeginsAgain()
{
    DocumentSearch search;
    std::optional<std::optional<DocumentSearch::Found>> result;
    search.findFrom(&m_document, QStringLiteral("needle"), {}, lineStart(11), DocumentSearch::Mode::Next,
                    [&](std::optional<DocumentSearch::Found> found) { result = found; });
    // The edit comes after findFrom() and before finishNow(), while the search is under way. It
    // adds no newline, so line numbers stay as they were.
    QTextCursor cursor(m_document.findBlockByNumber(100));
    cursor.insertText(QStringLiteral("a needle now"));
    search.finishNow();
    QVERIFY(result.has_value() && result->has_value());
    QCOMPARE(m_document.findBlock((*result)->position).blockNumber(), 100);
}

QTEST_MAIN(tst_DocumentSearch)
#include "tst_documentsearch.moc"
