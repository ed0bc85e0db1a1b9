// SPDX-License-Identifier: MIT
// The "Insert image" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg5 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg5(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg5 *OKRightDlg5;
