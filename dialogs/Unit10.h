// SPDX-License-Identifier: MIT
// The "Insert Row" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg9 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg9(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg9 *OKRightDlg9;
