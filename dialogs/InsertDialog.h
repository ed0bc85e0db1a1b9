// SPDX-License-Identifier: MIT
// The frame that every insert dialog and the About box share: a fixed-size modeless window with
// OK and Cancel at the top right and a bevel holding the fields, created once and only hidden
// when closed, centred at its first showing, answering Enter and Esc. A dialog's own class adds
// its fields and its composition.
#pragma once

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <initializer_list>

class ActivationHistory;
class EditBuffer;
class QComboBox;
class QKeyEvent;
class QLabel;

class InsertDialog : public QWidget
{
    Q_OBJECT

public:
    enum class Buttons { OkAndCancel, OkOnly };

    InsertDialog(EditBuffer *textArea, const QString &objectName, const QString &caption, QSize clientSize,
                 Buttons buttons = Buttons::OkAndCancel);

    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr; // null in the About box
    QFrame *bevel = nullptr;

    // Modeless show: visible, not minimised, in front, active. Centred on the screen the first
    // time only; later showings leave the window where the user last put it. Fields are never
    // reset.
    void showDialog();

    virtual void accept() = 0;
    virtual void cancel();

    // Where a dialog that hides while active finds the window to hand activation to; without one
    // the desktop chooses.
    void setActivationHistory(const ActivationHistory *history) { m_activationHistory = history; }

    // Where the fields go: the inside of bevel, in client coordinates.
    QRect fieldArea() const;

    // Sizes every dialog lays its controls out with. The client area is fixed, so the dialogs
    // use one small font of a fixed pixel size rather than the desktop's, which may be larger.
    static constexpr int FrameFontPixelSize = 11;
    static constexpr int FrameLabelHeight = 14;
    static constexpr int FrameFieldHeight = 21;
    static constexpr int FrameCheckBoxHeight = 17;

    // An editable combo box whose list stays as the program made it: typed text is never added to
    // it and never completed from it, so the field holds exactly what was typed. The frame does
    // this to every editable combo box of a dialog at its first showing as well.
    static void keepListFixed(QComboBox *combo);

protected:
    // The document's text area that OK writes into.
    EditBuffer *textArea() const { return m_textArea; }

    // Sets the tab order to the given chain of controls.
    static void setTabChain(std::initializer_list<QWidget *> chain);
    // The control that has the focus at the first activation (okButton when not set).
    void setFirstFocus(QWidget *control);

    // Lets the focused control take an Esc for itself before it presses Cancel; returns true when
    // it did.
    virtual bool escapeTakenByControl(QWidget *focused);

    // A label with its designer name and caption at the given place; when the caption is wider
    // than the place, its font is made smaller until it fits rather than cutting the text off.
    QLabel *placeLabel(const QString &objectName, const QString &caption, const QRect &geometry);
    // Shrinks a control's font until the text fits the width (never below a legible size).
    static void shrinkFontToFit(QWidget *control, const QString &text, int width);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    bool handleDialogKey(const QKeyEvent *key);
    void watchControls();
    void moveToScreenCentre(const QMargins &frame);
    QMargins expectedFrameMargins() const;

    EditBuffer *m_textArea;
    const ActivationHistory *m_activationHistory = nullptr;
    QPointer<QWidget> m_firstFocus;
    bool m_shownBefore = false;
    // Between the first showing and the moment the window manager has framed the window, the
    // frame that the centring assumed; the real one may differ.
    bool m_centringPending = false;
    QMargins m_assumedFrame;
    QPoint m_centredAt;
};
