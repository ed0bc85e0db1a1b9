// SPDX-License-Identifier: MIT
// The "Insert Table" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg8 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg8(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg8 *OKRightDlg8;
