// SPDX-License-Identifier: MIT
#include "Unit5.h"

// Selects the HorizontalRule settings of ValueDialog and exposes its field as hrcol.
TOKRightDlg4 *OKRightDlg4 = nullptr;

TOKRightDlg4::TOKRightDlg4(EditBuffer *memo) : ValueDialog(memo, ValueDialog::Kind::HorizontalRule), hrcol(valueField())
{
}
