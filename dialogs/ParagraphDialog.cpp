// SPDX-License-Identifier: MIT
#include "ParagraphDialog.h"

#include "DialogFields.h"
#include "DialogMarkup.h"
#include "EditBuffer.h"
#include "Markup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>
#include <utility>

// Lays out three label-and-field rows by fixed coordinates and, on OK, replaces the selection with
// a paragraph composed from them. The alignment takes a detour: each change of the combo box text
// runs updateAlignmentLetter, which stores a letter in a hidden label, and accept reads that label
// rather than the combo box.
const QString ParagraphDialog::IndentHint = QStringLiteral("using 0 will give no indentation.") + Markup::CrLf +
                                            QStringLiteral("positive numbers indent the first line only,") +
                                            Markup::CrLf +
                                            QStringLiteral("and negative numbers indent every line except the first");

namespace {
constexpr int RowGap = 3;
// Counts characters, a minus sign included, so the numbers that fit run from -99 to 999.
constexpr int NumberMaxLength = 3;
} // namespace

ParagraphDialog::ParagraphDialog(EditBuffer *textArea)
    : InsertDialog(textArea, QStringLiteral("OKRightDlg2"), QStringLiteral("New Paragraph"), QSize(252, 151),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QRect area = fieldArea();
    // Running y position. A row takes 14 for the label, 21 for the field and 3 for the gap, so the
    // three labels start 0, 38 and 76 below the top of the area.
    int top = area.top();

    alignmentLabel = placeLabel(QStringLiteral("Label3"), QStringLiteral("Alignment"),
                                QRect(area.left(), top, area.width(), FrameLabelHeight));
    top += FrameLabelHeight;
    alignmentField = DialogFields::makeEditableCombo(
        this, QStringLiteral("paraline"),
        {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"), QStringLiteral("Justify")},
        QStringLiteral("Left"));
    alignmentField->setGeometry(area.left(), top, area.width(), FrameFieldHeight);
    DialogFields::labelField(alignmentLabel, alignmentField);
    top += FrameFieldHeight + RowGap;

    // Captures top by reference, so each call moves it on and the order of the calls is the order
    // on the screen.
    const auto numberField = [&](const QString &labelName, const QString &caption, const QString &editName) {
        QLabel *label = placeLabel(labelName, caption, QRect(area.left(), top, area.width(), FrameLabelHeight));
        top += FrameLabelHeight;
        QLineEdit *edit = DialogFields::makeEdit(this, editName, QStringLiteral("0"), NumberMaxLength);
        edit->setGeometry(area.left(), top, area.width(), FrameFieldHeight);
        DialogFields::labelField(label, edit);
        top += FrameFieldHeight + RowGap;
        return std::pair{label, edit};
    };
    std::tie(indentLabel, indentField) =
        numberField(QStringLiteral("Label1"), QStringLiteral("Indent paragraph (in pixels)"), QStringLiteral("indent"));
    std::tie(spacingLabel, spacingField) = numberField(
        QStringLiteral("Label2"), QStringLiteral("Additional Spacing (in pixels)"), QStringLiteral("paraspacing"));

    // This letter has to agree with the combo box's initial Left, because that text was set before
    // the signal is connected and no handler has run for it.
    alignmentLetter = new QLabel(QStringLiteral("l"), this);
    alignmentLetter->setObjectName(QStringLiteral("Label4"));
    alignmentLetter->hide();

    connect(alignmentField, &QComboBox::editTextChanged, this, &ParagraphDialog::updateAlignmentLetter);

    setTabChain({okButton, cancelButton, spacingField, alignmentField, indentField});
    setFirstFocus(alignmentField);
    setIndentHint();
}

void ParagraphDialog::setIndentHint()
{
    indentField->setToolTip(IndentHint);
}

// Runs for half-typed names too, so the letter held so far is passed along with the text.
void ParagraphDialog::updateAlignmentLetter()
{
    alignmentLetter->setText(Markup::alignmentLetter(alignmentField->currentText(), alignmentLetter->text()));
}

void ParagraphDialog::accept()
{
    textArea()->ReplaceSelection(Markup::composeParagraph(indentField->text(), spacingField->text(),
                                                          alignmentLetter->text(), textArea()->SelectedText()));
    close();
}
