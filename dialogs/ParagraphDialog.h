// SPDX-License-Identifier: MIT
// The "New Paragraph" window: indentation, additional spacing and alignment, written as a "<p"
// tag on a line of its own before the selection. The alignment is chosen by name but written as
// one letter, held in the hidden label alignmentLetter.
#pragma once

#include "InsertDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

class ParagraphDialog : public InsertDialog
{
    Q_OBJECT

public:
    explicit ParagraphDialog(EditBuffer *textArea);

    QLabel *alignmentLabel = nullptr;
    QComboBox *alignmentField = nullptr;
    QLabel *indentLabel = nullptr;
    QLineEdit *indentField = nullptr;
    QLabel *spacingLabel = nullptr;
    QLineEdit *spacingField = nullptr;
    QLabel *alignmentLetter = nullptr; // never shown: its caption is the alignment letter

    void accept() override;
    void updateAlignmentLetter();

    // The hint that indentField shows, its lines separated by CR LF.
    static const QString IndentHint;

private:
    void setIndentHint();
};
