// SPDX-License-Identifier: MIT
// The "New Paragraph" window: indentation, additional spacing and alignment, written as a "<p"
// tag on a line of its own before the selection. The alignment is chosen by name but written as
// one letter, held in the hidden label Label4.
#pragma once

#include "InsertDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TOKRightDlg2 : public InsertDialog
{
    Q_OBJECT

public:
    explicit TOKRightDlg2(EditBuffer *memo);

    QLabel *Label3 = nullptr;
    QComboBox *paraline = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *indent = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *paraspacing = nullptr;
    QLabel *Label4 = nullptr; // never shown: its caption is the alignment letter

    void OKBtnClick() override;
    void paralineChange();

    // The hint that indent shows, its lines separated by CR LF.
    static const QString IndentHint;

private:
    void FormCreate();
};

extern TOKRightDlg2 *OKRightDlg2;
