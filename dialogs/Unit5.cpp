// SPDX-License-Identifier: MIT
#include "Unit5.h"

TOKRightDlg4 *OKRightDlg4 = nullptr;

TOKRightDlg4::TOKRightDlg4(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg4"), QStringLiteral("Insert Horizontal Rule"), QSize(215, 70),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg4::OKBtnClick()
{
    close();
}
