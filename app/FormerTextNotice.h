// SPDX-License-Identifier: MIT
// The status bar's notice of a copy that a cut-short save left of a file's former text: the
// message that says where the copy is, and a button beside it that opens it.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

class QStatusBar;
class QToolButton;

// One notice at a time. Its message is a status message like any other; its button stays until the
// copy is gone (a save that wrote the file whole removes it), it is opened, or another copy is told
// of. The same copy told of again, as each Open of its file does, shows its message again and adds
// no button.
class FormerTextNotice : public QObject
{
    Q_OBJECT

public:
    explicit FormerTextNotice(QStatusBar *statusBar);

    // fileName is empty when the copy does not say whose text it holds.
    void show(const QString &fileName, const QString &copyPath);
    // The copy that the notice shows; empty when there is none.
    QString copyPath() const { return m_copyPath; }

signals:
    // The button was pressed; the notice has gone.
    void openRequested(const QString &copyPath);

private:
    void remove();
    void checkCopy(const QString &path);
    void openCopy();

    QStatusBar *const m_statusBar;
    QToolButton *m_button = nullptr;
    QString m_copyPath;
    QString m_message;
    QFileSystemWatcher m_copyWatcher;
};
