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
#include <QTextEdit>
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
    std::shared_ptr<ImageCache> images;
    QThread *target = nullptr;
};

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
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
    applyPalette();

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
    delete m_view;
    m_view = nullptr;
}

void PreviewPane::setArticle(const QStringList &lines, const Structure::ArticleStructure *structure)
{
    m_lines = lines;
    m_changes.clear();
    m_changesInBuild = 0;
    m_totalBytes = textBytes(m_lines);
    m_structure = structure;
    scheduleBuild(0);
}

void PreviewPane::articleChanged(int firstLine, int removedLineCount, const QStringList &insertedLines)
{
    const int first = std::clamp(firstLine, 0, int(m_lines.size()));
    const int removed = std::clamp(removedLineCount, 0, int(m_lines.size()) - first);
    for (int line = first; line < first + removed; ++line)
        m_totalBytes -= m_lines.at(line).size() + 2;
    m_lines.remove(first, removed);
    for (int i = 0; i < insertedLines.size(); ++i) {
        m_lines.insert(first + i, insertedLines.at(i));
        m_totalBytes += insertedLines.at(i).size() + 2;
    }
    m_changes.push_back(LineChange{first, removed, int(insertedLines.size())});
    scheduleBuild(updateDelay());
}

void PreviewPane::setCaret(int line, int column)
{
    m_caret = {line, column};
    m_hasCaret = true;
    if (!m_rendering)
        return;
    if (m_totalBytes > m_budget && windowShouldMove(m_window, line, int(m_lines.size()))) {
        m_scrollToCaret = true;
        if (!m_pause.isActive())
            scheduleBuild(0);
        return;
    }
    showSourcePosition(line, column);
}

void PreviewPane::showSourcePosition(int line, int column)
{
    m_caret = {line, column};
    m_hasCaret = true;
    markCaret(true);
}

void PreviewPane::setArticleFolder(const QString &folder)
{
    m_folder = folder;
    scheduleBuild(0);
}

void PreviewPane::setPage(Page page)
{
    if (m_page == page)
        return;
    m_page = page;
    applyPalette();
    scheduleBuild(0);
}

void PreviewPane::setWindowBudget(qsizetype bytes)
{
    m_budget = std::max<qsizetype>(bytes, 1024);
    scheduleBuild(0);
}

int PreviewPane::updateDelay() const
{
    // Tens of milliseconds for a short article, growing to 80 ms for a long one, in which a pause
    // between keys is longer before the author has stopped typing.
    return int(std::min<qsizetype>(80, 25 + m_totalBytes / 400'000));
}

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

void PreviewPane::startBuild()
{
    if (m_building) {
        // One build at a time: the latest text is built once this one is done.
        m_buildAgain = true;
        return;
    }
    const int count = int(m_lines.size());
    const LineWindow window = chooseWindow(m_lines, m_totalBytes, m_hasCaret ? m_caret.line : 0, m_budget,
                                           m_structure && m_structure->lineCount() == count ? m_structure : nullptr);
    BuildInput input;
    input.lines = window.firstLine == 0 && window.endLine == count
                      ? m_lines
                      : m_lines.mid(window.firstLine, window.endLine - window.firstLine);
    input.range.firstLine = window.firstLine;
    input.range.endLine = window.endLine;
    input.range.lineOffset = window.firstLine;
    if (m_structure && m_structure->lineCount() == count && window.firstLine > 0) {
        input.range.openAtStart = m_structure->openAt(window.firstLine);
        for (const Structure::OpenPair &open : std::as_const(input.range.openAtStart))
            input.range.openingLines.append(open.tag.line < count ? m_lines.at(open.tag.line) : QString());
    }
    input.options.page = m_page;
    input.options.articleFolder = m_folder;
    input.images = m_images;
    input.target = thread();
    m_changesInBuild = m_changes.size();
    m_building = true;
    m_buildAgain = false;
    ++m_builds;
    m_watcher.setFuture(QtConcurrent::run(build, input));
}

void PreviewPane::showBuiltRendering()
{
    if (!m_building)
        return;
    m_building = false;
    const std::shared_ptr<Rendering> built = m_watcher.result();

    // The place to keep: the source of what stands at the top of the view.
    std::optional<SourcePosition> top;
    int topOffset = 0;
    if (m_rendering) {
        const QTextCursor at = m_view->cursorForPosition(QPoint(0, 0));
        top = m_rendering->map.sourcePosition(at.position());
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
    m_view->setDocument(next->document.get());
    std::swap(m_rendering, next);
    m_window = LineWindow{m_rendering->firstLine, m_rendering->endLine};
    m_hoveredLink = -1;
    next.reset();
    updateLabel();

    if (m_scrollToCaret && m_hasCaret) {
        m_scrollToCaret = false;
        markCaret(true);
    } else {
        if (top) {
            if (const auto position = m_rendering->map.documentPosition(*top)) {
                QTextCursor cursor(m_rendering->document.get());
                cursor.setPosition(std::clamp(*position, 0, m_rendering->document->characterCount() - 1));
                QScrollBar *bar = m_view->verticalScrollBar();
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
    if (const auto target = clickTarget(*m_rendering->document, position)) {
        emit sourcePositionClicked(target->line, target->column);
        return;
    }
    if (const auto source = m_rendering->map.sourcePosition(position))
        emit sourcePositionClicked(source->line, source->column);
}

void PreviewPane::handleHover(const QPoint &at)
{
    if (!m_rendering)
        return;
    int link = -1;
    const QString anchor = m_view->anchorAt(at);
    if (anchor.startsWith(QLatin1String("link:")))
        link = anchor.mid(5).toInt();
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = link;
    m_view->viewport()->setCursor(link >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
    updateMarks();
}

bool PreviewPane::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_pressedAt = static_cast<QMouseEvent *>(event)->position().toPoint();
            break;
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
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
            const QString anchor = m_view->anchorAt(help->pos());
            const int link = anchor.startsWith(QLatin1String("link:")) ? anchor.mid(5).toInt() : -1;
            if (m_rendering && link >= 0 && link < int(m_rendering->links.size()))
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
    const int count = int(m_lines.size());
    if (m_window.firstLine == 0 && m_window.endLine >= count) {
        m_label->hide();
        return;
    }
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
