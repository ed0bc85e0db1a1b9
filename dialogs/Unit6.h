// SPDX-License-Identifier: MIT
// The "Insert image" window: writes an image tag after the selection.
#pragma once

#include "ImageDialog.h"

class TOKRightDlg5 : public ImageDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg5(EditBuffer *memo);
};

extern TOKRightDlg5 *OKRightDlg5;
