// SPDX-License-Identifier: MIT
// The file dialogs' settings as the desktop's dialogs take them, and the wording of the question
// about another program's save.
#include "FileDialogs.h"

#include <QFileInfo>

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

QString FileDialogs::changedOnDiskQuestion(const QString &fileName)
{
    return QStringLiteral("The file %1 was changed by another program since it was opened here. OK to overwrite it")
        .arg(fileName);
}
