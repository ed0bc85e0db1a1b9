// SPDX-License-Identifier: MIT
// The "Insert Horizontal Rule" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg4 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg4(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg4 *OKRightDlg4;
