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
    QLabel *Label4 = nullptr;
    QRadioButton *linkcmd = nullptr;
    QRadioButton *linkart = nullptr;

    QGroupBox *GroupBox4 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *url = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *desc = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label5 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *xternalparam = nullptr;

    // Writes at most one link, then closes: nothing is written for a command link whose command
    // text is neither of the two offered.
    void OKBtnClick() override;

    // Run when their radio button becomes checked, never when it is clicked while already checked.
    void linkcmdClick();
    void linkartClick();
    // Runs on every change of the command text, typed or picked.
    void ComboBox1Change();

protected:
    explicit LinkDialogBase(EditBuffer *memo, const LinkDialogKind &kind);

    // The grid of GroupBox4, empty, for the twin to place the general fields in its own way.
    QGridLayout *generalGrid() const { return m_generalGrid; }

    // The twin's tag for this kind of link and the selection; no value when nothing is to be
    // written.
    virtual std::optional<QString> composeLinkText(const Markup::LinkKindFields &kind,
                                                   const QString &selectedText) const = 0;

private:
    QGridLayout *m_generalGrid = nullptr;
};
