// SPDX-License-Identifier: MIT
#include "Unit6.h"

// Supplies ImageDialog with this window's name, caption, size and Image tag; behaviour is
// inherited.
TOKRightDlg5 *OKRightDlg5 = nullptr;

TOKRightDlg5::TOKRightDlg5(EditBuffer *memo)
    : ImageDialog(memo, {QStringLiteral("OKRightDlg5"), QStringLiteral("Insert image"), QSize(302, 226),
                         Markup::PictureTag::Image})
{
}
