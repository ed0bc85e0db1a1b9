// SPDX-License-Identifier: MIT
// Small makers for the fields of the dialogs, so that every field gets its designer name, its
// default and its length limit the same way, and no field cuts typed or pasted text short.
#pragma once

#include <QString>
#include <QStringList>

#include <limits>

class QBoxLayout;
class QRect;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace DialogFields {

// A field that the user may fill with text of any length: nothing typed or pasted is cut short.
inline constexpr int NoMaxLength = std::numeric_limits<int>::max();

QLabel *makeLabel(QWidget *parent, const QString &objectName, const QString &caption);
QLineEdit *makeEdit(QWidget *parent, const QString &objectName, const QString &text, int maxLength = NoMaxLength);
// A combo box whose text the user may also type freely. Typed text is never added to the list
// and never completed from it, so the text is exactly what was typed or picked.
QComboBox *makeEditableCombo(QWidget *parent, const QString &objectName, const QStringList &items, const QString &text);

// Makes caption the label of field for screen readers, which then name the field by the caption
// shown beside it (a combo box's typing part and list included). The captions hold no access key,
// so the label takes no key and the field keeps its focus behaviour.
void labelField(QLabel *caption, QWidget *field);

// Lays the dialog's own controls out inside bevel: a column with the given margins and little
// spacing, on the window itself so that the controls lie directly on it.
QBoxLayout *makeFieldColumn(QWidget *window, const QRect &area);

} // namespace DialogFields
