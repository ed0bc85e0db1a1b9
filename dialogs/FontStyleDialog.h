// SPDX-License-Identifier: MIT
// The "Insert Advanced Font Style" window: font name, size and colour, written as a
// "<font" ... "</font>" pair round the selection.
#pragma once

#include "InsertDialog.h"

class DigitMaskEdit;
class QComboBox;
class QLabel;
class QLineEdit;

class TOKRightDlg1 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg1(EditBuffer *memo);

    QLabel *Label1 = nullptr;
    QComboBox *fontname = nullptr;
    QLabel *Label3 = nullptr;
    DigitMaskEdit *fontsize = nullptr; // three digit positions
    QLabel *Label4 = nullptr;
    QLineEdit *fontcol = nullptr;

    void OKBtnClick() override;

protected:
    bool escapeTakenByControl(QWidget *focused) override;
};

extern TOKRightDlg1 *OKRightDlg1;
