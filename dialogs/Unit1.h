// SPDX-License-Identifier: MIT
// The "Insert Article Header" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg *OKRightDlg;
