// SPDX-License-Identifier: MIT
// The caret of the text area while nobody types: it blinks, except in a paragraph so long that
// every blink would analyse the whole paragraph again; there it stays lit and nothing is painted.
// And the caret's long paragraph keeps what its layout measured, so that a key typed there costs
// its layout alone; no other paragraph keeps it.
#include "EditBuffer.h"

#include <QApplication>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace {

// Exposes what the text area would paint: whether the caret is lit.
class ProbedBuffer : public EditBuffer
{
public:
    using EditBuffer::getPaintContext;
};

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class tst_CaretBlink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void idleCaret_data();
    void idleCaret();
    void keptMeasurements_data();
    void keptMeasurements();
};

void tst_CaretBlink::initTestCase()
{
    // A quick blink keeps the waits short; it stays apart from the triple-click time.
    QGuiApplication::styleHints()->setCursorFlashTime(240);
}

void tst_CaretBlink::idleCaret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("blinks");
    const QString longLine(EditBuffer::LongParagraph * 4, QLatin1Char('w'));
    QTest::newRow("short paragraph") << QStringLiteral("one\r\ntwo") << 0 << true;
    QTest::newRow("long paragraph") << longLine << 0 << false;
    QTest::newRow("caret at the end of a long paragraph") << longLine << int(longLine.size()) << false;
    QTest::newRow("short paragraph after a long one")
        << longLine + QStringLiteral("\r\nshort") << int(longLine.size()) + 3 << true;
}

void tst_CaretBlink::idleCaret()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(bool, blinks);
    const int blink = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    if (blink <= 0 || blink == QGuiApplication::styleHints()->mouseDoubleClickInterval())
        QSKIP("the platform's caret does not blink, or blinks at the pace of a triple click");

    ProbedBuffer buffer;
    buffer.resize(400, 300);
    buffer.setDocumentText(text);
    QTextCursor cursor = buffer.textCursor();
    cursor.setPosition(caret);
    buffer.setTextCursor(cursor);
    buffer.show();
    buffer.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&buffer));
    buffer.setFocus();
    QTRY_VERIFY(buffer.hasFocus());
    buffer.ensureCursorVisible();
    QTest::qWait(50);

    // A busy machine can deliver the paints of showing the window late, so a still caret is one
    // that leaves a whole window of three blinks unpainted in any of a few tries, while a blinking
    // caret paints in every one.
    PaintCounter counter;
    buffer.viewport()->installEventFilter(&counter);
    for (int attempt = 0; attempt < 5; ++attempt) {
        counter.paints = 0;
        QTest::qWait(blink * 3 + blink / 2);
        if (counter.paints == 0)
            break;
    }
    buffer.viewport()->removeEventFilter(&counter);
    QCOMPARE(counter.paints > 0, blinks);
    if (!blinks)
        QVERIFY(buffer.getPaintContext().cursorPosition >= 0);
}

void tst_CaretBlink::keptMeasurements_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("carets"); // placed in turn
    QTest::addColumn<QString>("typed");     // at each; \b: Backspace
    QTest::addColumn<QString>("expected");  // the text then, or empty when it is not compared
    QTest::addColumn<QList<int>>("kept");   // the blocks whose layouts keep their measurements
    const int length = EditBuffer::LongParagraph * 2;
    const QString longLine(length, QLatin1Char('w'));
    const QString almostLong(EditBuffer::LongParagraph - 2, QLatin1Char('w'));
    QTest::newRow("short paragraph") << QStringLiteral("one\r\ntwo") << QList<int>{0} << QString() << QString()
                                     << QList<int>{};
    QTest::newRow("long paragraph") << longLine << QList<int>{0} << QString() << QString() << QList<int>{0};
    QTest::newRow("key typed in a long paragraph")
        << longLine << QList<int>{length / 2} << QStringLiteral("ab")
        << longLine.left(length / 2) + QStringLiteral("ab") + longLine.mid(length / 2) << QList<int>{0};
    QTest::newRow("caret gone from a long paragraph to a short one")
        << longLine + QStringLiteral("\r\nshort") << QList<int>{0, length + 2} << QString() << QString()
        << QList<int>{};
    QTest::newRow("caret gone from one long paragraph to another")
        << longLine + QStringLiteral("\r\n") + longLine << QList<int>{0, length + 2} << QString() << QString()
        << QList<int>{1};
    QTest::newRow("caret back in the first long paragraph")
        << longLine + QStringLiteral("\r\n") + longLine << QList<int>{0, length + 2, 3} << QString() << QString()
        << QList<int>{0};
    QTest::newRow("paragraph made long by typing")
        << almostLong << QList<int>{int(almostLong.size())} << QStringLiteral("abc")
        << almostLong + QStringLiteral("abc") << QList<int>{0};
    QTest::newRow("long paragraph joined to a short one before it")
        << QStringLiteral("short\r\n") + longLine << QList<int>{6} << QStringLiteral("\b")
        << QStringLiteral("short") + longLine << QList<int>{0};
    QTest::newRow("long paragraph broken in two by a key")
        << longLine << QList<int>{length / 2} << QStringLiteral("\r")
        << longLine.left(length / 2) + QStringLiteral("\r\n") + longLine.mid(length / 2) << QList<int>{1};
    QTest::newRow("long paragraph broken into short ones")
        << longLine << QList<int>{length / 3, 2 * length / 3 + 1} << QStringLiteral("\r") << QString() << QList<int>{};
}

void tst_CaretBlink::keptMeasurements()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, carets);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(QList<int>, kept);

    EditBuffer buffer;
    buffer.resize(400, 300);
    buffer.setDocumentText(text);
    buffer.show();
    for (const int caret : std::as_const(carets)) {
        QTextCursor cursor = buffer.textCursor();
        cursor.setPosition(caret);
        buffer.setTextCursor(cursor);
        for (const QChar key : std::as_const(typed)) {
            if (key == QLatin1Char('\b'))
                QTest::keyClick(&buffer, Qt::Key_Backspace);
            else
                QTest::keyClicks(&buffer, QString(key));
        }
    }
    if (!expected.isEmpty()) {
        QString text = buffer.toPlainText();
        text.replace(QChar::LineFeed, QStringLiteral("\r\n"));
        QCOMPARE(text, expected);
    }
    QList<int> keeping;
    for (QTextBlock block = buffer.document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->cacheEnabled())
            keeping.append(block.blockNumber());
    }
    QCOMPARE(keeping, kept);
}

QTEST_MAIN(tst_CaretBlink)
#include "tst_caretblink.moc"
