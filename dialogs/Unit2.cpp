// SPDX-License-Identifier: MIT
#include "Unit2.h"

// Gives InsertDialog the font style window's name, caption, size and OK/Cancel pair; OK does
// nothing but close.
TOKRightDlg1 *OKRightDlg1 = nullptr;

TOKRightDlg1::TOKRightDlg1(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg1"), QStringLiteral("Insert Advanced Font Style"), QSize(301, 119),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg1::OKBtnClick()
{
    close();
}
