// SPDX-License-Identifier: MIT
#include "KeysWindow.h"

#include "KeyList.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

// Fills the list once from KeyList::rows(), and from then on a change in the search field only
// hides or shows those rows, so their order stays as built. Closing goes through reject(), which
// hides the dialog, so the search text and the filtered rows are still there when showWindow()
// brings it back.
KeysWindow::KeysWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("KeysAndCommandsWindow"));
    setWindowTitle(QStringLiteral("Keys and Commands"));
    // Modeless: the author goes on typing with the list open beside the text.
    setModal(false);

    auto *searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    searchLabel->setObjectName(QStringLiteral("KeysSearchLabel"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("KeysSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleDescription(QStringLiteral("Shows only the keys and commands that hold these words"));
    // The buddy makes the label's Alt+S move the focus to the search field.
    searchLabel->setBuddy(m_search);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("KeysList"));
    m_list->setAccessibleName(QStringLiteral("Keys and commands"));
    m_list->setAccessibleDescription(QStringLiteral("Every key of the editor with the command it runs, in menu order"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Command")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    for (const KeyList::Row &row : KeyList::rows())
        new QTreeWidgetItem(m_list, {row.keys, row.command});
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("KeysClose"));
    // Close has the reject role, so its click arrives as rejected(), not accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &KeysWindow::filterRows);

    auto *layout = new QGridLayout(this);
    layout->addWidget(searchLabel, 0, 0);
    layout->addWidget(m_search, 0, 1);
    layout->addWidget(m_list, 1, 0, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 2);
    resize(520, 560);
}

void KeysWindow::showWindow()
{
    show();
    // show() does nothing to a window that is already open, perhaps behind another, so it is
    // raised and activated as well.
    raise();
    activateWindow();
    m_search->setFocus();
    // With the former search selected, typing replaces it.
    m_search->selectAll();
}

void KeysWindow::filterRows(const QString &search)
{
    // Hidden rows still count as top-level items, so each pass tests the whole list and a shorter
    // search brings rows back.
    for (int index = 0; index < m_list->topLevelItemCount(); ++index) {
        QTreeWidgetItem *item = m_list->topLevelItem(index);
        item->setHidden(!KeyList::matches({item->text(0), item->text(1)}, search));
    }
}
