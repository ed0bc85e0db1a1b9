// SPDX-License-Identifier: MIT
// The "Insert Table" window: writes an empty table block after the selection, ready for the rows
// and cells of the row and cell dialogs.
#pragma once

#include "InsertDialog.h"

class QLabel;
class QLineEdit;

class TOKRightDlg8 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg8(EditBuffer *memo);

    QLabel *Label1 = nullptr;
    QLineEdit *TWidth = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *TBcol = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *TShadow = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *THspacing = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *TVspacing = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *TOutspace = nullptr;
    QLabel *Label8 = nullptr;

    void OKBtnClick() override;
};

extern TOKRightDlg8 *OKRightDlg8;
