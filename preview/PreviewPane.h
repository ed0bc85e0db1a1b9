// SPDX-License-Identifier: MIT
// The pane that shows the article rendered beside its text: a read-only text view over the
// rendering (which screen readers read as any read-only text), rebuilt on a worker thread after a
// pause in typing that grows with the article, kept at its place on every update. The caret's
// place in the text is marked and kept in view, a click tells where its source is, and a large
// article is shown in a window of lines around the caret, which a label names.
//
// The owner gives it the lines and the structure once (setArticle), then each change of lines as
// the text area makes it (linesChanged, or articleChanged for lines that the pane holds itself)
// and the caret's moves (setCaret). The lines and the structure are only read on this thread, when
// a build starts: a build's worker gets a copy of the lines it shows alone, so that the pane keeps
// no copy of a long article.
#pragma once

#include "PreviewRendering.h"
#include "PreviewWindow.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTextEdit;

namespace Structure {
class ArticleStructure;
}

namespace Preview {

class ImageCache;

class PreviewPane : public QWidget
{
    Q_OBJECT

public:
    explicit PreviewPane(QWidget *parent = nullptr);
    ~PreviewPane() override;

    // The whole article, held by the pane; the structure must outlive the pane or be replaced
    // before it goes.
    void setArticle(const QStringList &lines, const Structure::ArticleStructure *structure);
    // The whole article, read where its owner keeps it; the lines, as the structure, must outlive
    // the pane or be replaced before they go.
    void setArticle(const ArticleLines *lines, const Structure::ArticleStructure *structure);
    // The structure of the lines given, once it is read (null until then: a long article's window
    // then starts where its lines say, without the pairs open there).
    void setStructure(const Structure::ArticleStructure *structure);
    // Lines [firstLine, firstLine + removedLineCount) of the lines that the pane holds are replaced
    // by insertedLines.
    void articleChanged(int firstLine, int removedLineCount, const QStringList &insertedLines);
    // Lines [firstLine, firstLine + removedLineCount) of the owner's lines were replaced by
    // insertedLineCount lines.
    void linesChanged(int firstLine, int removedLineCount, int insertedLineCount);
    // Where the caret stands in the text: marked in the preview and kept in view.
    void setCaret(int line, int column);
    // Scrolls to the element made from the source position and marks it.
    void showSourcePosition(int line, int column);
    // Scrolls so that what the line made stands at the top, as the text shows that line at its
    // top; the mark stays on the caret's element.
    void scrollToSourceLine(int line);

    void setArticleFolder(const QString &folder);
    void setPage(Page page);
    Page page() const { return m_page; }
    // The size of the window of a large article, in bytes of its text.
    void setWindowBudget(qsizetype bytes);

    // The pause after a change before the preview is built, in milliseconds.
    int updateDelay() const;
    bool isUpToDate() const;
    LineWindow shownLines() const;
    const Rendering *rendering() const { return m_rendering.get(); }
    QTextEdit *view() const { return m_view; }
    // Builds started, for the benchmarks and the tests of the pause.
    int buildCount() const { return m_builds; }
    // The builds of a part alone that were joined into the shown rendering.
    int partBuildCount() const { return m_partBuilds; }

signals:
    // A click in the preview: the place of the source of what was clicked.
    void sourcePositionClicked(int line, int column);
    // A new rendering is shown.
    void updated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A part of the shown rendering that can be built again alone: the lines from a paragraph's
    // start before the changes to the next one after them (or the window's end).
    struct PartPlan {
        int firstLine = 0;
        int endLine = 0;    // as the lines are now
        int oldEndLine = 0; // as the shown rendering numbers them
        int lineDelta = 0;
    };
    std::optional<PartPlan> planPart() const;
    bool showBuiltPart(const Rendering &part, const PartPlan &plan);
    void scheduleBuild(int delay);
    void scheduleWholeBuild(int delay);
    void startBuild();
    void showBuiltRendering();
    int linkAt(int position) const;
    void markCaret(bool scroll);
    void updateMarks();
    void handleClick(const QPoint &at);
    void handleHover(const QPoint &at);
    int characterAt(const QPoint &at) const;
    void updateLabel();
    void applyPalette();

    QLabel *m_label = nullptr;
    QTextEdit *m_view = nullptr;
    QTimer m_pause;
    QFutureWatcher<std::shared_ptr<Rendering>> m_watcher;
    std::shared_ptr<ImageCache> m_images;

    LineList m_ownLines;
    const ArticleLines *m_lines = &m_ownLines;
    const Structure::ArticleStructure *m_structure = nullptr;
    QString m_folder;
    Page m_page = Page::Dark;
    qsizetype m_budget = 300 * 1024;
    SourcePosition m_caret;
    bool m_hasCaret = false;

    // The changes of lines since the shown rendering was built, of which the first
    // m_changesInBuild are in the one being built: what keeps the place across them.
    struct LineChange {
        int firstLine;
        int removed;
        int inserted;
    };
    std::vector<LineChange> m_changes;
    std::size_t m_changesInBuild = 0;

    std::unique_ptr<Rendering> m_rendering;
    LineWindow m_window;
    bool m_wholeBuildNeeded = true;
    std::optional<PartPlan> m_partInBuild;
    // The lines that the whole build under way shows.
    std::optional<LineWindow> m_windowInBuild;
    int m_partBuilds = 0;
    bool m_building = false;
    bool m_buildAgain = false;
    bool m_scrollToCaret = false;
    int m_hoveredLink = -1;
    int m_builds = 0;
    QPoint m_pressedAt;
};

} // namespace Preview
