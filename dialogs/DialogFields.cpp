// SPDX-License-Identifier: MIT
#include "DialogFields.h"

#include "AccessibleControls.h"
#include "InsertDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace DialogFields {

// Creates and names the controls that the dialogs share, ties captions to fields, and sets up the
// column layout that fits inside a dialog's frame. Each control belongs to the parent passed in,
// which deletes it.
QLabel *makeLabel(QWidget *parent, const QString &objectName, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(objectName);
    return label;
}

QLineEdit *makeEdit(QWidget *parent, const QString &objectName, const QString &text, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // The limit holds for the default text too: with a limit of 3, "1234" would become "123".
    edit->setMaxLength(maxLength);
    edit->setText(text);
    return edit;
}

QComboBox *makeEditableCombo(QWidget *parent, const QString &objectName, const QStringList &items, const QString &text)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    // Must come before the next two steps: keepListFixed() ignores a combo box that is not
    // editable, and lineEdit() would be null.
    combo->setEditable(true);
    InsertDialog::keepListFixed(combo);
    combo->lineEdit()->setMaxLength(NoMaxLength);
    combo->addItems(items);
    // Comes after the items, because filling an empty combo box selects its first entry.
    combo->setCurrentText(text);
    return combo;
}

void labelField(QLabel *caption, QWidget *field)
{
    caption->setBuddy(field);
    // A combo box's typing part and its drop-down list are controls of their own to a screen
    // reader, with no label beside them: they take the combo box's caption.
    if (auto *combo = qobject_cast<QComboBox *>(field)) {
        const QString name = AccessibleControls::spokenCaption(caption->text());
        if (combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name);
        combo->view()->setAccessibleName(name);
    }
}

QBoxLayout *makeFieldColumn(QWidget *window, const QRect &area)
{
    auto *column = new QVBoxLayout(window);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    // QRect::right() is the last column inside the area, hence the extra 1: in a window 302 wide
    // with an area ending at column 202, the right margin is 99.
    column->setContentsMargins(area.left(), area.top(), window->width() - area.right() - 1,
                               window->height() - area.bottom() - 1);
    column->setSpacing(2);
    return column;
}

} // namespace DialogFields
