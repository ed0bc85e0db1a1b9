// SPDX-License-Identifier: MIT
// The "About Vellora DTP ;)" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg12 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg12(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg12 *OKRightDlg12;
