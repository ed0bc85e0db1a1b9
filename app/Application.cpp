// SPDX-License-Identifier: MIT
#include "Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace Application {

namespace {
QString &titleStore()
{
    static QString stored = InitialTitle;
    return stored;
}

ErrorBoxSink &errorBoxSink()
{
    static ErrorBoxSink sink;
    return sink;
}
} // namespace

QString title()
{
    return titleStore();
}

void setTitle(const QString &newTitle)
{
    titleStore() = newTitle;
    // X11 has no separate place for a program title; the icon text of the main window is what
    // task bars show for a minimised window, which comes closest.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("Form1"))
            window->setWindowIconText(newTitle);
    }
}

QString errorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showError(const QString &message, QWidget *parent)
{
    if (errorBoxSink()) {
        errorBoxSink()(title(), errorBoxText(message));
        return;
    }
    QMessageBox box(QMessageBox::Critical, title(), errorBoxText(message), QMessageBox::Ok, parent);
    // Messages quote file names, which are never markup, whatever characters they hold.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void setErrorBoxSink(ErrorBoxSink sink)
{
    errorBoxSink() = std::move(sink);
}

} // namespace Application
