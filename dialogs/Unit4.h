// SPDX-License-Identifier: MIT
// The "Insert spacing" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg3 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg3(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg3 *OKRightDlg3;
