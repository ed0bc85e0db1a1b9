// SPDX-License-Identifier: MIT
// The image and imagemap dialogs: twins with the same fields, the same alignment rule and the
// same composition, which differ only in the few things that PictureDialogKind holds.
#pragma once

#include "InsertDialog.h"
#include "LinkImageMarkup.h"

class QComboBox;
class QLabel;
class QLineEdit;

// What tells the two twins apart.
struct PictureDialogKind {
    QString objectName;
    QString caption;
    QSize clientSize;
    Markup::PictureTag tag;
};

class ImageDialog : public InsertDialog
{
    Q_OBJECT

public:
    enum class Kind { Image, Imagemap };

    ImageDialog(EditBuffer *textArea, Kind kind);

    QLabel *fileLabel = nullptr;
    QLineEdit *fileField = nullptr;
    QLabel *alignmentLabel = nullptr;
    QComboBox *alignmentField = nullptr;
    QLabel *spacingLabel = nullptr;
    // Never shown: its caption is the alignment letter that OK writes.
    QLabel *alignmentLetter = nullptr;
    QLabel *leftLabel = nullptr;
    QLineEdit *leftField = nullptr;
    QLabel *rightLabel = nullptr;
    QLineEdit *rightField = nullptr;
    QLabel *aboveLabel = nullptr;
    QLineEdit *aboveField = nullptr;
    QLabel *belowLabel = nullptr;
    QLineEdit *belowField = nullptr;

    void accept() override;
    // Runs on every change of the alignment text, typed or picked.
    void updateAlignmentLetter();

private:
    ImageDialog(EditBuffer *textArea, const PictureDialogKind &kind);

    Markup::PictureTag m_tag;
};
