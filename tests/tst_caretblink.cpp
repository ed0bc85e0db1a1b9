// SPDX-License-Identifier: MIT
// The caret of the text area while nobody types: it blinks, except in a paragraph so long that
// every blink would analyse the whole paragraph again; there it stays lit and nothing is painted.
#include "EditBuffer.h"

#include <QApplication>
#include <QStyleHints>
#include <QTest>
#include <QTextCursor>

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

QTEST_MAIN(tst_CaretBlink)
#include "tst_caretblink.moc"
