// SPDX-License-Identifier: MIT
// The "Insert Row" window, a member of the one-value dialog family.
#pragma once

#include "ValueDialog.h"

class TOKRightDlg9 : public ValueDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg9(EditBuffer *memo);

    QLineEdit *const Edit1;
};

extern TOKRightDlg9 *OKRightDlg9;
