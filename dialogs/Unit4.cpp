// SPDX-License-Identifier: MIT
#include "Unit4.h"

// Selects the Spacing settings of ValueDialog and exposes its field as space.
TOKRightDlg3 *OKRightDlg3 = nullptr;

TOKRightDlg3::TOKRightDlg3(EditBuffer *memo) : ValueDialog(memo, ValueDialog::Kind::Spacing), space(valueField()) {}
