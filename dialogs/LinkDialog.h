// SPDX-License-Identifier: MIT
// The "Insert link" window: puts a link of one of the three kinds around the selection, with the
// three colours of the link text.
#pragma once

#include "LinkDialogBase.h"

class LinkDialog : public LinkDialogBase
{
    Q_OBJECT

public:
    explicit LinkDialog(EditBuffer *textArea);

    QLabel *linkColourLabel = nullptr;
    QLineEdit *linkColourField = nullptr;
    QLabel *visitedColourLabel = nullptr;
    QLineEdit *visitedColourField = nullptr;

protected:
    std::optional<QString> composeLinkText(const Markup::LinkKindFields &kind,
                                           const QString &selectedText) const override;
};
