// SPDX-License-Identifier: MIT
// The "Insert Imagemap link" window: writes, after the selection, the link of one area of an
// imagemap, with its kind, its selected colour and the rectangle that it covers.
#pragma once

#include "LinkDialogBase.h"

class ImagemapLinkDialog : public LinkDialogBase
{
    Q_OBJECT

public:
    explicit ImagemapLinkDialog(EditBuffer *textArea);

    QLabel *xLabel = nullptr;
    QLineEdit *xField = nullptr;
    QLabel *yLabel = nullptr;
    QLineEdit *yField = nullptr;
    QLabel *widthLabel = nullptr;
    QLineEdit *widthField = nullptr;
    QLabel *heightLabel = nullptr;
    QLineEdit *heightField = nullptr;

protected:
    std::optional<QString> composeLinkText(const Markup::LinkKindFields &kind,
                                           const QString &selectedText) const override;
};
