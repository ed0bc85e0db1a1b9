// SPDX-License-Identifier: MIT
#include "ValueDialog.h"

#include "DialogFields.h"
#include "EditBuffer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum class LabelPlace { Above, Left };
enum class FirstFocus { Field, OkButton };

struct Differences {
    const char *objectName;
    const char *caption;
    QSize clientSize;
    const char *fieldName;
    const char *labelCaption;
    LabelPlace labelPlace;
    const char *defaultText;
    int maxLength;
    FirstFocus firstFocus;
    Markup::ValueTag tag;
};

const Differences &differencesOf(ValueDialog::Kind kind)
{
    using Tag = Markup::ValueTag;
    // Indexed by the enumerator's value, so the rows must keep the order of Kind: Row is 2 and
    // finds "OKRightDlg9". A new Kind needs its row at the same position.
    static const Differences table[] = {
        {"OKRightDlg3", "Insert spacing", QSize(247, 71), "space", "Enter width in pixels", LabelPlace::Above, "0", 3,
         FirstFocus::Field, Tag::Space},
        {"OKRightDlg4", "Insert Horizontal Rule", QSize(215, 70), "hrcol", "HTML-style colour", LabelPlace::Above,
         "FFFFFF", 6, FirstFocus::Field, Tag::HorizontalRule},
        {"OKRightDlg9", "Insert Row", QSize(242, 73), "Edit1", "Row height", LabelPlace::Left, "0", 3,
         FirstFocus::OkButton, Tag::Row},
        {"OKRightDlg10", "Insert Cell", QSize(234, 73), "Edit1", "Cell width", LabelPlace::Left, "0", 3,
         FirstFocus::OkButton, Tag::Cell},
    };
    return table[static_cast<int>(kind)];
}

constexpr int LabelGap = 6;

} // namespace

// The base class needs its settings before the body runs, so each is looked up in the initialiser
// list; the table is static, so the references stay valid.
ValueDialog::ValueDialog(EditBuffer *textArea, Kind kind)
    : InsertDialog(textArea, QString::fromLatin1(differencesOf(kind).objectName),
                   QString::fromLatin1(differencesOf(kind).caption), differencesOf(kind).clientSize,
                   InsertDialog::Buttons::OkAndCancel),
      m_tag(differencesOf(kind).tag)
{
    const Differences &row = differencesOf(kind);
    const QRect area = fieldArea();
    const QString labelCaption = QString::fromLatin1(row.labelCaption);

    m_field = DialogFields::makeEdit(this, QString::fromLatin1(row.fieldName), QString::fromLatin1(row.defaultText),
                                     row.maxLength);

    if (row.labelPlace == LabelPlace::Above) {
        // Centres label and field as one block: in an area 50 high, heights of 13 and 21 would
        // leave 8 above the label.
        const int top = area.top() + (area.height() - FrameLabelHeight - FrameFieldHeight) / 2;
        label =
            placeLabel(QStringLiteral("Label1"), labelCaption, QRect(area.left(), top, area.width(), FrameLabelHeight));
        m_field->setGeometry(area.left(), top + FrameLabelHeight, area.width(), FrameFieldHeight);
    } else {
        const int top = area.top() + (area.height() - FrameFieldHeight) / 2;
        // Capped at half the area, so that a long caption or wide font still leaves the field
        // room.
        const int labelWidth = qMin(QFontMetrics(font()).horizontalAdvance(labelCaption) + 2, area.width() / 2);
        label =
            placeLabel(QStringLiteral("Label1"), labelCaption, QRect(area.left(), top, labelWidth, FrameFieldHeight));
        const int fieldLeft = area.left() + labelWidth + LabelGap;
        // QRect::right() is left + width - 1, hence the + 1. With left 10, width 200 and a label
        // of 62, the field starts at 78 and is 132 wide.
        m_field->setGeometry(fieldLeft, top, area.right() + 1 - fieldLeft, FrameFieldHeight);
    }

    DialogFields::labelField(label, m_field);

    // The field comes last in this chain, so the starting focus is set separately, from the row.
    setTabChain({okButton, cancelButton, m_field});
    // The two pointer types differ; the cast gives the conditional a common one.
    setFirstFocus(row.firstFocus == FirstFocus::Field ? static_cast<QWidget *>(m_field) : okButton);
}

void ValueDialog::accept()
{
    // The selected text is passed into the composition because the result takes the selection's
    // place. The field's text goes in as typed, even when empty.
    textArea()->ReplaceSelection(Markup::composeValueTag(m_tag, m_field->text(), textArea()->SelectedText()));
    close();
}
