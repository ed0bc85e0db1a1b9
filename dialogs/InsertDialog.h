// SPDX-License-Identifier: MIT
// The frame that every insert dialog and the About box share: a fixed-size modeless window with
// OK and Cancel at the top right and a bevel holding the fields, created once and only hidden
// when closed, centred at its first showing, answering Enter and Esc. A dialog's own unit adds
// its fields and its composition.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <initializer_list>

class EditBuffer;
class QFrame;
class QPushButton;

class InsertDialog : public QWidget
{
    Q_OBJECT

public:
    enum class Buttons { OkAndCancel, OkOnly };

    InsertDialog(EditBuffer *memo, const QString &objectName, const QString &caption, QSize clientSize,
                 Buttons buttons = Buttons::OkAndCancel);

    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr; // null in the About box
    QFrame *Bevel1 = nullptr;

    // Modeless show: visible, in front, active. Centred on the screen the first time only; later
    // showings leave the window where the user last put it. Fields are never reset.
    void showDialog();

    virtual void OKBtnClick() = 0;
    virtual void CancelBtnClick();

    // Where the fields go: the inside of Bevel1, in client coordinates.
    QRect fieldArea() const;

protected:
    // The document's text area that OK writes into.
    EditBuffer *memo() const { return m_memo; }

    // Sets the tab order to the given chain of controls.
    static void setTabChain(std::initializer_list<QWidget *> chain);
    // The control that has the focus at the first activation (OKBtn when not set).
    void setFirstFocus(QWidget *control);

    // Lets the focused control take an Esc for itself before it presses Cancel; returns true when
    // it did.
    virtual bool escapeTakenByControl(QWidget *focused);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void watchControls();
    void moveToScreenCentre();

    EditBuffer *m_memo;
    bool m_shownBefore = false;
};
