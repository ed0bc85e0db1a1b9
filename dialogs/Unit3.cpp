// SPDX-License-Identifier: MIT
#include "Unit3.h"

// Gives InsertDialog the paragraph window's name, caption, size and two buttons; OK closes it and
// does nothing else.
TOKRightDlg2 *OKRightDlg2 = nullptr;

TOKRightDlg2::TOKRightDlg2(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg2"), QStringLiteral("New Paragraph"), QSize(252, 151),
                   InsertDialog::Buttons::OkAndCancel)
{
}

void TOKRightDlg2::OKBtnClick()
{
    close();
}
