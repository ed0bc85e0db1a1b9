// SPDX-License-Identifier: MIT
// The "Insert Imagemap" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg6 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg6(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg6 *OKRightDlg6;
