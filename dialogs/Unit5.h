// SPDX-License-Identifier: MIT
// The "Insert Horizontal Rule" window, a member of the one-value dialog family.
#pragma once

#include "ValueDialog.h"

class TOKRightDlg4 : public ValueDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg4(EditBuffer *memo);

    QLineEdit *const hrcol;
};

extern TOKRightDlg4 *OKRightDlg4;
