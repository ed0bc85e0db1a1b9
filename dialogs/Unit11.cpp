// SPDX-License-Identifier: MIT
#include "Unit11.h"

// Selects the Cell settings of ValueDialog and exposes its field as Edit1.
TOKRightDlg10 *OKRightDlg10 = nullptr;

TOKRightDlg10::TOKRightDlg10(EditBuffer *memo) : ValueDialog(memo, ValueDialog::Kind::Cell), Edit1(valueField()) {}
