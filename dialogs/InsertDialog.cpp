// SPDX-License-Identifier: MIT
#include "InsertDialog.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int Margin = 8;
constexpr QSize ButtonSize(75, 25);

// Windows of the program in the order in which they were last active, most recent last, so that
// hiding the active dialog can hand activation to the topmost of the others.
QList<QPointer<QWindow>> &activationHistory()
{
    static QList<QPointer<QWindow>> history;
    static const bool tracking = [] {
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow *window) {
            if (!window)
                return;
            history.removeAll(window);
            history.removeAll(nullptr);
            history.append(window);
        });
        return true;
    }();
    Q_UNUSED(tracking);
    return history;
}

} // namespace

InsertDialog::InsertDialog(EditBuffer *memo, const QString &objectName, const QString &caption, QSize clientSize,
                           Buttons buttons)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint)
    , m_memo(memo)
{
    activationHistory();
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(clientSize);
    // Closing the main window ends the run whatever dialogs are shown.
    setAttribute(Qt::WA_QuitOnClose, false);

    const int buttonLeft = clientSize.width() - Margin - ButtonSize.width();
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(Margin, Margin, buttonLeft - 2 * Margin, clientSize.height() - 2 * Margin);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(QRect(QPoint(buttonLeft, Margin), ButtonSize));
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

    if (buttons == Buttons::OkAndCancel) {
        CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
        CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
        CancelBtn->setGeometry(QRect(QPoint(buttonLeft, Margin + ButtonSize.height() + 6), ButtonSize));
        connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
        setTabOrder(OKBtn, CancelBtn);
    }
    OKBtn->setFocus();
}

QRect InsertDialog::fieldArea() const
{
    return Bevel1->geometry().adjusted(Margin, Margin, -Margin, -Margin);
}

void InsertDialog::CancelBtnClick()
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
    control->setFocus();
}

bool InsertDialog::escapeTakenByControl(QWidget *)
{
    return false;
}

void InsertDialog::showDialog()
{
    if (!m_shownBefore) {
        m_shownBefore = true;
        watchControls();
        moveToScreenCentre();
    }
    show();
    raise();
    activateWindow();
}

// Enter and Esc are taken before the focused control sees them, as a dialog's own keys; the main
// menu's chords were taken earlier still, by the program-wide dispatch.
void InsertDialog::watchControls()
{
    for (QWidget *control : findChildren<QWidget *>())
        control->installEventFilter(this);
}

void InsertDialog::moveToScreenCentre()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the first showing the window manager has not framed the window yet; the main
    // window's frame is the best estimate of the frame that this one will get.
    QMargins frame;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && !window->isMinimized()) {
            const QRect outer = window->frameGeometry();
            const QRect inner = window->geometry();
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
            break;
        }
    }
    const QSize outer = size().grownBy(frame);
    const QRect area = screen->geometry();
    const int left = qMax(0, (area.width() - outer.width()) / 2);
    const int top = qMax(0, (area.height() - outer.height()) / 2);
    move(area.left() + left, area.top() + top);
}

bool InsertDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *control = qobject_cast<QWidget *>(watched);
    // A combo box's list is a window of its own; there Enter and Esc only close the list.
    if (!control || control->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->click();
        else
            OKBtn->click();
        return true;
    case Qt::Key_Escape:
        if (!escapeTakenByControl(focusWidget()) && CancelBtn)
            CancelBtn->click();
        return true;
    default:
        return false;
    }
}

void InsertDialog::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!isActiveWindow() || event->spontaneous())
        return;
    const QWindow *self = windowHandle();
    const auto &history = activationHistory();
    for (auto it = history.crbegin(); it != history.crend(); ++it) {
        QWindow *window = *it;
        if (window && window != self && window->isVisible() && window->type() != Qt::Popup) {
            window->requestActivate();
            return;
        }
    }
}
