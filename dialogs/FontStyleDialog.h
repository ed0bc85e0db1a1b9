// SPDX-License-Identifier: MIT
// The "Insert Advanced Font Style" window: font name, size and colour, written as a
// "<font" ... "</font>" pair round the selection.
#pragma once

#include "InsertDialog.h"

class DigitMaskEdit;
class QComboBox;
class QLabel;
class QLineEdit;

class FontStyleDialog : public InsertDialog
{
    Q_OBJECT

public:
    explicit FontStyleDialog(EditBuffer *textArea);

    QLabel *fontLabel = nullptr;
    QComboBox *fontField = nullptr;
    QLabel *sizeLabel = nullptr;
    DigitMaskEdit *sizeField = nullptr; // three digit positions
    QLabel *colourLabel = nullptr;
    QLineEdit *colourField = nullptr;

    void accept() override;

protected:
    bool escapeTakenByControl(QWidget *focused) override;
};
