// SPDX-License-Identifier: MIT
// The "Insert Imagemap" window: writes an empty imagemap block after the selection, ready for
// the links of its areas.
#pragma once

#include "ImageDialog.h"

class TOKRightDlg6 : public ImageDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg6(EditBuffer *memo);
};

extern TOKRightDlg6 *OKRightDlg6;
