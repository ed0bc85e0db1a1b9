// SPDX-License-Identifier: MIT
#include "Unit8.h"

// Passes the imagemap link window's name, caption, size and OK/Cancel pair to InsertDialog; OK
// only closes it.
TOKRightDlg7 *OKRightDlg7 = nullptr;

TOKRightDlg7::TOKRightDlg7(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg7"), QStringLiteral("Insert Imagemap link"), QSize(568, 281),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg7::OKBtnClick()
{
    close();
}
