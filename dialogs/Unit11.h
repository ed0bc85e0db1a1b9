// SPDX-License-Identifier: MIT
// The "Insert Cell" window, a member of the one-value dialog family.
#pragma once

#include "ValueDialog.h"

class TOKRightDlg10 : public ValueDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg10(EditBuffer *memo);

    QLineEdit *const Edit1;
};

extern TOKRightDlg10 *OKRightDlg10;
