// SPDX-License-Identifier: MIT
#include "FindBar.h"

#include "CodePage.h"
#include "EditBuffer.h"
#include "MarkupColouring.h"
#include "NumberText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

// Lets the author find, count and replace matches in the text area from a bar at the foot of the
// window. Two searches run side by side: m_search looks for the next or previous match and ends in
// found, which selects it, while m_counter counts all matches and ends in showMatchInfo. Edits to
// the pattern or the options start both again; a change of the text drops the count and takes a
// new one after a pause. Replacing works on the selection or on a fresh list of matches, and first
// checks that an article file can hold the replacement. m_highlighting is true only while the bar
// is open, and guards the marks and the count.
FindBar::FindBar(EditBuffer *textArea, QMainWindow *window) : QWidget(window), m_textArea(textArea)
{
    setObjectName(QStringLiteral("FindBar"));
    m_findField = new QLineEdit(this);
    m_findField->setObjectName(QStringLiteral("FindText"));
    m_findField->setClearButtonEnabled(true);
    auto *findLabel = new QLabel(QStringLiteral("Fi&nd:"), this);
    findLabel->setBuddy(m_findField);
    m_replaceField = new QLineEdit(this);
    m_replaceField->setObjectName(QStringLiteral("ReplaceText"));
    m_replaceLabel = new QLabel(QStringLiteral("Replace &with:"), this);
    m_replaceLabel->setBuddy(m_replaceField);
    m_nextButton = new QPushButton(QStringLiteral("Next"), this);
    m_nextButton->setObjectName(QStringLiteral("FindNextButton"));
    m_previousButton = new QPushButton(QStringLiteral("Previous"), this);
    m_previousButton->setObjectName(QStringLiteral("FindPreviousButton"));
    m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_matchCase->setObjectName(QStringLiteral("MatchCase"));
    m_wholeWords = new QCheckBox(QStringLiteral("Whole w&ords"), this);
    m_wholeWords->setObjectName(QStringLiteral("WholeWords"));
    m_skipMarkup = new QCheckBox(QStringLiteral("Skip mar&kup"), this);
    m_skipMarkup->setObjectName(QStringLiteral("SkipMarkup"));
    m_skipMarkup->setToolTip(
        QStringLiteral("Find only in the article's text, never inside a tag, its attributes or an entity"));
    m_matchInfo = new QLabel(this);
    m_matchInfo->setObjectName(QStringLiteral("MatchInfo"));
    // Room for this text from the start, so that a count coming in does not take width from the
    // fields, which stretch.
    m_matchInfo->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("1,000+ matches  ")));
    m_replaceButton = new QPushButton(QStringLiteral("Replace"), this);
    m_replaceButton->setObjectName(QStringLiteral("ReplaceButton"));
    m_replaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
    m_replaceAllButton->setObjectName(QStringLiteral("ReplaceAllButton"));
    auto *closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("CloseFindBar"));
    closeButton->setText(QStringLiteral("\u00d7"));
    closeButton->setAccessibleName(QStringLiteral("Close the find bar"));
    closeButton->setAutoRaise(true);
    // The keys stay in the fields: Enter goes on with the search, and the buttons take no focus
    // from them.
    for (QWidget *button : {static_cast<QWidget *>(m_nextButton), static_cast<QWidget *>(m_previousButton),
                            static_cast<QWidget *>(m_replaceButton), static_cast<QWidget *>(m_replaceAllButton),
                            static_cast<QWidget *>(closeButton)})
        button->setFocusPolicy(Qt::NoFocus);
    for (QPushButton *button : {m_nextButton, m_previousButton, m_replaceButton, m_replaceAllButton})
        button->setAutoDefault(false);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setVerticalSpacing(2);
    layout->addWidget(findLabel, 0, 0);
    layout->addWidget(m_findField, 0, 1);
    layout->addWidget(m_nextButton, 0, 2);
    layout->addWidget(m_previousButton, 0, 3);
    layout->addWidget(m_matchCase, 0, 4);
    layout->addWidget(m_wholeWords, 0, 5);
    layout->addWidget(m_skipMarkup, 0, 6);
    layout->addWidget(m_matchInfo, 0, 7);
    layout->addWidget(closeButton, 0, 8);
    layout->addWidget(m_replaceLabel, 1, 0);
    layout->addWidget(m_replaceField, 1, 1);
    layout->addWidget(m_replaceButton, 1, 2);
    layout->addWidget(m_replaceAllButton, 1, 3);
    // The two fields share this column and take all the spare width.
    layout->setColumnStretch(1, 1);
    // Tab goes from one field straight to the other and then through the options; the buttons are
    // passed over, as they take no focus.
    setTabOrder(m_findField, m_replaceField);
    setTabOrder(m_replaceField, m_matchCase);
    setTabOrder(m_matchCase, m_wholeWords);
    setTabOrder(m_wholeWords, m_skipMarkup);

    // A tool bar of its own at the foot of the window: the window's client area, and the text
    // area in it, give it room while it shows.
    m_holder = new QToolBar(window);
    m_holder->setObjectName(QStringLiteral("FindToolBar"));
    m_holder->setMovable(false);
    m_holder->setFloatable(false);
    // Keeps the bar out of the window's own menu of tool bars. Shown from there, it would appear
    // without the marks, count and focus that showBar sets up.
    m_holder->toggleViewAction()->setVisible(false);
    // The tool bar becomes the parent of this widget, so hiding the holder hides the bar with it.
    m_holder->addWidget(this);
    window->addToolBar(Qt::BottomToolBarArea, m_holder);
    m_holder->hide();

    m_highlights.setPalette(QApplication::palette());
    // The colouring gets a pointer to a member of this object, so the destructor has to take the
    // layer out again.
    m_textArea->markupColouring()->addLayer(&m_highlights);
    // The match the bar stands on is the text area's selection, as is the stretch that Replace All
    // acts in: both stay in sight while the author types in the bar.
    m_textArea->setSelectionShownFrom(this);

    // textEdited comes from the author's typing and not from setText, so the pattern that showBar
    // puts in the field starts no search and moves no selection.
    connect(m_findField, &QLineEdit::textEdited, this, &FindBar::patternEdited);
    connect(m_findField, &QLineEdit::returnPressed, this, &FindBar::findNext);
    connect(m_replaceField, &QLineEdit::returnPressed, this, &FindBar::replace);
    connect(m_nextButton, &QPushButton::clicked, this, &FindBar::findNext);
    connect(m_previousButton, &QPushButton::clicked, this, &FindBar::findPrevious);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replace);
    connect(m_replaceAllButton, &QPushButton::clicked, this, &FindBar::replaceAll);
    connect(closeButton, &QToolButton::clicked, this, &FindBar::closeBar);
    for (QCheckBox *option : {m_matchCase, m_wholeWords, m_skipMarkup})
        connect(option, &QCheckBox::toggled, this, &FindBar::optionsChanged);

    // Each change of the text starts the 300 ms again, so a count begins only when typing pauses
    // and not at every key.
    m_recountTimer.setSingleShot(true);
    m_recountTimer.setInterval(300);
    connect(&m_recountTimer, &QTimer::timeout, this, &FindBar::recount);
    connect(m_textArea->editStream(), &EditStream::changed, this, &FindBar::followChange);
}

FindBar::~FindBar()
{
    // The text area may have gone first, and its layers with it; otherwise it would go on using a
    // layer that no longer exists.
    if (m_textArea)
        m_textArea->markupColouring()->removeLayer(&m_highlights);
}

QString FindBar::pattern() const
{
    return m_findField->text();
}

// Read from the check boxes at each use, so that the search, the count and the marks go by the
// same choices.
ArticleText::FindOptions FindBar::options() const
{
    ArticleText::FindOptions options;
    options.matchCase = m_matchCase->isChecked();
    options.wholeWords = m_wholeWords->isChecked();
    options.skipMarkup = m_skipMarkup->isChecked();
    return options;
}

void FindBar::followChange(const TextChange &change)
{
    // The count no longer holds; the marks of the changed lines follow by themselves. The match
    // the bar stood on was in the document that went.
    m_count.reset();
    if (change.documentReplaced) {
        m_current = QTextCursor();
        m_highlights.setCurrent(m_current);
    }
    // A closed bar takes no count; showBar asks for one when it opens again.
    if (m_highlighting)
        m_recountTimer.start();
}

void FindBar::openFind()
{
    showBar(false);
}

void FindBar::openReplace()
{
    showBar(true);
}

void FindBar::showBar(bool withReplace)
{
    const QTextCursor cursor = m_textArea->textCursor();
    if (cursor.hasSelection()) {
        // The selection becomes the pattern, and as it is a match of itself, it also becomes the
        // current one.
        const QString selected = m_textArea->SelectedText();
        // Text of more than one line is no pattern; the field keeps what it held.
        if (ArticleText::isSearchable(selected) && selected != m_findField->text()) {
            m_findField->setText(selected);
            m_current = cursor;
        }
    }
    for (QWidget *part : {static_cast<QWidget *>(m_replaceLabel), static_cast<QWidget *>(m_replaceField),
                          static_cast<QWidget *>(m_replaceButton), static_cast<QWidget *>(m_replaceAllButton)})
        part->setVisible(withReplace);
    m_holder->show();
    QWidget::show();
    // All of the pattern is selected, so typing replaces it while Enter searches for it as it
    // stands.
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    // Has to be set before the calls below: updateHighlights would show no marks and recount would
    // return at once.
    m_highlighting = true;
    setSearched(ArticleText::isSearchable(pattern()));
    updateHighlights();
    recount();
}

// Both searches are dropped, so no late answer moves the selection after the bar has gone. The
// pattern and the options stay in their fields, and findNext and findPrevious go on working with
// them while the bar is closed.
void FindBar::closeBar()
{
    m_search.cancel();
    m_counter.cancel();
    m_recountTimer.stop();
    m_highlighting = false;
    m_highlights.clear();
    m_textArea->redrawLayers();
    m_holder->hide();
    m_textArea->setFocus(Qt::OtherFocusReason);
}

// Gets the keys that the fields leave unused. Escape closes the bar only without modifiers; other
// keys go on to the base class.
void FindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeBar();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Tells listeners only when the state really changes, so callers may set it as often as they like,
// as search does each time.
void FindBar::setSearched(bool searched)
{
    if (searched == m_searched)
        return;
    m_searched = searched;
    emit searchedChanged(searched);
}

void FindBar::patternEdited()
{
    showNoMatch(false);
    m_count.reset();
    setSearched(ArticleText::isSearchable(pattern()));
    updateHighlights();
    if (!m_searched) {
        // An answer for the former pattern could still be on its way, and would select a match of
        // something the field no longer holds.
        m_search.cancel();
        m_counter.cancel();
        m_matchInfo->clear();
        return;
    }
    // As the pattern grows, the match under way stays the first candidate.
    search(m_textArea->textCursor().selectionStart(), DocumentSearch::Mode::Next);
    recount();
}

void FindBar::optionsChanged()
{
    m_count.reset();
    updateHighlights();
    if (!m_searched)
        return;
    showNoMatch(false);
    // Searched from the selection's start, so a match that still satisfies the new options stays
    // selected.
    search(m_textArea->textCursor().selectionStart(), DocumentSearch::Mode::Next);
    recount();
}

// An empty pattern is how a closed bar takes its marks away, while the field keeps its text.
void FindBar::updateHighlights()
{
    m_highlights.setSearch(m_highlighting ? pattern() : QString(), options());
    m_highlights.setCurrent(m_current);
    m_textArea->redrawLayers();
}

// Without a usable pattern there is nothing to look for, so the bar opens to ask for one.
// Otherwise the search starts behind the selection: with a match at 10 to 13 selected it begins at
// 13 and cannot find the same one first.
void FindBar::findNext()
{
    if (!ArticleText::isSearchable(pattern())) {
        openFind();
        return;
    }
    const QTextCursor cursor = m_textArea->textCursor();
    search(cursor.hasSelection() ? cursor.selectionEnd() : cursor.position(), DocumentSearch::Mode::Next);
}

void FindBar::findPrevious()
{
    if (!ArticleText::isSearchable(pattern())) {
        openFind();
        return;
    }
    // A backward search takes only matches that start before this place, so the selected one is
    // not the first answer.
    search(m_textArea->textCursor().selectionStart(), DocumentSearch::Mode::Previous);
}

// Returns before the answer is there; found gets it later from the event loop, or from
// finishSearching. A search still under way is given up, so the last request wins.
void FindBar::search(int from, DocumentSearch::Mode mode)
{
    setSearched(true);
    m_search.findFrom(m_textArea->document(), pattern(), options(), from, mode,
                      [this, mode](std::optional<DocumentSearch::Found> match) { found(match, mode); });
}

void FindBar::found(std::optional<DocumentSearch::Found> match, DocumentSearch::Mode mode)
{
    if (!match) {
        // The caret and the selection stay where they were.
        showNoMatch(true);
        m_matchInfo->setText(QStringLiteral("No matches"));
        return;
    }
    showNoMatch(false);
    select(match->position, match->length);
    if (match->wrapped) {
        m_wentRound = mode == DocumentSearch::Mode::Next
                          ? QStringLiteral("Searched past the end: went on from the start")
                          : QStringLiteral("Searched past the start: went on from the end");
        tell(m_wentRound);
    } else if (!m_wentRound.isEmpty()) {
        // The notice about going round was true of an earlier step only. Its text is sent along
        // and forgotten in the same move, so it is withdrawn once.
        emit messageWithdrawn(std::exchange(m_wentRound, QString()));
    }
    // Comes after select, since the "2 of 3" form depends on what is selected now.
    showMatchInfo();
}

// The anchor goes to the start and the caret to the end of the match. m_current is a cursor rather
// than a number, so it moves with the text when something before it is edited.
void FindBar::select(int position, int length)
{
    QTextCursor cursor(m_textArea->document());
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    m_textArea->setTextCursor(cursor);
    m_textArea->ensureCursorVisible();
    m_current = cursor;
    // With the bar closed the match is still selected in the text, but gets no mark.
    if (m_highlighting) {
        m_highlights.setCurrent(m_current);
        m_textArea->redrawLayers();
    }
}

// Does nothing while the bar is closed or the pattern cannot be searched for. A count under way is
// dropped by the new one, so m_count is filled from the latest request.
void FindBar::recount()
{
    if (!m_highlighting || !ArticleText::isSearchable(pattern()))
        return;
    m_counter.count(m_textArea->document(), pattern(), options(), [this](const DocumentSearch::Counted &counted) {
        m_count = counted;
        showMatchInfo();
    });
}

void FindBar::showMatchInfo()
{
    if (!m_count) {
        m_matchInfo->clear();
        return;
    }
    // Comes before the exact forms: beyond the limit neither the total nor all the positions are
    // known.
    if (m_count->moreThanLimit) {
        m_matchInfo->setText(QStringLiteral("1,000+ matches"));
        return;
    }
    if (m_count->count == 0) {
        m_matchInfo->setText(QStringLiteral("No matches"));
        return;
    }
    const QList<int> &positions = m_count->positions;
    // Without a current match -1 stands in, which equals no position, so only the total is shown.
    const int start = m_current.isNull() ? -1 : m_current.selectionStart();
    // The positions are in ascending order, as this search needs. With matches at 4, 20 and 33 and
    // the current one at 20, the index is 1 and the text reads "2 of 3".
    const auto it = std::lower_bound(positions.begin(), positions.end(), start);
    if (selectionIsMatch() && it != positions.end() && *it == start) {
        m_matchInfo->setText(
            QStringLiteral("%1 of %2").arg(withThousands(it - positions.begin() + 1), withThousands(m_count->count)));
    } else {
        m_matchInfo->setText(m_count->count == 1 ? QStringLiteral("1 match")
                                                 : QStringLiteral("%1 matches").arg(withThousands(m_count->count)));
    }
}

void FindBar::showNoMatch(bool noMatch)
{
    if (!noMatch) {
        // An empty palette sets no colours of its own, so the field takes those of its parents
        // again, also after a change of theme.
        m_findField->setPalette(QPalette()); // the window's colours again
        return;
    }
    QPalette palette = m_findField->palette();
    palette.setColor(QPalette::Base, QColor(0xff, 0xd8, 0xd8));
    // Set along with the pale background, as the light text of a dark theme could not be read on
    // it.
    palette.setColor(QPalette::Text, Qt::black);
    m_findField->setPalette(palette);
}

void FindBar::tell(const QString &text)
{
    emit message(text);
}

// Tests the selection as it is now against the present pattern and options, so it holds even if
// the author has moved the caret or edited the text since the last search.
bool FindBar::selectionIsMatch() const
{
    const QTextCursor cursor = m_textArea->textCursor();
    if (!cursor.hasSelection() || !ArticleText::isSearchable(pattern()))
        return false;
    const QTextBlock block = cursor.block();
    const QTextBlock startBlock = m_textArea->document()->findBlock(cursor.selectionStart());
    // A selection over several lines is no match. One whose caret stands at its start gets past
    // this test, but is then longer than any match in the line and fails on the length.
    if (block != startBlock)
        return false;
    // Searching starts at the selection's column, and the first match must cover it exactly: in a
    // line at 100, a selection from 110 to 113 needs a match at 10 of length 3.
    const int start = cursor.selectionStart() - block.position();
    const std::optional<ArticleText::Match> match =
        ArticleText::findFirstInLine(block.text(), pattern(), options(), start);
    return match && match->start == start && match->length == cursor.selectionEnd() - cursor.selectionStart();
}

// An empty answer means that the replacement can be written to an article file; otherwise it
// describes a character that cannot.
QString FindBar::unencodableInReplacement() const
{
    const ArticleFile::EncodeResult encoded = ArticleFile::encodeArticleText(m_replaceField->text());
    return encoded.unencodable ? ArticleFile::describeCharacter(encoded.unencodable->character) : QString();
}

void FindBar::replace()
{
    if (!ArticleText::isSearchable(pattern()))
        return;
    // What is selected decides, not a search still under way.
    m_search.cancel();
    // The first press therefore only goes to a match, and the next one replaces it, so the author
    // sees what is about to change.
    if (!selectionIsMatch()) {
        findNext();
        return;
    }
    // Checked before the text is touched, so a refusal leaves the article and the selection as
    // they were.
    const QString unencodable = unencodableInReplacement();
    if (!unencodable.isEmpty()) {
        const QString refusal =
            QStringLiteral("Not replaced: an article file cannot hold %1 of the replacement.").arg(unencodable);
        m_matchInfo->setText(QStringLiteral("Cannot hold %1").arg(unencodable));
        tell(refusal);
        return;
    }
    const QTextCursor cursor = m_textArea->textCursor();
    // A step of its own: a key typed next is not taken back with the replace.
    m_textArea->replaceRanges(
        {{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), m_replaceField->text()}},
        EditBuffer::Caret::AfterLast, true);
    tell(QStringLiteral("Replaced 1 match"));
    // Goes on from the caret behind the replacement, so replacing "a" with "aa" does not stop at
    // the text just put in.
    findNext();
}

// Works in one go on the calling thread, unlike the search for a single match. All matches are
// listed before the first is replaced, so text that a replacement brings in is never searched.
void FindBar::replaceAll()
{
    if (!ArticleText::isSearchable(pattern()))
        return;
    m_search.cancel();
    const QString unencodable = unencodableInReplacement();
    if (!unencodable.isEmpty()) {
        tell(QStringLiteral("Nothing replaced: an article file cannot hold %1 of the replacement.").arg(unencodable));
        m_matchInfo->setText(QStringLiteral("Cannot hold %1").arg(unencodable));
        return;
    }
    // A large article takes a while: the author sees that it is under way.
    tell(replacingMessage());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Gives the pointer back on each way out, also on the early return when nothing was found.
    const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
    QTextDocument *const document = m_textArea->document();
    const QTextCursor cursor = m_textArea->textCursor();
    // A selection of more than one line is where to replace; within one line, it is most likely
    // the match itself, and the whole article is meant.
    const bool inSelection = cursor.hasSelection() &&
                             document->findBlock(cursor.selectionStart()) != document->findBlock(cursor.selectionEnd());
    const int from = inSelection ? cursor.selectionStart() : 0;
    const int to = inSelection ? cursor.selectionEnd() : document->characterCount();
    const QString replacement = m_replaceField->text();
    const QString searched = pattern();
    const ArticleText::FindOptions how = options();
    // The document's copy is read rather than the document, which costs as much again.
    DocumentText *const copy = DocumentText::of(document);
    // After a large change the copy may be read only in part; matches would take such a snapshot
    // as it is and miss the rest, so the reading is finished first.
    copy->readRest();
    const std::atomic<bool> neverStopped = false;
    const DocumentSearch::Matches found =
        DocumentSearch::matches(copy->snapshot(), searched, how, from, to, -1, neverStopped);
    // The places are worked out in ascending order, each moved by what the earlier ones added or
    // took away. Replacing "cat" by "horse" at 10 and 20 gives 10, then 22, and leaves a shift of
    // 4; a shorter replacement makes the shift negative.
    QList<EditBuffer::Replacement> replacements;
    replacements.reserve(found.matches.size());
    // Each replacement is placed in the text as the ones before it have left it.
    int shift = 0;
    for (const ArticleText::Match &match : found.matches) {
        replacements.append({match.start + shift, match.length, replacement});
        shift += int(replacement.size()) - match.length;
    }
    // Returns before replaceRanges, so a search without matches changes nothing in the document.
    if (replacements.isEmpty()) {
        showNoMatch(true);
        m_matchInfo->setText(QStringLiteral("No matches"));
        tell(QStringLiteral("Nothing replaced: no matches"));
        return;
    }
    // The caret and the view stay where the author left them, here and on the undo; a key typed
    // next is a step of its own, not taken back with the replacements.
    m_textArea->replaceRanges(replacements, EditBuffer::Caret::Kept, true);
    if (inSelection) {
        // The same stretch stays selected, for another Replace All in it.
        QTextCursor selection(document);
        selection.setPosition(from);
        // Every match lay inside the stretch, so its start holds and its end moves by the whole
        // shift: 100 to 200 with two replacements of two characters more each becomes 100 to 204.
        selection.setPosition(to + shift, QTextCursor::KeepAnchor);
        m_textArea->setTextCursor(selection);
    }
    // No single match is current any more. Cleared before updateHighlights, which hands it on to
    // the marks.
    m_current = QTextCursor();
    updateHighlights();
    tell(replacements.size() == 1 ? QStringLiteral("Replaced 1 match")
                                  : QStringLiteral("Replaced %1 matches").arg(withThousands(replacements.size())));
}

QString FindBar::replacingMessage()
{
    return QStringLiteral("Replacing\u2026");
}

// Brings all pending work to its end before it returns, for callers that cannot wait for the event
// loop. The search goes first, since its answer changes the selection that the count's text
// depends on.
void FindBar::finishSearching()
{
    m_search.finishNow();
    // A recount still waiting for its pause is started here at once; left running, the timer would
    // begin the same count again later.
    m_recountTimer.stop();
    if (m_highlighting && !m_count && !m_counter.isRunning())
        recount();
    m_counter.finishNow();
}
