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
    QLabel *Label1 = nullptr;
    QLineEdit *imgfile = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *imgline = nullptr;
    QLabel *Label3 = nullptr;
    // Never shown: its caption is the alignment letter that OK writes.
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *spaceleft = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *spaceright = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *spacetop = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *spaceb = nullptr;

    void OKBtnClick() override;
    // Runs on every change of the alignment text, typed or picked.
    void imglineChange();

protected:
    ImageDialog(EditBuffer *memo, const PictureDialogKind &kind);

private:
    Markup::PictureTag m_tag;
};
