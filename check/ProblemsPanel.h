// SPDX-License-Identifier: MIT
// The Problems list at the foot of the main window: one row per problem with its line, column,
// kind and message, in document order; Enter or a double-click on a row asks for the caret on that
// tag. While the first reading of a long article is under way it says so instead.
#pragma once

#include "ArticleStructure.h"

#include <QAbstractTableModel>
#include <QDockWidget>

class QLabel;
class QTreeView;

// The rows, for the view and for screen readers.
class ProblemsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { LineColumn, ColumnColumn, KindColumn, MessageColumn, ColumnCount };

    void setProblems(const QList<Structure::Problem> &problems);
    const QList<Structure::Problem> &problems() const { return m_problems; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Structure::Problem> m_problems;
};

class ProblemsPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit ProblemsPanel(QWidget *parent = nullptr);

    void setProblems(const QList<Structure::Problem> &problems);
    // While true the list says that the article is being checked, and holds no rows.
    void setChecking(bool checking);
    bool isChecking() const { return m_checking; }

    QTreeView *view() const { return m_view; }
    const ProblemsModel &model() const { return *m_model; }

signals:
    // A row was chosen (Enter, a double-click).
    void problemChosen(const Structure::Problem &problem);
    // The author closed the panel from its own close button.
    void closedByAuthor();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void chooseRow(const QModelIndex &index);

    ProblemsModel *m_model = nullptr;
    QTreeView *m_view = nullptr;
    QLabel *m_status = nullptr;
    bool m_checking = false;
};
