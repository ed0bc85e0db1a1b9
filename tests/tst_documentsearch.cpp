// SPDX-License-Identifier: MIT
// Searching a whole document off the event loop: the next and previous match from a place, going
// round once, across the pieces of the document's copy; the count and its limit; a change meanwhile.
#include "DocumentSearch.h"
#include "MatchesInText.h"

#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// 4000 lines, about 60,000 characters: several runs. "needle" stands on lines 10, 2000 and 3990,
// and in a tag on line 3000.
QString article()
{
    QString text;
    for (int line = 0; line < 4000; ++line) {
        // The tag holds "needle" in small letters and the other three lines "Needle" with a
        // capital, so a count of four also shows that default options ignore case.
        if (line == 3000)
            text += QStringLiteral("<link param=needle>");
        else
            text += line == 10 || line == 2000 || line == 3990 ? QStringLiteral("a Needle here") : QStringLiteral("plain words");
        // The last line gets its break too, so the document ends with an empty block, number 4000.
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
    void agreesWithALineByLineSearch();
    void foldsCaseAsQtDoes_data();
    void foldsCaseAsQtDoes();

private:
    // Where a line begins in the document.
    int lineStart(int line) const { return m_document.findBlockByNumber(line).position(); }
    // The search itself, on the calling thread.
    std::optional<DocumentSearch::Found> search(const QString &pattern, const ArticleText::FindOptions &options,
                                                int from, bool forward);
    QTextDocument m_document;
};

// Qt Test calls this before each test function and each data row, so text that one test inserts
// does not reach the next, though they share one document.
void tst_DocumentSearch::init()
{
    // The plain layout goes in before the text, so that the article is laid out by it; the layout
    // from the former call is deleted by the document.
    m_document.setDocumentLayout(new QPlainTextDocumentLayout(&m_document)); // the document owns it
    m_document.setPlainText(article());
}

// On the three plain lines the match begins at column 2, after "a ". A search forward takes a
// match that starts at or after the place, one backward a match that starts before it; the rows
// with a column lie on either side of that rule.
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
    // The caret at column 5 stands inside the match, which covers columns 2 to 7. Only its start
    // has to lie before the caret, so it is still the previous one.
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
    // The outer optional tells whether the callback has run, the inner one whether there was a
    // match. With one level, an answer of "none" would look like no answer yet.
    std::optional<std::optional<DocumentSearch::Found>> result;
    search.findFrom(&m_document, QStringLiteral("needle"), options, lineStart(fromLine) + fromColumn,
                    forward ? DocumentSearch::Mode::Next : DocumentSearch::Mode::Previous,
                    [&](std::optional<DocumentSearch::Found> found) { result = found; });
    // The answer arrives through the event loop, which this macro keeps running until the callback
    // has set the result or its time is up.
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
    search.count(&m_document, QStringLiteral("needle"), {}, [&](const DocumentSearch::Counted &c) { counted = c; });
    // Brings the answer before it returns, without the event loop, so the result can be checked on
    // the next line.
    search.finishNow();
    QVERIFY(counted);
    QCOMPARE(counted->count, 4);
    QVERIFY(!counted->moreThanLimit);
    QCOMPARE(counted->positions.at(1), lineStart(2000) + 2);
    counted.reset();
    // "words" stands on 3996 of the 4000 lines, and the checks hold only while the limit is below
    // that number.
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
    QTextCursor cursor(m_document.findBlockByNumber(100));
    cursor.insertText(QStringLiteral("a needle now"));
    search.finishNow();
    QVERIFY(result.has_value() && result->has_value());
    QCOMPARE(m_document.findBlock((*result)->position).blockNumber(), 100);
}

// From every place, across pieces of the document's copy and round its ends, the match found is
// the one that reading the lines one by one gives.
void tst_DocumentSearch::agreesWithALineByLineSearch()
{
    QVERIFY(!search(QString(), {}, 0, true));
    // Needles where the copy's pieces begin and end, and in a tag.
    QTextCursor cursor(&m_document);
    const DocumentText::Snapshot before = DocumentText::of(&m_document)->snapshot();
    QVERIFY(before.size() >= 3);
    // From the last piece to the first: each insertion moves only what follows it, so the starts
    // that the earlier snapshot gives for the pieces still to come stay right.
    for (qsizetype piece = before.size() - 1; piece > 0; --piece) {
        cursor.setPosition(int(before.start(piece)));
        cursor.insertText(QStringLiteral("needle at the start "));
        // One before the piece's start is just ahead of the line break that ends the piece before.
        // This insertion comes second, as it would shift the start used above.
        cursor.setPosition(int(before.start(piece)) - 1);
        cursor.insertText(QStringLiteral(" <b needle> at the end needle"));
    }
    // Line breaks stand here for the document's block separators, one character for one, so
    // positions in this string are positions in the document.
    const QString text = m_document.toPlainText();
    for (const bool skipMarkup : {false, true}) {
        ArticleText::FindOptions options;
        options.skipMarkup = skipMarkup;
        const QList<ArticleText::Match> all = MatchesInText::findInText(text, QStringLiteral("needle"), options);
        // Three pieces have two borders. With markup skipped each adds two matches, and with the
        // article's three plain ones that makes at least 7.
        QVERIFY(all.size() > 6);
        QList<int> places{0, int(text.size())};
        // In a run of 12-character lines, a step of 997 is 83 lines and one character, so the
        // starting column moves on by one each time.
        for (int from = 0; from < text.size(); from += 997)
            places.append(from);
        for (const ArticleText::Match &match : all)
            places += {match.start - 1, match.start, match.start + 1};
        for (const int from : std::as_const(places)) {
            const auto next = std::find_if(all.begin(), all.end(), [&](const auto &m) { return m.start >= from; });
            const auto previous = std::find_if(all.rbegin(), all.rend(), [&](const auto &m) { return m.start < from; });
            const auto found = search(QStringLiteral("needle"), options, from, true);
            const auto foundBefore = search(QStringLiteral("needle"), options, from, false);
            QVERIFY(found && foundBefore);
            // With no match at or after the place, the search goes round to the first of all;
            // backward, it goes round to the last.
            QCOMPARE(found->position, next == all.end() ? all.first().start : next->start);
            QCOMPARE(found->wrapped, next == all.end());
            QCOMPARE(foundBefore->position, previous == all.rend() ? all.last().start : previous->start);
            QCOMPARE(foundBefore->wrapped, previous == all.rend());
        }
    }
}

void tst_DocumentSearch::foldsCaseAsQtDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("capitals") << "one\nThe ZEPPELIN flew\nzeppelin" << "zePPelin";
    QTest::newRow("0x80-0xFF letters") << "caf\u00e9\nCAF\u00c9 au lait" << "caf\u00c9";
    // Both the micro sign and the small Greek mu fold to the same letter as the capital mu in the
    // pattern, so both lines match.
    QTest::newRow("micro sign and mu") << "5 \u00b5m\n5 \u03bcm" << "\u039cM";
    QTest::newRow("Kelvin sign") << "300 \u212a here" << "k here";
    QTest::newRow("long s") << "Congre\u017f\u017f" << "CONGRESS";
    QTest::newRow("one letter") << "a\nb A\na" << "A";
    // This letter takes two UTF-16 units, so a position counts it as two.
    QTest::newRow("beyond the BMP") << "x \U0001D400 \U0001D400" << "\U0001D400";
}

// The quick search for the places worth reading finds every match that Qt's comparison makes.
void tst_DocumentSearch::foldsCaseAsQtDoes()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    m_document.setPlainText(text);
    const QList<ArticleText::Match> all = MatchesInText::findInText(m_document.toPlainText(), pattern, {});
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(!all.isEmpty());
    for (const ArticleText::Match &match : all) {
        const auto found = search(pattern, {}, match.start, true);
        QVERIFY(found);
        QCOMPARE(found->position, match.start);
        // One past the start is the nearest place from which this match counts as a previous one.
        const auto before = search(pattern, {}, match.start + 1, false);
        QVERIFY(before);
        QCOMPARE(before->position, match.start);
    }
}

std::optional<DocumentSearch::Found> tst_DocumentSearch::search(const QString &pattern,
                                                                const ArticleText::FindOptions &options, int from,
                                                                bool forward)
{
    // Stays false, so the search runs to its end.
    const std::atomic<bool> stop = false;
    return DocumentSearch::find(DocumentText::of(&m_document)->snapshot(), pattern, options, from, forward, stop);
}

QTEST_MAIN(tst_DocumentSearch)
#include "tst_documentsearch.moc"
