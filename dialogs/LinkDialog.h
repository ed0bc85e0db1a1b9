// SPDX-License-Identifier: MIT
// The "Insert link" window: puts a link of one of the three kinds around the selection, with the
// three colours of the link text.
#pragma once

#include "LinkDialogBase.h"

class TOKRightDlg11 : public LinkDialogBase
{
    Q_OBJECT

public:
    explicit TOKRightDlg11(EditBuffer *memo);

    QLabel *Label13 = nullptr;
    QLineEdit *lnkcol = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *viscol = nullptr;

protected:
    std::optional<QString> composeLinkText(const Markup::LinkKindFields &kind,
                                           const QString &selectedText) const override;
};

extern TOKRightDlg11 *OKRightDlg11;
