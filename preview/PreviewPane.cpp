// SPDX-License-Identifier: MIT
#include "PreviewPane.h"

#include "ArticleStructure.h"
#include "PreviewImages.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace Preview {

namespace {

// What a build needs, copied on the window's thread so that the worker shares nothing with it.
struct BuildInput {
    QStringList lines;
    RenderRange range;
    RenderOptions options;
    // Shared ownership keeps the cache alive for as long as the worker uses it.
    std::shared_ptr<ImageCache> images;
    QThread *target = nullptr;
};

// Runs on the worker. The document is created there, and a QObject can only be handed to another
// thread from the one it lives in, so the move has to happen here and not in the pane.
std::shared_ptr<Rendering> build(const BuildInput &input)
{
    RenderOptions options = input.options;
    options.images = input.images.get();
    auto rendering = std::make_shared<Rendering>(renderArticle(input.lines, input.range, options));
    rendering->document->moveToThread(input.target);
    return rendering;
}

QColor markColour(Page page)
{
    return page == Page::Dark ? QColor(0x2f, 0x4f, 0x7f) : QColor(0xc8, 0xdc, 0xf5);
}

} // namespace

PreviewPane::PreviewPane(QWidget *parent) : QWidget(parent), m_images(std::make_shared<ImageCache>())
{
    setObjectName(QStringLiteral("preview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("previewLines"));
    m_label->setAccessibleName(QStringLiteral("Lines shown in the preview"));
    m_label->hide();
    layout->addWidget(m_label);
    m_view = new QTextEdit(this);
    m_view->setObjectName(QStringLiteral("previewText"));
    m_view->setAccessibleName(QStringLiteral("Preview"));
    m_view->setReadOnly(true);
    m_view->setUndoRedoEnabled(false);
    m_view->setWordWrapMode(QTextOption::WordWrap);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Without tracking, moves arrive only while a button is down, and handleHover would not see
    // the pointer pass over a link.
    m_view->viewport()->setMouseTracking(true);
    // Mouse and tooltip events of a scroll area go to its viewport, so the filter sits there and
    // not on the view.
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    applyPalette();

    // Single shot, and started anew by each change, so a run of quick changes ends in one build
    // after the last of them.
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &PreviewPane::startBuild);
    connect(&m_watcher, &QFutureWatcher<std::shared_ptr<Rendering>>::finished, this, &PreviewPane::showBuiltRendering);
}

PreviewPane::~PreviewPane()
{
    // The worker's document is moved to this thread: it must not outlive the pane unowned.
    m_watcher.waitForFinished();
    // The view goes before the document that it shows, which the members hold.
    m_view->viewport()->removeEventFilter(this);
    // Left to QWidget's destructor, the view would be deleted only after the members, and so after
    // the document it shows.
    delete m_view;
    m_view = nullptr;
}

void PreviewPane::setArticle(const QStringList &lines, const Structure::ArticleStructure *structure)
{
    m_ownLines = LineList(lines);
    setArticle(&m_ownLines, structure);
}

// The pane keeps the pointer and reads the lines again at each build, so they must outlive its use
// of them, and every later change has to be reported through linesChanged. A null pointer falls
// back to the pane's own lines.
void PreviewPane::setArticle(const ArticleLines *lines, const Structure::ArticleStructure *structure)
{
    m_lines = lines ? lines : &m_ownLines;
    if (m_lines != &m_ownLines)
        m_ownLines = LineList();
    m_changes.clear();
    // A build under way holds the old article, so none of the changes recorded from here on are in
    // it.
    m_changesInBuild = 0;
    m_structure = structure;
    // Started at once, not after a turn of the event loop: the worker builds while the window
    // makes room for the pane.
    m_pause.stop();
    // Set before startBuild, which returns early while a build is running; the flag then makes the
    // follow-up build a whole one.
    m_wholeBuildNeeded = true;
    startBuild();
}

void PreviewPane::setStructure(const Structure::ArticleStructure *structure)
{
    m_structure = structure;
    // Only a window of the article reads it.
    if (m_lines->totalBytes() > m_budget)
        scheduleWholeBuild(0);
}

// For an article given as a QStringList: it edits the pane's own copy. The line is clamped to the
// copy, and the count passed on is the one that replace returns, not the one asked for.
void PreviewPane::articleChanged(int firstLine, int removedLineCount, const QStringList &insertedLines)
{
    const int first = std::clamp(firstLine, 0, m_ownLines.lineCount());
    const int removed = m_ownLines.replace(first, removedLineCount, insertedLines);
    linesChanged(first, removed, int(insertedLines.size()));
}

// To be called once the lines have changed, since planPart compares the changes with the article
// as it is now. The changes stay in the order they came, each in the line numbers left by those
// before it.
void PreviewPane::linesChanged(int firstLine, int removedLineCount, int insertedLineCount)
{
    m_changes.push_back(LineChange{firstLine, removedLineCount, insertedLineCount});
    scheduleBuild(updateDelay());
}

// Remembers the caret even before there is a rendering, so that the first build can choose its
// window around it. In an article over the budget, the caret may call for another window, and the
// scrolling then waits for showBuiltRendering.
void PreviewPane::setCaret(int line, int column)
{
    m_caret = {line, column};
    m_hasCaret = true;
    if (!m_rendering)
        return;
    if (m_lines->totalBytes() > m_budget) {
        // The window that a whole build under way will show is the one to follow.
        const LineWindow coming = m_windowInBuild.value_or(m_window);
        if (windowShouldMove(coming, line, m_lines->lineCount())) {
            m_scrollToCaret = true;
            m_wholeBuildNeeded = true;
            // A pause already running will end in a build that sees the flag; starting it again
            // would only delay that build.
            if (!m_pause.isActive())
                scheduleBuild(0);
            return;
        }
        // The document now shown is about to be replaced, so scrolling it would be lost.
        if (m_windowInBuild) {
            m_scrollToCaret = true;
            return;
        }
    }
    showSourcePosition(line, column);
}

void PreviewPane::showSourcePosition(int line, int column)
{
    m_caret = {line, column};
    m_hasCaret = true;
    markCaret(true);
}

void PreviewPane::scrollToSourceLine(int line)
{
    if (!m_rendering || !m_window.contains(line))
        return;
    const auto position = m_rendering->map.documentPosition({line, 0});
    if (!position)
        return;
    QTextCursor cursor(m_rendering->document.get());
    cursor.setPosition(std::clamp(*position, 0, m_rendering->document->characterCount() - 1));
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->value() + m_view->cursorRect(cursor).top());
}

void PreviewPane::setArticleFolder(const QString &folder)
{
    m_folder = folder;
    scheduleWholeBuild(0);
}

// The view's own colours change at once; those inside the document follow with the whole build.
void PreviewPane::setPage(Page page)
{
    if (m_page == page)
        return;
    m_page = page;
    applyPalette();
    scheduleWholeBuild(0);
}

void PreviewPane::setWindowBudget(qsizetype bytes)
{
    // The floor keeps a zero or negative budget from leaving no room for a window.
    m_budget = std::max<qsizetype>(bytes, 1024);
    scheduleWholeBuild(0);
}

int PreviewPane::updateDelay() const
{
    // Tens of milliseconds for a short article, growing to 80 ms for a long one, in which a pause
    // between keys is longer before the author has stopped typing.
    return int(std::min<qsizetype>(80, 25 + m_lines->totalBytes() / 400'000));
}

// Three things can be outstanding: a pause that will end in a build, a build on the worker, and a
// build owed after that one.
bool PreviewPane::isUpToDate() const
{
    return !m_pause.isActive() && !m_building && !m_buildAgain;
}

LineWindow PreviewPane::shownLines() const
{
    return m_window;
}

void PreviewPane::scheduleBuild(int delay)
{
    m_pause.start(delay);
}

void PreviewPane::scheduleWholeBuild(int delay)
{
    m_wholeBuildNeeded = true;
    scheduleBuild(delay);
}

// Finds the run of whole paragraphs that covers all recorded changes, or nothing when a whole
// build is needed. In the plan, firstLine holds in the old and the new numbering, since nothing
// before it changed; endLine is new, and oldEndLine is the same place in the shown rendering.
std::optional<PreviewPane::PartPlan> PreviewPane::planPart() const
{
    if (m_wholeBuildNeeded || !m_rendering || m_changes.empty())
        return std::nullopt;
    // The lines changed since the shown rendering was built, [low, high) as they are now.
    int low = m_changes.front().firstLine;
    int high = low + m_changes.front().inserted;
    int delta = m_changes.front().inserted - m_changes.front().removed;
    for (std::size_t i = 1; i < m_changes.size(); ++i) {
        // Each change is in the numbering after the ones before it, so the range gathered so far
        // moves with it. After one line replaced at 10 (low 10, high 11), two lines inserted at 4
        // lie wholly before: the range moves to [12, 13), then low drops to 4, giving [4, 13) with
        // delta 2.
        const LineChange &change = m_changes[i];
        const int shift = change.inserted - change.removed;
        if (change.firstLine + change.removed <= low) {
            low += shift;
            high += shift;
            low = std::min(low, change.firstLine);
        } else if (change.firstLine >= high) {
            // A change wholly after the range only stretches it over the unchanged lines between:
            // [10, 11) and then 3 lines replaced by 1 at 20 give [10, 21) with delta -2.
            high = change.firstLine + change.inserted;
        } else {
            low = std::min(low, change.firstLine);
            high = std::max(high + shift, change.firstLine + change.inserted);
        }
        delta += shift;
    }
    const LineWindow shown = m_window;
    const int count = m_lines->lineCount();
    const int newEnd = shown.endLine + delta;
    // A change reaching outside the shown window cannot be joined to it, nor can a window that
    // would now end past the article.
    if (low < shown.firstLine || high > newEnd || newEnd > count)
        return std::nullopt;
    const std::vector<ParagraphStart> &starts = m_rendering->paragraphStarts;
    PartPlan plan;
    plan.lineDelta = delta;
    const int oldHigh = high - delta;
    const auto next = std::lower_bound(starts.begin(), starts.end(), oldHigh,
                                       [](const ParagraphStart &s, int line) { return s.line < line; });
    if (next != starts.end()) {
        plan.oldEndLine = next->line;
        plan.endLine = next->line + delta;
    } else {
        plan.oldEndLine = shown.endLine;
        plan.endLine = newEnd;
    }
    // The part starts at the last paragraph before the changes whose tag is still there (a line
    // changed may have been one), and holds at least one line of the shown rendering.
    std::optional<int> firstLine;
    // Goes backwards from the last start not after low. Comparing low with old line numbers works
    // because the lines before it have not moved; the cap keeps out starts at or past the end of
    // the part.
    for (auto it = std::upper_bound(starts.begin(), starts.end(), std::min(low, plan.oldEndLine - 1),
                                    [](int line, const ParagraphStart &s) { return line < s.line; });
         it != starts.begin();) {
        --it;
        // A line at low is a changed one (or, after lines only taken away, the first line after them).
        if (it->line < low ||
            (low < high && it->line < count && m_lines->line(it->line).startsWith(QLatin1String("<p")))) {
            firstLine = it->line;
            break;
        }
    }
    // No paragraph start is left before the change, for instance when it lies above the first
    // paragraph of the window.
    if (!firstLine || *firstLine >= plan.oldEndLine)
        return std::nullopt;
    plan.firstLine = *firstLine;
    if (plan.endLine <= plan.firstLine || plan.endLine > count)
        return std::nullopt;
    // A part is worth building alone only while it is small beside the window.
    qsizetype bytes = 0;
    for (int line = plan.firstLine; line < plan.endLine; ++line) {
        bytes += m_lines->lineBytes(line);
        if (bytes > 64 * 1024)
            return std::nullopt;
    }
    return plan;
}

// Puts a built part in place of its old lines and moves everything after it in the shown
// rendering. The checks before the cursor edits leave the text untouched; the one after them can
// fail with the document already changed. On false the caller must therefore build the whole
// window anew.
bool PreviewPane::showBuiltPart(const Rendering &part, const PartPlan &plan)
{
    Rendering &shown = *m_rendering;
    QTextDocument &document = *shown.document;
    // The part must be what a whole build would have made of its lines: it starts with its
    // paragraph's block, ends with nothing open, and holds no frame (a table, a floating picture),
    // which a fragment may not carry whole.
    if (!part.endsClean || part.paragraphStarts.empty() || part.paragraphStarts.front().line != plan.firstLine ||
        part.paragraphStarts.front().documentStart != 0 || !part.document->rootFrame()->childFrames().isEmpty())
        return false;
    // The document position of the paragraph that starts exactly at that line, or -1 when none
    // does.
    const auto findStart = [&](int line) {
        const auto found = std::lower_bound(shown.paragraphStarts.begin(), shown.paragraphStarts.end(), line,
                                            [](const ParagraphStart &s, int l) { return s.line < l; });
        return found != shown.paragraphStarts.end() && found->line == line ? found->documentStart : -1;
    };
    const int start = findStart(plan.firstLine);
    // The break before the next paragraph is left out of the range, hence the - 1. At the end of
    // the window, the document's own closing separator, which characterCount includes, is left out
    // instead. A missing start gives -2, which the next check refuses.
    const int end = plan.oldEndLine >= shown.endLine ? document.characterCount() - 1 : findStart(plan.oldEndLine) - 1;
    if (start < 0 || end < start)
        return false;
    // The frame check above looks at the new part; this one looks at the old text to be replaced,
    // where Qt marks the beginning and end of a frame with these two characters.
    for (int at = start; at < end; ++at) {
        const QChar c = document.characterAt(at);
        if (c == QChar(0xfdd0) || c == QChar(0xfdd1))
            return false;
    }
    // A part that ends at an empty block leaves it to the paragraph after it, as a whole build does.
    // A part that ends at an empty block leaves it to the paragraph after it, as a whole build
    // does; a part that is that block alone leaves nothing, not even the break before that
    // paragraph.
    const bool emptyPart = part.endsAtEmptyBlock && part.document->characterCount() == 1;
    // The closing separator is not counted, nor is the break before a trailing empty block: "ab"
    // alone has 3 characters and "ab" with an empty block after it has 4, and both give 2.
    const int partLength = emptyPart ? 0 : part.document->characterCount() - 1 - (part.endsAtEmptyBlock ? 1 : 0);
    // At the end of the window no paragraph follows that could take over the empty block.
    if (part.endsAtEmptyBlock && plan.oldEndLine >= shown.endLine)
        return false;
    const int removedEnd = emptyPart ? end + 1 : end;
    const int oldCount = document.characterCount();
    // How far all that follows moves: 52 characters in place of the 40 in [100, 140) give 12.
    const int documentDelta = partLength - (removedEnd - start);

    for (const QString &name : part.resources)
        document.addResource(QTextDocument::ImageResource, QUrl(name),
                             part.document->resource(QTextDocument::ImageResource, QUrl(name)));
    // These two names carry no build number, so they are the same in every rendering and are added
    // only when the shown document lacks them.
    for (const QString &name : {QStringLiteral("preview:gap"), QStringLiteral("preview:softbreak")}) {
        const QVariant image = part.document->resource(QTextDocument::ImageResource, QUrl(name));
        if (image.isValid() && !document.resource(QTextDocument::ImageResource, QUrl(name)).isValid())
            document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(removedEnd, QTextCursor::KeepAnchor);
    if (emptyPart) {
        cursor.removeSelectedText();
    } else {
        QTextCursor partRange(part.document.get());
        partRange.setPosition(partLength, QTextCursor::KeepAnchor);
        cursor.insertFragment(QTextDocumentFragment(partRange));
        cursor.setPosition(start);
        // Inserted text joins the block already standing at start, which may keep the old
        // paragraph's format, so the part's first block format is set explicitly.
        cursor.setBlockFormat(part.document->begin().blockFormat());
    }
    // The positions below are all moved by documentDelta, so they would be wrong if the insertion
    // had come out at another length.
    if (document.characterCount() != oldCount + documentDelta)
        return false;

    shown.map.replaceLines(plan.firstLine, plan.oldEndLine, plan.lineDelta, part.map, start, documentDelta);
    std::vector<LinkTarget> links;
    // Rebuilt as before, part, after, so the links stay in document order. The part's links
    // already have article line numbers and need only their positions moved; those after it need
    // both.
    for (const LinkTarget &link : shown.links) {
        if (link.tag.line < plan.firstLine)
            links.push_back(link);
    }
    for (LinkTarget link : part.links) {
        link.documentStart += start;
        link.documentEnd += start;
        links.push_back(link);
    }
    for (LinkTarget link : shown.links) {
        if (link.tag.line >= plan.oldEndLine) {
            link.tag.line += plan.lineDelta;
            link.documentStart += documentDelta;
            link.documentEnd += documentDelta;
            links.push_back(link);
        }
    }
    shown.links = std::move(links);
    // A part holds no table: the cells after it move.
    for (CellTarget &cell : shown.cells) {
        if (cell.tag.line >= plan.oldEndLine) {
            cell.tag.line += plan.lineDelta;
            cell.documentStart += documentDelta;
        }
    }
    std::vector<ParagraphStart> starts;
    for (const ParagraphStart &s : shown.paragraphStarts) {
        if (s.line < plan.firstLine)
            starts.push_back(s);
    }
    for (const ParagraphStart &s : part.paragraphStarts)
        starts.push_back(ParagraphStart{s.line, s.documentStart + start});
    for (const ParagraphStart &s : shown.paragraphStarts) {
        if (s.line >= plan.oldEndLine)
            starts.push_back(ParagraphStart{s.line + plan.lineDelta, s.documentStart + documentDelta});
    }
    shown.paragraphStarts = std::move(starts);
    shown.endLine += plan.lineDelta;
    shown.resources += part.resources;
    return true;
}

// Copies what the worker needs and starts it, on a part when planPart finds one and on a whole
// window otherwise. Runs on the pane's thread, as does showBuiltRendering, so the members they
// share need no lock.
void PreviewPane::startBuild()
{
    if (m_building) {
        // One build at a time: the latest text is built once this one is done.
        m_buildAgain = true;
        return;
    }
    // How many recorded changes the copied lines contain. Later ones are appended behind them and
    // are kept for the next build.
    m_changesInBuild = m_changes.size();
    m_partInBuild = planPart();
    if (m_partInBuild) {
        BuildInput input;
        input.lines = m_lines->lines(m_partInBuild->firstLine, m_partInBuild->endLine);
        input.range.firstLine = m_partInBuild->firstLine;
        input.range.endLine = m_partInBuild->endLine;
        // The copied list begins at index 0, so the offset says which article line that is.
        input.range.lineOffset = m_partInBuild->firstLine;
        input.options.page = m_page;
        input.options.articleFolder = m_folder;
        // The number differs for each build, which keeps a part's pictures apart from those of the
        // earlier build whose document it joins.
        input.options.resourcePrefix = QStringLiteral("preview-image-%1:").arg(m_builds);
        input.images = m_images;
        input.target = thread();
        m_building = true;
        m_buildAgain = false;
        ++m_builds;
        m_watcher.setFuture(QtConcurrent::run(build, input));
        return;
    }
    // Cleared as the build starts and not when it ends, so that a request made meanwhile stands
    // for the next one.
    m_wholeBuildNeeded = false;
    const int count = m_lines->lineCount();
    // The structure is used only while its line count matches the article's; otherwise it
    // describes an earlier text.
    const LineWindow window = chooseWindow(*m_lines, m_hasCaret ? m_caret.line : 0, m_budget,
                                           m_structure && m_structure->lineCount() == count ? m_structure : nullptr);
    BuildInput input;
    input.lines = m_lines->lines(window.firstLine, window.endLine);
    input.range.firstLine = window.firstLine;
    input.range.endLine = window.endLine;
    input.range.lineOffset = window.firstLine;
    // Lets setCaret judge the window that is coming and not the one about to go.
    m_windowInBuild = window;
    // A window that starts inside the article begins with pairs opened above it. Each of them gets
    // one entry in openingLines, empty when its line is past the end, so that both lists keep the
    // same length.
    if (m_structure && m_structure->lineCount() == count && window.firstLine > 0) {
        input.range.openAtStart = m_structure->openAt(window.firstLine);
        for (const Structure::OpenPair &open : std::as_const(input.range.openAtStart))
            input.range.openingLines.append(open.tag.line < count ? m_lines->line(open.tag.line) : QString());
    }
    input.options.page = m_page;
    input.options.articleFolder = m_folder;
    input.options.resourcePrefix = QStringLiteral("preview-image-%1:").arg(m_builds);
    input.images = m_images;
    input.target = thread();
    m_building = true;
    m_buildAgain = false;
    ++m_builds;
    m_watcher.setFuture(QtConcurrent::run(build, input));
}

// Takes the worker's result on the pane's thread. A part is joined to the shown document, which
// leaves the view's scroll value alone; a whole rendering replaces the document, so the place at
// the top of the view is noted first and restored afterwards.
void PreviewPane::showBuiltRendering()
{
    if (!m_building)
        return;
    m_building = false;
    m_windowInBuild.reset();
    const std::shared_ptr<Rendering> built = m_watcher.result();

    if (m_partInBuild) {
        const PartPlan plan = *m_partInBuild;
        m_partInBuild.reset();
        // The index points into the list of links, which the join rebuilds.
        m_hoveredLink = -1;
        const bool joined = showBuiltPart(*built, plan);
        if (!joined) {
            // Built whole after all; what the shown document became meanwhile is replaced.
            m_wholeBuildNeeded = true;
            // The build started here takes the latest text, so the one that was owed is covered by
            // it. The changes are left in place, and startBuild counts them all as contained in
            // the new build.
            m_buildAgain = false;
            startBuild();
            return;
        }
        ++m_partBuilds;
        m_changes.erase(m_changes.begin(),
                        m_changes.begin() + std::ptrdiff_t(std::min(m_changesInBuild, m_changes.size())));
        m_changesInBuild = 0;
        // The joined lines may have made the window longer or shorter.
        m_window = LineWindow{m_rendering->firstLine, m_rendering->endLine};
        updateLabel();
        markCaret(false);
        emit updated();
        if (m_buildAgain) {
            m_buildAgain = false;
            startBuild();
        }
        return;
    }

    // The place to keep: the source of what stands at the top of the view.
    std::optional<SourcePosition> top;
    int topOffset = 0;
    if (m_rendering) {
        const QTextCursor at = m_view->cursorForPosition(QPoint(0, 0));
        top = m_rendering->map.sourcePosition(at.position());
        // The top line may be partly scrolled out: an offset of -7 means that 7 pixels of it are
        // hidden.
        topOffset = m_view->cursorRect(at).top();
        // Where that line went through the changes that the new rendering holds.
        for (std::size_t i = 0; top && i < m_changesInBuild && i < m_changes.size(); ++i) {
            const LineChange &change = m_changes[i];
            if (top->line >= change.firstLine + change.removed)
                top->line += change.inserted - change.removed;
            else if (top->line >= change.firstLine)
                *top = SourcePosition{change.firstLine, 0};
        }
    }
    m_changes.erase(m_changes.begin(),
                    m_changes.begin() + std::ptrdiff_t(std::min(m_changesInBuild, m_changes.size())));
    m_changesInBuild = 0;

    auto next = std::make_unique<Rendering>(std::move(*built));
    // The marks are cursors of the old document, which goes below.
    m_view->setExtraSelections({});
    // The view has to take the new document while the old one still exists. After the swap, next
    // holds the old rendering, which is then freed.
    m_view->setDocument(next->document.get());
    std::swap(m_rendering, next);
    m_window = LineWindow{m_rendering->firstLine, m_rendering->endLine};
    m_hoveredLink = -1;
    next.reset();
    updateLabel();

    // The caret wins over the old place only when setCaret asked for it while the window was
    // changing.
    if (m_scrollToCaret && m_hasCaret) {
        m_scrollToCaret = false;
        markCaret(true);
    } else {
        if (top) {
            if (const auto position = m_rendering->map.documentPosition(*top)) {
                QTextCursor cursor(m_rendering->document.get());
                cursor.setPosition(std::clamp(*position, 0, m_rendering->document->characterCount() - 1));
                QScrollBar *bar = m_view->verticalScrollBar();
                // Takes the noted offset off again: a line found 640 below the top with an offset
                // of -7 moves the bar by 647, which hides the same 7 pixels.
                bar->setValue(bar->value() + m_view->cursorRect(cursor).top() - topOffset);
            }
        }
        markCaret(false);
    }
    emit updated();
    if (m_buildAgain) {
        m_buildAgain = false;
        startBuild();
    }
}

// Refreshes the marks in either case. With scroll set, the view moves only when the caret's place
// is not fully visible, and then centres it, so moving within the visible text does not shift the
// page.
void PreviewPane::markCaret(bool scroll)
{
    updateMarks();
    if (!scroll || !m_rendering || !m_hasCaret)
        return;
    const auto position = m_rendering->map.documentPosition(m_caret);
    if (!position)
        return;
    QTextCursor cursor(m_rendering->document.get());
    cursor.setPosition(std::clamp(*position, 0, m_rendering->document->characterCount() - 1));
    const QRect rect = m_view->cursorRect(cursor);
    const QRect visible = m_view->viewport()->rect();
    if (rect.top() < visible.top() || rect.bottom() > visible.bottom()) {
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->value() + rect.center().y() - visible.height() / 2);
    }
}

// Builds the full set each time, since setExtraSelections replaces all earlier marks.
void PreviewPane::updateMarks()
{
    QList<QTextEdit::ExtraSelection> marks;
    if (!m_rendering) {
        m_view->setExtraSelections(marks);
        return;
    }
    if (m_hasCaret && m_window.contains(m_caret.line)) {
        const Piece *piece = m_rendering->map.pieceForSource(m_caret);
        if (piece) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(m_rendering->document.get());
            const int end = m_rendering->document->characterCount() - 1;
            mark.cursor.setPosition(std::clamp(piece->documentStart, 0, end));
            // A piece with no length in the document still marks one character, unless it stands
            // at the very end, where the clamp leaves nothing to mark.
            mark.cursor.setPosition(std::clamp(piece->documentStart + std::max(1, piece->documentLength), 0, end),
                                    QTextCursor::KeepAnchor);
            mark.format.setBackground(markColour(m_page));
            marks.append(mark);
        }
    }
    if (m_hoveredLink >= 0 && m_hoveredLink < int(m_rendering->links.size())) {
        const LinkTarget &link = m_rendering->links[std::size_t(m_hoveredLink)];
        QTextEdit::ExtraSelection hover;
        hover.cursor = QTextCursor(m_rendering->document.get());
        hover.cursor.setPosition(link.documentStart);
        hover.cursor.setPosition(link.documentEnd, QTextCursor::KeepAnchor);
        hover.format.setForeground(link.selectedColour);
        marks.append(hover);
    }
    m_view->setExtraSelections(marks);
}

// The character under the point, where cursorForPosition gives the nearest gap. A click on the
// right half of character 4 yields gap 5; the click lies left of that gap, so the answer is 4.
int PreviewPane::characterAt(const QPoint &at) const
{
    const QTextCursor cursor = m_view->cursorForPosition(at);
    int position = cursor.position();
    // The cursor stands between characters: the one clicked is before it when the click is left
    // of the cursor's place.
    if (position > 0 && at.x() < m_view->cursorRect(cursor).left())
        --position;
    return position;
}

void PreviewPane::handleClick(const QPoint &at)
{
    if (!m_rendering)
        return;
    const int position = characterAt(at);
    // clickTarget has the first say; the map of the text is asked only when it gives no target.
    if (const auto target = clickTarget(*m_rendering, position)) {
        emit sourcePositionClicked(target->line, target->column);
        return;
    }
    if (const auto source = m_rendering->map.sourcePosition(position))
        emit sourcePositionClicked(source->line, source->column);
}

int PreviewPane::linkAt(int position) const
{
    return m_rendering ? Preview::linkAt(*m_rendering, position) : -1;
}

void PreviewPane::handleHover(const QPoint &at)
{
    if (!m_rendering)
        return;
    // characterAt finds the nearest character however far away the pointer is, so anchorAt first
    // makes sure that it really is over a link.
    const int link = m_view->anchorAt(at).isEmpty() ? -1 : linkAt(characterAt(at));
    // Mouse moves come in great numbers; the marks are set again only when the link changes.
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    m_view->viewport()->setCursor(link >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
    updateMarks();
}

// Watches the events and lets them go on, so that selecting text still works; only the tooltip
// event is consumed.
bool PreviewPane::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressedAt = static_cast<QMouseEvent *>(event)->position().toPoint();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Press and release must lie less than 4 pixels apart, across and down added up, or it
            // was a drag that selects text: 2 and 1 make a click, 2 and 2 do not.
            if (mouse->button() == Qt::LeftButton && (mouse->position().toPoint() - m_pressedAt).manhattanLength() < 4)
                handleClick(mouse->position().toPoint());
            break;
        }
        case QEvent::MouseMove:
            handleHover(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            if (m_hoveredLink >= 0) {
                m_hoveredLink = -1;
                updateMarks();
            }
            break;
        case QEvent::ToolTip: {
            const auto *help = static_cast<QHelpEvent *>(event);
            const int link = m_view->anchorAt(help->pos()).isEmpty() ? -1 : linkAt(characterAt(help->pos()));
            if (link >= 0)
                QToolTip::showText(help->globalPos(), m_rendering->links[std::size_t(link)].toolTip, m_view);
            else
                QToolTip::hideText();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewPane::updateLabel()
{
    const int count = m_lines->lineCount();
    if (m_window.firstLine == 0 && m_window.endLine >= count) {
        m_label->hide();
        return;
    }
    // The window counts from 0 and leaves out its end line, so [120, 480) reads as 121 to 480:
    // only the first number needs the + 1.
    m_label->setText(
        QStringLiteral("Showing lines %L1 to %L2 of %L3").arg(m_window.firstLine + 1).arg(m_window.endLine).arg(count));
    m_label->show();
}

void PreviewPane::applyPalette()
{
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, pageBackground(m_page));
    palette.setColor(QPalette::Text, pageText(m_page));
    m_view->setPalette(palette);
}

} // namespace Preview
