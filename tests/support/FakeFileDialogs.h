// SPDX-License-Identifier: MIT
// The document's file dialogs and questions answered from a script instead of the desktop's boxes,
// with a note of everything that was shown, asked and told, for the tests of the file commands.
#pragma once

#include "DesktopFileDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Errors go to the program's error box, as the desktop's dialogs send them (tests catch that box
// with Application::setErrorBoxSink()), unless keepErrors notes them here instead.
class FakeFileDialogs : public DesktopFileDialogs
{
public:
    explicit FakeFileDialogs(QWidget *window = nullptr) : DesktopFileDialogs(window) {}

    struct Shown {
        FileDialog::Kind kind;
        QString title;
        QString filter;
        QString defaultExt;
        QString fileName;
        int filterIndex;
    };

    // The names chosen in the next dialogs, one a dialog; an empty name, or none left, cancels.
    QStringList choices;
    // When set, chooses in place of choices: the name for that dialog, or none to cancel it.
    std::function<std::optional<QString>(const FileDialog &)> choose;
    int chosenFilterIndex = 0;         // 0 keeps the dialog's own
    bool addsDefaultExtension = false; // to a chosen name without one, as the desktop's dialogs do
    // The answers to the next questions, one a question; once they run out, the lasting ones.
    QList<Answer> answers;
    Answer overwriteAnswer = Answer::Cancel;
    Answer changedOnDiskAnswer = Answer::Cancel;
    bool keepErrors = false;

    QList<Shown> shown;
    // The questions as their boxes word them.
    QStringList questions;
    // In order: "open dialog" and "save dialog", the questions, and the errors kept.
    QStringList told;

    bool execute(FileDialog &dialog) override
    {
        shown.append(
            {dialog.kind, dialog.Title, dialog.Filter, dialog.DefaultExt, dialog.FileName, dialog.FilterIndex});
        told.append(dialog.kind == FileDialog::Kind::Open ? QStringLiteral("open dialog")
                                                          : QStringLiteral("save dialog"));
        std::optional<QString> choice;
        if (choose)
            choice = choose(dialog);
        else if (!choices.isEmpty())
            choice = choices.takeFirst();
        if (!choice || choice->isEmpty())
            return false;
        dialog.FileName = addsDefaultExtension ? dialog.withDefaultExtension(*choice) : *choice;
        if (chosenFilterIndex > 0)
            dialog.FilterIndex = chosenFilterIndex;
        return true;
    }

    Answer confirmOverwrite(const QString &fileName) override
    {
        return ask(QStringLiteral("OK to overwrite ") + fileName, overwriteAnswer);
    }

    Answer confirmOverwriteChanged(const QString &fileName) override
    {
        return ask(changedOnDiskQuestion(fileName), changedOnDiskAnswer);
    }

    void showError(const QString &message) override
    {
        if (!keepErrors) {
            DesktopFileDialogs::showError(message);
            return;
        }
        told.append(message);
    }

private:
    Answer ask(const QString &question, Answer lasting)
    {
        questions.append(question);
        told.append(question);
        return answers.isEmpty() ? lasting : answers.takeFirst();
    }
};
