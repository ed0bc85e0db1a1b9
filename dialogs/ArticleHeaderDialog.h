// SPDX-License-Identifier: MIT
// The "Insert Article Header" window: title, author and scheme of the article with its two flags,
// written as one "<article" tag in place of the selection.
#pragma once

#include "InsertDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TOKRightDlg : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg(EditBuffer *memo);

    QLabel *Label2 = nullptr;
    QLineEdit *arttitle = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *artauth = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *artscheme = nullptr;
    QCheckBox *CheckBox1 = nullptr; // "Prevent saving": the nosave flag
    QCheckBox *CheckBox2 = nullptr; // "Prevent searching": the noscan flag

    void OKBtnClick() override;

private:
    void FormCreate();
};

extern TOKRightDlg *OKRightDlg;
