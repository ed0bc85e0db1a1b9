// SPDX-License-Identifier: MIT
// The "Insert spacing" window, a member of the one-value dialog family.
#pragma once

#include "ValueDialog.h"

class TOKRightDlg3 : public ValueDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg3(EditBuffer *memo);

    QLineEdit *const space;
};

extern TOKRightDlg3 *OKRightDlg3;
