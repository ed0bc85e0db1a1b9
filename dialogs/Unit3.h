// SPDX-License-Identifier: MIT
// The "New Paragraph" window. (Fields and composition not built yet.)
#pragma once

#include "InsertDialog.h"

class TOKRightDlg2 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg2(EditBuffer *memo);

    void OKBtnClick() override;
};

extern TOKRightDlg2 *OKRightDlg2;
