// SPDX-License-Identifier: MIT
// The preview with real X11 keys and a real click (xdotool) under a window manager (openbox on
// Xvfb): F12 shows it with the focus left in the text, a word typed appears in it, a click on a
// table's cell puts the caret at that cell's tag, and Ctrl+P opens the print dialog that Esc
// closes, the text as it was.
#include "EditBuffer.h"
#include "MainWindow.h"
#include "PreviewPane.h"
#include "PreviewRendering.h"
#include "ProgramWindows.h"
#include "TextAreaText.h"
#include "X11Tools.h"

#include <QApplication>
#include <QPrintDialog>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>

using X11Tools::run;

// Each test gets new windows from init(). Typed text reaches the article first and the preview
// some time after it, so the two are waited for separately. A click goes the other way, from a
// place in the rendering to a caret position in the source text.
class tst_WmPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aWordTypedIsShownInThePreview();
    void aClickOnACellPutsTheCaretAtItsTag();
    void ctrlPOpensThePrintDialogAndEscClosesIt();

private:
    void press(const QString &keys);
    MainWindow *window() const { return m_windows->mainWindow(); }
    EditBuffer *area() const { return window()->textArea; }
    Preview::PreviewPane *pane() const { return window()->previewPane(); }
    // Empty while the pane has no rendering, so it can be polled from a QTRY_ macro at any time.
    QString shownText() const { return pane()->rendering() ? pane()->rendering()->document->toPlainText() : QString(); }

    std::unique_ptr<ProgramWindows> m_windows;
};

void tst_WmPreview::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Set once for the whole run, as no test here changes the layout.
    QVERIFY(X11Tools::setKeyboardLayout(QStringLiteral("gb")));
}

void tst_WmPreview::init()
{
    m_windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp")});
    m_windows->showMain();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    area()->setFocus();
    // The tests compare the focus without waiting after F12, so it has to have settled in the text
    // area first.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
}

void tst_WmPreview::cleanup()
{
    m_windows.reset();
}

void tst_WmPreview::press(const QString &keys)
{
    QVERIFY2(X11Tools::pressKeys(keys), qPrintable(keys));
}

void tst_WmPreview::aWordTypedIsShownInThePreview()
{
    press(QStringLiteral("F12"));
    QTRY_VERIFY(window()->isPreviewShown());
    // Not waited for: the focus must never have to come back from the preview, and the keys typed
    // next depend on it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
    press(QStringLiteral("S p r i n g space n e w s"));
    QTRY_COMPARE(TextAreaText::documentText(area()), QStringLiteral("Spring news"));
    QTRY_COMPARE(shownText(), QStringLiteral("Spring news"));
    press(QStringLiteral("F12"));
    QTRY_VERIFY(!window()->isPreviewShown());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
}

void tst_WmPreview::aClickOnACellPutsTheCaretAtItsTag()
{
    const QString table =
        QStringLiteral("<table width=300 border=1><row><cell width=150>Alpha<cell width=150>Beta</table>");
    area()->setDocumentText(QStringLiteral("<p>Before the table\r\n") + table);
    window()->setPreviewShown(true);
    // Both conditions matter: the click position is measured from the rendering, which must belong
    // to the text just set and already hold the cell.
    QTRY_VERIFY(pane()->isUpToDate() && shownText().contains(QStringLiteral("Beta")));
    QTextEdit *view = pane()->view();
    QTextCursor beta = view->document()->find(QStringLiteral("Beta"));
    QVERIFY(!beta.isNull());
    // Drops the selection and puts the cursor between "B" and "e", so that the click lands inside
    // the word and not on the cell's edge.
    beta.setPosition(beta.selectionStart() + 1);
    // cursorRect() is in the viewport's coordinates, so the viewport, not the view, maps it to the
    // screen position xdotool needs.
    const QPoint at = view->viewport()->mapToGlobal(view->cursorRect(beta).center());
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                            QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
    // The inner search finds the first tag at 31; the outer one starts at 32 and finds the second
    // at 52. The table is the text's second line, so the caret is expected in block 1 at position
    // 52.
    const int secondCell = int(table.indexOf(QStringLiteral("<cell"), table.indexOf(QStringLiteral("<cell")) + 1));
    QTRY_COMPARE(area()->textCursor().blockNumber(), 1);
    QTRY_COMPARE(area()->textCursor().positionInBlock(), secondCell);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
}

void tst_WmPreview::ctrlPOpensThePrintDialogAndEscClosesIt()
{
    area()->setDocumentText(QStringLiteral("<p>To print"));
    // The dialog runs its own loop: it is looked for, and closed, from within that loop.
    bool shown = false;
    // Started before the key is pressed, since the test's own lines may not run again until the
    // dialog has closed.
    QTimer watch;
    watch.setInterval(100);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (shown || !qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()))
            return;
        // Set before the wait below, which runs the event loop and lets this timer fire again; the
        // guard above then returns, and Esc is sent only once.
        shown = true;
        // The dialog counts as the active modal widget before the window manager has given it the
        // keyboard, and Esc goes to the window with the focus.
        QTest::qWait(300);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    });
    watch.start();
    press(QStringLiteral("ctrl+p"));
    QTRY_VERIFY_WITH_TIMEOUT(shown, 15000);
    // Seen is not yet closed: the focus and the text are checked only after the dialog has gone.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(area()));
    QCOMPARE(TextAreaText::documentText(area()), QStringLiteral("<p>To print"));
}

QTEST_MAIN(tst_WmPreview)
#include "wm_preview.moc"
