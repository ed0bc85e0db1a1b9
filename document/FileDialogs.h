// SPDX-License-Identifier: MIT
// What the document's file commands ask the user and tell them: the open and save dialogs, the
// overwrite questions and the error box. Each dialog is a small object that keeps its settings and
// what was last chosen in it; what actually asks is behind FileDialogs, which the window answers
// with the desktop's boxes and tests answer from a script.
#pragma once

#include <QString>
#include <QStringList>

class FileDialog
{
public:
    enum class Kind { Open, Save };

    explicit FileDialog(Kind kind) : kind(kind) {}

    const Kind kind;
    // Empty: the desktop's own title for opening or saving.
    QString Title;
    // Pairs of a description and its patterns, "Text Files|*.txt|All Files|*.*".
    QString Filter;
    // Added to a chosen name that has no extension, e.g. ".txt"; empty adds nothing.
    QString DefaultExt;
    // The full path last chosen in this dialog during the run; empty the first time.
    QString FileName;
    // The file type last chosen, counting the pairs of Filter from 1.
    int FilterIndex = 1;

    // The file types of Filter as the desktop's dialogs name them, "Text Files (*.txt)"; "*.*"
    // means every file, with or without a dot in its name.
    QStringList nameFilters() const;
    // The chosen name with DefaultExt added when it has no extension of its own.
    QString withDefaultExtension(const QString &fileName) const;
};

class FileDialogs
{
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~FileDialogs() = default;

    // Shows the dialog modally. On a choice, sets its FileName and FilterIndex and returns true;
    // when cancelled, returns false and changes nothing.
    virtual bool execute(FileDialog &dialog) = 0;
    // "OK to overwrite <path>" with Yes, No and Cancel; closing the box answers Cancel.
    virtual Answer confirmOverwrite(const QString &fileName) = 0;
    // The same box, asked before Save writes over a file that another program changed since it was
    // loaded or saved here (changedOnDiskQuestion()).
    virtual Answer confirmOverwriteChanged(const QString &fileName) = 0;
    // The application's error box: the command that failed ends once it is closed.
    virtual void showError(const QString &message) = 0;

    static QString changedOnDiskQuestion(const QString &fileName);
};
