// SPDX-License-Identifier: MIT
// The "Insert Advanced Font Style" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg1 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg1(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg1 *OKRightDlg1;
