// SPDX-License-Identifier: MIT
#include "Unit9.h"

// Passes this window's name, caption, size and OK/Cancel pair to InsertDialog; its OK handler only
// closes it.
TOKRightDlg8 *OKRightDlg8 = nullptr;

TOKRightDlg8::TOKRightDlg8(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg8"), QStringLiteral("Insert Table"), QSize(249, 193),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg8::OKBtnClick()
{
    close();
}
