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

// Adds the link and visited colours to the controls LinkDialogBase has already built, then gives
// all of the general fields their places. The base constructor runs first, so the URL, description
// and selected-colour controls and an empty grid exist by the time this one fills it. The base
// also connects the signals and handles OK, calling back into composeLinkText here for the
// finished text.
LinkDialog::LinkDialog(EditBuffer *textArea)
    : LinkDialogBase(textArea, {QStringLiteral("OKRightDlg11"), QStringLiteral("Insert link"), QSize(559, 281)})
{
    const QString white = QStringLiteral("FFFFFF");
    linkColourLabel = makeLabel(generalBox, QStringLiteral("Label13"), QStringLiteral("Link colour"));
    linkColourField = makeEdit(generalBox, QStringLiteral("lnkcol"), white, 6);
    visitedColourLabel = makeLabel(generalBox, QStringLiteral("Label3"), QStringLiteral("Visited colour"));
    visitedColourField = makeEdit(generalBox, QStringLiteral("viscol"), white, 6);

    labelField(linkColourLabel, linkColourField);
    labelField(visitedColourLabel, visitedColourField);

    QGridLayout *grid = generalGrid();
    grid->addWidget(urlLabel, 0, 0);
    grid->addWidget(urlField, 0, 1);
    grid->addWidget(descriptionLabel, 1, 0);
    grid->addWidget(descriptionField, 1, 1);
    // The three colours share the third row, each with its label beside it.
    auto *colours = new QHBoxLayout;
    colours->setSpacing(6);
    colours->addWidget(linkColourLabel);
    colours->addWidget(linkColourField, 1);
    colours->addSpacing(6);
    colours->addWidget(selectedColourLabel);
    colours->addWidget(selectedColourField, 1);
    colours->addSpacing(6);
    colours->addWidget(visitedColourLabel);
    colours->addWidget(visitedColourField, 1);
    // One row high and two columns wide, so the colours are not bound to the column widths that
    // the URL and description rows need.
    grid->addLayout(colours, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    setTabChain({okButton, cancelButton, commandLinkButton, articleLinkButton, commandField, actionField, urlField,
                 descriptionField, linkColourField, selectedColourField, visitedColourField});
    setFirstFocus(okButton);
}

std::optional<QString> LinkDialog::composeLinkText(const Markup::LinkKindFields &kind,
                                                   const QString &selectedText) const
{
    // The colours go in by position: link, selected, visited. They are passed as typed, so a short
    // or empty text arrives unchanged.
    return Markup::composeLink(kind, {linkColourField->text(), selectedColourField->text(), visitedColourField->text()},
                               selectedText);
}
