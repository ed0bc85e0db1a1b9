// SPDX-License-Identifier: MIT
// The "Insert Imagemap link" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg7 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg7(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg7 *OKRightDlg7;
