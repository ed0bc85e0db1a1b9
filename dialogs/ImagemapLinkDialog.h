// SPDX-License-Identifier: MIT
// The "Insert Imagemap link" window: writes, after the selection, the link of one area of an
// imagemap, with its kind, its selected colour and the rectangle that it covers.
#pragma once

#include "LinkDialogBase.h"

class TOKRightDlg7 : public LinkDialogBase
{
    Q_OBJECT

public:
    explicit TOKRightDlg7(EditBuffer *memo);

    QLabel *Label3 = nullptr;
    QLineEdit *xcoord = nullptr;
    QLabel *Label10 = nullptr;
    QLineEdit *ycoord = nullptr;
    QLabel *Label11 = nullptr;
    // These two keep their designer names and so hide QWidget::width() and QWidget::height()
    // inside this class; the window's own size is reached as QWidget::width() or size().
    QLineEdit *width = nullptr;
    QLabel *Label12 = nullptr;
    QLineEdit *height = nullptr;

protected:
    std::optional<QString> composeLinkText(const Markup::LinkKindFields &kind,
                                           const QString &selectedText) const override;
};

extern TOKRightDlg7 *OKRightDlg7;
