// SPDX-License-Identifier: MIT
#include "FontStyleDialog.h"

#include "DialogFields.h"
#include "DialogMarkup.h"
#include "DigitMaskEdit.h"
#include "EditBuffer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TOKRightDlg1 *OKRightDlg1 = nullptr;

namespace {
constexpr int SizeFieldWidth = 50;
constexpr int ColumnGap = 8;
constexpr int RowGap = 6;
} // namespace

TOKRightDlg1::TOKRightDlg1(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg1"), QStringLiteral("Insert Advanced Font Style"), QSize(301, 119),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QRect area = fieldArea();
    const int sizeLeft = area.right() + 1 - SizeFieldWidth;
    const int nameWidth = sizeLeft - ColumnGap - area.left();
    int top = area.top();

    Label1 = placeLabel(QStringLiteral("Label1"), QStringLiteral("Choose Font"),
                        QRect(area.left(), top, nameWidth, FrameLabelHeight));
    Label3 = placeLabel(QStringLiteral("Label3"), QStringLiteral("Font Size"),
                        QRect(sizeLeft, top, SizeFieldWidth, FrameLabelHeight));
    top += FrameLabelHeight;
    // The sixth name carries its own double-quote marks, so that choosing it writes a quoted value.
    fontname = DialogFields::makeEditableCombo(
        this, QStringLiteral("fontname"),
        {QStringLiteral("Default"), QStringLiteral("base"), QStringLiteral("s1"), QStringLiteral("s2"),
         QStringLiteral("s3"), QStringLiteral("\"normal text\""), QStringLiteral("code"), QStringLiteral("comment")},
        QStringLiteral("Default"));
    fontname->setGeometry(area.left(), top, nameWidth, FrameFieldHeight);
    fontsize = new DigitMaskEdit(3, QStringLiteral("14"), this);
    fontsize->setObjectName(QStringLiteral("fontsize"));
    fontsize->setGeometry(sizeLeft, top, SizeFieldWidth, FrameFieldHeight);
    top += FrameFieldHeight + RowGap;

    Label4 = placeLabel(QStringLiteral("Label4"), QStringLiteral("HTML-style colour"),
                        QRect(area.left(), top, nameWidth, FrameLabelHeight));
    top += FrameLabelHeight;
    fontcol = DialogFields::makeEdit(this, QStringLiteral("fontcol"), QStringLiteral("FFFFFF"), 6);
    fontcol->setGeometry(area.left(), top, nameWidth, FrameFieldHeight);

    setTabChain({OKBtn, CancelBtn, fontname, fontsize, fontcol});
    setFirstFocus(fontname);
}

bool TOKRightDlg1::escapeTakenByControl(QWidget *focused)
{
    return focused == fontsize && fontsize->revertOnEscape();
}

void TOKRightDlg1::OKBtnClick()
{
    memo()->ReplaceSelection(Markup::composeFontStyle(fontname->currentText(), fontsize->fieldText(), fontcol->text(),
                                                      memo()->SelectedText()));
    close();
}
