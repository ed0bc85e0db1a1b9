// SPDX-License-Identifier: MIT
#include "FontStyleDialog.h"

#include "DialogFields.h"
#include "DialogMarkup.h"
#include "DigitMaskEdit.h"
#include "EditBuffer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Places a font name and a size side by side with a colour below them, and on OK wraps the
// selected text in the markup composed from the three. The size field is the one control with its
// own use for Esc, so the dialog overrides the base class's hook to let that field answer before
// the window is cancelled.
constexpr int SizeFieldWidth = 50;
constexpr int ColumnGap = 8;
constexpr int RowGap = 6;
} // namespace

FontStyleDialog::FontStyleDialog(EditBuffer *textArea)
    : InsertDialog(textArea, QStringLiteral("OKRightDlg1"), QStringLiteral("Insert Advanced Font Style"),
                   QSize(301, 119), InsertDialog::Buttons::OkAndCancel)
{
    const QRect area = fieldArea();
    // Worked from the right edge: the field area runs from 16 to 201, so the size field starts at
    // 201 + 1 - 50 = 152, and the name gets 152 - 8 - 16 = 128.
    const int sizeLeft = area.right() + 1 - SizeFieldWidth;
    const int nameWidth = sizeLeft - ColumnGap - area.left();
    int top = area.top();

    fontLabel = placeLabel(QStringLiteral("Label1"), QStringLiteral("Choose Font"),
                           QRect(area.left(), top, nameWidth, FrameLabelHeight));
    sizeLabel = placeLabel(QStringLiteral("Label3"), QStringLiteral("Font Size"),
                           QRect(sizeLeft, top, SizeFieldWidth, FrameLabelHeight));
    top += FrameLabelHeight;
    // The sixth name carries its own double-quote marks, so that choosing it writes a quoted value.
    fontField = DialogFields::makeEditableCombo(
        this, QStringLiteral("fontname"),
        {QStringLiteral("Default"), QStringLiteral("base"), QStringLiteral("s1"), QStringLiteral("s2"),
         QStringLiteral("s3"), QStringLiteral("\"normal text\""), QStringLiteral("code"), QStringLiteral("comment")},
        QStringLiteral("Default"));
    fontField->setGeometry(area.left(), top, nameWidth, FrameFieldHeight);
    // The default fills two of the three positions, leaving the last blank, and fieldText() drops
    // that blank again.
    sizeField = new DigitMaskEdit(3, QStringLiteral("14"), this);
    sizeField->setObjectName(QStringLiteral("fontsize"));
    sizeField->setGeometry(sizeLeft, top, SizeFieldWidth, FrameFieldHeight);
    top += FrameFieldHeight + RowGap;

    colourLabel = placeLabel(QStringLiteral("Label4"), QStringLiteral("HTML-style colour"),
                             QRect(area.left(), top, nameWidth, FrameLabelHeight));
    top += FrameLabelHeight;
    colourField = DialogFields::makeEdit(this, QStringLiteral("fontcol"), QStringLiteral("FFFFFF"), 6);
    colourField->setGeometry(area.left(), top, nameWidth, FrameFieldHeight);

    DialogFields::labelField(fontLabel, fontField);
    DialogFields::labelField(sizeLabel, sizeField);
    DialogFields::labelField(colourLabel, colourField);

    setTabChain({okButton, cancelButton, fontField, sizeField, colourField});
    setFirstFocus(fontField);
}

// Called by the base class on a plain Esc. With a changed size field focused, the first Esc
// restores the text and returns true, so the window stays; the next finds nothing changed, returns
// false and presses Cancel. The focus test comes first so that Esc elsewhere never touches the
// size.
bool FontStyleDialog::escapeTakenByControl(QWidget *focused)
{
    return focused == sizeField && sizeField->revertOnEscape();
}

void FontStyleDialog::accept()
{
    // The selection is read while the arguments are built, before the replacement overwrites it.
    textArea()->ReplaceSelection(Markup::composeFontStyle(fontField->currentText(), sizeField->fieldText(),
                                                          colourField->text(), textArea()->SelectedText()));
    close();
}
