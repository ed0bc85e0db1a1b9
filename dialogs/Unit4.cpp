// SPDX-License-Identifier: MIT
#include "Unit4.h"

TOKRightDlg3 *OKRightDlg3 = nullptr;

TOKRightDlg3::TOKRightDlg3(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg3"), QStringLiteral("Insert spacing"), QSize(247, 71),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg3::OKBtnClick()
{
    close();
}
