// SPDX-License-Identifier: MIT
// The text area's one stream of edits: each change told once with what made it and what it
// changed (undo and redo of replaced ranges as those ranges), through the documents that a load
// sets aside and brings back, and after the text area's own copy of the text has taken it in.
#include "DocumentText.h"
#include "EditBuffer.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

using Kind = TextChange::Kind;

// What a follower keeps of a change while it is told: the change, and the text it put in, which
// the change itself reads from the text area only then (the field hides that reading).
struct Told : TextChange {
    Told(const TextChange &change, bool inStep) : TextChange(change), addedText(change.addedText()), copyInStep(inStep)
    {
    }
    QString addedText;
    // Whether the text area's copy held the new text when the change was told.
    bool copyInStep = false;
};

QString copyText(const DocumentText::Snapshot &snapshot)
{
    QString text;
    for (qsizetype i = 0; i < snapshot.size(); ++i)
        text += snapshot.piece(i).text();
    return text;
}

} // namespace

class tst_EditStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingIsToldWithItsText();
    void undoAndRedoAreToldAsSuch();
    void replacedRangesAndTheirUndoAndRedo();
    void markupAroundALargeSelectionIsItsTwoPieces();
    void loadsAndDocumentSwaps();

private:
    void type(const QString &text);

    std::unique_ptr<EditBuffer> m_area;
    QList<Told> m_told;
};

void tst_EditStream::init()
{
    m_area = std::make_unique<EditBuffer>();
    m_told.clear();
    connect(m_area->editStream(), &EditStream::changed, this, [this](const TextChange &change) {
        const DocumentText *const copy = DocumentText::of(m_area->document());
        m_told.append(Told(change, copy->snapshot().isWhole() && copyText(copy->snapshot()) == m_area->rawText()));
    });
}

void tst_EditStream::cleanup()
{
    m_area.reset();
}

void tst_EditStream::type(const QString &text)
{
    QTest::keyClicks(m_area.get(), text);
}

void tst_EditStream::typingIsToldWithItsText()
{
    m_area->setDocumentText(QStringLiteral("one\r\ntwo"));
    m_told.clear();
    QTextCursor cursor = m_area->textCursor();
    cursor.setPosition(3);
    m_area->setTextCursor(cursor);
    type(QStringLiteral("x"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Typing);
    QCOMPARE(m_told[0].position, 3);
    QCOMPARE(m_told[0].removed, 0);
    QCOMPARE(m_told[0].added, 1);
    QCOMPARE(m_told[0].addedText, QStringLiteral("x"));
    QCOMPARE(m_told[0].length, 8);
    QVERIFY(m_told[0].replacements.isEmpty());
    QVERIFY(m_told[0].copyInStep);
    // At the end of the text, the document's own last paragraph end is not counted.
    cursor.movePosition(QTextCursor::End);
    m_area->setTextCursor(cursor);
    type(QStringLiteral("!"));
    QCOMPARE(m_told.last().position, 8);
    QCOMPARE(m_told.last().removed, 0);
    QCOMPARE(m_told.last().added, 1);
    QCOMPARE(m_told.last().length, 9);
}

void tst_EditStream::undoAndRedoAreToldAsSuch()
{
    type(QStringLiteral("abc"));
    QTest::keyClick(m_area.get(), Qt::Key_Return);
    type(QStringLiteral("def"));
    m_told.clear();
    m_area->undo();
    QVERIFY(!m_told.isEmpty());
    for (const Told &told : std::as_const(m_told)) {
        QCOMPARE(told.kind, Kind::Undo);
        QVERIFY(told.redoAvailable);
        QVERIFY(told.copyInStep);
    }
    const QString undone = m_area->rawText();
    m_told.clear();
    m_area->redo();
    QVERIFY(!m_told.isEmpty());
    QCOMPARE(m_told.last().kind, Kind::Redo);
    QVERIFY(!m_told.last().redoAvailable);
    QCOMPARE(m_area->rawText(), QStringLiteral("abc\u2029def"));
    m_area->undo();
    QCOMPARE(m_area->rawText(), undone);
    // A key after an undo is a change of its own, not a redo.
    m_told.clear();
    type(QStringLiteral("z"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Typing);
    QVERIFY(!m_told[0].redoAvailable);
}

// Far-apart ranges are told as themselves, with what each took away, and so are their undo and redo.
void tst_EditStream::replacedRangesAndTheirUndoAndRedo()
{
    m_area->setDocumentText(QStringLiteral("a cat\r\nand\r\nmore\r\nanother cat"));
    m_told.clear();
    m_area->replaceRanges({{2, 3, QStringLiteral("lion")}, {24, 3, QStringLiteral("dog")}});
    QCOMPARE(m_area->rawText(), QStringLiteral("a lion\u2029and\u2029more\u2029another dog"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Replace);
    QCOMPARE(m_told[0].position, 2);
    QCOMPARE(m_told[0].removed, 24);
    QCOMPARE(m_told[0].added, 25);
    const QList<TextReplacement> forward{{2, 3, QStringLiteral("lion")}, {24, 3, QStringLiteral("dog")}};
    QCOMPARE(m_told[0].replacements, forward);
    QCOMPARE(m_told[0].removedTexts, (QStringList{"cat", "cat"}));
    QVERIFY(m_told[0].copyInStep);

    m_told.clear();
    m_area->undo();
    QCOMPARE(m_area->rawText(), QStringLiteral("a cat\u2029and\u2029more\u2029another cat"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Undo);
    const QList<TextReplacement> backward{{2, 4, QStringLiteral("cat")}, {23, 3, QStringLiteral("cat")}};
    QCOMPARE(m_told[0].replacements, backward);
    QCOMPARE(m_told[0].removedTexts, (QStringList{"lion", "dog"}));

    m_told.clear();
    m_area->redo();
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Redo);
    QCOMPARE(m_told[0].replacements, forward);
    QCOMPARE(m_told[0].removedTexts, (QStringList{"cat", "cat"}));

    // Once another step is made the undone one is no longer known by its ranges.
    m_area->undo();
    type(QStringLiteral("x"));
    m_told.clear();
    m_area->undo();
    m_area->undo();
    QVERIFY(!m_told.isEmpty());
    QCOMPARE(m_told.last().kind, Kind::Undo);
}

void tst_EditStream::markupAroundALargeSelectionIsItsTwoPieces()
{
    const QString line = QStringLiteral("some words of a line\r\n");
    m_area->setDocumentText(line.repeated(400));
    QTextCursor cursor = m_area->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(6000, QTextCursor::KeepAnchor);
    m_area->setTextCursor(cursor);
    m_told.clear();
    m_area->ReplaceSelection(QStringLiteral("<b>") + m_area->SelectedText() + QStringLiteral("</b>"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Markup);
    const QList<TextReplacement> pieces{{5, 0, QStringLiteral("<b>")}, {6003, 0, QStringLiteral("</b>")}};
    QCOMPARE(m_told[0].replacements, pieces);
    QVERIFY(m_told[0].copyInStep);
}

void tst_EditStream::loadsAndDocumentSwaps()
{
    type(QStringLiteral("typed"));
    m_told.clear();
    m_area->setDocumentText(QStringLiteral("new\r\ntext"));
    QVERIFY(!m_told.isEmpty());
    QVERIFY(std::all_of(m_told.cbegin(), m_told.cend(), [](const Told &told) { return told.kind == Kind::Load; }));
    // What was known by the blocks of the former text goes.
    QVERIFY(std::any_of(m_told.cbegin(), m_told.cend(), [](const Told &told) { return told.wholeText; }));
    QCOMPARE(m_told.last().length, 8);

    // A document set aside and one shown meanwhile: each swap is told, and the changes of the one
    // shown, as the stream lasts through them.
    m_told.clear();
    EditBuffer::SetAsideDocument aside = m_area->setDocumentAside();
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Load);
    QVERIFY(m_told[0].documentReplaced);
    QCOMPARE(m_told[0].removed, 8);
    QCOMPARE(m_told[0].length, 0);
    m_told.clear();
    m_area->beginAppending();
    m_area->appendText(QStringLiteral("part"));
    m_area->endAppending();
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Load);
    QCOMPARE(m_told[0].addedText, QStringLiteral("part"));
    QVERIFY(m_told[0].copyInStep);
    m_told.clear();
    m_area->restoreDocument(std::move(aside));
    QCOMPARE(m_told.size(), 1);
    QVERIFY(m_told[0].documentReplaced);
    QCOMPARE(m_told[0].removed, 4);
    QCOMPARE(m_told[0].added, 8);
    m_told.clear();
    type(QStringLiteral("y"));
    QCOMPARE(m_told.size(), 1);
    QCOMPARE(m_told[0].kind, Kind::Typing);
    QVERIFY(m_told[0].copyInStep);
}

QTEST_MAIN(tst_EditStream)
#include "tst_editstream.moc"
