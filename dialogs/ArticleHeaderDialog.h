// SPDX-License-Identifier: MIT
// The "Insert Article Header" window: title, author and scheme of the article with its two flags,
// written as one "<article" tag in place of the selection.
#pragma once

#include "InsertDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class ArticleHeaderDialog : public InsertDialog
{
    Q_OBJECT

public:
    explicit ArticleHeaderDialog(EditBuffer *textArea);

    QLabel *titleLabel = nullptr;
    QLineEdit *titleField = nullptr;
    QLabel *authorLabel = nullptr;
    QLineEdit *authorField = nullptr;
    QLabel *schemeLabel = nullptr;
    QLineEdit *schemeField = nullptr;
    QCheckBox *preventSavingBox = nullptr;    // "Prevent saving": the nosave flag
    QCheckBox *preventSearchingBox = nullptr; // "Prevent searching": the noscan flag

    void accept() override;

private:
    void clearFlags();
};
