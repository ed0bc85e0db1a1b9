// SPDX-License-Identifier: MIT
// The document without a window: what it says through its signals, and what it asks and tells the
// user through FileDialogs, in the order in which a window would see them.
#include "Document.h"
#include "DocumentLoader.h"
#include "EditBuffer.h"
#include "FakeFileDialogs.h"
#include "SaveObserver.h"
#include "TestFiles.h"
#include "TextAreaText.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using TestFiles::readBytes;
using TestFiles::writeBytes;
using TextAreaText::documentText;

namespace {

// Notes what a follower of the saves is told.
class SaveNotes : public SaveObserver
{
public:
    // Keeps a reference to the caller's list, not a copy, so the notes of a save land between the
    // signals that the test records in the same list. The list must outlive this object.
    explicit SaveNotes(QStringList &events) : m_events(events) {}

    void settle() override {}
    // Latin-1 turns one byte into one character, so the bytes can be read back from the note: the
    // four bytes of "x\r\ny" give "writing: x\r\ny".
    void aboutToWrite(const QByteArray &bytes) override
    {
        m_events.append(QStringLiteral("writing: ") + QString::fromLatin1(bytes));
    }
    void written(const QString &fileName, const QByteArray &bytes, bool durable) override
    {
        // The ending ", durably" is there only when the flag is set, so a comparison of the whole
        // note checks the flag too.
        m_events.append(QStringLiteral("written: ") + fileName + QStringLiteral(": ") + QString::fromLatin1(bytes) +
                        (durable ? QStringLiteral(", durably") : QString()));
    }

private:
    QStringList &m_events;
};

} // namespace

class tst_Document : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openSaysWhatChanged_data();
    void openSaysWhatChanged();
    void saveAsSaysSavedAndNamesTheDocument();
    void undoingNewGivesNameAndTitleBack();
    void keysThatOnlyType_data();
    void keysThatOnlyType();
    void keysDuringALargeLoad_data();
    void keysDuringALargeLoad();

private:
    // `%1` in an expected event stands for the temporary folder.
    QStringList expected(const QStringList &events) const;
    // Joins the name to the folder without looking whether the file exists, so it serves for
    // missing files as well.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EditBuffer> m_textArea;
    std::unique_ptr<Document> m_document; // after the text area, so that it goes first
    // Borrowed: init() moves the object itself into the document. Use it only between init() and
    // cleanup().
    FakeFileDialogs *m_answers = nullptr;
    // One list for the signals and for the notes of the saves, since the tests compare their order
    // across both.
    QStringList m_events;
    // Declared after m_events, whose reference it takes, so the list is there before it and goes
    // after it.
    SaveNotes m_saveNotes{m_events};
};

// Qt Test calls this before each data row. It builds the folder, the text area, the scripted
// answers and the document in that order, then connects whatever is to be noted. The constructor
// of the document runs before the connections, so nothing it may emit is noted.
void tst_Document::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_textArea = std::make_unique<EditBuffer>();
    auto answers = std::make_unique<FakeFileDialogs>();
    // With this the save dialog's choice "b" becomes "b.txt", as the Save test expects.
    answers->addsDefaultExtension = true;
    answers->overwriteAnswer = FileDialogs::Answer::Yes;
    // The answer that the second Save in saveAsSaysSavedAndNamesTheDocument() runs into: No leaves
    // the other program's file alone.
    answers->changedOnDiskAnswer = FileDialogs::Answer::No;
    // The error texts then stand in `told` beside the dialogs, in the order in which they came.
    answers->keepErrors = true;
    // Taken before the move below, after which `answers` holds nothing.
    m_answers = answers.get();
    m_document = std::make_unique<Document>(m_textArea.get(), std::move(answers), QStringLiteral("Program"));
    // One test object serves for the whole run, so the list still holds what the previous row
    // noted.
    m_events.clear();
    // Makes a slot that puts a word before the signal's argument: note("title") called with
    // "a.txt" adds "title: a.txt". The inner lambda copies `what`, because it lives on in the
    // connection after this call has returned.
    const auto note = [this](const QString &what) {
        return [this, what](const QString &argument) { m_events.append(what + QStringLiteral(": ") + argument); };
    };
    connect(m_document.get(), &Document::captionChanged, this, note(QStringLiteral("caption")));
    connect(m_document.get(), &Document::titleChanged, this, note(QStringLiteral("title")));
    connect(m_document.get(), &Document::loadStarted, this, note(QStringLiteral("load started")));
    connect(m_document.get(), &Document::loaded, this, [this](const QByteArray &bytes) {
        m_events.append(QStringLiteral("loaded: ") + QString::fromLatin1(bytes));
    });
    connect(m_document.get(), &Document::loadFailed, this, [this] { m_events.append(QStringLiteral("load failed")); });
    // Registered by address. The observer is a member of the test object, so it is still there
    // when cleanup() destroys the document.
    m_document->addSaveObserver(&m_saveNotes);
    connect(m_document.get(), &Document::emptied, this, [this] { m_events.append(QStringLiteral("emptied")); });
}

// Takes down in the reverse order of init(): the document was given a plain pointer to the text
// area and so goes before it, and the folder goes last.
void tst_Document::cleanup()
{
    m_document.reset();
    m_textArea.reset();
    m_dir.reset();
}

// Fills the marker in copies and leaves the row's own list as it is. It uses replace() rather than
// arg(), which would warn about an event without a marker, such as "title: a.txt".
QStringList tst_Document::expected(const QStringList &events) const
{
    QStringList filled;
    for (const QString &event : events)
        filled.append(QString(event).replace(QStringLiteral("%1"), m_dir->path()));
    return filled;
}

void tst_Document::openSaysWhatChanged_data()
{
    // An empty name stands for a cancelled dialog.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("text");
    // The file holds a lone LF. The loaded signal hands on the bytes as they are in the file,
    // while the text area's text has CR LF. The title comes before the load, the caption after it.
    QTest::newRow("a file") << QStringLiteral("a.txt") << QStringList{QStringLiteral("open dialog")}
                            << QStringList{QStringLiteral("title: a.txt"), QStringLiteral("load started: %1/a.txt"),
                                           QStringLiteral("loaded: one\ntwo"),
                                           QStringLiteral("caption: VelloraDTP ;) - <%1/a.txt>")}
                            << QStringLiteral("one\r\ntwo");
    // The title names the file that could not be read; the rest is as it was.
    QTest::newRow("a missing file") << QStringLiteral("missing.txt")
                                    << QStringList{QStringLiteral("open dialog"),
                                                   QStringLiteral("Cannot open file %1/missing.txt")}
                                    << QStringList{QStringLiteral("title: missing.txt")} << QStringLiteral("before");
    QTest::newRow("cancelled") << QString() << QStringList{QStringLiteral("open dialog")} << QStringList{}
                               << QStringLiteral("before");
}

void tst_Document::openSaysWhatChanged()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, told);
    QFETCH(QStringList, events);
    QFETCH(QString, text);
    QVERIFY(writeBytes(path(QStringLiteral("a.txt")), "one\ntwo"));
    m_textArea->setDocumentText(QStringLiteral("before"));
    // An empty choice must stay empty: path() of an empty name would give the temporary folder
    // itself, which is a choice and not a cancel.
    m_answers->choices = {chosen.isEmpty() ? QString() : path(chosen)};

    m_document->open();
    QCOMPARE(m_answers->told, expected(told));
    QCOMPARE(m_events, expected(events));
    QCOMPARE(documentText(m_textArea.get()), text);
    // The document starts untitled, so its name stays empty unless the file was really read.
    QCOMPARE(m_document->fileName(), chosen == QLatin1String("a.txt") ? path(chosen) : QString());
}

void tst_Document::saveAsSaysSavedAndNamesTheDocument()
{
    m_textArea->setDocumentText(QStringLiteral("x\r\ny"));
    m_answers->choices = {path(QStringLiteral("b"))};

    // Untitled: Save asks for a name, and the default extension is added.
    m_document->save();
    QCOMPARE(m_answers->told, QStringList{QStringLiteral("save dialog")});
    // The caption comes last: the document takes its new name once the bytes are written.
    QCOMPARE(m_events,
             expected({QStringLiteral("writing: x\r\ny"), QStringLiteral("written: %1/b.txt: x\r\ny, durably"),
                       QStringLiteral("caption: VelloraDTP ;) - <%1/b.txt>")}));
    QCOMPARE(readBytes(path(QStringLiteral("b.txt"))), QByteArray("x\r\ny"));
    // Save As names the document and changes the caption, but the title stays the one that the
    // constructor was given.
    QCOMPARE(m_document->title(), QStringLiteral("Program"));

    // Another program's save since then is asked about, here answered No: nothing is written.
    QVERIFY(writeBytes(path(QStringLiteral("b.txt")), "theirs, longer"));
    // Only the events are cleared, not `told`. That is why the question is looked for at index 1
    // below, after the save dialog at index 0.
    m_events.clear();
    m_document->save();
    QCOMPARE(m_answers->told.size(), 2);
    QCOMPARE(m_answers->told.at(1), FileDialogs::changedOnDiskQuestion(path(QStringLiteral("b.txt"))));
    QVERIFY(m_events.isEmpty());
    QCOMPARE(readBytes(path(QStringLiteral("b.txt"))), QByteArray("theirs, longer"));
}

// New takes the name away as one step of the text area's undo history; Undo gives the name back,
// and the title that an Open which failed meanwhile had changed.
void tst_Document::undoingNewGivesNameAndTitleBack()
{
    QVERIFY(writeBytes(path(QStringLiteral("a.txt")), "text"));
    // Used up in order: the first open() gets a.txt, the second one the missing file.
    m_answers->choices = {path(QStringLiteral("a.txt")), path(QStringLiteral("missing.txt"))};
    m_document->open();
    m_events.clear();

    m_document->newDocument();
    // No title event here: New leaves the title at "a.txt" although the name is gone.
    QCOMPARE(m_events, (QStringList{QStringLiteral("caption: VelloraDTP ;) - <Untitled>"), QStringLiteral("emptied")}));
    m_document->open();
    QCOMPARE(m_document->title(), QStringLiteral("missing.txt"));
    m_events.clear();

    m_textArea->undo();
    QCOMPARE(documentText(m_textArea.get()), QStringLiteral("text"));
    // The title event is there because the failed Open had set "missing.txt". Undo brings back the
    // name and the title together with the text.
    QCOMPARE(m_events,
             expected({QStringLiteral("caption: VelloraDTP ;) - <%1/a.txt>"), QStringLiteral("title: a.txt")}));
    QCOMPARE(m_document->fileName(), path(QStringLiteral("a.txt")));
}

void tst_Document::keysThatOnlyType_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    // True when the key only types at the caret, so that a load may go on around it.
    QTest::addColumn<bool>("types");
    QTest::newRow("a letter") << int(Qt::Key_A) << int(Qt::NoModifier) << QStringLiteral("a") << true;
    QTest::newRow("a capital") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("A") << true;
    QTest::newRow("AltGr's character") << int(Qt::Key_E) << int(Qt::GroupSwitchModifier) << QStringLiteral("\u20ac")
                                       << true;
    QTest::newRow("keypad digit") << int(Qt::Key_5) << int(Qt::KeypadModifier) << QStringLiteral("5") << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << QStringLiteral("\b") << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << QString() << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << QStringLiteral("\r") << true;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << QString() << true;
    QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << QString() << true;
    // Ctrl+S carries a control character and Alt+F below a plain "f". Text in the event is
    // therefore not enough to make a key one that types; the modifiers count as well.
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << int(Qt::ControlModifier) << QStringLiteral("\x13") << false;
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << QStringLiteral("f") << false;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << QString() << false;
    QTest::newRow("an arrow") << int(Qt::Key_Right) << int(Qt::NoModifier) << QString() << false;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << QString() << false;
    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << QString() << false;
    // Escape also carries a control character, like Backspace and Enter above, yet it does not
    // type.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QStringLiteral("\x1b") << false;
}

void tst_Document::keysThatOnlyType()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, types);
    // The event is built by hand and given straight to the static function, so neither a window
    // nor a running load is needed.
    const QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(DocumentLoader::typesAtCaret(press), types);
}

void tst_Document::keysDuringALargeLoad_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stillLoading");
    QTest::addColumn<QString>("start"); // of the text once it is all in
    QTest::newRow("typed") << QStringLiteral("typed") << true << QStringLiteral("ab\u2029line 0 ");
    QTest::newRow("typed at the end of what is in") << QStringLiteral("at end") << true << QStringLiteral("line 0 ");
    QTest::newRow("a move completes the load") << QStringLiteral("move") << false << QStringLiteral("line 0 ");
    QTest::newRow("a chord completes the load") << QStringLiteral("chord") << false << QStringLiteral("line 0 ");
}

// Keys that only type go in at the caret while the rest still goes in; the rest comes after what
// was in, so the whole text is the file's with the keys where they were typed.
void tst_Document::keysDuringALargeLoad()
{
    QFETCH(QString, how);
    QFETCH(bool, stillLoading);
    QFETCH(QString, start);
    QByteArray bytes;
    // Three megabytes are enough for the load to be still running when openChosen() returns. The
    // numbered lines make a part that went in at the wrong place show up.
    for (int line = 0; bytes.size() < 3 * 1024 * 1024; ++line)
        bytes += "line " + QByteArray::number(line) + " of a large article\r\n";
    QVERIFY(TestFiles::writeBytes(path(QStringLiteral("large.txt")), bytes));
    QVERIFY(m_document->openChosen(path(QStringLiteral("large.txt"))));
    QVERIFY(m_document->isLoading());
    int inBefore = 0;
    if (how == QLatin1String("typed")) {
        QTest::keyClicks(m_textArea.get(), QStringLiteral("ab"));
        QTest::keyClick(m_textArea.get(), Qt::Key_Return);
    } else if (how == QLatin1String("at end")) {
        // The caret at the end of what is in stays there as the rest comes in after it.
        QTest::keyClick(m_textArea.get(), Qt::Key_A); // the file read whole: no more of it read
        QTest::keyClick(m_textArea.get(), Qt::Key_Backspace);
        m_textArea->moveCursor(QTextCursor::End);
        // The length of what is in so far, and so the place where "yz" must stand in the finished
        // text.
        inBefore = m_textArea->textCursor().position();
        QTest::keyClicks(m_textArea.get(), QStringLiteral("yz"));
    } else if (how == QLatin1String("move")) {
        QTest::keyClick(m_textArea.get(), Qt::Key_Down);
    } else {
        QTest::keyClick(m_textArea.get(), Qt::Key_End, Qt::ControlModifier);
    }
    // Looked at before the wait below, which would hide the difference: after it the load is over
    // in every row.
    QCOMPARE(m_document->isLoading(), stillLoading);
    QTRY_VERIFY(!m_document->isLoading());
    const QString text = m_textArea->rawText();
    QVERIFY2(text.startsWith(start), qPrintable(text.left(40)));
    // The raw text has one paragraph separator where the file has CR LF, so the expected text is
    // built in that form.
    QString expectedText =
        QString::fromLatin1(bytes).replace(QLatin1String("\r\n"), QString(QChar::ParagraphSeparator));
    if (how == QLatin1String("typed"))
        expectedText.prepend(QStringLiteral("ab\u2029"));
    if (how == QLatin1String("at end")) {
        expectedText.insert(inBefore, QStringLiteral("yz"));
        // The two typed characters moved the caret; the parts that came in behind it did not.
        QCOMPARE(m_textArea->textCursor().position(), inBefore + 2);
    }
    QCOMPARE(text.size(), expectedText.size());
    QVERIFY(text == expectedText);
    // The rows that keep loading are also the rows that typed something. The others only moved the
    // caret, and loading does not count as a change.
    QCOMPARE(m_textArea->document()->isModified(), stillLoading);
}

QTEST_MAIN(tst_Document)
#include "tst_document.moc"
