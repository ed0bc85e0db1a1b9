// SPDX-License-Identifier: MIT
#include "ImagemapLinkDialog.h"

#include "DialogFields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace DialogFields;

TOKRightDlg7 *OKRightDlg7 = nullptr;

TOKRightDlg7::TOKRightDlg7(EditBuffer *memo)
    : LinkDialogBase(memo, {QStringLiteral("OKRightDlg7"), QStringLiteral("Insert Imagemap link"), QSize(568, 281)})
{
    const QString zero = QStringLiteral("0");
    Label3 = makeLabel(GroupBox4, QStringLiteral("Label3"), QStringLiteral("X coord"));
    xcoord = makeEdit(GroupBox4, QStringLiteral("xcoord"), zero, 3);
    Label10 = makeLabel(GroupBox4, QStringLiteral("Label10"), QStringLiteral("Y coord"));
    ycoord = makeEdit(GroupBox4, QStringLiteral("ycoord"), zero, 3);
    Label11 = makeLabel(GroupBox4, QStringLiteral("Label11"), QStringLiteral("Width"));
    width = makeEdit(GroupBox4, QStringLiteral("width"), zero, 3);
    Label12 = makeLabel(GroupBox4, QStringLiteral("Label12"), QStringLiteral("Height"));
    height = makeEdit(GroupBox4, QStringLiteral("height"), zero, 3);

    // The text fields on the left with their labels beside them; the area block on the right with
    // each label above its field.
    auto *text = new QGridLayout;
    text->setHorizontalSpacing(6);
    text->setVerticalSpacing(4);
    text->addWidget(Label1, 0, 0);
    text->addWidget(url, 0, 1);
    text->addWidget(Label9, 1, 0);
    text->addWidget(desc, 1, 1);
    text->addWidget(Label2, 2, 0);
    text->addWidget(Edit1, 2, 1);
    text->setColumnStretch(1, 1);
    text->setRowStretch(3, 1);
    auto *area = new QGridLayout;
    area->setHorizontalSpacing(8);
    area->setVerticalSpacing(1);
    area->addWidget(Label3, 0, 0);
    area->addWidget(Label10, 0, 1);
    area->addWidget(xcoord, 1, 0);
    area->addWidget(ycoord, 1, 1);
    area->addWidget(Label11, 2, 0);
    area->addWidget(Label12, 2, 1);
    area->addWidget(width, 3, 0);
    area->addWidget(height, 3, 1);
    area->setRowStretch(4, 1);
    QGridLayout *grid = generalGrid();
    grid->setHorizontalSpacing(14);
    grid->addLayout(text, 0, 0);
    grid->addLayout(area, 0, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);

    // This dialog's own order: the link type first, then the buttons.
    setTabChain(
        {linkcmd, linkart, OKBtn, CancelBtn, ComboBox1, xternalparam, url, desc, Edit1, xcoord, ycoord, width, height});
    setFirstFocus(url);
}

std::optional<QString> TOKRightDlg7::composeLinkText(const Markup::LinkKindFields &kind,
                                                     const QString &selectedText) const
{
    return Markup::composeImagemapLink(kind, Edit1->text(),
                                       {xcoord->text(), ycoord->text(), width->text(), height->text()}, selectedText);
}
