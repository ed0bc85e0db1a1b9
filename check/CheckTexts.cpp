// SPDX-License-Identifier: MIT
#include "CheckTexts.h"

#include <QStringList>

namespace CheckTexts {

namespace {

// Only exactly 1 takes the singular. Zero would read "0 errors", but countText leaves out a kind
// that has none.
QString counted(int count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

} // namespace

QString countText(int errors, int warnings)
{
    QStringList parts;
    if (errors > 0)
        parts.append(counted(errors, "error", "errors"));
    if (warnings > 0)
        parts.append(counted(warnings, "warning", "warnings"));
    // Joining no parts gives an empty string, which CheckControl uses to hide the count.
    return parts.join(QStringLiteral(", "));
}

QString kindText(Structure::Severity severity)
{
    return severity == Structure::Severity::Error ? QStringLiteral("Error") : QStringLiteral("Warning");
}

// An empty list gives an empty string; the callers take that as nothing to show.
QString toolTipText(const QList<Structure::Problem> &problems)
{
    QStringList lines;
    for (const Structure::Problem &problem : problems)
        lines.append(kindText(problem.severity) + QStringLiteral(": ") + problem.message);
    return lines.join(QLatin1Char('\n'));
}

QString movedText(const Structure::Problem &problem, bool wentRound, bool forward)
{
    const QString text = kindText(problem.severity) + QStringLiteral(": ") + problem.message;
    // The note about going round comes before the problem's text, and its wording depends on the
    // direction.
    if (!wentRound)
        return text;
    return (forward ? QStringLiteral("Passed the end of the article, continued from the top. ")
                    : QStringLiteral("Passed the top of the article, continued from the end. ")) +
           text;
}

QString noProblemsText()
{
    return QStringLiteral("The article has no problems");
}

QString checkingText()
{
    return QStringLiteral("Checking…");
}

QString noPairTagText()
{
    return QStringLiteral("The caret is not in a tag that opens or closes a pair");
}

QString noPartnerText()
{
    return QStringLiteral("This tag has no matching tag");
}

QList<Structure::Problem> problemsAt(const QList<Structure::Problem> &lineProblems, int column)
{
    QList<Structure::Problem> found;
    for (const Structure::Problem &problem : lineProblems) {
        // Both ends are included, since the column is a place between characters: column 4 with
        // length 3 matches 4 to 7. Two problems that touch are both found at their common edge,
        // and one of length 0 is found at its own column.
        if (problem.column <= column && column <= problem.column + problem.length)
            found.append(problem);
    }
    return found;
}

} // namespace CheckTexts
