// SPDX-License-Identifier: MIT
#include "Unit10.h"

// Selects the Row settings of ValueDialog and exposes its field as Edit1.
TOKRightDlg9 *OKRightDlg9 = nullptr;

TOKRightDlg9::TOKRightDlg9(EditBuffer *memo) : ValueDialog(memo, ValueDialog::Kind::Row), Edit1(valueField()) {}
