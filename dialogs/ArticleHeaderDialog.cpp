// SPDX-License-Identifier: MIT
#include "ArticleHeaderDialog.h"

#include "DialogFields.h"
#include "DialogMarkup.h"
#include "EditBuffer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>
#include <utility>

namespace {
// Lays its three captioned text fields and two check boxes out at fixed positions inside the frame
// of the base dialog, working downwards from the top. The base class supplies the buttons, the
// keys and the showing; a press of OK ends in accept(), which copies the controls into one record,
// has the markup composed from it and puts the result into the text area.
constexpr int RowGap = 4;
}

ArticleHeaderDialog::ArticleHeaderDialog(EditBuffer *textArea)
    : InsertDialog(textArea, QStringLiteral("OKRightDlg"), QStringLiteral("Insert Article Header"), QSize(384, 177),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QRect area = fieldArea();
    // The lambda below captures this by reference and moves it on, so the order of the calls is
    // the order of the rows from top to bottom.
    int top = area.top();
    const auto labelledEdit = [&](const QString &labelName, const QString &caption, const QString &editName) {
        QLabel *label = placeLabel(labelName, caption, QRect(area.left(), top, area.width(), FrameLabelHeight));
        top += FrameLabelHeight;
        QLineEdit *edit = DialogFields::makeEdit(this, editName, QString());
        edit->setGeometry(area.left(), top, area.width(), FrameFieldHeight);
        DialogFields::labelField(label, edit);
        top += FrameFieldHeight + RowGap;
        return std::pair{label, edit};
    };
    std::tie(titleLabel, titleField) =
        labelledEdit(QStringLiteral("Label2"), QStringLiteral("Article Title"), QStringLiteral("arttitle"));
    std::tie(authorLabel, authorField) =
        labelledEdit(QStringLiteral("Label1"), QStringLiteral("Author"), QStringLiteral("artauth"));
    std::tie(schemeLabel, schemeField) =
        labelledEdit(QStringLiteral("Label3"), QStringLiteral("Use Scheme"), QStringLiteral("artscheme"));
    schemeField->setText(QStringLiteral("default"));

    const int boxTop = top + 2;
    // The second box takes what the division leaves over: for this window the field area is 269
    // wide, so the boxes get 134 and 135.
    const int halfWidth = area.width() / 2;
    preventSavingBox = new QCheckBox(QStringLiteral("Prevent saving"), this);
    preventSavingBox->setObjectName(QStringLiteral("CheckBox1"));
    preventSavingBox->setGeometry(area.left(), boxTop, halfWidth, FrameCheckBoxHeight);
    preventSearchingBox = new QCheckBox(QStringLiteral("Prevent searching"), this);
    preventSearchingBox->setObjectName(QStringLiteral("CheckBox2"));
    preventSearchingBox->setGeometry(area.left() + halfWidth, boxTop, area.width() - halfWidth, FrameCheckBoxHeight);

    // Neighbours are linked in pairs, so every control must exist by now. The buttons lead the Tab
    // order although the focus starts in the title, which replaces the OK button that the base
    // constructor chose.
    setTabChain({okButton, cancelButton, titleField, authorField, schemeField, preventSavingBox, preventSearchingBox});
    setFirstFocus(titleField);
    clearFlags();
}

// Called only at the end of construction, since it needs both boxes.
void ArticleHeaderDialog::clearFlags()
{
    preventSavingBox->setChecked(false);
    preventSearchingBox->setChecked(false);
}

void ArticleHeaderDialog::accept()
{
    Markup::ArticleHeaderFields fields;
    fields.title = titleField->text();
    fields.author = authorField->text();
    fields.scheme = schemeField->text();
    fields.preventSaving = preventSavingBox->isChecked();
    fields.preventSearching = preventSearchingBox->isChecked();
    // The tag takes the place of the selection, so the selected text is not read.
    textArea()->ReplaceSelection(Markup::composeArticleHeader(fields));
    close();
}
