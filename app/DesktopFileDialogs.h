// SPDX-License-Identifier: MIT
// The desktop's answers to the document's file commands: the platform's own file dialogs where the
// desktop offers them, Qt's otherwise (a plain X session without a portal), Qt message boxes for
// the questions, and the application's error box; each modal over the main window.
#pragma once

#include "FileDialogs.h"

#include <QPointer>
#include <QWidget>

class DesktopFileDialogs : public FileDialogs
{
public:
    explicit DesktopFileDialogs(QWidget *window) : m_window(window) {}

    bool execute(FileDialog &dialog) override;
    Answer confirmOverwrite(const QString &fileName) override;
    Answer confirmOverwriteChanged(const QString &fileName) override;
    void showError(const QString &message) override;

private:
    Answer askConfirm(const QString &question);

    const QPointer<QWidget> m_window;
};
