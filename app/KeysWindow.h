// SPDX-License-Identifier: MIT
// Help > Keys and Commands: a window beside the main window that lists every key with its
// command, in menu order, and narrows the list to the rows that hold the words searched for.
#pragma once

#include <QDialog>

class QLineEdit;
class QTreeWidget;

class KeysWindow : public QDialog
{
    Q_OBJECT

public:
    explicit KeysWindow(QWidget *parent);

    // Shows the window, or brings it to the front, with the search field focused.
    void showWindow();

private:
    void filterRows(const QString &search);

    QLineEdit *m_search = nullptr;
    QTreeWidget *m_list = nullptr;
};
