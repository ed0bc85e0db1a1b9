// SPDX-License-Identifier: MIT
// The "Insert Table" window: writes an empty table block after the selection, ready for the rows
// and cells of the row and cell dialogs.
#pragma once

#include "InsertDialog.h"

class QLabel;
class QLineEdit;

class TableDialog : public InsertDialog
{
    Q_OBJECT

public:
    explicit TableDialog(EditBuffer *textArea);

    QLabel *widthLabel = nullptr;
    QLineEdit *widthField = nullptr;
    QLabel *borderColourLabel = nullptr;
    QLineEdit *borderColourField = nullptr;
    QLabel *shadowColourLabel = nullptr;
    QLineEdit *shadowColourField = nullptr;
    QLabel *hspacingLabel = nullptr;
    QLineEdit *hspacingField = nullptr;
    QLabel *vspacingLabel = nullptr;
    QLineEdit *vspacingField = nullptr;
    QLabel *outspacingLabel = nullptr;
    QLineEdit *outspacingField = nullptr;
    QLabel *unitsNote = nullptr;

    void accept() override;
};
