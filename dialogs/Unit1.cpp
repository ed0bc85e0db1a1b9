// SPDX-License-Identifier: MIT
#include "Unit1.h"

// Sets up the window's object name, caption, size and OK/Cancel pair through InsertDialog; OK just
// closes it.
TOKRightDlg *OKRightDlg = nullptr;

TOKRightDlg::TOKRightDlg(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg"), QStringLiteral("Insert Article Header"), QSize(384, 177),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg::OKBtnClick()
{
    close();
}
