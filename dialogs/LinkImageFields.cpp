// SPDX-License-Identifier: MIT
#include "LinkImageFields.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace LinkImageFields {

// Creates the labels, text fields, combo boxes and column layout of a dialog, each owned by the
// widget passed in, so callers do not delete them.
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
    edit->setMaxLength(maxLength);
    edit->setText(text);
    return edit;
}

QComboBox *makeEditableCombo(QWidget *parent, const QString &objectName, const QStringList &items, const QString &text)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(objectName);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would turn a typed "Lef" into "Left" and change what the handlers see.
    combo->setCompleter(nullptr);
    // lineEdit() is null until the combo box is editable, so this has to follow setEditable.
    combo->lineEdit()->setMaxLength(NoMaxLength);
    combo->addItems(items);
    combo->setCurrentText(text);
    return combo;
}

QBoxLayout *makeFieldColumn(QWidget *window, const QRect &area)
{
    auto *column = new QVBoxLayout(window);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    // QRect::right() is left + width - 1, hence the extra 1: in a window 252 wide, an area at left
    // 10 with width 150 ends at 159 and leaves a margin of 92. The window must already have its
    // final size.
    column->setContentsMargins(area.left(), area.top(), window->width() - area.right() - 1,
                               window->height() - area.bottom() - 1);
    column->setSpacing(2);
    return column;
}

} // namespace LinkImageFields
