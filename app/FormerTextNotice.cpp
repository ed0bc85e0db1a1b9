// SPDX-License-Identifier: MIT
#include "FormerTextNotice.h"

#include <QFileInfo>
#include <QStatusBar>
#include <QToolButton>

#include <utility>

FormerTextNotice::FormerTextNotice(QStatusBar *statusBar) : QObject(statusBar), m_statusBar(statusBar)
{
    connect(&m_copyWatcher, &QFileSystemWatcher::fileChanged, this, &FormerTextNotice::checkCopy);
}

void FormerTextNotice::show(const QString &fileName, const QString &copyPath)
{
    const QString file = fileName.isEmpty() ? QStringLiteral("a file") : fileName;
    const QString message =
        QStringLiteral("A save of %1 was cut short; its former text is kept in %2").arg(file, copyPath);
    if (m_button && copyPath == m_copyPath) {
        m_statusBar->showMessage(message);
        return;
    }
    remove();
    m_message = message;
    m_copyPath = copyPath;
    m_statusBar->showMessage(message);
    m_button = new QToolButton(m_statusBar);
    m_button->setObjectName(QStringLiteral("OpenFormerText1"));
    m_button->setText(QStringLiteral("Open former text"));
    // The message goes with the next status tip; the button stays while the copy is there, and
    // says what it is to whoever comes to it later, a screen reader among them.
    m_button->setToolTip(message);
    m_button->setAccessibleDescription(message);
    m_button->setAutoRaise(true);
    m_statusBar->addPermanentWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &FormerTextNotice::openCopy);
    m_copyWatcher.addPath(copyPath);
}

void FormerTextNotice::remove()
{
    if (!m_button)
        return;
    // The button may be the one whose click is under way.
    QToolButton *const button = std::exchange(m_button, nullptr);
    m_statusBar->removeWidget(button);
    button->deleteLater();
    if (!m_copyWatcher.files().isEmpty())
        m_copyWatcher.removePaths(m_copyWatcher.files());
    m_copyPath.clear();
    m_message.clear();
}

void FormerTextNotice::checkCopy(const QString &path)
{
    if (path != m_copyPath || QFileInfo::exists(path))
        return;
    const bool shown = m_statusBar->currentMessage() == m_message;
    remove();
    if (shown)
        m_statusBar->clearMessage();
}

void FormerTextNotice::openCopy()
{
    const QString copyPath = m_copyPath;
    remove();
    emit openRequested(copyPath);
}
