// SPDX-License-Identifier: MIT
#include "TableDialog.h"

#include "EditBuffer.h"
#include "DialogFields.h"
#include "LinkImageMarkup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

using namespace DialogFields;

TOKRightDlg8 *OKRightDlg8 = nullptr;

TOKRightDlg8::TOKRightDlg8(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg8"), QStringLiteral("Insert Table"), QSize(249, 193),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QString pixels = QStringLiteral("0");
    const QString colour = QStringLiteral("FFFFFF");
    Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Width"));
    TWidth = makeEdit(this, QStringLiteral("TWidth"), pixels, 3);
    Label3 = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Border Col"));
    TBcol = makeEdit(this, QStringLiteral("TBcol"), colour, 6);
    Label4 = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Shadow Col"));
    TShadow = makeEdit(this, QStringLiteral("TShadow"), colour, 6);
    Label5 = makeLabel(this, QStringLiteral("Label5"), QStringLiteral("Hspacing"));
    THspacing = makeEdit(this, QStringLiteral("THspacing"), pixels, 3);
    Label6 = makeLabel(this, QStringLiteral("Label6"), QStringLiteral("Vspacing"));
    TVspacing = makeEdit(this, QStringLiteral("TVspacing"), pixels, 3);
    Label7 = makeLabel(this, QStringLiteral("Label7"), QStringLiteral("Outspacing"));
    TOutspace = makeEdit(this, QStringLiteral("TOutspace"), pixels, 3);
    Label8 = makeLabel(this, QStringLiteral("Label8"), QStringLiteral("Space values are  in pixels"));
    Label8->setWordWrap(true);

    // The frame is narrow here: the fields keep only a thin margin inside it so that every label
    // fits its column.
    QBoxLayout *column = makeFieldColumn(this, Bevel1->geometry().adjusted(5, 5, -5, -5));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    const std::pair<QLabel *, QLineEdit *> cells[] = {{Label1, TWidth},    {Label3, TBcol},     {Label4, TShadow},
                                                      {Label5, THspacing}, {Label6, TVspacing}, {Label7, TOutspace}};
    int index = 0;
    for (const auto &[label, field] : cells) {
        // Each grid row is a label row over a field row, with a small gap before the next pair.
        const int row = index / 2 * 3;
        const int col = index % 2;
        grid->addWidget(label, row, col);
        grid->addWidget(field, row + 1, col);
        grid->setRowMinimumHeight(row + 2, 4);
        ++index;
    }
    column->addLayout(grid);
    column->addSpacing(4);
    column->addWidget(Label8);
    column->addStretch(1);

    // Cancel comes last here, after the fields.
    setTabChain({OKBtn, TWidth, TBcol, TShadow, THspacing, TVspacing, TOutspace, CancelBtn});
    setFirstFocus(OKBtn);
}

void TOKRightDlg8::OKBtnClick()
{
    const Markup::TableFields fields{TWidth->text(),    TBcol->text(),     TShadow->text(),
                                     THspacing->text(), TVspacing->text(), TOutspace->text()};
    memo()->ReplaceSelection(Markup::composeTable(fields, memo()->SelectedText()));
    close();
}
