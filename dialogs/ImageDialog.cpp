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

namespace {
// Two dialogs come from one class: a small record picks the name, caption, size and tag, and
// everything after that is shared. The constructor builds the controls, arranges them in a column
// and only then starts listening to the alignment box. From there each change of that box updates
// a hidden label, and accept() reads the label, not the box, when it has the tag composed round
// the selection.
PictureDialogKind kindOf(ImageDialog::Kind kind)
{
    if (kind == ImageDialog::Kind::Imagemap)
        return {QStringLiteral("OKRightDlg6"), QStringLiteral("Insert Imagemap"), QSize(301, 225),
                Markup::PictureTag::Imagemap};
    return {QStringLiteral("OKRightDlg5"), QStringLiteral("Insert image"), QSize(302, 226), Markup::PictureTag::Image};
}
} // namespace

// Turns the public choice into its record and hands over to the private constructor, which does
// all the building.
ImageDialog::ImageDialog(EditBuffer *textArea, Kind kind) : ImageDialog(textArea, kindOf(kind)) {}

ImageDialog::ImageDialog(EditBuffer *textArea, const PictureDialogKind &kind)
    : InsertDialog(textArea, kind.objectName, kind.caption, kind.clientSize, InsertDialog::Buttons::OkAndCancel),
      m_tag(kind.tag)
{
    fileLabel = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("image filename:"));
    fileField = makeEdit(this, QStringLiteral("imgfile"), QStringLiteral("example.jpg"));
    alignmentLabel = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Alignment"));
    alignmentField = makeEditableCombo(
        this, QStringLiteral("imgline"),
        {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Right"), QStringLiteral("Bottom")},
        QStringLiteral("Bottom"));
    // Has to agree with the default "Bottom" set just above: the change signal is connected only
    // at the end, so nothing works this letter out at the start.
    alignmentLetter = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("b"));
    // Hidden explicitly, since a child that is not would appear along with its window. It is also
    // left out of the layout.
    alignmentLetter->hide();
    spacingLabel = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Additional spacing (in pixels):"));
    leftLabel = makeLabel(this, QStringLiteral("Label5"), QStringLiteral("Left of image"));
    leftField = makeEdit(this, QStringLiteral("spaceleft"), QStringLiteral("0"), 3);
    rightLabel = makeLabel(this, QStringLiteral("Label6"), QStringLiteral("Right of image"));
    rightField = makeEdit(this, QStringLiteral("spaceright"), QStringLiteral("0"), 3);
    aboveLabel = makeLabel(this, QStringLiteral("Label7"), QStringLiteral("Above image"));
    aboveField = makeEdit(this, QStringLiteral("spacetop"), QStringLiteral("0"), 3);
    belowLabel = makeLabel(this, QStringLiteral("Label8"), QStringLiteral("Below image"));
    belowField = makeEdit(this, QStringLiteral("spaceb"), QStringLiteral("0"), 3);

    // From here the order of the calls decides what stands above what; the order of creation above
    // does not matter.
    QBoxLayout *column = makeFieldColumn(this, fieldArea());
    column->addWidget(fileLabel);
    column->addWidget(fileField);
    column->addSpacing(4);
    column->addWidget(alignmentLabel);
    column->addWidget(alignmentField);
    column->addSpacing(8);
    column->addWidget(spacingLabel);
    auto *spacing = new QGridLayout;
    spacing->setHorizontalSpacing(12);
    spacing->setVerticalSpacing(2);
    spacing->addWidget(leftLabel, 0, 0);
    spacing->addWidget(rightLabel, 0, 1);
    spacing->addWidget(leftField, 1, 0);
    spacing->addWidget(rightField, 1, 1);
    // Row 2 holds no control; it only sets the pair above and below the image apart from the left
    // and right pair.
    spacing->setRowMinimumHeight(2, 2);
    spacing->addWidget(aboveLabel, 3, 0);
    spacing->addWidget(belowLabel, 3, 1);
    spacing->addWidget(aboveField, 4, 0);
    spacing->addWidget(belowField, 4, 1);
    column->addLayout(spacing);
    // Takes up the spare height, so that the rows stay together at the top.
    column->addStretch(1);

    labelField(fileLabel, fileField);
    labelField(alignmentLabel, alignmentField);
    labelField(leftLabel, leftField);
    labelField(rightLabel, rightField);
    labelField(aboveLabel, aboveField);
    labelField(belowLabel, belowField);

    setTabChain({okButton, cancelButton, fileField, alignmentField, leftField, rightField, aboveField, belowField});
    setFirstFocus(fileField);

    connect(alignmentField, &QComboBox::editTextChanged, this, &ImageDialog::updateAlignmentLetter);
}

// The letter held so far goes in together with the new text, so the result can depend on earlier
// changes as well. The hidden label is the only place where that letter is kept.
void ImageDialog::updateAlignmentLetter()
{
    alignmentLetter->setText(Markup::pictureAlignmentLetter(alignmentField->currentText(), alignmentLetter->text()));
}

void ImageDialog::accept()
{
    // Filled by position, in the order left, above, right, below, which is not the order of the
    // fields on screen or in the Tab chain. All are strings, so a swap would compile and put the
    // spacing on the wrong sides.
    const Markup::PictureFields fields{fileField->text(),  alignmentLetter->text(), leftField->text(),
                                       aboveField->text(), rightField->text(),      belowField->text()};
    // The selected text is fetched before the replacement runs, so it can go into the new text.
    textArea()->ReplaceSelection(Markup::composePicture(m_tag, fields, textArea()->SelectedText()));
    close();
}
