// SPDX-License-Identifier: MIT
#include "DialogMarkup.h"

#include "Markup.h"

namespace Markup {

// Builds the text of each tag by joining fixed pieces with the dialog's field texts; nothing is
// kept between calls. Attributes that may be missing go through AttrPart or QuotedAttrPart, which
// bring their own leading blank or give nothing at all, so the calls can be chained without
// separators. Field texts are neither checked nor escaped on the way. digitPositionsText and
// alignmentLetter write no markup but turn what a field shows into a plain value.
QString composeArticleHeader(const ArticleHeaderFields &fields)
{
    // Each flag brings its own leading blank: both set end the tag in " nosave noscan" and the
    // bracket, neither in the bracket alone.
    QString ending;
    if (fields.preventSaving)
        ending += QStringLiteral(" nosave");
    if (fields.preventSearching)
        ending += QStringLiteral(" noscan");
    ending += QLatin1Char('>');
    return QStringLiteral("<article") + AttrPart(QStringLiteral("scheme"), fields.scheme) +
           QuotedAttrPart(QStringLiteral("title"), fields.title) +
           QuotedAttrPart(QStringLiteral("author"), fields.author) + ending;
}

QString composeFontStyle(const QString &style, const QString &height, const QString &colour,
                         const QString &selectedText)
{
    return QStringLiteral("<font") + AttrPart(QStringLiteral("style"), style) +
           AttrPart(QStringLiteral("height"), height) + AttrPart(QStringLiteral("col"), colour) + QLatin1Char('>') +
           selectedText + QStringLiteral("</font>");
}

QString digitPositionsText(const QString &positions)
{
    // For " 4 " end goes from 3 to 2 and the leading blank survives. A text of blanks alone runs
    // down to 0 and comes back empty, which AttrPart then leaves out.
    qsizetype end = positions.size();
    while (end > 0 && positions.at(end - 1) == QLatin1Char(' '))
        --end;
    return positions.left(end);
}

QString alignmentLetter(const QString &alignmentText, const QString &currentLetter)
{
    if (alignmentText == QLatin1String("Left"))
        return QStringLiteral("l");
    if (alignmentText == QLatin1String("Right"))
        return QStringLiteral("r");
    if (alignmentText == QLatin1String("Center"))
        return QStringLiteral("c");
    if (alignmentText == QLatin1String("Justify"))
        return QStringLiteral("j");
    // Tested apart from the last return: clearing the field drops the letter, while a half-typed
    // "Cen" keeps the current one. The names are compared with case, so "left" keeps it too.
    if (alignmentText.isEmpty())
        return QString();
    return currentLetter;
}

QString composeParagraph(const QString &indent, const QString &spacing, const QString &letter,
                         const QString &selectedText)
{
    return CrLf + QStringLiteral("<p") + AttrPart(QStringLiteral("fl"), indent) +
           AttrPart(QStringLiteral("spacing"), spacing) + AttrPart(QStringLiteral("align"), letter) + QLatin1Char('>') +
           CrLf + selectedText + CrLf;
}

QString composeValueTag(ValueTag tag, const QString &fieldText, const QString &selectedText)
{
    // Space, Row and Cell join the field text by hand, because AttrPart would drop the attribute's
    // name along with an empty text.
    switch (tag) {
    case ValueTag::Space:
        return selectedText + QStringLiteral("<space width=") + fieldText + QLatin1Char('>');
    case ValueTag::Row:
        return selectedText + QStringLiteral("<row height=") + fieldText + QLatin1Char('>');
    case ValueTag::Cell:
        return selectedText + QStringLiteral("<cell width=") + fieldText + QStringLiteral(" br>");
    case ValueTag::HorizontalRule:
        return selectedText + QStringLiteral("<br>") + CrLf + QStringLiteral("<hr") +
               AttrPart(QStringLiteral("col"), fieldText) + QLatin1Char('>') + CrLf + QStringLiteral("<br>");
    }
    // Reached only by a value outside the enumerators; the selection comes back unchanged rather
    // than being lost.
    return selectedText;
}

} // namespace Markup
