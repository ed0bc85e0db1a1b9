// SPDX-License-Identifier: MIT
#include "CheckControl.h"

#include "ArticleTags.h"
#include "CheckTexts.h"
#include "EditBuffer.h"
#include "MarkupColouring.h"
#include "ProblemsPanel.h"
#include "SettingsFile.h"

#include <QAction>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolTip>
#include <QTreeView>

namespace {

// The list and the count follow the typing this long after it, well within a tenth of a second,
// and not on every key of a fast typist.
constexpr int ListUpdateMs = 40;

} // namespace

// Wires the check to the window in a fixed order. m_check is built on m_pictures and m_underlines
// on m_check, so the members must be declared in that order; they are then destroyed in reverse,
// each user before what it uses. The signals are connected before the first state is taken, so no
// change falls between the two.
CheckControl::CheckControl(EditBuffer *textArea, QMainWindow *window, QStatusBar *statusBar, QAction *problemsItem,
                           const QString &settingsFolder, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_window(window), m_problemsItem(problemsItem),
      m_settingsFolder(settingsFolder), m_pictures(std::make_unique<PictureFiles>()),
      m_check(std::make_unique<ArticleCheck>(textArea, m_pictures.get())),
      m_underlines(std::make_unique<ProblemUnderlines>(*m_check))
{
    m_underlines->setPalette(textArea->palette());
    // The flag is all the destructor can go by: m_textArea is a plain pointer and does not become
    // null when the text area goes.
    connect(textArea, &QObject::destroyed, this, [this] { m_textAreaAlive = false; });
    textArea->markupColouring()->addLayer(m_underlines.get());

    m_count = new QPushButton(statusBar);
    m_count->setObjectName(QStringLiteral("ProblemCount"));
    m_count->setFlat(true);
    // Without a focus policy a click on the count does not itself take the keyboard from the text.
    m_count->setFocusPolicy(Qt::NoFocus);
    m_count->setAccessibleName(QStringLiteral("Problems in the article"));
    m_count->setAccessibleDescription(QStringLiteral("Opens the Problems list"));
    m_count->setToolTip(QStringLiteral("Show the Problems list"));
    m_count->hide();
    statusBar->addPermanentWidget(m_count);
    connect(m_count, &QPushButton::clicked, this, &CheckControl::openListFromCount);

    // Its command (the main window's) opens and closes the list.
    if (m_problemsItem)
        m_problemsItem->setCheckable(true);

    m_listUpdate.setSingleShot(true);
    m_listUpdate.setInterval(ListUpdateMs);
    connect(&m_listUpdate, &QTimer::timeout, this, &CheckControl::updateListNow);
    connect(m_check.get(), &ArticleCheck::structureChanged, this, &CheckControl::structureChanged);
    connect(m_check.get(), &ArticleCheck::readyChanged, this, &CheckControl::readyChanged);
    connect(textArea, &EditBuffer::cursorPositionChanged, this, &CheckControl::caretMoved);
    // Two filters are needed: tooltip events come to the viewport, while the palette change is
    // taken from the text area itself.
    textArea->viewport()->installEventFilter(this);
    textArea->installEventFilter(this);

    // Most starts never open the list: its view, header and fonts wait until it is asked for.
    const bool shown = !settingsFolder.isEmpty() && readListShown(settingsFolder);
    if (shown)
        madePanel()->show();
    if (m_problemsItem)
        m_problemsItem->setChecked(shown);
    // Called by hand, since a signal sent before the connections above has reached nobody here.
    readyChanged(m_check->isReady());
    updateListNow();
}

// The window may take the text area down first.
CheckControl::~CheckControl()
{
    // The colouring holds a bare pointer to the layer, so it has to be taken out before
    // m_underlines is destroyed. When the text area has gone first, m_textArea must not be touched
    // at all.
    if (m_textAreaAlive)
        m_textArea->markupColouring()->removeLayer(m_underlines.get());
}

bool CheckControl::readListShown(const QString &settingsFolder)
{
    // A file without the key counts as a closed list.
    return SettingsFile::read(settingsFolder).flag(QString::fromLatin1(ListShownKey)).value_or(false);
}

void CheckControl::setArticleFile(const QString &fileName)
{
    // An empty name must stay empty: QFileInfo would otherwise turn it into the current folder,
    // and pictures would be looked for there.
    m_pictures->setFolder(fileName.isEmpty() ? QString() : QFileInfo(fileName).absolutePath());
}

// Makes the panel at the first call and returns the same one afterwards. It comes back hidden when
// new, so the caller decides about showing it.
ProblemsPanel *CheckControl::madePanel()
{
    if (m_panel)
        return m_panel;
    m_panel = new ProblemsPanel(m_window);
    // Hidden explicitly before docking, so that adding it to the window does not bring it up by
    // itself.
    m_panel->hide();
    m_window->addDockWidget(Qt::BottomDockWidgetArea, m_panel);
    // The panel has missed every earlier readyChanged, so it is given the present state here. A
    // check that is switched off is not ready either, but must not be shown as under way.
    m_panel->setChecking(!m_check->isReady() && m_check->isEnabled());
    connect(m_panel, &ProblemsPanel::problemChosen, this, &CheckControl::chooseProblem);
    // The panel is already closed when this comes, so only the menu item and the setting have to
    // follow; setListShown would also move the focus.
    connect(m_panel, &ProblemsPanel::closedByAuthor, this, [this] { keepListShown(false); });
    return m_panel;
}

bool CheckControl::isListShown() const
{
    // isVisible is also false while the main window itself is hidden, even if the panel has been
    // told to show.
    return m_panel && m_panel->isVisible();
}

// Showing comes before filling, because updateListNow passes problems on only to a visible list.
// Closing never makes a panel that was not there.
void CheckControl::setListShown(bool shown)
{
    if (shown)
        madePanel()->show();
    else if (m_panel)
        m_panel->hide();
    if (shown) {
        // The folder may have changed where no watch sees (a network share).
        m_pictures->lookAgain();
        updateListNow();
        m_panel->view()->setFocus();
    } else {
        // The keyboard goes back to the text, as the list that may have had it is gone.
        m_textArea->setFocus();
    }
    keepListShown(shown);
}

void CheckControl::keepListShown(bool shown)
{
    // Set here as well as by the menu command, since the list can also be opened from the count or
    // closed at the panel.
    if (m_problemsItem)
        m_problemsItem->setChecked(shown);
    if (m_settingsFolder.isEmpty())
        return;
    // A failed write only gives a message; the list stays as it was put for this run.
    if (const std::optional<QString> failure =
            SettingsFile::write(m_settingsFolder, SettingsFile::flagChange(QString::fromLatin1(ListShownKey), shown)))
        emit message(QStringLiteral("The Problems list's state could not be kept: ") + *failure);
}

void CheckControl::openListFromCount()
{
    setListShown(true);
}

// Runs at both ends of a reading. The layers are redrawn either way, as the underlines add nothing
// while the check is not ready and must appear or vanish as a whole.
void CheckControl::readyChanged(bool ready)
{
    if (m_panel)
        m_panel->setChecking(!ready && m_check->isEnabled());
    // Marks the record of drawn problems as void. The next redrawIfShownChanged then only fills
    // it, without drawing the screen a second time.
    m_shownFirst = -1;
    m_textArea->redrawLayers();
    if (ready)
        updateListNow();
    else
        m_count->hide();
}

void CheckControl::structureChanged()
{
    updateMatch();
    redrawIfShownChanged();
    updateCaretMessage();
    // A running timer is not started again. Restarting it at each key would put the list off for
    // as long as the typing goes on; this way it is updated during the typing too.
    if (!m_listUpdate.isActive())
        m_listUpdate.start();
}

// Serves the timer and the direct callers alike. A hidden list is passed over, which is why
// setListShown calls this after showing it.
void CheckControl::updateListNow()
{
    // A direct call does the work the timer was waiting to do, so the pending run is dropped.
    m_listUpdate.stop();
    if (!m_check->isReady()) {
        m_count->hide();
        return;
    }
    const Structure::ArticleStructure &structure = m_check->structure();
    const QString count = CheckTexts::countText(structure.errorCount(), structure.warningCount());
    m_count->setText(count);
    // The text is empty when there are neither errors nor warnings, and the button then
    // disappears.
    m_count->setVisible(!count.isEmpty());
    if (isListShown())
        m_panel->setProblems(structure.problems());
}

// From the blocks' places alone: finding the character at a point would analyse the whole
// paragraph there, megabytes for a long line, on every change.
std::pair<int, int> CheckControl::shownLines() const
{
    // The result is half open: blocks 10 to 39 on the screen give {10, 40}, which is the form
    // structure().problems() takes.
    const QRect area = m_textArea->viewport()->rect();
    const QList<EditBuffer::ShownBlock> shown = m_textArea->shownBlocks(area.top(), area.bottom());
    // With no block in the area, the last line of the document stands in, so that the range is
    // never empty.
    if (shown.isEmpty()) {
        const int first = m_textArea->document()->lastBlock().blockNumber();
        return {first, first + 1};
    }
    return {shown.first().number, shown.last().number + 1};
}

// A change can move the problems of lines it did not touch (a pair opened far above closes one on
// the screen): the screen is drawn again when the problems of its other lines are no longer those
// drawn. The lines the change touched are coloured again anyway.
void CheckControl::redrawIfShownChanged()
{
    if (!m_check->isReady())
        return;
    const auto [first, last] = shownLines();
    QList<Structure::Problem> shown = m_check->structure().problems(first, last);
    const std::optional<ArticleCheck::ChangedLines> &change = m_check->lastChange();
    bool same = m_shownFirst >= 0;
    if (same && change) {
        // The former problems as the change left them, and the new ones, both without its lines.
        const int shift = change->insertedLineCount - change->removedLineCount;
        const int changedEnd = change->firstLine + change->insertedLineCount;
        QList<Structure::Problem> before;
        for (Structure::Problem problem : std::as_const(m_shownProblems)) {
            if (problem.line >= change->firstLine && problem.line < change->firstLine + change->removedLineCount)
                continue;
            if (problem.line >= change->firstLine + change->removedLineCount)
                problem.line += shift;
            // Moved problems can leave the screen, and those are no longer in the new list either.
            if (problem.line >= first && problem.line < last)
                before.append(problem);
        }
        QList<Structure::Problem> after;
        for (const Structure::Problem &problem : std::as_const(shown)) {
            if (problem.line < change->firstLine || problem.line >= changedEnd)
                after.append(problem);
        }
        same = before == after;
    } else {
        // Without a described change nothing can be shifted, so the first line and the whole list
        // must be equal.
        same = same && first == m_shownFirst && shown == m_shownProblems;
    }
    const bool drawn = m_shownFirst >= 0;
    // The record is renewed even when nothing is redrawn, since the next change is described
    // relative to this state.
    m_shownFirst = first;
    m_shownProblems = std::move(shown);
    if (drawn && !same)
        m_textArea->redrawLayers();
}

void CheckControl::caretMoved()
{
    updateMatch();
    updateCaretMessage();
}

// Finds the pair at the caret and redraws just the lines setMatch names, both those that lose a
// background and those that gain one. While the check is not ready the match is empty, which
// clears the old marks.
void CheckControl::updateMatch()
{
    std::optional<Structure::PairMatch> match;
    if (m_check->isReady()) {
        const QTextCursor cursor = m_textArea->textCursor();
        const QTextBlock block = cursor.block();
        match = m_check->structure().matchAt(block.blockNumber(), cursor.position() - block.position());
    }
    const QList<int> lines = m_underlines->setMatch(match);
    const QTextDocument *const document = m_textArea->document();
    for (const int line : lines)
        m_textArea->redrawBlock(document->findBlockByNumber(line));
}

void CheckControl::updateCaretMessage()
{
    QString text;
    if (m_check->isReady()) {
        const QTextCursor cursor = m_textArea->textCursor();
        const int line = cursor.blockNumber();
        text = CheckTexts::toolTipText(CheckTexts::problemsAt(m_check->structure().problems(line, line + 1),
                                                              cursor.position() - cursor.block().position()));
    }
    // Moving the caret within the same problem leaves the text equal, and the status bar is then
    // left alone.
    if (text == m_caretMessage)
        return;
    // The old text is withdrawn before the new one is sent, and m_caretMessage keeps exactly what
    // was sent so that it can be named here.
    if (!m_caretMessage.isEmpty())
        emit messageWithdrawn(m_caretMessage);
    m_caretMessage = text;
    if (!text.isEmpty())
        emit message(text);
}

void CheckControl::selectProblem(const Structure::Problem &problem)
{
    const QTextBlock block = m_textArea->document()->findBlockByNumber(problem.line);
    // The problem may come from a list that is a little behind the text, so its line may no longer
    // exist.
    if (!block.isValid())
        return;
    // The whole tag that holds the problem, when it is in one; else what the problem names.
    int from = problem.column;
    int to = problem.column + problem.length;
    for (const Structure::Tag &tag : Structure::readTags(block.text())) {
        if (tag.start <= problem.column && problem.column < tag.start + tag.length) {
            from = tag.start;
            // A problem may reach beyond its tag, and the selection then covers both. A tag at
            // column 4 of length 10 with a problem at column 6 of length 3 selects columns 4 to
            // 14.
            to = qMax(to, tag.start + tag.length);
            break;
        }
    }
    // A block's length counts its line end, so the last usable column is one less; without this
    // limit the selection could run into the next line.
    to = qMin(to, block.length() - 1);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + qMin(from, to), QTextCursor::MoveAnchor);
    cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
    m_textArea->setTextCursor(cursor);
    m_textArea->ensureCursorVisible();
}

void CheckControl::goToProblem(bool forward)
{
    if (!m_check->isReady()) {
        emit message(CheckTexts::checkingText());
        return;
    }
    const QTextCursor cursor = m_textArea->textCursor();
    // After a move the whole tag is selected. Starting from its far edge in the direction of
    // travel keeps the search from beginning inside the tag just visited.
    const int at = forward ? cursor.selectionEnd() : cursor.selectionStart();
    const QTextBlock block = m_textArea->document()->findBlock(at);
    const int line = block.blockNumber();
    const int column = at - block.position();
    const Structure::ArticleStructure &structure = m_check->structure();
    const std::optional<Structure::Problem> problem =
        forward ? structure.nextProblem(line, column) : structure.previousProblem(line, column);
    if (!problem) {
        emit message(CheckTexts::noProblemsText());
        return;
    }
    // Pairs compare by line, then by column. Going forward from (10, 5) to (2, 0) went round, as
    // did going back from (10, 5) to (12, 0). Arriving at the starting place itself counts as
    // going round only when going back.
    const bool wentRound = forward ? std::pair(problem->line, problem->column) < std::pair(line, column)
                                   : std::pair(problem->line, problem->column) >= std::pair(line, column);
    // Selecting moves the caret, which can send the caret's own message; the message of the move
    // comes after it and so is the one left standing.
    selectProblem(*problem);
    emit message(CheckTexts::movedText(*problem, wentRound, forward));
}

void CheckControl::goToMatchingTag()
{
    if (!m_check->isReady()) {
        emit message(CheckTexts::checkingText());
        return;
    }
    const QTextCursor cursor = m_textArea->textCursor();
    const QTextBlock block = cursor.block();
    const std::optional<Structure::PairMatch> match =
        m_check->structure().matchAt(block.blockNumber(), cursor.position() - block.position());
    if (!match) {
        emit message(CheckTexts::noPairTagText());
        return;
    }
    // A match without a partner is a pair tag left alone, which gets a different message from no
    // pair tag at all.
    if (!match->partner) {
        emit message(CheckTexts::noPartnerText());
        return;
    }
    const QTextBlock target = m_textArea->document()->findBlockByNumber(match->partner->line);
    QTextCursor moved(target);
    moved.setPosition(target.position() + match->partner->column);
    m_textArea->setTextCursor(moved);
    m_textArea->ensureCursorVisible();
}

void CheckControl::chooseProblem(const Structure::Problem &problem)
{
    selectProblem(problem);
    // The choice was made in the list, so the keyboard is brought back to the text for editing.
    m_textArea->setFocus();
}

bool CheckControl::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the text area goes, its viewport still sends events here.
    if (event->type() == QEvent::ToolTip && watched == m_textArea->viewport()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (m_check->isReady()) {
            const QTextCursor at = m_textArea->cursorForPosition(help->pos());
            // cursorForPosition gives the nearest place in the text even for a point far to the
            // right. With a caret 18 pixels high, a mouse 19 pixels from it sideways gets no
            // tooltip.
            const QRect caret = m_textArea->cursorRect(at);
            // Past the end of a line's text the mouse is over no tag.
            if (qAbs(caret.center().x() - help->pos().x()) <= caret.height()) {
                const int line = at.blockNumber();
                const QString text = CheckTexts::toolTipText(CheckTexts::problemsAt(
                    m_check->structure().problems(line, line + 1), at.position() - at.block().position()));
                if (!text.isEmpty()) {
                    QToolTip::showText(help->globalPos(), text, m_textArea->viewport());
                    return true;
                }
            }
        }
        QToolTip::hideText();
        event->ignore();
        // The tooltip event ends here whether or not there was a problem, so the viewport does not
        // handle it as well.
        return true;
    }
    if (event->type() == QEvent::PaletteChange && watched == m_textArea) {
        m_underlines->setPalette(m_textArea->palette());
        // New formats do not reach lines already coloured until the layers are drawn again.
        m_textArea->redrawLayers();
    }
    return QObject::eventFilter(watched, event);
}
