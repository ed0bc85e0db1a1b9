// SPDX-License-Identifier: MIT
#include "Unit12.h"

// Passes the link window's fixed name, caption, size and OK/Cancel pair to InsertDialog; OK only
// closes it.
TOKRightDlg11 *OKRightDlg11 = nullptr;

TOKRightDlg11::TOKRightDlg11(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg11"), QStringLiteral("Insert link"), QSize(559, 281),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg11::OKBtnClick()
{
    close();
}
