// SPDX-License-Identifier: MIT
#include "EditBuffer.h"

#include "DocumentText.h"
#include "LineNumberGutter.h"
#include "LongWords.h"
#include "MarkupColouring.h"
#include "TextZoom.h"

#include <QAbstractEventDispatcher>
#include <QAbstractUndoItem>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The desktop's own monospace font where it is truly fixed-pitch; some report proportional
// metrics (Noto Sans Mono does), so known fixed-pitch families come next.
QFont fixedPitchFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch())
        return font;
    for (const char *family : {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "FreeMono"}) {
        QFont candidate(QString::fromLatin1(family), font.pointSize());
        if (QFontInfo(candidate).fixedPitch())
            return candidate;
    }
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// The text area separates lines with U+2029; the document's line breaks are CR LF. One pass, since
// QString::replace() moves the rest of the text again for every batch of breaks it finds.
QString withCrLfBreaks(const QString &text)
{
    const qsizetype breaks = text.count(QChar::ParagraphSeparator);
    if (breaks == 0)
        return text;
    QString result;
    result.reserve(text.size() + breaks);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QChar::ParagraphSeparator); at >= 0;
         at = text.indexOf(QChar::ParagraphSeparator, from)) {
        result += QStringView(text).sliced(from, at - from);
        result += QLatin1String("\r\n");
        from = at + 1;
    }
    result += QStringView(text).sliced(from);
    return result;
}

// The text area's document takes U+FDD0 and U+FDD1, its own frame markers, for paragraph breaks
// when they are inserted, so a pasted one would be saved as a line break without a word. Each goes
// in as U+FFFD instead, marked with the character it stands for, and is given back as that
// character wherever the text is read, so that Save names it and a copy hands it on. A U+FFFD
// that is typed is marked as itself, so that every U+FFFD in the document says what it is.
constexpr char16_t StandIn = 0xFFFD;
constexpr int TypedCharacter = QTextFormat::UserProperty + 1;

bool isKeptAside(QChar character)
{
    return character.unicode() == 0xFDD0 || character.unicode() == 0xFDD1 || character.unicode() == StandIn;
}

// The text layout wraps at word boundaries and cuts a word only where it is wider than the line. To
// find that out it measures the whole rest of the word for every line that it breaks, so a word of n
// characters costs it n * n / (2 * the characters of a line): one line of 1.5 MB with no blank in
// it takes half a minute to lay out, and as long again at every key. Cut anywhere, such a line costs
// what any text of its length costs. The layout has one way of wrapping for the whole document, so
// a document that holds a word far longer than any real one (a minified or a binary file) is
// wrapped anywhere for as long as it holds one, and every other document at word boundaries.
constexpr QTextOption::WrapMode WordWrapping = QTextOption::WrapAtWordBoundaryOrAnywhere;
constexpr QTextOption::WrapMode LongWordWrapping = QTextOption::WrapAnywhere;

// Whether the text from `from` to `to` holds a long word. Only long blocks can, and of those the
// text is read a slice at a time, the slices overlapping by more than a long word, so that a block
// of megabytes is not copied whole for a word that its first slice shows.
bool holdsLongWord(const QTextDocument *document, int from, int to)
{
    constexpr int Slice = 64 * 1024;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        if (block.length() <= LongWords::Limit + 1)
            continue;
        const int end = qMin(to, block.position() + block.length() - 1);
        for (int start = qMax(from, block.position()); end - start > LongWords::Limit; start += Slice) {
            QTextCursor cursor(block);
            cursor.setPosition(start);
            cursor.setPosition(qMin(end, start + Slice + LongWords::Limit + 1), QTextCursor::KeepAnchor);
            if (LongWords::holdsLongWord(cursor.selectedText()))
                return true;
        }
    }
    return false;
}

} // namespace

// Three searches that Qt vectorises cost less than one look at every character.
bool EditBuffer::needsStandIns(QStringView text)
{
    return text.contains(QChar(0xFDD0)) || text.contains(QChar(0xFDD1)) || text.contains(QChar(StandIn));
}

EditBuffer::EditBuffer(QWidget *parent)
    : QPlainTextEdit(parent), m_colouring(new MarkupColouring(this)), m_stream(new EditStream(this))
{
    followDocument(document());
    m_colouring->setPalette(palette());
    m_colouring->setCaretPosition([this] { return textCursor().position(); });
    setObjectName(QStringLiteral("Memo1"));
    setFont(fixedPitchFont());
    m_normalPointSize = TextZoom::bounded(font().pointSizeF());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(WordWrapping);
    m_longWordCheck.setSingleShot(true);
    m_longWordCheck.setInterval(200);
    connect(&m_longWordCheck, &QTimer::timeout, this, &EditBuffer::checkLongWords);
    m_zoomSettling.setSingleShot(true);
    m_zoomSettling.setInterval(ZoomSettling);
    connect(&m_zoomSettling, &QTimer::timeout, this, &EditBuffer::fitGutter);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus; the text area is the only control of its window, so the focus stays here.
    setTabChangesFocus(true);
    setSelectionDrawn(false);
    for (QObject *child : children()) {
        if (child->inherits("QWidgetTextControl")) {
            m_textControl = child;
            m_textControl->installEventFilter(this);
        }
    }
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditBuffer::followCaretLine);
}

QString EditBuffer::toBufferLineBreaks(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

void EditBuffer::insertText(QTextCursor &cursor, const QString &text)
{
    if (!needsStandIns(text)) {
        cursor.insertText(text);
        return;
    }
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(TypedCharacter);
    cursor.beginEditBlock();
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isKeptAside(text.at(i)))
            continue;
        if (i > from)
            cursor.insertText(text.mid(from, i - from), plain);
        QTextCharFormat marked = plain;
        marked.setProperty(TypedCharacter, int(text.at(i).unicode()));
        cursor.insertText(QString(QChar(StandIn)), marked);
        from = i + 1;
    }
    if (from < text.size())
        cursor.insertText(text.mid(from), plain);
    cursor.endEditBlock();
}

QString EditBuffer::withTypedCharacters(QString text, int position) const
{
    if (!text.contains(QChar(StandIn)))
        return text;
    const int end = position + int(text.size());
    for (QTextBlock block = document()->findBlock(position); block.isValid() && block.position() < end;
         block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QVariant typed = fragment.charFormat().property(TypedCharacter);
            if (!typed.isValid())
                continue;
            const int from = qMax(fragment.position(), position);
            const int to = qMin(fragment.position() + fragment.length(), end);
            for (int at = from; at < to; ++at) {
                if (text.at(at - position) == QChar(StandIn))
                    text[at - position] = QChar(char16_t(typed.toInt()));
            }
        }
    }
    return text;
}

QString EditBuffer::SelectedText() const
{
    const QTextCursor cursor = textCursor();
    if (cursor.selectionStart() == m_selectedStart && cursor.selectionEnd() == m_selectedEnd)
        return m_selected;
    const QString text = withCrLfBreaks(withTypedCharacters(cursor.selectedText(), cursor.selectionStart()));
    // A command reads a large selection and then hands it back inside its markup; remembering it
    // until the text changes saves reading it a second time.
    if (text.size() >= LargeSelection) {
        m_selected = text;
        m_selectedStart = cursor.selectionStart();
        m_selectedEnd = cursor.selectionEnd();
    }
    return text;
}

void EditBuffer::forgetSelectedText()
{
    m_selected.clear();
    m_selectedStart = m_selectedEnd = -1;
}

void EditBuffer::ReplaceSelection(const QString &text)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Markup mostly keeps the selected text (around it or before it). For a large selection,
    // writing only the pieces on either side gives the same text without deleting and laying out
    // again every line of the selection.
    const QString selected = end - start >= LargeSelection ? SelectedText() : QString();
    const qsizetype keptAt = selected.isEmpty() ? -1 : text.indexOf(selected);
    if (keptAt >= 0) {
        const QString before = toBufferLineBreaks(text.left(keptAt));
        const QString after = toBufferLineBreaks(text.mid(keptAt + selected.size()));
        m_stream->beginChange(TextChange::Kind::Markup, {{{start, 0, before}, {end + int(before.size()), 0, after}}},
                              {QString(), QString()});
        cursor.beginEditBlock();
        cursor.setPosition(end);
        insertText(cursor, after);
        const int afterEnd = cursor.position();
        cursor.setPosition(start);
        insertText(cursor, before);
        cursor.setPosition(afterEnd + int(before.size()));
        cursor.endEditBlock();
    } else {
        m_stream->beginChange(TextChange::Kind::Markup);
        insertText(cursor, toBufferLineBreaks(text));
    }
    m_stream->endChange();
    setTextCursor(cursor);
    // The insertion must not be undoable; dropping the whole history here also keeps the area's
    // own undo from replaying earlier steps at positions that the insertion has moved.
    document()->clearUndoRedoStacks();
    forgetSelectedText();
    ensureCursorVisible();
}

QString EditBuffer::rawText() const
{
    return withTypedCharacters(document()->toRawText(), 0);
}

QString EditBuffer::rawText(int position, int length) const
{
    if (length <= 0)
        return QString();
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    return withTypedCharacters(cursor.selectedText(), position);
}

namespace {
// Closes a step of the undo history: it does nothing, but nothing typed after it joins the step.
class StepEnd : public QAbstractUndoItem
{
public:
    void undo() override {}
    void redo() override {}
};
} // namespace

void EditBuffer::replaceRanges(const QList<Replacement> &replacements, Caret caret, bool ownStep)
{
    const Place before = place();
    QTextCursor cursor(document());
    // What each replacement takes away, for the stream to tell. The document tells of the change
    // only when the step ends.
    QStringList removed;
    removed.reserve(replacements.size());
    // Where the caret and the anchor stand after the replacements before them; one that stood in
    // a replaced stretch goes after what replaced it.
    int anchor = before.anchor;
    int position = before.position;
    int shift = 0;
    bool anchorPlaced = false;
    bool positionPlaced = false;
    const auto follow = [&shift](int original, bool &placed, int &moved, const Replacement &replacement) {
        if (placed)
            return;
        const int start = replacement.position - shift; // in the text before the step
        if (original < start) {
            moved = original + shift;
            placed = true;
        } else if (original < start + replacement.removed || (replacement.removed == 0 && original == start)) {
            moved = replacement.position + int(replacement.text.size());
            placed = true;
        }
    };
    cursor.beginEditBlock();
    for (const Replacement &replacement : replacements) {
        if (caret == Caret::Kept) {
            follow(before.anchor, anchorPlaced, anchor, replacement);
            follow(before.position, positionPlaced, position, replacement);
        }
        removed.append(rawText(replacement.position, replacement.removed));
        cursor.setPosition(replacement.position);
        cursor.setPosition(replacement.position + replacement.removed, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        insertText(cursor, replacement.text);
        shift += int(replacement.text.size()) - replacement.removed;
    }
    m_stream->beginChange(TextChange::Kind::Replace, replacements, std::move(removed));
    cursor.endEditBlock();
    m_stream->endChange();
    if (ownStep) {
        // The text area merges a key typed next with the step's last insertion, and one undo would
        // take both: a step of its own that does nothing ends the step.
        QTextCursor end(document());
        end.joinPreviousEditBlock();
        document()->appendUndoItem(new StepEnd); // the document takes it over
        end.endEditBlock();
        m_stream->stepEnded();
    }
    if (caret == Caret::AfterLast) {
        forgetKeptStep();
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    Place after = before;
    after.anchor = anchorPlaced ? anchor : before.anchor + shift;
    after.position = positionPlaced ? position : before.position + shift;
    if ((after.anchor == after.position) != (before.anchor == before.position) || anchorPlaced != positionPlaced)
        after.anchor = after.position;
    goTo(after);
    m_keptStep = KeptStep{stepCounts(), std::nullopt, before, after};
}

EditBuffer::Place EditBuffer::place() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock top = firstVisibleBlock();
    const int topLine = verticalScrollBar()->value();
    return Place{cursor.anchor(), cursor.position(), top.blockNumber(), qMax(0, topLine - top.firstLineNumber())};
}

// The line that stood at the top stands there again, though lines above it may have been wrapped
// anew.
void EditBuffer::goTo(const Place &place)
{
    QTextCursor cursor(document());
    const int end = document()->characterCount() - 1;
    cursor.setPosition(qBound(0, place.anchor, end));
    cursor.setPosition(qBound(0, place.position, end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    const QTextBlock top = document()->findBlockByNumber(place.topBlock);
    if (top.isValid())
        verticalScrollBar()->setValue(top.firstLineNumber() + place.topLineInBlock);
}

EditBuffer::StepCounts EditBuffer::stepCounts() const
{
    return {document()->availableUndoSteps(), document()->availableRedoSteps()};
}

std::optional<EditBuffer::Place> EditBuffer::placeAfterUndoOrRedo(bool undo) const
{
    if (!m_keptStep)
        return std::nullopt;
    const StepCounts counts = stepCounts();
    if (undo && counts == m_keptStep->done)
        return m_keptStep->before;
    if (!undo && counts == m_keptStep->undone)
        return m_keptStep->after;
    return std::nullopt;
}

void EditBuffer::undo()
{
    const std::optional<Place> kept = placeAfterUndoOrRedo(true);
    QPlainTextEdit::undo();
    if (kept) {
        m_keptStep->undone = stepCounts();
        goTo(*kept);
    }
}

void EditBuffer::redo()
{
    const std::optional<Place> kept = placeAfterUndoOrRedo(false);
    QPlainTextEdit::redo();
    if (kept)
        goTo(*kept);
}

void EditBuffer::setDocumentText(const QString &text)
{
    forgetKeptStep();
    m_expectedLines = 0;
    // The document takes CR LF, a lone CR and a lone LF each for one line break by itself, so a
    // large text goes in without a converted copy.
    m_stream->beginChange(TextChange::Kind::Load);
    if (!needsStandIns(text)) {
        setPlainText(text);
        m_stream->endChange();
        return;
    }
    setPlainText(QString());
    QTextCursor cursor(document());
    document()->setUndoRedoEnabled(false);
    insertText(cursor, toBufferLineBreaks(text));
    document()->setUndoRedoEnabled(true);
    m_stream->endChange();
    setTextCursor(QTextCursor(document()));
}

EditBuffer::SetAsideDocument EditBuffer::setDocumentAside()
{
    QTextDocument *const current = document();
    // Owned where the text area's own document is, so that the text area drops it when it is
    // replaced in turn.
    auto *fresh = new QTextDocument(current->parent());
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(current->defaultFont());
    fresh->setDocumentMargin(current->documentMargin());
    QTextOption option = current->defaultTextOption();
    option.setWrapMode(WordWrapping);
    fresh->setDefaultTextOption(option);
    SetAsideDocument aside;
    aside.cursor = textCursor();
    aside.scrollPosition = verticalScrollBar()->value();
    aside.wrapping = wordWrapMode();
    current->setParent(nullptr);
    aside.document.reset(current);
    // A set-aside document keeps these connections, for when it comes back.
    followDocument(fresh);
    const int formerLength = current->characterCount() - 1;
    setDocument(fresh);
    // The document shown takes the text area's way of wrapping, which may be the one set aside.
    setWrapping(fresh, WordWrapping);
    forgetSelectedText();
    forgetKeptStep();
    documentShown(formerLength);
    return aside;
}

void EditBuffer::restoreDocument(SetAsideDocument aside)
{
    if (!aside.document)
        return;
    QTextDocument *const restored = aside.document.release();
    restored->setParent(document()->parent());
    // The document shown takes the text area's way of wrapping: a long word that was wrapped anywhere
    // must not be laid out at word boundaries even once. Only the start of a file can have gone
    // into the one that is dropped, and that is quick to lay out again.
    const QTextOption::WrapMode kept = restored->defaultTextOption().wrapMode();
    setWrapping(document(), kept == QTextOption::NoWrap ? aside.wrapping : kept);
    const int formerLength = document()->characterCount() - 1;
    setDocument(restored);
    forgetSelectedText();
    setTextCursor(aside.cursor);
    verticalScrollBar()->setValue(aside.scrollPosition);
    forgetKeptStep();
    documentShown(formerLength);
}

void EditBuffer::followDocument(QTextDocument *document)
{
    // First among the document's followers: the way of wrapping is settled before any other looks at
    // a change.
    connect(document, &QTextDocument::contentsChange, this,
            [this, document](int from, int, int added) { noteChangeForLongWords(document, from, added); });
    // The copy that searches and the word count read follows the document from its first change,
    // before the stream tells anyone of it.
    DocumentText::of(document);
    m_colouring->watch(document);
    m_stream->follow(document);
    connect(document, &QTextDocument::contentsChange, this,
            [this, document](int from, int removed, int added) { documentChanged(document, from, removed, added); });
    // A new step of the history: the place kept for the undo of a Replace All is no longer the one
    // the next undo reaches.
    connect(document, &QTextDocument::undoCommandAdded, this, &EditBuffer::forgetKeptStep);
}

// The text area's own state follows the change first (its copy of the text has already), and then
// the stream tells it, so that no follower depends on another.
void EditBuffer::documentChanged(QTextDocument *document, int from, int removed, int added)
{
    forgetSelectedText();
    if (document != this->document()) {
        m_colouring->documentChanged(document, from, added, TextChange());
        return;
    }
    keepCaretBlockLayout();
    const TextChange change = m_stream->interpret(document, from, removed, added);
    if (m_appending && change.kind != TextChange::Kind::Load)
        m_editedWhileAppending = true;
    m_colouring->documentChanged(document, from, added, change);
    m_stream->tell(change);
}

void EditBuffer::documentShown(int formerLength)
{
    m_expectedLines = 0;
    fitGutter();
    m_stream->documentShown(formerLength);
}

// The document tells of a change before it lays out the blocks changed, so a long word that comes
// in is laid out cut anywhere from the start. Only a long word through the change can be new, and
// only near it. That the last one has gone takes reading all the long blocks, which waits for a
// pause in the edits, except when the whole text is new: a file opened is laid out once, the way
// it stays.
void EditBuffer::noteChangeForLongWords(QTextDocument *document, int from, int added)
{
    const int length = document->characterCount();
    const bool whole = from == 0 && added >= length - 1;
    const QTextOption::WrapMode wrapping = wrappingOf(document);
    // A document set aside while the view was unwrapped has lost its rule; it is settled when shown.
    if (wrapping == QTextOption::NoWrap)
        return;
    if (wrapping == LongWordWrapping && !whole) {
        if (document == this->document())
            m_longWordCheck.start();
        return;
    }
    const int start = whole ? 0 : qMax(0, from - LongWords::Limit - 1);
    const int end = whole ? length : qMin(length, from + added + LongWords::Limit + 1);
    setWrapping(document, holdsLongWord(document, start, end) ? LongWordWrapping : WordWrapping);
}

// The text area keeps its own way of wrapping and gives it to every document that it shows, so the
// way of the document shown changes through the text area. Either lays the whole document out again.
void EditBuffer::setWrapping(QTextDocument *document, QTextOption::WrapMode mode)
{
    if (document == this->document()) {
        setWordWrapMode(mode);
        return;
    }
    QTextOption option = document->defaultTextOption();
    if (option.wrapMode() == mode)
        return;
    option.setWrapMode(mode);
    document->setDefaultTextOption(option);
}

// The text area keeps the rule of the document shown, which an unwrapped view does not give it.
QTextOption::WrapMode EditBuffer::wrappingOf(const QTextDocument *document) const
{
    return document == this->document() ? wordWrapMode() : document->defaultTextOption().wrapMode();
}

void EditBuffer::checkLongWords()
{
    QTextDocument *const shown = document();
    if (wrappingOf(shown) == LongWordWrapping && !holdsLongWord(shown, 0, shown->characterCount()))
        setWrapping(shown, WordWrapping);
}

void EditBuffer::redrawLayers()
{
    m_colouring->layersChanged();
    viewport()->update();
}

void EditBuffer::redrawBlock(const QTextBlock &block)
{
    m_colouring->recolour(block);
    viewport()->update();
}

void EditBuffer::contextMenuEvent(QContextMenuEvent *event)
{
    const bool fromKeyboard = event->reason() != QContextMenuEvent::Mouse;
    // The event comes from the viewport for a click, and from the area itself for a key.
    const QPoint clicked = fromKeyboard ? cursorRect().center() : event->pos();
    const int position = fromKeyboard ? textCursor().position() : cursorForPosition(clicked).position();
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(clicked));
    // Ctrl+A is the article header's chord, so Select All shows no key here, as in the Edit menu.
    if (QAction *selectAll = menu->findChild<QAction *>(QStringLiteral("select-all"))) {
        selectAll->setText(selectAll->text().section(QLatin1Char('\t'), 0, 0));
        selectAll->setShortcut(QKeySequence());
    }
    for (const auto &[name, step] :
         {std::pair{"edit-undo", &EditBuffer::undo}, std::pair{"edit-redo", &EditBuffer::redo}}) {
        if (QAction *action = menu->findChild<QAction *>(QString::fromLatin1(name))) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, step);
        }
    }
    if (m_contextMenuItems) {
        const QList<QAction *> items = m_contextMenuItems(position, menu.get());
        if (!items.isEmpty()) {
            QAction *const first = menu->actions().value(0);
            menu->insertActions(first, items);
            menu->insertSeparator(first);
        }
    }
    if (fromKeyboard) {
        // Enter takes the first item, the first suggestion where there is one.
        const QList<QAction *> actions = menu->actions();
        const auto firstEnabled = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
            return action->isEnabled() && !action->isSeparator() && action->isVisible();
        });
        if (firstEnabled != actions.cend())
            menu->setActiveAction(*firstEnabled);
        menu->exec(viewport()->mapToGlobal(cursorRect().bottomLeft()));
    } else {
        menu->exec(event->globalPos());
    }
    event->accept();
}

void EditBuffer::beginAppending()
{
    document()->setUndoRedoEnabled(false);
    m_appending = true;
    m_editedWhileAppending = false;
    // Otherwise the text area sizes its scroll bar after every part by laying out the last
    // screenful of the text, and a long line that stands at the end for a moment is laid out once
    // more for that alone. Until the end the scroll range goes by lines, which costs nothing.
    setCenterOnScroll(true);
}

void EditBuffer::appendText(const QString &text)
{
    // The document layout asks for the whole area to be painted again whenever lines are added,
    // also far below the screen; that paint would cost more than the part itself.
    QWidget *const area = viewport();
    const bool unseen = area->isVisible() && area->updatesEnabled() && !isEndShown();
    if (unseen)
        area->setAttribute(Qt::WA_UpdatesDisabled, true);
    // A caret at the end would move on with every part.
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    const int end = document()->characterCount() - 1;
    const bool caretAtEnd = position == end || anchor == end;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    m_stream->beginChange(TextChange::Kind::Load);
    insertText(cursor, text);
    m_stream->endChange();
    if (caretAtEnd) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    if (unseen)
        area->setAttribute(Qt::WA_UpdatesDisabled, false);
}

void EditBuffer::expectLines(int lines)
{
    m_expectedLines = lines;
    fitGutter();
}

void EditBuffer::endAppending()
{
    m_appending = false;
    setCenterOnScroll(false);
    document()->setUndoRedoEnabled(true);
}

// Whether the end of the document lies on the screen; measures only the blocks on the screen.
bool EditBuffer::isEndShown() const
{
    const qreal bottom = viewport()->height();
    qreal top = contentOffset().y();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (top > bottom)
            return false;
        if (!block.next().isValid())
            return true;
        top += blockBoundingRect(block).height();
    }
    return true;
}

// The caret blinks by a timer of the inner control. At every blink the control measures where the
// caret stands and the paint draws it; the text layout keeps no shaping data between paints, so
// each of the two analyses the caret's whole paragraph again (its script runs and the break
// properties of every character) and allocates glyph space for all of it. In a paragraph of some
// megabytes that keeps a core busy while nobody types. There the caret stays lit instead: a blink
// that would hide it is dropped, and one that would show it again is let through.
bool EditBuffer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textControl && event->type() == QEvent::Timer && textCursor().block().length() > LongParagraph &&
        getPaintContext().cursorPosition >= 0 && isCaretBlink(static_cast<const QTimerEvent *>(event)))
        return true;
    return QPlainTextEdit::eventFilter(watched, event);
}

// The control runs one other timer, which ends the time for a triple click; the two are told apart
// by their intervals, and not at all when these are equal.
bool EditBuffer::isCaretBlink(const QTimerEvent *event) const
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const int blinkInterval = hints->cursorFlashTime() / 2;
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
    if (blinkInterval == hints->mouseDoubleClickInterval() || !dispatcher)
        return false;
    for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(m_textControl)) {
        if (timer.timerId == event->timerId())
            return timer.interval == blinkInterval;
    }
    return false;
}

// The markup is coloured as it comes on the screen, just before it is drawn, so that what is
// appended or lies below costs nothing.
void EditBuffer::paintEvent(QPaintEvent *event)
{
    const bool longBlocksWait =
        m_colouring->colourBlocks(firstVisibleBlock(), contentOffset().y(), viewport()->height());
    if (m_highlightCurrentLine)
        paintCurrentLine(event->rect());
    paintText(event->rect());
    paintWaves(event->rect());
    if (longBlocksWait) {
        QTimer::singleShot(0, this, [this] {
            m_colouring->colourLongBlocksNext();
            viewport()->update();
        });
    }
}

// The text area's own drawing of the text, with each block's colours and layers' marks, which the
// block keeps beside its layout rather than in it (the layout would have to lay the block out again
// for each change of them). A block that shows no selection is drawn by the colouring itself, each
// glyph once; one that does is drawn by its layout, which takes the colours, then the selection
// over them, as stretches to draw over its text.
void EditBuffer::paintText(const QRect &exposed)
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    QPointF offset = contentOffset();
    const qreal textWidth = document()->documentLayout()->documentSize().width();
    // A wavy underline's wave starts where the text does.
    painter.setBrushOrigin(offset);
    // A selection of whole lines ends at the right of the widest line, or of the area.
    QRect clip = exposed;
    clip.setRight(qMin(clip.right(), int(offset.x() + qMax(qreal(area.width()), textWidth) -
                                         document()->documentMargin() + cursorWidth())));
    painter.setClipRect(clip);
    if (!placeholderText().isEmpty() && document()->isEmpty()) {
        painter.save();
        painter.setPen(palette().placeholderText().color());
        painter.setClipRect(exposed);
        const qreal margin = document()->documentMargin();
        painter.drawText(QRectF(area).adjusted(margin, margin, 0, 0), Qt::AlignTop | Qt::TextWordWrap,
                         placeholderText());
        painter.restore();
    }
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    painter.setPen(context.palette.text().color());
    const bool caretDrawn = !isReadOnly() || textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
    QTextBlock block = firstVisibleBlock();
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = blockBoundingRect(block).translated(offset);
        if (block.isVisible() && bounds.bottom() >= clip.top() && bounds.top() <= clip.bottom())
            paintBlock(painter, block, bounds, offset, clip, context, caretDrawn, textWidth);
        offset.ry() += bounds.height();
        if (offset.y() > area.height())
            break;
    }
    if (backgroundVisible() && !block.isValid() && offset.y() <= clip.bottom() &&
        (centerOnScroll() || verticalScrollBar()->maximum() == verticalScrollBar()->minimum()))
        painter.fillRect(QRect(QPoint(clip.left(), int(offset.y())), clip.bottomRight()), palette().window());
}

void EditBuffer::paintBlock(QPainter &painter, const QTextBlock &block, const QRectF &bounds, QPointF offset,
                            const QRect &clip, const QAbstractTextDocumentLayout::PaintContext &context,
                            bool caretDrawn, qreal textWidth)
{
    QTextLayout *const layout = block.layout();
    const int position = block.position();
    const int length = block.length();
    const QBrush background = block.blockFormat().background();
    if (background != Qt::NoBrush) {
        QRectF filled = bounds;
        filled.setWidth(qMax(bounds.width(), textWidth));
        painter.save();
        painter.setBrushOrigin(filled.topLeft());
        painter.fillRect(filled, background);
        painter.restore();
    }
    QList<QTextLayout::FormatRange> stretches;
    for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
        const int start = selection.cursor.selectionStart() - position;
        const int end = selection.cursor.selectionEnd() - position;
        if (start < length && end > 0 && end > start) {
            stretches.append(QTextLayout::FormatRange{start, end - start, selection.format});
        } else if (!selection.cursor.hasSelection() && selection.format.hasProperty(QTextFormat::FullWidthSelection) &&
                   block.contains(selection.cursor.position())) {
            // A whole-width mark needs no selection, only a place on its line.
            const QTextLine line = layout->lineForTextPosition(selection.cursor.position() - position);
            int lineLength = line.textLength();
            if (line.textStart() + lineLength == length - 1)
                ++lineLength; // and the line break
            stretches.append(QTextLayout::FormatRange{line.textStart(), lineLength, selection.format});
        }
    }
    const bool caretHere =
        caretDrawn && context.cursorPosition >= position && context.cursorPosition < position + length;
    // In overwrite mode the caret is the character it stands on, drawn inverted, but for the line's end.
    const bool caretAsCharacter = caretHere && overwriteMode() && context.cursorPosition != position + length - 1;
    if (caretAsCharacter) {
        QTextCharFormat inverted;
        inverted.setForeground(palette().base());
        inverted.setBackground(palette().text());
        stretches.append(QTextLayout::FormatRange{context.cursorPosition - position, 1, inverted});
    }
    if (!stretches.isEmpty() || !MarkupColouring::paintText(painter, block, offset, clip)) {
        // The layout's drawing costs a pass over the block's lines in the clip for each stretch it
        // is given: of a block with many, only those of the lines on the screen.
        int shownFrom = 0;
        int shownTo = length;
        const QList<QTextLayout::FormatRange> &colours = MarkupColouring::paintedFormatsOf(block);
        if (colours.size() > LongParagraph / 64) {
            shownFrom = length;
            shownTo = 0;
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = offset.y() + layout->position().y() + line.y();
                if (top <= clip.bottom() && top + line.height() >= clip.top()) {
                    shownFrom = qMin(shownFrom, line.textStart());
                    shownTo = qMax(shownTo, line.textStart() + line.textLength() + 1);
                }
            }
        }
        QList<QTextLayout::FormatRange> drawn;
        for (const QTextLayout::FormatRange &range : colours) {
            if (range.start < shownTo && range.start + range.length > shownFrom)
                drawn.append(range);
        }
        layout->draw(&painter, offset, drawn + stretches, clip);
    }
    const bool preeditShown = !isReadOnly() && context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty();
    if ((caretHere && !caretAsCharacter) || preeditShown) {
        const int caret = context.cursorPosition < -1 ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                                                      : context.cursorPosition - position;
        layout->drawCursor(&painter, offset, caret, cursorWidth());
    }
}

// The layers' waves, over the text that the text area has drawn, block by block as it lays them.
void EditBuffer::paintWaves(const QRect &exposed)
{
    QPainter painter(viewport());
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= exposed.bottom();
         block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = blockBoundingRect(block).translated(offset);
        if (bounds.bottom() >= exposed.top())
            MarkupColouring::paintWaves(painter, block, offset, exposed);
        offset.ry() += bounds.height();
    }
}

// Under everything the text area draws: the viewport's background is filled, and the text, its
// formats (the layers' marks) and the selection go over this.
void EditBuffer::paintCurrentLine(const QRect &exposed)
{
    const QTextBlock caretBlock = textCursor().block();
    m_caretBlock = caretBlock.blockNumber();
    m_highlighted = QRect();
    for (const ShownBlock &shown : shownBlocks(exposed.top(), exposed.bottom())) {
        if (shown.block != caretBlock)
            continue;
        m_highlighted = QRect(0, qFloor(shown.bounds.top()), viewport()->width(), qCeil(shown.bounds.height()));
        QPainter painter(viewport());
        painter.fillRect(m_highlighted & exposed, currentLineColour(palette()));
        break;
    }
}

QColor EditBuffer::currentLineColour(const QPalette &palette)
{
    // A tenth of the highlight over the base: the markup's colours, chosen against the base, keep
    // their contrast, and the find matches' and the selection's stronger tones stand out from it.
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    constexpr qreal Share = 0.1;
    const auto mixed = [](int under, int over) { return qRound(under + (over - under) * Share); };
    return QColor(mixed(base.red(), highlight.red()), mixed(base.green(), highlight.green()),
                  mixed(base.blue(), highlight.blue()));
}

// A layout drops what it measured of its paragraph as soon as it has broken it into lines; Qt then
// places the caret after every key typed, and draws it, by analysing and measuring the whole
// paragraph again, which for a paragraph of megabytes takes about a third as long as its layout,
// and holds as much memory afterwards as keeping the measurements would. The caret's block keeps
// them when it is long: the keys typed in it cost the layout alone. Only that block does, so that
// a document of many long lines does not hold the measurements of all of them.
void EditBuffer::keepCaretBlockLayout()
{
    const QTextBlock caret = textCursor().block();
    const bool wanted = caret.isValid() && caret.length() > LongParagraph;
    // The block is asked too: one joined to the block before it leaves the cursor in that one.
    if (wanted && !m_keptLayout.isNull() && m_keptLayout.document() == document() && m_keptLayout.block() == caret &&
        caret.layout()->cacheEnabled())
        return;
    if (!m_keptLayout.isNull()) {
        if (QTextLayout *const kept = m_keptLayout.block().layout())
            kept->setCacheEnabled(false);
        m_keptLayout = QTextCursor();
    }
    if (!wanted)
        return;
    if (QTextLayout *const layout = caret.layout()) {
        layout->setCacheEnabled(true);
        m_keptLayout = QTextCursor(caret);
    }
}

QList<EditBuffer::ShownBlock> EditBuffer::shownBlocks(qreal top, qreal bottom) const
{
    QList<ShownBlock> blocks;
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return blocks;
    int number = block.blockNumber();
    QPointF offset = contentOffset();
    for (; block.isValid() && offset.y() <= bottom; block = block.next(), ++number) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = blockBoundingRect(block).translated(offset);
        if (bounds.bottom() >= top)
            blocks.append({block, number, bounds});
        offset.ry() += bounds.height();
    }
    return blocks;
}

// The highlight and the gutter's stronger number follow the caret from block to block; within one
// block nothing of theirs changes.
void EditBuffer::followCaretLine()
{
    const int block = textCursor().blockNumber();
    if (block == m_caretBlock)
        return;
    keepCaretBlockLayout();
    m_caretBlock = block;
    if (m_highlightCurrentLine) {
        viewport()->update(m_highlighted);
        const QRectF bounds = blockBoundingGeometry(textCursor().block()).translated(contentOffset());
        viewport()->update(QRect(0, qFloor(bounds.top()), viewport()->width(), qCeil(bounds.height())));
    }
    if (m_gutter && m_gutter->isVisible())
        m_gutter->update();
}

void EditBuffer::setCurrentLineHighlighted(bool highlighted)
{
    if (highlighted == m_highlightCurrentLine)
        return;
    m_highlightCurrentLine = highlighted;
    m_highlighted = QRect();
    viewport()->update();
}

void EditBuffer::setLineNumbersShown(bool shown)
{
    if (shown == lineNumbersShown())
        return;
    if (shown && !m_gutter) {
        m_gutter = new LineNumberGutter(this);
        connect(this, &QPlainTextEdit::blockCountChanged, this, &EditBuffer::lineCountChanged);
        connect(this, &QPlainTextEdit::updateRequest, this, &EditBuffer::scrollGutter);
    }
    m_gutter->setVisible(shown);
    fitGutter();
}

bool EditBuffer::lineNumbersShown() const
{
    return m_gutter && !m_gutter->isHidden();
}

// The viewport makes room for the strip. Any change of the viewport's width makes Qt lay out every
// line of the text again, which on a long text stands the event loop still for longer than a change
// of the font does, so the strip keeps its width while it can: while it is too wide by less than a
// digit, as one step smaller leaves it; while the text's size is changed step by step (its numbers
// are drawn smaller meanwhile if they do not fit); and, in a long text, after a change of the size
// alone, until the text is laid out again anyway (see resizeEvent()).
int EditBuffer::gutterWidth(GutterFit fit) const
{
    if (!lineNumbersShown())
        return 0;
    const int current = viewportMargins().left();
    const int lines = qMax(blockCount(), m_expectedLines);
    const int needed = m_gutter->widthFor(lines);
    if (current == 0 || fit == GutterFit::Exactly)
        return needed;
    const bool sizeAlone = LineNumberGutter::digitsFor(lines) == m_gutterDigits;
    if (sizeAlone && needed <= current && current - needed < m_gutter->digitWidth())
        return current;
    if (m_zoomSettling.isActive() || (sizeAlone && lines > LongText))
        return current;
    return needed;
}

void EditBuffer::fitGutter()
{
    setGutterWidth(gutterWidth(GutterFit::WhenNeeded));
}

void EditBuffer::setGutterWidth(int width)
{
    if (viewportMargins().left() != width) {
        if (lineNumbersShown() && width == m_gutter->widthFor(qMax(blockCount(), m_expectedLines)))
            m_gutterDigits = LineNumberGutter::digitsFor(qMax(blockCount(), m_expectedLines));
        setViewportMargins(width, 0, 0, 0);
    }
    if (!m_gutter)
        return;
    const QRect inner = contentsRect();
    const QRect strip(inner.left(), inner.top(), width, viewport()->height());
    if (m_gutter->geometry() != strip)
        m_gutter->setGeometry(strip);
}

void EditBuffer::lineCountChanged()
{
    if (!m_appending)
        m_expectedLines = 0;
    fitGutter();
}

void EditBuffer::scrollGutter(const QRect &rect, int dy)
{
    if (!lineNumbersShown())
        return;
    if (dy != 0)
        m_gutter->scroll(0, dy);
    else
        m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
}

// The text area's own handler lays out the whole text again at a new width; the strip takes its
// exact width first, so that the text is laid out once, at the width that is left beside it.
void EditBuffer::resizeEvent(QResizeEvent *event)
{
    ++m_viewportResizes;
    if (event->size().width() != event->oldSize().width()) {
        const int width = gutterWidth(GutterFit::Exactly);
        if (width != viewportMargins().left()) {
            const int resizes = m_viewportResizes;
            setGutterWidth(width);
            // The viewport's new size came as a resize of its own, which laid the text out; a hidden
            // viewport gets it only when shown, and the text is laid out at its width here.
            if (m_viewportResizes != resizes)
                return;
        }
    }
    QPlainTextEdit::resizeEvent(event);
    fitGutter();
}

void EditBuffer::setWordWrap(bool wrap)
{
    if (wrap == wordWrap())
        return;
    setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The rule for long words stays the text area's own (wordWrapMode()) while unwrapped, and the
    // document takes it back when wrapped again.
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void EditBuffer::setTextPointSize(qreal points)
{
    const qreal size = TextZoom::bounded(points);
    if (qFuzzyCompare(size, textPointSize()))
        return;
    QFont larger = font();
    larger.setPointSizeF(size);
    m_zoomSettling.start();
    setFont(larger);
}

void EditBuffer::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        m_wheelAngle = 0;
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // A touchpad turns the wheel by small angles: a step for each notch's worth.
    constexpr int Notch = 120;
    m_wheelAngle += event->angleDelta().y();
    const int steps = m_wheelAngle / Notch;
    m_wheelAngle -= steps * Notch;
    event->accept();
    if (steps == 0)
        return;
    const qreal before = textPointSize();
    setTextPointSize(TextZoom::stepped(before, steps));
    if (!qFuzzyCompare(before, textPointSize()))
        emit textSizeChangedByWheel(textPointSize());
}

void EditBuffer::changeEvent(QEvent *event)
{
    // The palette also changes whenever the selection is shown or hidden; the styles only follow
    // the background and link colours, so the blocks are coloured again only when these change.
    if (event->type() == QEvent::PaletteChange && m_colouring->setPalette(palette()))
        viewport()->update();
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitGutter();
}

// Copy, cut and drag hand over the characters as they stand, line breaks as LF. The text area's own
// plain text turns no-break spaces into blanks, so a copy and paste would change the article.
QMimeData *EditBuffer::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    QString text = withTypedCharacters(cursor.selectedText(), cursor.selectionStart());
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto *data = new QMimeData; // the caller owns it
    data->setText(text);
    return data;
}

void EditBuffer::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || !needsStandIns(source->text())) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    insertText(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void EditBuffer::keyPressEvent(QKeyEvent *event)
{
    // The desktop's other key for the context menu, at the caret. The window system turns the
    // Menu key into a context menu event of its own.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        if (event->matches(QKeySequence::Undo))
            undo();
        else
            redo();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, cursorRect().center(),
                                    viewport()->mapToGlobal(cursorRect().center()), modifiers);
        contextMenuEvent(&menuEvent);
        event->accept();
        return;
    }
    // The text area would type U+FFFD unmarked; U+FDD0 and U+FDD1 are not printable, and it
    // types nothing for them.
    const QString typed = event->text();
    if (!isReadOnly() && needsStandIns(typed) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        typed.at(0).isPrint()) {
        QTextCursor cursor = textCursor();
        insertText(cursor, typed);
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EditBuffer::inputMethodEvent(QInputMethodEvent *event)
{
    if (isReadOnly() || !needsStandIns(event->commitString())) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent rest(event->preeditString(), event->attributes());
    rest.setCommitString(QString(), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&rest);
    QTextCursor cursor = textCursor();
    insertText(cursor, event->commitString());
    setTextCursor(cursor);
    event->accept();
}

void EditBuffer::focusInEvent(QFocusEvent *event)
{
    setSelectionDrawn(true);
    QPlainTextEdit::focusInEvent(event);
}

void EditBuffer::focusOutEvent(QFocusEvent *event)
{
    followFocus();
    QPlainTextEdit::focusOutEvent(event);
}

void EditBuffer::setSelectionShownFrom(QWidget *companion)
{
    if (!m_selectionCompanion)
        connect(qApp, &QApplication::focusChanged, this, &EditBuffer::followFocus);
    m_selectionCompanion = companion;
    followFocus();
}

void EditBuffer::followFocus()
{
    const QWidget *focused = QApplication::focusWidget();
    const bool fromCompanion = m_selectionCompanion && focused && m_selectionCompanion->isAncestorOf(focused) &&
                               m_selectionCompanion->isVisible();
    setSelectionDrawn(hasFocus() || fromCompanion);
}

// The selection stays in force while another window has the focus, but it is only drawn while the
// area itself (or the companion that acts on it) has the focus, so that a dialog's OK visibly acts
// on what the user left selected.
void EditBuffer::setSelectionDrawn(bool drawn)
{
    QPalette pal = palette();
    const QPalette standard = QPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight,
                     drawn ? standard.color(group, QPalette::Highlight) : standard.color(group, QPalette::Base));
        pal.setColor(group, QPalette::HighlightedText,
                     drawn ? standard.color(group, QPalette::HighlightedText) : standard.color(group, QPalette::Text));
    }
    setPalette(pal);
}
