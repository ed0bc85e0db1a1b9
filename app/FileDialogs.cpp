// SPDX-License-Identifier: MIT
#include "FileDialogs.h"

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

QStringList FileDialog::nameFilters() const
{
    QStringList filters;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters.append(QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(QLatin1Char(' '))));
    }
    return filters;
}

QString FileDialog::withDefaultExtension(const QString &fileName) const
{
    if (DefaultExt.isEmpty() || fileName.isEmpty())
        return fileName;
    const QString bareName = QFileInfo(fileName).fileName();
    // A leading dot marks a hidden file, not an extension.
    if (bareName.lastIndexOf(QLatin1Char('.')) > 0)
        return fileName;
    return fileName + DefaultExt;
}

bool DesktopFileDialogs::execute(FileDialog &dialog, QWidget *parent)
{
    keepDialogStateInMemory();
    const QStringList filters = dialog.nameFilters();
    QString proposed = dialog.FileName;
    int filterIndex = dialog.FilterIndex;
    for (;;) {
        QFileDialog box(parent);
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
                                QMessageBox::Ok, parent);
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

QString FileDialogs::changedOnDiskQuestion(const QString &fileName)
{
    return QStringLiteral("The file %1 was changed by another program since it was opened here. OK to overwrite it")
        .arg(fileName);
}

FileDialogs::Answer DesktopFileDialogs::confirmOverwrite(const QString &fileName, QWidget *parent)
{
    return askConfirm(QStringLiteral("OK to overwrite %1").arg(fileName), parent);
}

FileDialogs::Answer DesktopFileDialogs::confirmOverwriteChanged(const QString &fileName, QWidget *parent)
{
    return askConfirm(changedOnDiskQuestion(fileName), parent);
}

FileDialogs::Answer DesktopFileDialogs::askConfirm(const QString &question, QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question, QMessageBox::NoButton, parent);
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
