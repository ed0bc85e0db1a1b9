// SPDX-License-Identifier: MIT
#include "Markup.h"

namespace Markup {

// Supplies the attribute pieces shared by the other composing functions and the markup of commands
// that need no dialog. composeDirect looks up a command's pieces in piecesOf, then either wraps
// the selection or, when nothing is selected, writes the command's text for that case. The
// functions keep no state and copy field texts and selections in unchanged.
QString AttrPart(const QString &name, const QString &fieldText)
{
    if (fieldText.isEmpty())
        return {};
    return QLatin1Char(' ') + name + QLatin1Char('=') + fieldText;
}

QString QuotedAttrPart(const QString &name, const QString &fieldText)
{
    if (fieldText.isEmpty())
        return {};
    return QLatin1Char(' ') + name + QStringLiteral("=\"") + fieldText + QLatin1Char('"');
}

namespace {

// What one command writes. The difference between a null and an empty emptySelection carries
// meaning, so a new command without such a text needs QString() there.
struct DirectPieces {
    QString opening;
    QString closing;
    // Written instead of the wrapped pieces when nothing is selected; a null text means the
    // command wraps the empty selection like any other.
    QString emptySelection;
};

DirectPieces piecesOf(DirectCommand command)
{
    switch (command) {
    case DirectCommand::Bold:
        return {QStringLiteral("<b>"), QStringLiteral("</b>"), QStringLiteral("<b></b>")};
    case DirectCommand::Italics:
        return {QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("<i></i>")};
    case DirectCommand::Underlined:
        return {QStringLiteral("<u>"), QStringLiteral("</u>"), QStringLiteral("<u></u>")};
    case DirectCommand::CenterText:
        // Here the text for an empty selection equals the two pieces joined, so the caret line
        // between the tags is empty in both cases.
        return {CrLf + QStringLiteral("<center>") + CrLf, CrLf + QStringLiteral("</center>"),
                CrLf + QStringLiteral("<center>") + CrLf + CrLf + QStringLiteral("</center>")};
    case DirectCommand::PreformattedText:
        return {QStringLiteral("<pre>"), QStringLiteral("</pre>"), QString()};
    case DirectCommand::LineBreak: {
        // With a selection the break is written on both sides of it; with none, a single break
        // without the leading line break takes the place of two.
        const QString piece = CrLf + QStringLiteral("<br>") + CrLf;
        return {piece, piece, QStringLiteral("<br>") + CrLf};
    }
    case DirectCommand::SoftBreak: {
        const QString piece = CrLf + QStringLiteral("<brs>") + CrLf;
        return {piece, piece, QStringLiteral("<brs>") + CrLf};
    }
    }
    // For a value outside the enumerators all three texts are null, so composeDirect returns the
    // selection as it was.
    return {};
}

} // namespace

QString composeDirect(DirectCommand command, const QString &selectedText)
{
    const DirectPieces pieces = piecesOf(command);
    // isNull, not isEmpty, is the test: preformatted text has a null text here and goes on to the
    // wrapping below.
    if (selectedText.isEmpty() && !pieces.emptySelection.isNull())
        return pieces.emptySelection;
    return pieces.opening + selectedText + pieces.closing;
}

QString composeCharacterKey(const QString &written, const QString &selectedText)
{
    return selectedText + written;
}

} // namespace Markup
