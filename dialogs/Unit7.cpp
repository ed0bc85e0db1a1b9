// SPDX-License-Identifier: MIT
#include "Unit7.h"

// Supplies ImageDialog with this window's name, caption, size and Imagemap tag; behaviour is
// inherited.
TOKRightDlg6 *OKRightDlg6 = nullptr;

TOKRightDlg6::TOKRightDlg6(EditBuffer *memo)
    : ImageDialog(memo, {QStringLiteral("OKRightDlg6"), QStringLiteral("Insert Imagemap"), QSize(301, 225),
                         Markup::PictureTag::Imagemap})
{
}
