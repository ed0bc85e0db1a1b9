// SPDX-License-Identifier: MIT
#include "Unit10.h"

TOKRightDlg9 *OKRightDlg9 = nullptr;

TOKRightDlg9::TOKRightDlg9(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg9"), QStringLiteral("Insert Row"), QSize(242, 73),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg9::OKBtnClick()
{
    close();
}
