// SPDX-License-Identifier: MIT
#include "TableDialog.h"

#include "EditBuffer.h"
#include "DialogFields.h"
#include "LinkImageMarkup.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

using namespace DialogFields;

// Collects six table settings in a compact two-column form and, on OK, replaces the selection with
// the table text composed from them and the selected text. The constructor creates the controls
// first, then a loop over one list of label and field pairs places them, so that list alone fixes
// the arrangement. The values stay plain text all the way from the fields to composeTable, limited
// only in length.
TableDialog::TableDialog(EditBuffer *textArea)
    : InsertDialog(textArea, QStringLiteral("OKRightDlg8"), QStringLiteral("Insert Table"), QSize(249, 193),
                   InsertDialog::Buttons::OkAndCancel)
{
    const QString pixels = QStringLiteral("0");
    const QString colour = QStringLiteral("FFFFFF");
    widthLabel = makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Width"));
    widthField = makeEdit(this, QStringLiteral("TWidth"), pixels, 3);
    borderColourLabel = makeLabel(this, QStringLiteral("Label3"), QStringLiteral("Border Col"));
    borderColourField = makeEdit(this, QStringLiteral("TBcol"), colour, 6);
    shadowColourLabel = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("Shadow Col"));
    shadowColourField = makeEdit(this, QStringLiteral("TShadow"), colour, 6);
    hspacingLabel = makeLabel(this, QStringLiteral("Label5"), QStringLiteral("Hspacing"));
    hspacingField = makeEdit(this, QStringLiteral("THspacing"), pixels, 3);
    vspacingLabel = makeLabel(this, QStringLiteral("Label6"), QStringLiteral("Vspacing"));
    vspacingField = makeEdit(this, QStringLiteral("TVspacing"), pixels, 3);
    outspacingLabel = makeLabel(this, QStringLiteral("Label7"), QStringLiteral("Outspacing"));
    outspacingField = makeEdit(this, QStringLiteral("TOutspace"), pixels, 3);
    unitsNote = makeLabel(this, QStringLiteral("Label8"), QStringLiteral("Space values are  in pixels"));
    unitsNote->setWordWrap(true);

    // The frame is narrow here: the fields keep only a thin margin inside it so that every label
    // fits its column.
    QBoxLayout *column = makeFieldColumn(this, bevel->geometry().adjusted(5, 5, -5, -5));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // The order here is the order on the screen, left to right and then down. The fourth pair,
    // Hspacing, has index 3: integer division gives 3 / 2 * 3 = 3 for the row and 3 % 2 = 1 for
    // the column, so its label is at row 3, its field at row 4, and row 5 is the gap.
    const std::pair<QLabel *, QLineEdit *> cells[] = {
        {widthLabel, widthField},       {borderColourLabel, borderColourField}, {shadowColourLabel, shadowColourField},
        {hspacingLabel, hspacingField}, {vspacingLabel, vspacingField},         {outspacingLabel, outspacingField}};
    int index = 0;
    for (const auto &[label, field] : cells) {
        // Each grid row is a label row over a field row, with a small gap before the next pair.
        const int row = index / 2 * 3;
        const int col = index % 2;
        grid->addWidget(label, row, col);
        grid->addWidget(field, row + 1, col);
        labelField(label, field);
        // Both pairs of a row set the same gap, so the repeat changes nothing. The last pairs get
        // one too, in row 8, which adds to the space above the note.
        grid->setRowMinimumHeight(row + 2, 4);
        ++index;
    }
    column->addLayout(grid);
    column->addSpacing(4);
    column->addWidget(unitsNote);
    // Takes up the spare height, so the rows stay together at the top instead of spreading out.
    column->addStretch(1);

    // Cancel comes last here, after the fields.
    setTabChain({okButton, widthField, borderColourField, shadowColourField, hspacingField, vspacingField,
                 outspacingField, cancelButton});
    setFirstFocus(okButton);
}

void TableDialog::accept()
{
    // Filled by position, in the same order as the cells in the constructor. As all six are text,
    // two swapped entries would still compile and put a value under the wrong setting.
    const Markup::TableFields fields{widthField->text(),    borderColourField->text(), shadowColourField->text(),
                                     hspacingField->text(), vspacingField->text(),     outspacingField->text()};
    // The selection is read before it is replaced, so the composed text can include it. With
    // nothing selected, the call is made all the same.
    textArea()->ReplaceSelection(Markup::composeTable(fields, textArea()->SelectedText()));
    close();
}
