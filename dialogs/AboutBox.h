// SPDX-License-Identifier: MIT
// The "About Vellora DTP ;)" window: three pictures and five lines naming the editor and the
// magazine viewer that it serves. It shares the dialogs' frame but has OK only and writes nothing.
#pragma once

#include "InsertDialog.h"

class QLabel;

class TOKRightDlg12 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg12(EditBuffer *memo);

    QLabel *Image2 = nullptr; // top picture
    QLabel *Image1 = nullptr; // middle picture
    QLabel *Image3 = nullptr; // bottom picture
    QLabel *Label1 = nullptr; // credit line
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr; // where the viewer is available
    QLabel *Label5 = nullptr;

    void OKBtnClick() override;
};

extern TOKRightDlg12 *OKRightDlg12;
