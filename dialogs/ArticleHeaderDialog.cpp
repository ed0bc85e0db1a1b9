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

TOKRightDlg *OKRightDlg = nullptr;

namespace {
constexpr int RowGap = 4;
}

TOKRightDlg::TOKRightDlg(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg"), QStringLiteral("Insert Article Header"), QSize(384, 177),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QRect area = fieldArea();
    int top = area.top();
    const auto labelledEdit = [&](const QString &labelName, const QString &caption, const QString &editName) {
        QLabel *label = placeLabel(labelName, caption, QRect(area.left(), top, area.width(), FrameLabelHeight));
        top += FrameLabelHeight;
        QLineEdit *edit = DialogFields::makeEdit(this, editName, QString());
        edit->setGeometry(area.left(), top, area.width(), FrameFieldHeight);
        top += FrameFieldHeight + RowGap;
        return std::pair{label, edit};
    };
    std::tie(Label2, arttitle) =
        labelledEdit(QStringLiteral("Label2"), QStringLiteral("Article Title"), QStringLiteral("arttitle"));
    std::tie(Label1, artauth) =
        labelledEdit(QStringLiteral("Label1"), QStringLiteral("Author"), QStringLiteral("artauth"));
    std::tie(Label3, artscheme) =
        labelledEdit(QStringLiteral("Label3"), QStringLiteral("Use Scheme"), QStringLiteral("artscheme"));
    artscheme->setText(QStringLiteral("default"));

    const int boxTop = top + 2;
    const int halfWidth = area.width() / 2;
    CheckBox1 = new QCheckBox(QStringLiteral("Prevent saving"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(area.left(), boxTop, halfWidth, FrameCheckBoxHeight);
    CheckBox2 = new QCheckBox(QStringLiteral("Prevent searching"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(area.left() + halfWidth, boxTop, area.width() - halfWidth, FrameCheckBoxHeight);

    setTabChain({OKBtn, CancelBtn, arttitle, artauth, artscheme, CheckBox1, CheckBox2});
    setFirstFocus(arttitle);
    FormCreate();
}

void TOKRightDlg::FormCreate()
{
    CheckBox1->setChecked(false);
    CheckBox2->setChecked(false);
}

void TOKRightDlg::OKBtnClick()
{
    Markup::ArticleHeaderFields fields;
    fields.title = arttitle->text();
    fields.author = artauth->text();
    fields.scheme = artscheme->text();
    fields.preventSaving = CheckBox1->isChecked();
    fields.preventSearching = CheckBox2->isChecked();
    // The tag takes the place of the selection, so the selected text is not read.
    memo()->ReplaceSelection(Markup::composeArticleHeader(fields));
    close();
}
