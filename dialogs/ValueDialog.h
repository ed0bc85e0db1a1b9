// SPDX-License-Identifier: MIT
// The family of one-value dialogs (spacing, horizontal rule, row, cell): one label and one field,
// written as one tag after the selection. The members differ only by a row of a small table.
#pragma once

#include "DialogMarkup.h"
#include "InsertDialog.h"

class QLabel;
class QLineEdit;

class ValueDialog : public InsertDialog
{
    Q_OBJECT

public:
    enum class Kind { Spacing, HorizontalRule, Row, Cell };

    ValueDialog(EditBuffer *textArea, Kind kind);

    QLabel *label = nullptr;

    void accept() override;

    // The one field, under the designer name that its dialog gives it.
    QLineEdit *valueField() const { return m_field; }

private:
    QLineEdit *m_field = nullptr;
    Markup::ValueTag m_tag;
};
