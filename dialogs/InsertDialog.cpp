// SPDX-License-Identifier: MIT
#include "InsertDialog.h"

#include "ActivationHistory.h"
#include "EditBuffer.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int Margin = 8;
constexpr int ButtonGap = 6;
constexpr QSize ButtonSize(75, 25);
constexpr int SmallestFontPixelSize = 8;

constexpr Qt::KeyboardModifiers ChordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

QMargins frameMarginsOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

} // namespace

// A dialog's frame, a caption and a close box only: window managers give a window of the dialog
// type no minimise or maximise box where the hints ask for none. A top-level window of its own,
// owned by no other.
InsertDialog::InsertDialog(EditBuffer *textArea, const QString &objectName, const QString &caption, QSize clientSize,
                           Buttons buttons)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_textArea(textArea)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    // Closing the main window ends the run whatever dialogs are shown.
    setAttribute(Qt::WA_QuitOnClose, false);

    QFont dialogFont = font();
    dialogFont.setPixelSize(FrameFontPixelSize);
    setFont(dialogFont);

    const int buttonLeft = clientSize.width() - Margin - ButtonSize.width();
    bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(Margin, Margin, buttonLeft - 2 * Margin, clientSize.height() - 2 * Margin);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("OKBtn"));
    okButton->setDefault(true);
    okButton->setGeometry(QRect(QPoint(buttonLeft, Margin), ButtonSize));
    connect(okButton, &QPushButton::clicked, this, [this] { accept(); });

    if (buttons == Buttons::OkAndCancel) {
        cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
        cancelButton->setObjectName(QStringLiteral("CancelBtn"));
        cancelButton->setGeometry(QRect(QPoint(buttonLeft, Margin + ButtonSize.height() + ButtonGap), ButtonSize));
        connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
        setTabOrder(okButton, cancelButton);
    }
    setFirstFocus(okButton);
}

QRect InsertDialog::fieldArea() const
{
    return bevel->geometry().adjusted(Margin, Margin, -Margin, -Margin);
}

void InsertDialog::cancel()
{
    close();
}

void InsertDialog::setTabChain(std::initializer_list<QWidget *> chain)
{
    QWidget *previous = nullptr;
    for (QWidget *control : chain) {
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }
}

void InsertDialog::setFirstFocus(QWidget *control)
{
    m_firstFocus = control;
    // While the window is hidden this only makes the control the window's focus widget, which it
    // becomes the focused control at the first activation.
    control->setFocus();
}

bool InsertDialog::escapeTakenByControl(QWidget *)
{
    return false;
}

void InsertDialog::keepListFixed(QComboBox *combo)
{
    if (!combo->isEditable())
        return;
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
}

QLabel *InsertDialog::placeLabel(const QString &objectName, const QString &caption, const QRect &geometry)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(objectName);
    label->setGeometry(geometry);
    shrinkFontToFit(label, caption, geometry.width());
    return label;
}

void InsertDialog::shrinkFontToFit(QWidget *control, const QString &text, int width)
{
    QFont fitted = control->font();
    int pixelSize = fitted.pixelSize() > 0 ? fitted.pixelSize() : QFontInfo(fitted).pixelSize();
    while (pixelSize > SmallestFontPixelSize && QFontMetrics(fitted).horizontalAdvance(text) > width) {
        --pixelSize;
        fitted.setPixelSize(pixelSize);
    }
    if (fitted != control->font())
        control->setFont(fitted);
}

void InsertDialog::showDialog()
{
    if (!m_shownBefore) {
        m_shownBefore = true;
        watchControls();
        if (m_firstFocus)
            m_firstFocus->setFocus();
        m_assumedFrame = expectedFrameMargins();
        moveToScreenCentre(m_assumedFrame);
        m_centringPending = true;
    }
    // A dialog that the user minimised comes back on its command like a hidden one. On X11 the
    // window manager has unmapped an iconic window, so neither raising nor activating alone would
    // bring it back; leaving the minimised state maps it again.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Enter and Esc are taken before the focused control sees them, as a dialog's own keys; the main
// menu's chords were taken earlier still, by the program-wide dispatch.
void InsertDialog::watchControls()
{
    for (QWidget *control : findChildren<QWidget *>()) {
        control->installEventFilter(this);
        if (auto *combo = qobject_cast<QComboBox *>(control))
            keepListFixed(combo);
    }
}

// Before the first showing the window manager has not framed the window yet, so its outer size is
// not known. Another dialog's frame is the best estimate, being of the same kind; failing that,
// any other window's. moveEvent() corrects the estimate once the real frame is known.
QMargins InsertDialog::expectedFrameMargins() const
{
    QMargins otherWindow;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isVisible())
            continue;
        const QMargins frame = frameMarginsOf(window);
        if (frame.isNull())
            continue;
        if (qobject_cast<InsertDialog *>(window))
            return frame;
        if (otherWindow.isNull())
            otherWindow = frame;
    }
    return otherWindow;
}

void InsertDialog::moveToScreenCentre(const QMargins &frame)
{
    QScreen *screen = m_textArea ? m_textArea->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize outer = size().grownBy(frame);
    const QRect area = screen->geometry();
    const int left = qMax(0, (area.width() - outer.width()) / 2);
    const int top = qMax(0, (area.height() - outer.height()) / 2);
    // The position of a window is that of its frame's top-left corner.
    move(area.left() + left, area.top() + top);
    m_centredAt = pos();
}

void InsertDialog::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!m_centringPending)
        return;
    const QMargins frame = frameMarginsOf(this);
    if (frame.isNull())
        return;
    m_centringPending = false;
    // Only while the window still stands where the centring put it: never undo a user's move.
    if (frame != m_assumedFrame && pos() == m_centredAt) {
        m_assumedFrame = frame;
        moveToScreenCentre(frame);
    }
}

bool InsertDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *control = qobject_cast<QWidget *>(watched);
    // A combo box's open list is a window of its own; there Enter and Esc only close the list.
    if (!control || control->window() != this)
        return false;
    return handleDialogKey(static_cast<QKeyEvent *>(event));
}

// Keys that reach the window itself: those that no control has the focus for, and those that the
// focused control let through.
void InsertDialog::keyPressEvent(QKeyEvent *event)
{
    if (!handleDialogKey(event))
        QWidget::keyPressEvent(event);
}

bool InsertDialog::handleDialogKey(const QKeyEvent *key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    QWidget *focused = focusWidget();
    auto *focusedButton = qobject_cast<QPushButton *>(focused);
    if (key->modifiers() & ChordModifiers) {
        // With a modifier Enter and Esc press nothing; a push button would take Alt+Enter as a
        // press of its own, so it does not get the key.
        return focusedButton != nullptr;
    }
    if (enter) {
        (focusedButton ? focusedButton : okButton)->click();
        return true;
    }
    if (!escapeTakenByControl(focused) && cancelButton)
        cancelButton->click();
    return true;
}

void InsertDialog::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_centringPending = false;
    // By now the widgets no longer count this window as active, but the window system has not yet
    // moved the focus anywhere else.
    const QWindow *self = windowHandle();
    const bool wasActive = isActiveWindow() || (self && QGuiApplication::focusWindow() == self);
    if (!wasActive || event->spontaneous())
        return;
    if (!m_activationHistory)
        return;
    if (QWindow *window = m_activationHistory->latestOtherThan(self))
        window->requestActivate();
}
