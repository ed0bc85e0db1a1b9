// SPDX-License-Identifier: MIT
#include "Unit11.h"

TOKRightDlg10 *OKRightDlg10 = nullptr;

TOKRightDlg10::TOKRightDlg10(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg10"), QStringLiteral("Insert Cell"), QSize(234, 73),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg10::OKBtnClick()
{
    close();
}
