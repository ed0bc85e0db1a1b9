// SPDX-License-Identifier: MIT
// Go to Line: asks for a line number and puts the caret at the start of that line.
#pragma once

#include <QDialog>

#include <optional>

class EditBuffer;
class QLabel;
class QLineEdit;

class GoToLineDialog : public QDialog
{
    Q_OBJECT

public:
    GoToLineDialog(EditBuffer *textArea, QWidget *parent);

    // Asks, the field focused; the window waits for the answer without blocking the program.
    void ask();

    // The line that the typed text names when it is a whole number from 1 to lineCount (blanks
    // around it allowed); otherwise nothing, and the reason in `refusal`.
    static std::optional<int> lineNumber(const QString &typed, int lineCount, QString *refusal = nullptr);

private:
    void goToLine();

    EditBuffer *const m_textArea;
    QLabel *m_prompt = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_refusal = nullptr;
};
