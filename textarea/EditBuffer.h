// SPDX-License-Identifier: MIT
// The document's text area. It is the only holder of the document text, and commands change it
// only through ReplaceSelection.
#pragma once

#include "EditStream.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class LineNumberGutter;
class MarkupColouring;
class QAction;
class QPainter;

class EditBuffer : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit EditBuffer(QWidget *parent = nullptr);

    // The selected characters in document order, every line break as CR LF; empty when nothing
    // is selected.
    QString SelectedText() const;
    // Puts the text in place of the selection (at the caret when nothing is selected) and leaves
    // the caret after it with nothing selected. The text area's own undo does not take it back.
    void ReplaceSelection(const QString &text);

    // Puts the text in place of the whole text (New, Open); CR LF, a lone CR and a lone LF break
    // the line.
    void setDocumentText(const QString &text);
    // The whole text with its lines separated by U+2029, as the text area holds it, without the
    // copy that CR LF breaks would need; for Save.
    QString rawText() const;
    // The same for `length` characters from `position`.
    QString rawText(int position, int length) const;
    // Each in turn puts its text (lines separated by U+2029) in place of `removed` characters at
    // `position`, all as one step that the text area's undo takes back; the caret stands after
    // the last. With `ownStep`, a key typed next starts a step of its own rather than joining the
    // last insertion.
    using Replacement = TextReplacement;
    // Where the caret goes after replaceRanges(): after the last replacement, shown; or where it
    // stood, with the view, unless a replacement took its place (then after that one), and back
    // there again on the step's undo, and where the step left it on its redo.
    enum class Caret { AfterLast, Kept };
    void replaceRanges(const QList<Replacement> &replacements, Caret caret = Caret::AfterLast, bool ownStep = false);

    // The text area's undo and redo, which take back a step made with Caret::Kept to the caret and
    // view it had. They stand in for QPlainTextEdit's, which the keys and the context menu reach
    // here too.
    void undo();
    void redo();

    // Every change of the text, through the documents that loads swap in and out.
    EditStream *editStream() const { return m_stream; }

    // Whether the text holds a character that the text area keeps as a stand-in (see EditBuffer.cpp),
    // which it then reads back only through rawText().
    static bool needsStandIns(QStringView text);

    // Line breaks in any of the CR LF, lone CR and lone LF forms, as the text area holds them.
    static QString toBufferLineBreaks(const QString &text);

    // A long document goes in as its start (setDocumentText) and then the rest in parts at the
    // end. Between beginAppending() and endAppending() nothing is recorded for undo, and only
    // the parts that land on the screen cost a repaint.
    void beginAppending();
    // Appends the text at the end of the document; CR LF, a lone CR and a lone LF break the line.
    // The caret and the selection stay where they are, also at the end of what is in: keys typed
    // meanwhile land where the author put the caret, not at the end of each part.
    void appendText(const QString &text);
    void endAppending();
    bool isAppending() const { return m_appending; }
    // Whether the text was edited otherwise than by appending since beginAppending() (keys typed
    // while the rest went in), which the history does not hold.
    bool editedWhileAppending() const { return m_editedWhileAppending; }
    // A text of about that many lines is coming in: the line numbers take room for them from the
    // start, since each widening of the strip makes Qt lay out the whole text again (and keep a
    // layout for every line). Holds until the count of lines changes otherwise than by appending.
    void expectLines(int lines);

    // A document taken out of the text area whole: its text and undo history, the caret and the
    // place the view stood at.
    struct SetAsideDocument {
        std::unique_ptr<QTextDocument> document;
        QTextCursor cursor; // after the document, so that it lets go of it first
        int scrollPosition = 0;
        // How it wraps when wrapped: an unwrapped view keeps no such rule in the document.
        QTextOption::WrapMode wrapping = QTextOption::WrapAtWordBoundaryOrAnywhere;
    };
    // Shows a new, empty document in the text area and hands back the one it had; what goes in
    // meanwhile costs nothing of the old text, and the old one can still be put back.
    SetAsideDocument setDocumentAside();
    // Shows the document again as it was set aside; the one shown meanwhile is dropped.
    void restoreDocument(SetAsideDocument aside);

    // A paragraph this long costs a noticeable time to measure for the caret (see eventFilter()).
    static constexpr int LongParagraph = 4096;

    // What colours the markup of the blocks on the screen, and draws its other layers.
    MarkupColouring *markupColouring() const { return m_colouring; }
    // A layer's marks changed: the blocks on the screen are drawn again now, the others when shown.
    void redrawLayers();
    // A layer's marks changed in that block alone.
    void redrawBlock(const QTextBlock &block);

    // The items that the context menu shows above the text area's own, for the text at that place
    // in the document, made with that parent; the menu opens for the place clicked, or for the
    // caret when the keyboard opens it (the Menu key, Shift+F10), with its first item highlighted.
    using ContextMenuItems = std::function<QList<QAction *>(int position, QObject *parent)>;
    void setContextMenuItems(ContextMenuItems items) { m_contextMenuItems = std::move(items); }

    // A control of the same window from which the author works on the text (the find bar): while
    // the focus is in it, the selection is drawn as if the text area had the focus, since it is
    // what that control acts on and shows.
    void setSelectionShownFrom(QWidget *companion);

    // How the text is shown; none of it touches the document. All off until set.
    // The strip with the line numbers at the left.
    void setLineNumbersShown(bool shown);
    bool lineNumbersShown() const;
    LineNumberGutter *lineNumberGutter() const { return m_gutter; }
    // The caret's line (its whole block) on a faint tone of the palette's highlight, under the
    // text, the layers' marks and the selection.
    void setCurrentLineHighlighted(bool highlighted);
    bool currentLineHighlighted() const { return m_highlightCurrentLine; }
    static QColor currentLineColour(const QPalette &palette);
    // Off, each line stays one screen line and the view scrolls sideways.
    void setWordWrap(bool wrap);
    bool wordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    // The text's size in points, kept within TextZoom's limits; the desktop's to begin with. The
    // line numbers' strip keeps its width until the size has settled (see ZoomSettling).
    void setTextPointSize(qreal points);
    // How long after the last change of the text's size the strip of line numbers takes the width
    // of the new size.
    static constexpr int ZoomSettling = 500;
    // A text of more lines than this takes long enough to lay out again (tens of milliseconds) that
    // the strip keeps its width after a change of the size alone, until the text's width changes.
    static constexpr int LongText = 100000;
    qreal textPointSize() const { return font().pointSizeF(); }
    qreal normalPointSize() const { return m_normalPointSize; }

    // A block on the screen: its number from 0 and its bounds in the viewport.
    struct ShownBlock {
        QTextBlock block;
        int number = 0;
        QRectF bounds;
    };
    // The blocks that reach into the viewport's rows from top to bottom.
    QList<ShownBlock> shownBlocks(qreal top, qreal bottom) const;

signals:
    // Ctrl with the wheel over the text changed the text's size.
    void textSizeChangedByWheel(qreal points);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int LargeSelection = 4096;

    bool isEndShown() const;
    void paintText(const QRect &exposed);
    void paintBlock(QPainter &painter, const QTextBlock &block, const QRectF &bounds, QPointF offset, const QRect &clip,
                    const QAbstractTextDocumentLayout::PaintContext &context, bool caretDrawn, qreal textWidth);
    void paintWaves(const QRect &exposed);
    void paintCurrentLine(const QRect &exposed);
    // How closely the strip's width follows the last line's number in the text's size: exactly when
    // the text is laid out again anyway, otherwise only when the change is worth laying it out.
    enum class GutterFit { Exactly, WhenNeeded };
    int gutterWidth(GutterFit fit) const;
    void fitGutter();
    void setGutterWidth(int width);
    void lineCountChanged();
    void scrollGutter(const QRect &rect, int dy);
    void followCaretLine();
    void keepCaretBlockLayout();
    // The rule for wrapping that the document keeps while it is shown unwrapped or set aside.
    QTextOption::WrapMode wrappingOf(const QTextDocument *document) const;
    bool isCaretBlink(const QTimerEvent *event) const;

    // Everything that follows a document's changes, set up once for each document shown.
    void followDocument(QTextDocument *document);
    void documentChanged(QTextDocument *document, int from, int removed, int added);
    // Another document is shown.
    void documentShown(int formerLength);
    // Long words are broken anywhere, in the documents that hold one (see EditBuffer.cpp).
    void noteChangeForLongWords(QTextDocument *document, int from, int added);
    void checkLongWords();
    void setWrapping(QTextDocument *document, QTextOption::WrapMode mode);

    // The caret, the selection's anchor and the line at the top of the view.
    struct Place {
        int anchor = 0;
        int position = 0;
        int topBlock = 0;
        int topLineInBlock = 0;
    };
    Place place() const;
    void goTo(const Place &place);
    // A step made with Caret::Kept, known by the undo and redo steps that the document counts
    // after it and, once it has been undone, after its undo.
    using StepCounts = std::pair<int, int>;
    struct KeptStep {
        StepCounts done;
        std::optional<StepCounts> undone;
        Place before;
        Place after;
    };
    StepCounts stepCounts() const;
    std::optional<Place> placeAfterUndoOrRedo(bool undo) const;
    void forgetKeptStep() { m_keptStep.reset(); }

    void setSelectionDrawn(bool drawn);
    void followFocus();
    void forgetSelectedText();
    // Inserts at the cursor like QTextCursor::insertText, except for the characters that the
    // text area would take for its own separators (see EditBuffer.cpp).
    static void insertText(QTextCursor &cursor, const QString &text);
    // The text that starts at that position, with every stand-in given back as what was typed.
    QString withTypedCharacters(QString text, int position) const;

    mutable QString m_selected;
    mutable int m_selectedStart = -1;
    mutable int m_selectedEnd = -1;
    // The text area's inner control, which owns the caret and its blink timer.
    QObject *m_textControl = nullptr;
    QPointer<QWidget> m_selectionCompanion;
    std::optional<KeptStep> m_keptStep;
    MarkupColouring *const m_colouring;
    EditStream *const m_stream;
    ContextMenuItems m_contextMenuItems;
    // Whether the document shown still holds a long word, asked once its edits pause.
    QTimer m_longWordCheck;
    // Runs from a change of the text's size until it has settled.
    QTimer m_zoomSettling;
    LineNumberGutter *m_gutter = nullptr;
    bool m_highlightCurrentLine = false;
    // The block that the caret's line highlight is drawn for, and where it was last drawn.
    int m_caretBlock = -1;
    QRect m_highlighted;
    // At the start of the long block whose layout keeps its measurements (see keepCaretBlockLayout());
    // a cursor, which the document moves with its edits and lets go when it is destroyed.
    QTextCursor m_keptLayout;
    qreal m_normalPointSize = 0;
    int m_expectedLines = 0;
    // The digits that the strip was last fitted to.
    int m_gutterDigits = 0;
    // Counts the viewport's resizes, to tell whether one came in meanwhile.
    int m_viewportResizes = 0;
    bool m_appending = false;
    bool m_editedWhileAppending = false;
    // What the wheel has turned with Ctrl short of a whole step.
    int m_wheelAngle = 0;
};
