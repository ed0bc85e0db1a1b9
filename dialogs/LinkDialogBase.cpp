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

LinkDialogBase::LinkDialogBase(EditBuffer *memo, const LinkDialogKind &kind)
    : InsertDialog(memo, kind.objectName, kind.caption, kind.clientSize, InsertDialog::Buttons::OkAndCancel)
{
    QBoxLayout *column = makeFieldColumn(this, fieldArea());
    column->setSpacing(4);

    // The radio buttons lie directly on the window, so they form one group of their own.
    Label4 = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Link Type:"));
    linkcmd = new QRadioButton(QStringLiteral("Command"), this);
    linkcmd->setObjectName(QStringLiteral("linkcmd"));
    linkart = new QRadioButton(QStringLiteral("Article"), this);
    linkart->setObjectName(QStringLiteral("linkart"));
    linkart->setChecked(true);
    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(12);
    typeRow->addWidget(Label4);
    typeRow->addWidget(linkcmd);
    typeRow->addWidget(linkart);
    typeRow->addStretch(1);
    column->addLayout(typeRow);

    GroupBox4 = new QGroupBox(QStringLiteral("General Link Parameters"), this);
    GroupBox4->setObjectName(QStringLiteral("GroupBox4"));
    Label1 = makeLabel(GroupBox4, QStringLiteral("Label1"), QStringLiteral("Link URL"));
    url = makeEdit(GroupBox4, QStringLiteral("url"), QString());
    // Kept as the designer's hint; hints are not switched on in these dialogs, so it never shows.
    url->setProperty("hint", QStringLiteral("Enter article link here"));
    Label9 = makeLabel(GroupBox4, QStringLiteral("Label9"), QStringLiteral("Link description"));
    desc = makeEdit(GroupBox4, QStringLiteral("desc"), QString());
    Label2 = makeLabel(GroupBox4, QStringLiteral("Label2"), QStringLiteral("Selected link colour"));
    Edit1 = makeEdit(GroupBox4, QStringLiteral("Edit1"), QStringLiteral("FFFFFF"), 6);
    m_generalGrid = new QGridLayout(GroupBox4);
    m_generalGrid->setContentsMargins(6, 4, 6, 6);
    m_generalGrid->setHorizontalSpacing(6);
    m_generalGrid->setVerticalSpacing(4);
    column->addWidget(GroupBox4);

    GroupBox1 = new QGroupBox(QStringLiteral("Command Link Parameters"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label5 = makeLabel(GroupBox1, QStringLiteral("Label5"), QStringLiteral("Command type:"));
    ComboBox1 = makeEditableCombo(GroupBox1, QStringLiteral("ComboBox1"),
                                  {Markup::GoBackCommand, Markup::ExternalActionCommand}, Markup::GoBackCommand);
    Label6 = makeLabel(GroupBox1, QStringLiteral("Label6"),
                       QStringLiteral("External actions can be links to websites - http://www.example.com will "
                                      "open a web browser."));
    Label6->setWordWrap(true);
    Label7 = makeLabel(GroupBox1, QStringLiteral("Label7"),
                       QStringLiteral("mailto:editor@example.com will open an email client."));
    Label8 = makeLabel(GroupBox1, QStringLiteral("Label8"), QStringLiteral("Enter action:"));
    xternalparam = makeEdit(GroupBox1, QStringLiteral("xternalparam"), QStringLiteral("http://www."));
    auto *commandGrid = new QGridLayout(GroupBox1);
    commandGrid->setContentsMargins(6, 4, 6, 6);
    commandGrid->setHorizontalSpacing(6);
    commandGrid->setVerticalSpacing(2);
    commandGrid->addWidget(Label5, 0, 0);
    commandGrid->addWidget(ComboBox1, 0, 1);
    commandGrid->addWidget(Label6, 1, 0, 1, 2);
    commandGrid->addWidget(Label7, 2, 0, 1, 2);
    commandGrid->addWidget(Label8, 3, 0);
    commandGrid->addWidget(xternalparam, 3, 1);
    commandGrid->setColumnStretch(1, 1);
    column->addWidget(GroupBox1);
    column->addStretch(1);

    // The box itself starts enabled, everything in it disabled until a command link is chosen.
    for (QWidget *control : QList<QWidget *>{Label5, ComboBox1, Label6, Label7, Label8, xternalparam})
        control->setEnabled(false);

    connect(linkcmd, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            linkcmdClick();
    });
    connect(linkart, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            linkartClick();
    });
    connect(ComboBox1, &QComboBox::editTextChanged, this, &LinkDialogBase::ComboBox1Change);
}

void LinkDialogBase::linkcmdClick()
{
    if (!linkcmd->isChecked())
        return;
    GroupBox1->setEnabled(true);
    Label5->setEnabled(true);
    ComboBox1->setEnabled(true);
    url->setEnabled(false);
    url->setText(Markup::CommandUrlPrompt);
    Label1->setEnabled(false);
}

void LinkDialogBase::linkartClick()
{
    if (!linkart->isChecked())
        return;
    // The URL keeps whatever it holds, the prompt included, and the action row keeps its state:
    // a disabled box puts it out of reach all the same.
    Label5->setEnabled(false);
    ComboBox1->setEnabled(false);
    GroupBox1->setEnabled(false);
    url->setEnabled(true);
    Label1->setEnabled(true);
}

void LinkDialogBase::ComboBox1Change()
{
    const bool externalAction = Markup::isExternalActionCommand(ComboBox1->currentText());
    for (QWidget *control : QList<QWidget *>{Label6, Label7, Label8, xternalparam})
        control->setEnabled(externalAction);
}

void LinkDialogBase::OKBtnClick()
{
    Markup::LinkKindFields kind;
    kind.type = linkcmd->isChecked() ? Markup::LinkType::Command : Markup::LinkType::Article;
    kind.command = ComboBox1->currentText();
    kind.param = xternalparam->text();
    kind.url = url->text();
    kind.desc = desc->text();
    if (const std::optional<QString> text = composeLinkText(kind, memo()->SelectedText()))
        memo()->ReplaceSelection(*text);
    close();
}
