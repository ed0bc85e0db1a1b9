// SPDX-License-Identifier: MIT
// The main window's file dialogs and its overwrite question. Each dialog is a small object that
// keeps its settings and what was last chosen in it; what actually asks the user is behind
// FileDialogs, so tests can answer instead of a person.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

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
    virtual bool execute(FileDialog &dialog, QWidget *parent) = 0;
    // "OK to overwrite <path>" with Yes, No and Cancel; closing the box answers Cancel.
    virtual Answer confirmOverwrite(const QString &fileName, QWidget *parent) = 0;
    // The same box, asked before Save writes over a file that another program changed since it was
    // loaded or saved here (changedOnDiskQuestion()).
    virtual Answer confirmOverwriteChanged(const QString &fileName, QWidget *parent) = 0;

    static QString changedOnDiskQuestion(const QString &fileName);
};

// The desktop's file dialogs: the platform's own where the desktop offers one, Qt's otherwise
// (a plain X session without a portal), and a Qt message box for the question.
class DesktopFileDialogs : public FileDialogs
{
public:
    bool execute(FileDialog &dialog, QWidget *parent) override;
    Answer confirmOverwrite(const QString &fileName, QWidget *parent) override;
    Answer confirmOverwriteChanged(const QString &fileName, QWidget *parent) override;

private:
    static Answer askConfirm(const QString &question, QWidget *parent);
};
