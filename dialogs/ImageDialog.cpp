// SPDX-License-Identifier: MIT
#include "ImageDialog.h"

#include "EditBuffer.h"
#include "DialogFields.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace DialogFields;

ImageDialog::ImageDialog(EditBuffer *memo, const PictureDialogKind &kind)
    : InsertDialog(memo, kind.objectName, kind.caption, kind.clientSize, InsertDialog::Buttons::OkAndCancel),
      m_tag(kind.tag)
{
    Label1 = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("image filename:"));
    imgfile = makeEdit(this, QStringLiteral("imgfile"), QStringLiteral("example.jpg"));
    Label2 = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Alignment"));
    imgline = makeEditableCombo(
        this, QStringLiteral("imgline"),
        {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom")},
        QStringLiteral("Bottom"));
    Label4 = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("b"));
    Label4->hide();
    Label3 = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Additional spacing (in pixels):"));
    Label5 = makeLabel(this, QStringLiteral("Label5"), QStringLiteral("Left of image"));
    spaceleft = makeEdit(this, QStringLiteral("spaceleft"), QStringLiteral("0"), 3);
    Label6 = makeLabel(this, QStringLiteral("Label6"), QStringLiteral("Right of image"));
    spaceright = makeEdit(this, QStringLiteral("spaceright"), QStringLiteral("0"), 3);
    Label7 = makeLabel(this, QStringLiteral("Label7"), QStringLiteral("Above image"));
    spacetop = makeEdit(this, QStringLiteral("spacetop"), QStringLiteral("0"), 3);
    Label8 = makeLabel(this, QStringLiteral("Label8"), QStringLiteral("Below image"));
    spaceb = makeEdit(this, QStringLiteral("spaceb"), QStringLiteral("0"), 3);

    QBoxLayout *column = makeFieldColumn(this, fieldArea());
    column->addWidget(Label1);
    column->addWidget(imgfile);
    column->addSpacing(4);
    column->addWidget(Label2);
    column->addWidget(imgline);
    column->addSpacing(8);
    column->addWidget(Label3);
    auto *spacing = new QGridLayout;
    spacing->setHorizontalSpacing(12);
    spacing->setVerticalSpacing(2);
    spacing->addWidget(Label5, 0, 0);
    spacing->addWidget(Label6, 0, 1);
    spacing->addWidget(spaceleft, 1, 0);
    spacing->addWidget(spaceright, 1, 1);
    spacing->setRowMinimumHeight(2, 2);
    spacing->addWidget(Label7, 3, 0);
    spacing->addWidget(Label8, 3, 1);
    spacing->addWidget(spacetop, 4, 0);
    spacing->addWidget(spaceb, 4, 1);
    column->addLayout(spacing);
    column->addStretch(1);

    setTabChain({OKBtn, CancelBtn, imgfile, imgline, spaceleft, spaceright, spacetop, spaceb});
    setFirstFocus(imgfile);

    connect(imgline, &QComboBox::editTextChanged, this, &ImageDialog::imglineChange);
}

void ImageDialog::imglineChange()
{
    Label4->setText(Markup::pictureAlignmentLetter(imgline->currentText(), Label4->text()));
}

void ImageDialog::OKBtnClick()
{
    const Markup::PictureFields fields{imgfile->text(),  Label4->text(),     spaceleft->text(),
                                       spacetop->text(), spaceright->text(), spaceb->text()};
    memo()->ReplaceSelection(Markup::composePicture(m_tag, fields, memo()->SelectedText()));
    close();
}
