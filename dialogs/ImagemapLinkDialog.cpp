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

// Adds four fields for a rectangle to the link controls that the base class provides, and arranges
// both groups side by side in the base's grid. The constructor only builds, places and orders the
// controls; composing the text is left to the override below, which takes the link kind and the
// selection as arguments and reads the remaining values from the fields.
ImagemapLinkDialog::ImagemapLinkDialog(EditBuffer *textArea)
    : LinkDialogBase(textArea, {QStringLiteral("OKRightDlg7"), QStringLiteral("Insert Imagemap link"), QSize(568, 281)})
{
    const QString zero = QStringLiteral("0");
    // These controls are children of the group box, not of the window, because the grid that they
    // are laid out in belongs to that box.
    xLabel = makeLabel(generalBox, QStringLiteral("Label3"), QStringLiteral("X coord"));
    xField = makeEdit(generalBox, QStringLiteral("xcoord"), zero, 3);
    yLabel = makeLabel(generalBox, QStringLiteral("Label10"), QStringLiteral("Y coord"));
    yField = makeEdit(generalBox, QStringLiteral("ycoord"), zero, 3);
    widthLabel = makeLabel(generalBox, QStringLiteral("Label11"), QStringLiteral("Width"));
    widthField = makeEdit(generalBox, QStringLiteral("width"), zero, 3);
    heightLabel = makeLabel(generalBox, QStringLiteral("Label12"), QStringLiteral("Height"));
    heightField = makeEdit(generalBox, QStringLiteral("height"), zero, 3);

    labelField(xLabel, xField);
    labelField(yLabel, yField);
    labelField(widthLabel, widthField);
    labelField(heightLabel, heightField);

    // The text fields on the left with their labels beside them; the area block on the right with
    // each label above its field.
    auto *text = new QGridLayout;
    text->setHorizontalSpacing(6);
    text->setVerticalSpacing(4);
    text->addWidget(urlLabel, 0, 0);
    text->addWidget(urlField, 0, 1);
    text->addWidget(descriptionLabel, 1, 0);
    text->addWidget(descriptionField, 1, 1);
    text->addWidget(selectedColourLabel, 2, 0);
    text->addWidget(selectedColourField, 2, 1);
    // Lets the fields take the spare width while the labels keep to their own.
    text->setColumnStretch(1, 1);
    // Row 3 is empty and absorbs the spare height, so the three rows above stay together at the
    // top; row 4 does the same for the area block.
    text->setRowStretch(3, 1);
    auto *area = new QGridLayout;
    area->setHorizontalSpacing(8);
    area->setVerticalSpacing(1);
    area->addWidget(xLabel, 0, 0);
    area->addWidget(yLabel, 0, 1);
    area->addWidget(xField, 1, 0);
    area->addWidget(yField, 1, 1);
    area->addWidget(widthLabel, 2, 0);
    area->addWidget(heightLabel, 2, 1);
    area->addWidget(widthField, 3, 0);
    area->addWidget(heightField, 3, 1);
    area->setRowStretch(4, 1);
    QGridLayout *grid = generalGrid();
    grid->setHorizontalSpacing(14);
    grid->addLayout(text, 0, 0);
    grid->addLayout(area, 0, 1);
    // Spare width is shared three to one in favour of the text fields, as the area block holds
    // only short numbers.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);

    // This dialog's own order: the link type first, then the buttons.
    setTabChain({commandLinkButton, articleLinkButton, okButton, cancelButton, commandField, actionField, urlField,
                 descriptionField, selectedColourField, xField, yField, widthField, heightField});
    // The typing starts at the address, although it stands seventh in the Tab chain.
    setFirstFocus(urlField);
}

// Only builds the text and changes neither the fields nor the text area. The four area values are
// passed on as typed, without conversion to numbers, and by position: x, y, width, height. As all
// four are strings, a changed order would still compile.
std::optional<QString> ImagemapLinkDialog::composeLinkText(const Markup::LinkKindFields &kind,
                                                           const QString &selectedText) const
{
    return Markup::composeImagemapLink(kind, selectedColourField->text(),
                                       {xField->text(), yField->text(), widthField->text(), heightField->text()},
                                       selectedText);
}
