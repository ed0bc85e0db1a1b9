// SPDX-License-Identifier: MIT
#include "LinkDialog.h"

#include "DialogFields.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace DialogFields;

TOKRightDlg11 *OKRightDlg11 = nullptr;

TOKRightDlg11::TOKRightDlg11(EditBuffer *memo)
    : LinkDialogBase(memo, {QStringLiteral("OKRightDlg11"), QStringLiteral("Insert link"), QSize(559, 281)})
{
    const QString white = QStringLiteral("FFFFFF");
    Label13 = makeLabel(GroupBox4, QStringLiteral("Label13"), QStringLiteral("Link colour"));
    lnkcol = makeEdit(GroupBox4, QStringLiteral("lnkcol"), white, 6);
    Label3 = makeLabel(GroupBox4, QStringLiteral("Label3"), QStringLiteral("Visited colour"));
    viscol = makeEdit(GroupBox4, QStringLiteral("viscol"), white, 6);

    QGridLayout *grid = generalGrid();
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(url, 0, 1);
    grid->addWidget(Label9, 1, 0);
    grid->addWidget(desc, 1, 1);
    // The three colours share the third row, each with its label beside it.
    auto *colours = new QHBoxLayout;
    colours->setSpacing(6);
    colours->addWidget(Label13);
    colours->addWidget(lnkcol, 1);
    colours->addSpacing(6);
    colours->addWidget(Label2);
    colours->addWidget(Edit1, 1);
    colours->addSpacing(6);
    colours->addWidget(Label3);
    colours->addWidget(viscol, 1);
    grid->addLayout(colours, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    setTabChain({OKBtn, CancelBtn, linkcmd, linkart, ComboBox1, xternalparam, url, desc, lnkcol, Edit1, viscol});
    setFirstFocus(OKBtn);
}

std::optional<QString> TOKRightDlg11::composeLinkText(const Markup::LinkKindFields &kind,
                                                      const QString &selectedText) const
{
    return Markup::composeLink(kind, {lnkcol->text(), Edit1->text(), viscol->text()}, selectedText);
}
