// SPDX-License-Identifier: MIT
#include "Unit13.h"

// Builds a window with an OK button and no Cancel through InsertDialog; pressing OK simply closes
// it.
TOKRightDlg12 *OKRightDlg12 = nullptr;

TOKRightDlg12::TOKRightDlg12(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg12"), QStringLiteral("About Vellora DTP ;)"), QSize(377, 129),
                   InsertDialog::Buttons::OkOnly)
{
}

void TOKRightDlg12::OKBtnClick()
{
    close();
}
