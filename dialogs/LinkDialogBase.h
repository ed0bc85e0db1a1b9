// SPDX-License-Identifier: MIT
// What the link dialog and the imagemap link dialog share: the choice of link type, the command
// controls with their enabling rules, the URL, description and selected-colour fields, and the
// shape of OK with its three kinds of link. Each twin adds its own fields, arranges the general
// box and composes its own tag.
#pragma once

#include "InsertDialog.h"
#include "LinkImageMarkup.h"

#include <optional>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// What tells the two twins apart, besides their own fields.
struct LinkDialogKind {
    QString objectName;
    QString caption;
    QSize clientSize;
};

class LinkDialogBase : public InsertDialog
{
    Q_OBJECT

public:
    QLabel *typeLabel = nullptr;
    QRadioButton *commandLinkButton = nullptr;
    QRadioButton *articleLinkButton = nullptr;

    QGroupBox *generalBox = nullptr;
    QLabel *urlLabel = nullptr;
    QLineEdit *urlField = nullptr;
    QLabel *descriptionLabel = nullptr;
    QLineEdit *descriptionField = nullptr;
    QLabel *selectedColourLabel = nullptr;
    QLineEdit *selectedColourField = nullptr;

    QGroupBox *commandBox = nullptr;
    QLabel *commandLabel = nullptr;
    QComboBox *commandField = nullptr;
    QLabel *externalActionHint = nullptr;
    QLabel *mailtoHint = nullptr;
    QLabel *actionLabel = nullptr;
    QLineEdit *actionField = nullptr;

    // Writes at most one link, then closes: nothing is written for a command link whose command
    // text is neither of the two offered.
    void accept() override;

    // Run when their radio button becomes checked, never when it is clicked while already checked.
    void commandLinkChosen();
    void articleLinkChosen();
    // Runs on every change of the command text, typed or picked.
    void updateActionRow();

protected:
    explicit LinkDialogBase(EditBuffer *textArea, const LinkDialogKind &kind);

    // The grid of generalBox, empty, for the twin to place the general fields in its own way.
    QGridLayout *generalGrid() const { return m_generalGrid; }

    // The twin's tag for this kind of link and the selection; no value when nothing is to be
    // written.
    virtual std::optional<QString> composeLinkText(const Markup::LinkKindFields &kind,
                                                   const QString &selectedText) const = 0;

private:
    QGridLayout *m_generalGrid = nullptr;
};
