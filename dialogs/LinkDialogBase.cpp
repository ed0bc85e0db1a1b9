// SPDX-License-Identifier: MIT
#include "LinkDialogBase.h"

#include "EditBuffer.h"
#include "DialogFields.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace DialogFields;

// Builds the controls common to the link dialogs, keeps their enabled state in step with the link
// type and command, and turns OK into at most one replacement of the selection. The radio buttons
// drive commandLinkChosen and articleLinkChosen, and the command text drives updateActionRow. The
// signals are connected last, so nothing set in this constructor runs those handlers; the starting
// state is set by hand to match Article and the go-back command. On OK, accept gathers the fields
// and the derived class's composeLinkText decides what is written.
LinkDialogBase::LinkDialogBase(EditBuffer *textArea, const LinkDialogKind &kind)
    : InsertDialog(textArea, kind.objectName, kind.caption, kind.clientSize, InsertDialog::Buttons::OkAndCancel)
{
    QBoxLayout *column = makeFieldColumn(this, fieldArea());
    column->setSpacing(4);

    // The radio buttons lie directly on the window, so they form one group of their own.
    typeLabel = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Link Type:"));
    commandLinkButton = new QRadioButton(QStringLiteral("Command"), this);
    commandLinkButton->setObjectName(QStringLiteral("linkcmd"));
    articleLinkButton = new QRadioButton(QStringLiteral("Article"), this);
    articleLinkButton->setObjectName(QStringLiteral("linkart"));
    articleLinkButton->setChecked(true);
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(12);
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(commandLinkButton);
    typeRow->addWidget(articleLinkButton);
    typeRow->addStretch(1);
    column->addLayout(typeRow);

    generalBox = new QGroupBox(QStringLiteral("General Link Parameters"), this);
    generalBox->setObjectName(QStringLiteral("GroupBox4"));
    urlLabel = makeLabel(generalBox, QStringLiteral("Label1"), QStringLiteral("Link URL"));
    urlField = makeEdit(generalBox, QStringLiteral("url"), QString());
    // Kept as the designer's hint; hints are not switched on in these dialogs, so it never shows.
    urlField->setProperty("hint", QStringLiteral("Enter article link here"));
    descriptionLabel = makeLabel(generalBox, QStringLiteral("Label9"), QStringLiteral("Link description"));
    descriptionField = makeEdit(generalBox, QStringLiteral("desc"), QString());
    selectedColourLabel = makeLabel(generalBox, QStringLiteral("Label2"), QStringLiteral("Selected link colour"));
    selectedColourField = makeEdit(generalBox, QStringLiteral("Edit1"), QStringLiteral("FFFFFF"), 6);
    // Passing the box makes this its layout. The general labels and fields have a parent but no
    // place until the derived constructor adds them here; one left out would lie in the box's top
    // left corner.
    m_generalGrid = new QGridLayout(generalBox);
    m_generalGrid->setContentsMargins(6, 4, 6, 6);
    m_generalGrid->setHorizontalSpacing(6);
    m_generalGrid->setVerticalSpacing(4);
    column->addWidget(generalBox);

    commandBox = new QGroupBox(QStringLiteral("Command Link Parameters"), this);
    commandBox->setObjectName(QStringLiteral("GroupBox1"));
    commandLabel = makeLabel(commandBox, QStringLiteral("Label5"), QStringLiteral("Command type:"));
    commandField = makeEditableCombo(commandBox, QStringLiteral("ComboBox1"),
                                     {Markup::GoBackCommand, Markup::ExternalActionCommand}, Markup::GoBackCommand);
    externalActionHint =
        makeLabel(commandBox, QStringLiteral("Label6"),
                  QStringLiteral("External actions can be links to websites - http://www.example.com will "
                                 "open a web browser."));
    externalActionHint->setWordWrap(true);
    mailtoHint = makeLabel(commandBox, QStringLiteral("Label7"),
                           QStringLiteral("mailto:editor@example.com will open an email client."));
    actionLabel = makeLabel(commandBox, QStringLiteral("Label8"), QStringLiteral("Enter action:"));
    actionField = makeEdit(commandBox, QStringLiteral("xternalparam"), QStringLiteral("http://www."));
    auto *commandGrid = new QGridLayout(commandBox);
    commandGrid->setContentsMargins(6, 4, 6, 6);
    commandGrid->setHorizontalSpacing(6);
    commandGrid->setVerticalSpacing(2);
    commandGrid->addWidget(commandLabel, 0, 0);
    commandGrid->addWidget(commandField, 0, 1);
    commandGrid->addWidget(externalActionHint, 1, 0, 1, 2);
    commandGrid->addWidget(mailtoHint, 2, 0, 1, 2);
    commandGrid->addWidget(actionLabel, 3, 0);
    commandGrid->addWidget(actionField, 3, 1);
    commandGrid->setColumnStretch(1, 1);
    column->addWidget(commandBox);
    column->addStretch(1);

    labelField(urlLabel, urlField);
    labelField(descriptionLabel, descriptionField);
    labelField(selectedColourLabel, selectedColourField);
    labelField(commandLabel, commandField);
    labelField(actionLabel, actionField);

    // The box itself starts enabled, everything in it disabled until a command link is chosen.
    for (QWidget *control :
         QList<QWidget *>{commandLabel, commandField, externalActionHint, mailtoHint, actionLabel, actionField})
        control->setEnabled(false);

    // Switching types fires toggled on both buttons, with false for the one released and true for
    // the one chosen. The test lets only the latter through, so one handler runs per switch.
    connect(commandLinkButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            commandLinkChosen();
    });
    connect(articleLinkButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            articleLinkChosen();
    });
    connect(commandField, &QComboBox::editTextChanged, this, &LinkDialogBase::updateActionRow);
}

// Opens the command side and locks the URL. The action row is not touched here: with the go-back
// command it stays disabled, while an external action chosen earlier comes back with the box.
void LinkDialogBase::commandLinkChosen()
{
    if (!commandLinkButton->isChecked())
        return;
    commandBox->setEnabled(true);
    commandLabel->setEnabled(true);
    commandField->setEnabled(true);
    urlField->setEnabled(false);
    // A URL typed earlier is overwritten and not remembered, so returning to Article shows the
    // prompt in its place.
    urlField->setText(Markup::CommandUrlPrompt);
    urlLabel->setEnabled(false);
}

// Disabling the box disables its children without clearing their own enabled settings, which is
// what lets the action row reappear as it was when Command is chosen again.
void LinkDialogBase::articleLinkChosen()
{
    if (!articleLinkButton->isChecked())
        return;
    // The URL keeps whatever it holds, the prompt included, and the action row keeps its state:
    // a disabled box puts it out of reach all the same.
    commandLabel->setEnabled(false);
    commandField->setEnabled(false);
    commandBox->setEnabled(false);
    urlField->setEnabled(true);
    urlLabel->setEnabled(true);
}

void LinkDialogBase::updateActionRow()
{
    // Goes by the text and not the list index, because the command can also be typed.
    const bool externalAction = Markup::isExternalActionCommand(commandField->currentText());
    for (QWidget *control : QList<QWidget *>{externalActionHint, mailtoHint, actionLabel, actionField})
        control->setEnabled(externalAction);
}

// The fields are read whatever the link type, disabled ones included, so for a command link url
// carries the prompt that commandLinkChosen put there. Picking the ones that matter is left to
// composeLinkText.
void LinkDialogBase::accept()
{
    Markup::LinkKindFields kind;
    kind.type = commandLinkButton->isChecked() ? Markup::LinkType::Command : Markup::LinkType::Article;
    kind.command = commandField->currentText();
    kind.param = actionField->text();
    kind.url = urlField->text();
    kind.desc = descriptionField->text();
    // No value leaves the document untouched, whereas an empty string would still replace the
    // selection. The window closes in both cases.
    if (const std::optional<QString> text = composeLinkText(kind, textArea()->SelectedText()))
        textArea()->ReplaceSelection(*text);
    close();
}
