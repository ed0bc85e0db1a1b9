// SPDX-License-Identifier: MIT
// Articles that another program saved as UTF-8: which bytes count as such, and the text read again
// as UTF-8 from the 8-bit text that they show as, with the characters that the code page cannot
// hold placed where the author sees them.
#include "CodePage.h"
#include "Utf8Check.h"

#include <QTest>

using ArticleFile::Utf8Conversion;
using Outcome = ArticleFile::Utf8Conversion::Outcome;

// Registers the enum with Qt's meta-type system so that it can be a column of test data, stored by
// addColumn and read back by QFETCH. It has to come before the functions that use Outcome that
// way.
Q_DECLARE_METATYPE(Outcome)

class tst_Utf8Check : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows
    // for the slot named without that ending, so the two names must change together.
    void looksLikeUtf8_data();
    void looksLikeUtf8();
    void conversion_data();
    void conversion();
    void manyUnencodableAreCounted();
    void refusalNamesEachPlace();
    void everyPlaceAsShown();
};

void tst_Utf8Check::looksLikeUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("plain 8-bit with bytes 0x80 to 0xFF") << QByteArray("caf\xe9 na\xefve \x80 \x9f \xff end") << false;
    QTest::newRow("valid UTF-8 with accents") << QByteArray("caf\xc3\xa9\r\nna\xc3\xafve") << true;
    // One malformed sequence outweighs the valid ones: 0xE9 opens a three-byte sequence, but a
    // space follows it, so the whole text counts as 8-bit.
    QTest::newRow("UTF-8 with one stray 0xE9") << QByteArray("caf\xc3\xa9 and caf\xe9 again") << false;
    QTest::newRow("a stray 0xE9 at the very end") << QByteArray("caf\xc3\xa9 caf\xe9") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // ASCII is valid UTF-8 too, but it reads the same either way, so the answer is false: there
    // must be at least one byte above 0x7F.
    QTest::newRow("ASCII only") << QByteArray("<b>plain</b>\r\ntext\n") << false;
    QTest::newRow("a UTF-8 byte order mark") << QByteArray("\xef\xbb\xbfplain") << true;
    QTest::newRow("the byte order mark alone") << QByteArray("\xef\xbb\xbf") << true;
    QTest::newRow("four-byte character") << QByteArray("smile \xf0\x9f\x98\x80") << true;
    // 0xC0 0xAF would spell U+002F in two bytes where one is enough; UTF-8 forbids such longer
    // forms.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << false;
    // These three bytes would give U+D800, half of a UTF-16 surrogate pair and no character by
    // itself.
    QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80") << false;
    QTest::newRow("cut short at the end") << QByteArray("caf\xc3") << false;
    // The same two bytes are "Ã©" in Windows-1252. Bytes alone cannot settle which was meant, and
    // UTF-8 wins.
    QTest::newRow("an 8-bit pair that is UTF-8 by chance") << QByteArray("\xc3\xa9") << true;
}

void tst_Utf8Check::looksLikeUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QCOMPARE(ArticleFile::looksLikeUtf8(bytes), utf8);
}

// A row leaves firstPlace empty unless it expects Unencodable, and conversion() relies on that to
// decide whether to look at a place at all.
void tst_Utf8Check::conversion_data()
{
    QTest::addColumn<QByteArray>("file"); // the bytes as read; the text shows them one a character
    QTest::addColumn<QString>("typed");   // appended to the text shown before converting
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("converted");           // lines separated by U+2029
    QTest::addColumn<QList<qsizetype>>("firstPlace"); // line, column, offset of the first refused

    const QString sep(QChar::ParagraphSeparator);
    QTest::newRow("accents over two lines")
        << QByteArray("caf\xc3\xa9\r\nna\xc3\xafve") << QString() << Outcome::Converted
        << (QStringLiteral(u"café") + sep + QStringLiteral(u"naïve")) << QList<qsizetype>();
    QTest::newRow("lone LF breaks") << QByteArray("a\nb\xc3\xa9\n") << QString() << Outcome::Converted
                                    << (QStringLiteral("a") + sep + QStringLiteral(u"bé") + sep) << QList<qsizetype>();
    // The literal is split because a hex escape takes in every hex digit after it: joined up, the
    // letters of "caf" would become part of \xbf.
    QTest::newRow("the byte order mark goes")
        << QByteArray("\xef\xbb\xbf"
                      "caf\xc3\xa9")
        << QString() << Outcome::Converted << QStringLiteral(u"café") << QList<qsizetype>();
    // The euro sign is U+20AC, beyond Latin-1, yet Windows-1252 has the byte 0x80 for it, so it
    // converts.
    QTest::newRow("the euro sign has a byte") << QByteArray("5 \xe2\x82\xac") << QString() << Outcome::Converted
                                              << QStringLiteral(u"5 €") << QList<qsizetype>();
    QTest::newRow("an arrow has none") << QByteArray("ab\r\nxy\xe2\x86\x92z \xc3\xa9") << QString()
                                       << Outcome::Unencodable << QString() << QList<qsizetype>{2, 3, 5};
    // Places count the mark although the converted text drops it: three characters for the mark
    // and two for the accent put the next character at offset 5, column 6.
    QTest::newRow("after a byte order mark and an accent")
        << QByteArray("\xef\xbb\xbf\xc3\xa9\xf0\x9f\x98\x80") << QString() << Outcome::Unencodable << QString()
        << QList<qsizetype>{1, 6, 5};
    QTest::newRow("8-bit text") << QByteArray("caf\xe9") << QString() << Outcome::NotUtf8 << QString()
                                << QList<qsizetype>();
    // The typed letter stands for the single byte 0xE9, which spoils the UTF-8 before it.
    QTest::newRow("a stray byte typed after")
        << QByteArray("caf\xc3\xa9") << QStringLiteral(u"é") << Outcome::NotUtf8 << QString() << QList<qsizetype>();
    QTest::newRow("a character typed that no byte stands for")
        << QByteArray("caf\xc3\xa9") << QStringLiteral(u"→") << Outcome::NotUtf8 << QString() << QList<qsizetype>();
    QTest::newRow("ASCII is no UTF-8 to convert")
        << QByteArray("plain") << QString() << Outcome::NotUtf8 << QString() << QList<qsizetype>();
}

void tst_Utf8Check::conversion()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(Outcome, outcome);
    QFETCH(QString, converted);
    QFETCH(QList<qsizetype>, firstPlace);

    // The typed text is added after decoding, so it can hold characters that no file byte could
    // have produced, such as the arrow.
    const QString shown = ArticleFile::decodeArticleBytes(file) + typed;
    const Utf8Conversion conversion = ArticleFile::convertFromUtf8(shown);
    QCOMPARE(conversion.outcome, outcome);
    QCOMPARE(conversion.text, converted);
    if (outcome == Outcome::Converted) {
        // An ordinary article now: it saves as the code page's bytes.
        QVERIFY(!ArticleFile::encodeArticleText(conversion.text).unencodable);
    }
    if (firstPlace.isEmpty()) {
        QVERIFY(conversion.unencodable.isEmpty());
        return;
    }
    QVERIFY(!conversion.unencodable.isEmpty());
    const ArticleFile::UnencodableCharacter &first = conversion.unencodable.first();
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    QCOMPARE((QList<qsizetype>{first.line, first.column, first.offset}), firstPlace);
    // The place is where its bytes show now, one character a byte.
    const QString shownLines = QString(shown).replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    // Encodes the refused character as UTF-8 again and shows those bytes through the code page.
    // The result must equal what stands at the reported offset, which ties the place to the text
    // on screen.
    const QString ownBytes = ArticleFile::decodeArticleBytes(QString::fromUcs4(&first.character, 1).toUtf8());
    QCOMPARE(shownLines.mid(first.offset, ArticleFile::utf8Length(first.character)), ownBytes);
}

// The list of places stops at a limit while the count goes on. With 30 arrows the refusal must say
// 10 more, so 20 are listed.
void tst_Utf8Check::manyUnencodableAreCounted()
{
    QByteArray file = "caf\xc3\xa9 ";
    for (int i = 0; i < 30; ++i)
        file += "\xe2\x86\x92";
    const Utf8Conversion conversion = ArticleFile::convertFromUtf8(ArticleFile::decodeArticleBytes(file));
    QCOMPARE(conversion.outcome, Outcome::Unencodable);
    QCOMPARE(conversion.unencodable.size(), ArticleFile::MostUnencodableListed);
    QCOMPARE(conversion.unencodableCount, 30);
    // "caf", the accent's two characters and a space fill columns 1 to 6. The first arrow shows in
    // 7 to 9, so the second starts at 10.
    QCOMPARE(conversion.unencodable.at(1).column, 10);
    QVERIFY(ArticleFile::conversionRefusal(conversion).contains(QStringLiteral("; and 10 more.")));
}

// The left quotation mark before the last character has a byte in Windows-1252, so it is not
// named, but its three bytes still take up columns 4 to 6 and push the next character to column 7.
void tst_Utf8Check::refusalNamesEachPlace()
{
    const Utf8Conversion conversion =
        ArticleFile::convertFromUtf8(ArticleFile::decodeArticleBytes("\xe2\x86\x92\r\nok \xe2\x80\x9c\xe4\xb8\xad"));
    QCOMPARE(conversion.outcome, Outcome::Unencodable);
    QCOMPARE(
        ArticleFile::conversionRefusal(conversion),
        QStringLiteral(u"Windows-1252 cannot hold these characters of the UTF-8 text: \"→\" (U+2192) at line 1, "
                       u"column 1; \"中\" (U+4E2D) at line 2, column 7. Nothing was changed: replace them where the "
                       u"text shows them now, then convert again."));
}

// Each place is where the character's bytes show: a character outside the Basic Multilingual
// Plane shows as four, an accent as two, and a line break ends the line.
void tst_Utf8Check::everyPlaceAsShown()
{
    const QByteArray file = "\xf0\x9f\x98\x80 \xc3\xa9\xe4\xb8\xad\r\n\r\nab\xe2\x86\x92\xf0\x9f\x98\x80";
    const QString shown = ArticleFile::decodeArticleBytes(file);
    const Utf8Conversion conversion = ArticleFile::convertFromUtf8(shown);
    QList<QList<qsizetype>> places;
    for (const ArticleFile::UnencodableCharacter &character : conversion.unencodable)
        places.append({qsizetype(character.character), character.line, character.column, character.offset});
    // Each row is code point, line, column, offset. The first line fills offsets 0 to 9, and the
    // two breaks take 10 and 11, one each, so "ab" is at 12 and 13, the arrow at 14 and the last
    // character at 17, after the arrow's three.
    QCOMPARE(places,
             (QList<QList<qsizetype>>{{0x1F600, 1, 1, 0}, {0x4E2D, 1, 8, 7}, {0x2192, 3, 3, 14}, {0x1F600, 3, 6, 17}}));
    // Offsets count a line break as one character, so each CR LF pair has to shrink to one before
    // the text is indexed with them.
    const QString lines = QString(shown).replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    QCOMPARE(lines.mid(17, 4), ArticleFile::decodeArticleBytes("\xf0\x9f\x98\x80"));
}

// Supplies a main() that creates no application object, as these tests need no event loop. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_APPLESS_MAIN(tst_Utf8Check)
#include "tst_utf8check.moc"
