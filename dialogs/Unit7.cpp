// SPDX-License-Identifier: MIT
#include "Unit7.h"

TOKRightDlg6 *OKRightDlg6 = nullptr;

TOKRightDlg6::TOKRightDlg6(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg6"), QStringLiteral("Insert Imagemap"), QSize(301, 225),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg6::OKBtnClick()
{
    close();
}
