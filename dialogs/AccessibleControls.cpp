// SPDX-License-Identifier: MIT
#include "AccessibleControls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

namespace AccessibleControls {

namespace {

// Named by its caption, as every other field is: by the label whose buddy it is or by an
// accessible name of its own. Qt on Linux names a combo box by its value instead, and leaves the
// caption to a label relation that readers do not all follow. A combo box with no caption at all
// still falls back to its value, so that it is never left without a name.
class CaptionedComboBox : public QAccessibleWidget
{
public:
    explicit CaptionedComboBox(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    int childCount() const override { return comboBox()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(comboBox()->view());
        if (index == 1 && comboBox()->isEditable())
            return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child->object() == comboBox()->view())
            return 0;
        if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QLineEdit *edit = comboBox()->lineEdit();
        if (edit && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))))
            return child(1);
        return nullptr;
    }

    // The combo box is the focus proxy of its line edit, so the line edit never has the focus
    // itself; yet that is where the typing goes.
    QAccessibleInterface *focusChild() const override { return comboBox()->isEditable() ? child(1) : nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString caption = QAccessibleWidget::text(t);
            return caption.isEmpty() ? value() : caption;
        }
        case QAccessible::Value:
            return value();
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    QString localizedActionDescription(const QString &actionName) const override
    {
        if (actionName == showMenuAction() || actionName == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return {};
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != showMenuAction() && actionName != pressAction())
            return;
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *comboBox() const { return static_cast<QComboBox *>(widget()); }

    QString value() const
    {
        return comboBox()->isEditable() ? comboBox()->lineEdit()->text() : comboBox()->currentText();
    }
};

// A menu item that shows its chord after a tab: named by the caption alone, with the chord as
// its key binding. The chord stays in the item's text because that is how the menu shows it
// without registering it with Qt's shortcut machinery: the program matches chords itself, by
// physical key, and a Qt shortcut would match by character and run the command a second time.
class ChordMenuItem : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ChordMenuItem(QWidget *owner, QAction *action) : m_owner(owner), m_action(action) {}

    bool isValid() const override { return m_action && m_owner; }
    QObject *object() const override { return m_action; }
    QWindow *window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_owner); }
    // An item with a chord never opens a submenu.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return menuItemName(m_action->text());
        case QAccessible::Accelerator:
            return menuItemKeyBinding(m_action->text());
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect area;
        if (const auto *bar = qobject_cast<QMenuBar *>(m_owner))
            area = bar->actionGeometry(m_action);
        else if (const auto *menu = qobject_cast<QMenu *>(m_owner))
            area = menu->actionGeometry(m_action);
        return area.translated(m_owner->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override
    {
        return m_action && m_action->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (!m_owner->testAttribute(Qt::WA_WState_Visible) || !m_action->isVisible())
            state.invisible = true;
        if (const auto *menu = qobject_cast<QMenu *>(m_owner))
            state.focused = menu->activeAction() == m_action;
        else if (const auto *bar = qobject_cast<QMenuBar *>(m_owner))
            state.focused = bar->activeAction() == m_action;
        if (m_owner->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, m_owner))
            state.hotTracked = true;
        state.disabled = m_action->isSeparator() || !m_action->isEnabled();
        state.checkable = m_action->isCheckable();
        state.checked = m_action->isChecked();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || m_action->isSeparator())
            return {};
        return {pressAction()};
    }

    void doAction(const QString &actionName) override
    {
        if (isValid() && actionName == pressAction() && m_action->isEnabled())
            m_action->trigger();
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        const QString binding = isValid() ? menuItemKeyBinding(m_action->text()) : QString();
        if (actionName != pressAction() || binding.isEmpty())
            return {};
        return {binding};
    }

private:
    QPointer<QWidget> m_owner;
    QPointer<QAction> m_action;
};

// The menu or menu bar that shows the action, if any.
QWidget *menuShowing(QAction *action)
{
    for (QObject *holder : action->associatedObjects()) {
        auto *widget = qobject_cast<QWidget *>(holder);
        if ((qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget)) && widget->actions().contains(action))
            return widget;
    }
    return nullptr;
}

QAccessibleInterface *describe(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox")) {
        if (auto *combo = qobject_cast<QComboBox *>(object))
            return new CaptionedComboBox(combo);
    } else if (className == QLatin1String("QAction")) {
        auto *action = qobject_cast<QAction *>(object);
        if (action && !action->menu() && action->text().contains(QLatin1Char('\t'))) {
            if (QWidget *owner = menuShowing(action))
                return new ChordMenuItem(owner, action);
        }
    }
    return nullptr;
}

} // namespace

void install()
{
    // Factories installed last are asked first, so this one comes before the one for Qt's own
    // widgets, which the application object installs.
    QAccessible::installFactory(&describe);
}

QString spokenCaption(const QString &caption)
{
    QString name;
    name.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips a mark to the character it marks, or to the second '&' of "&&"; a lone '&' at
        // the end marks nothing and stays.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        name += caption.at(i);
    }
    return name;
}

QString menuItemName(const QString &itemText)
{
    return spokenCaption(itemText.section(QLatin1Char('\t'), 0, 0));
}

QString menuItemKeyBinding(const QString &itemText)
{
    const qsizetype tab = itemText.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : itemText.mid(tab + 1);
}

} // namespace AccessibleControls
