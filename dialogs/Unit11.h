// SPDX-License-Identifier: MIT
// The "Insert Cell" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg10 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg10(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg10 *OKRightDlg10;
