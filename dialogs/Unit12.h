// SPDX-License-Identifier: MIT
// The "Insert link" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg11 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg11(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg11 *OKRightDlg11;
