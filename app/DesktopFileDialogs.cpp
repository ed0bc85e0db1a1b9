// SPDX-License-Identifier: MIT
// The desktop's file dialogs, the Confirm box and the error box for the document's file commands.
#include "DesktopFileDialogs.h"

#include "Application.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

// Qt's file dialog reads its history, last folder and layout from a settings file of Qt's own
// under the home folder, and writes them back whenever a dialog is destroyed. The program keeps
// no state between runs: pointing every settings path at a place that can never be a folder means
// nothing is read or written, and the dialogs remember only what the program gives them.
void keepDialogStateInMemory()
{
    static const bool done = [] {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

bool DesktopFileDialogs::execute(FileDialog &dialog)
{
    keepDialogStateInMemory();
    const QStringList filters = dialog.nameFilters();
    QString proposed = dialog.FileName;
    int filterIndex = dialog.FilterIndex;
    for (;;) {
        QFileDialog box(m_window);
        box.setAcceptMode(dialog.kind == FileDialog::Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // Open takes a name that does not exist (the command then says it cannot open it), and
        // Save As asks about overwriting itself.
        box.setFileMode(QFileDialog::AnyFile);
        box.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!dialog.Title.isEmpty())
            box.setWindowTitle(dialog.Title);
        box.setNameFilters(filters);
        if (filterIndex >= 1 && filterIndex <= filters.size())
            box.selectNameFilter(filters.at(filterIndex - 1));
        if (dialog.DefaultExt.startsWith(QLatin1Char('.')))
            box.setDefaultSuffix(dialog.DefaultExt.mid(1));
        if (proposed.isEmpty())
            box.setDirectory(QDir::currentPath());
        else
            box.selectFile(QFileInfo(proposed).absoluteFilePath());

        if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
            return false;
        const QString chosen = dialog.withDefaultExtension(box.selectedFiles().constFirst());
        const int chosenFilter = int(filters.indexOf(box.selectedNameFilter())) + 1;

        // Not every desktop's dialog refuses a name in a folder that does not exist; ask again
        // rather than fail later with a less helpful message.
        if (dialog.kind == FileDialog::Kind::Save && !QFileInfo(chosen).absoluteDir().exists()) {
            QMessageBox warning(QMessageBox::Warning, box.windowTitle(),
                                QStringLiteral("The folder %1 does not exist.")
                                    .arg(QDir::toNativeSeparators(QFileInfo(chosen).absolutePath())),
                                QMessageBox::Ok, m_window);
            warning.setTextFormat(Qt::PlainText);
            warning.exec();
            proposed = chosen;
            if (chosenFilter > 0)
                filterIndex = chosenFilter;
            continue;
        }

        dialog.FileName = chosen;
        if (chosenFilter > 0)
            dialog.FilterIndex = chosenFilter;
        return true;
    }
}

FileDialogs::Answer DesktopFileDialogs::confirmOverwrite(const QString &fileName)
{
    return askConfirm(QStringLiteral("OK to overwrite %1").arg(fileName));
}

FileDialogs::Answer DesktopFileDialogs::confirmOverwriteChanged(const QString &fileName)
{
    return askConfirm(changedOnDiskQuestion(fileName));
}

void DesktopFileDialogs::showError(const QString &message)
{
    // Before the main window is shown (the start-up file) the box stands on its own.
    Application::showError(message, m_window && m_window->isVisible() ? m_window.data() : nullptr);
}

FileDialogs::Answer DesktopFileDialogs::askConfirm(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::NoButton, m_window);
    // A file name is never markup, whatever characters it holds.
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    // Esc and the close box both answer Cancel.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return Answer::Yes;
    if (box.clickedButton() == no)
        return Answer::No;
    return Answer::Cancel;
}
