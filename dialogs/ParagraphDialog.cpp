// SPDX-License-Identifier: MIT
#include "ParagraphDialog.h"

#include "DialogFields.h"
#include "DialogMarkup.h"
#include "EditBuffer.h"
#include "Markup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>
#include <utility>

TOKRightDlg2 *OKRightDlg2 = nullptr;

const QString TOKRightDlg2::IndentHint = QStringLiteral("using 0 will give no indentation.") + Markup::CrLf +
                                         QStringLiteral("positive numbers indent the first line only,") + Markup::CrLf +
                                         QStringLiteral("and negative numbers indent every line except the first");

namespace {
constexpr int RowGap = 3;
constexpr int NumberMaxLength = 3;
} // namespace

TOKRightDlg2::TOKRightDlg2(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg2"), QStringLiteral("New Paragraph"), QSize(252, 151),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QRect area = fieldArea();
    int top = area.top();

    Label3 = placeLabel(QStringLiteral("Label3"), QStringLiteral("Alignment"),
                        QRect(area.left(), top, area.width(), FrameLabelHeight));
    top += FrameLabelHeight;
    paraline = DialogFields::makeEditableCombo(
        this, QStringLiteral("paraline"),
        {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"), QStringLiteral("Justify")},
        QStringLiteral("Left"));
    paraline->setGeometry(area.left(), top, area.width(), FrameFieldHeight);
    top += FrameFieldHeight + RowGap;

    const auto numberField = [&](const QString &labelName, const QString &caption, const QString &editName) {
        QLabel *label = placeLabel(labelName, caption, QRect(area.left(), top, area.width(), FrameLabelHeight));
        top += FrameLabelHeight;
        QLineEdit *edit = DialogFields::makeEdit(this, editName, QStringLiteral("0"), NumberMaxLength);
        edit->setGeometry(area.left(), top, area.width(), FrameFieldHeight);
        top += FrameFieldHeight + RowGap;
        return std::pair{label, edit};
    };
    std::tie(Label1, indent) =
        numberField(QStringLiteral("Label1"), QStringLiteral("Indent paragraph (in pixels)"), QStringLiteral("indent"));
    std::tie(Label2, paraspacing) = numberField(
        QStringLiteral("Label2"), QStringLiteral("Additional Spacing (in pixels)"), QStringLiteral("paraspacing"));

    Label4 = new QLabel(QStringLiteral("l"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->hide();

    connect(paraline, &QComboBox::editTextChanged, this, &TOKRightDlg2::paralineChange);

    setTabChain({OKBtn, CancelBtn, paraspacing, paraline, indent});
    setFirstFocus(paraline);
    FormCreate();
}

void TOKRightDlg2::FormCreate()
{
    indent->setToolTip(IndentHint);
}

void TOKRightDlg2::paralineChange()
{
    Label4->setText(Markup::alignmentLetter(paraline->currentText(), Label4->text()));
}

void TOKRightDlg2::OKBtnClick()
{
    memo()->ReplaceSelection(
        Markup::composeParagraph(indent->text(), paraspacing->text(), Label4->text(), memo()->SelectedText()));
    close();
}
