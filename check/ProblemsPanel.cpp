// SPDX-License-Identifier: MIT
#include "ProblemsPanel.h"

#include "CheckTexts.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

// An equal list returns before the reset, because a reset makes the view drop its current row and
// selection. A recheck that finds the same problems thus leaves the author's place alone.
void ProblemsModel::setProblems(const QList<Structure::Problem> &problems)
{
    if (problems == m_problems)
        return;
    beginResetModel();
    // The swap has to stay between the begin and end calls: the view throws away its indexes on
    // the first and asks for the new row count on the second.
    m_problems = problems;
    endResetModel();
}

int ProblemsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and rows have no children. Answering with the full count
    // there would make the tree view treat each problem as a branch holding the whole list again.
    return parent.isValid() ? 0 : int(m_problems.size());
}

int ProblemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProblemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_problems.size())
        return {};
    const Structure::Problem &problem = m_problems.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case LineColumn:
            return problem.line + 1;
        case ColumnColumn:
            return problem.column + 1;
        case KindColumn:
            return CheckTexts::kindText(problem.severity);
        case MessageColumn:
            return problem.message;
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == MessageColumn)
        return problem.message;
    if (role == Qt::TextAlignmentRole && (index.column() == LineColumn || index.column() == ColumnColumn))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case LineColumn:
        return QStringLiteral("Line");
    case ColumnColumn:
        return QStringLiteral("Column");
    case KindColumn:
        return QStringLiteral("Kind");
    case MessageColumn:
        return QStringLiteral("Message");
    default:
        return {};
    }
}

ProblemsPanel::ProblemsPanel(QWidget *parent) : QDockWidget(QStringLiteral("Problems"), parent)
{
    setObjectName(QStringLiteral("ProblemsPanel"));
    setAccessibleName(QStringLiteral("Problems"));
    setFeatures(QDockWidget::DockWidgetClosable);
    setAllowedAreas(Qt::BottomDockWidgetArea);

    auto *const content = new QWidget(this);
    auto *const layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("ProblemsStatus"));
    m_status->setAccessibleName(QStringLiteral("Problems list state"));
    m_status->setText(CheckTexts::checkingText());
    m_status->hide();
    layout->addWidget(m_status);

    m_model = new ProblemsModel(this);
    m_view = new QTreeView(content);
    m_view->setObjectName(QStringLiteral("ProblemsList"));
    m_view->setAccessibleName(QStringLiteral("Problems"));
    m_view->setAccessibleDescription(
        QStringLiteral("The article's problems in document order: line, column, kind and message. Enter puts the "
                       "caret on the problem's tag"));
    // The model goes in before the column widths are set below, since the header has no sections
    // to size until the model gives it columns.
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->setColumnWidth(ProblemsModel::LineColumn, 60);
    m_view->setColumnWidth(ProblemsModel::ColumnColumn, 60);
    m_view->setColumnWidth(ProblemsModel::KindColumn, 80);
    layout->addWidget(m_view);
    setWidget(content);
    setFocusProxy(m_view);

    connect(m_view, &QTreeView::activated, this, &ProblemsPanel::chooseRow);
}

void ProblemsPanel::setProblems(const QList<Structure::Problem> &problems)
{
    // The row the author stands on stays where it is while the rows change about it.
    const int row = m_view->currentIndex().row();
    // The current row is read before this call, because a reset clears it.
    m_model->setProblems(problems);
    // An index that is still valid means the list was equal and nothing was reset. Otherwise the
    // old row number is put back, held to the new end: row 5 with three problems left becomes
    // min(5, 2) = 2. Setting the current index does not activate the row, so problemChosen is not
    // emitted. An empty list leaves no current row to restore next time.
    if (row >= 0 && !m_view->currentIndex().isValid() && m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1), 0));
}

void ProblemsPanel::setChecking(bool checking)
{
    // Turning the state on empties the list; turning it off only hides the label, and the rows
    // come back with the next setProblems.
    m_checking = checking;
    m_status->setVisible(checking);
    if (checking)
        m_model->setProblems({});
}

void ProblemsPanel::chooseRow(const QModelIndex &index)
{
    if (index.isValid() && index.row() < m_model->problems().size())
        emit problemChosen(m_model->problems().at(index.row()));
}

void ProblemsPanel::closeEvent(QCloseEvent *event)
{
    // The base class handles the event first, so that the test below sees whether the close was
    // accepted. Hiding the panel with hide() sends no close event and so gives no signal.
    QDockWidget::closeEvent(event);
    if (event->isAccepted())
        emit closedByAuthor();
}
