// SPDX-License-Identifier: MIT
#include "LinkImageMarkup.h"

namespace Markup {

// Builds picture, table and link markup from field texts, leaving out each attribute whose text is
// empty. Pictures and tables are put after the selection. Both kinds of link begin with
// linkOpening, which picks the leading attributes from the link type and command text and leaves
// the tag unclosed; composeLink and composeImagemapLink then add their own attributes and the
// closing bracket. When linkOpening finds no kind, both pass the missing value on, and the
// selection is not returned either.
QString composePicture(PictureTag tag, const PictureFields &fields, const QString &selectedText)
{
    // Decides both the tag's name and whether a closing tag follows; a plain image ends with its
    // own bracket.
    const bool imagemap = tag == PictureTag::Imagemap;
    // The spacing runs left, top, right, bottom: not the order of the fields on screen.
    return selectedText + (imagemap ? QStringLiteral("<imagemap") : QStringLiteral("<image")) +
           AttrPart(QStringLiteral("file"), fields.file) + AttrPart(QStringLiteral("align"), fields.alignLetter) +
           AttrPart(QStringLiteral("left"), fields.left) + AttrPart(QStringLiteral("top"), fields.top) +
           AttrPart(QStringLiteral("right"), fields.right) + AttrPart(QStringLiteral("bottom"), fields.bottom) +
           QLatin1Char('>') + (imagemap ? CrLf + CrLf + QStringLiteral("</imagemap>") : QString());
}

QString pictureAlignmentLetter(const QString &text, const QString &letterInForce)
{
    // With "l" in force, typing "Botto" still gives "l", and only the full "Bottom" gives "b". The
    // names differ from those of alignmentLetter, so the two functions can't stand in for each
    // other.
    if (text == QLatin1String("Left"))
        return QStringLiteral("l");
    if (text == QLatin1String("Top"))
        return QStringLiteral("t");
    if (text == QLatin1String("Right"))
        return QStringLiteral("r");
    if (text == QLatin1String("Bottom"))
        return QStringLiteral("b");
    if (text.isEmpty())
        return QString();
    return letterInForce;
}

QString composeTable(const TableFields &fields, const QString &selectedText)
{
    // The two line breaks after the opening tag make the empty middle line; with one, the closing
    // tag would stand directly below the opening one.
    return selectedText + QStringLiteral("<table") + AttrPart(QStringLiteral("width"), fields.width) +
           AttrPart(QStringLiteral("border"), fields.border) + AttrPart(QStringLiteral("shadow"), fields.shadow) +
           AttrPart(QStringLiteral("hspacing"), fields.hspacing) +
           AttrPart(QStringLiteral("vspacing"), fields.vspacing) +
           AttrPart(QStringLiteral("outspacing"), fields.outspacing) + QLatin1Char('>') + CrLf + CrLf +
           QStringLiteral("</table>");
}

bool isExternalActionCommand(const QString &command)
{
    // linkOpening asks through this function too, so a caller that uses it to show the row follows
    // the same rule as the markup.
    return command == ExternalActionCommand;
}

namespace {

// "<link" with the attributes that say where the link leads, then its description: what the
// link dialog and the imagemap link dialog write alike. The description is quoted only in the
// go-back link, as the viewer reads it there.
std::optional<QString> linkOpening(const LinkKindFields &kind)
{
    const QString desc = QStringLiteral("desc");
    // The type is tested first, so command and param play no part in an article link, whatever
    // they still hold. An empty url leaves out the attribute but still gives a link.
    if (kind.type == LinkType::Article)
        return QStringLiteral("<link") + AttrPart(QStringLiteral("article"), kind.url) + AttrPart(desc, kind.desc);
    if (kind.command == GoBackCommand)
        return QStringLiteral("<link command=b") + QuotedAttrPart(desc, kind.desc);
    // An empty param drops only its own attribute; the command itself is still written.
    if (isExternalActionCommand(kind.command))
        return QStringLiteral("<link command=e") + AttrPart(QStringLiteral("param"), kind.param) +
               AttrPart(desc, kind.desc);
    // A command link with an empty text, or one such as "go back" in the wrong case, ends here.
    // Callers must test the result before reading it.
    return std::nullopt;
}

} // namespace

std::optional<QString> composeLink(const LinkKindFields &kind, const LinkColours &colours, const QString &selectedText)
{
    const std::optional<QString> opening = linkOpening(kind);
    if (!opening)
        return std::nullopt;
    // The opening has no closing bracket yet, which is why the colours can still be added before
    // it.
    return *opening + AttrPart(QStringLiteral("color"), colours.color) +
           AttrPart(QStringLiteral("selcolor"), colours.selcolor) +
           AttrPart(QStringLiteral("viscolor"), colours.viscolor) + QLatin1Char('>') + selectedText +
           QStringLiteral("</link>");
}

std::optional<QString> composeImagemapLink(const LinkKindFields &kind, const QString &selcolor, const LinkArea &area,
                                           const QString &selectedText)
{
    const std::optional<QString> opening = linkOpening(kind);
    if (!opening)
        return std::nullopt;
    // The selection goes in front here, since the tag wraps no text. Of the link colours only
    // selcolor is written. With x "10", y "20" and no size, the area reads " x=10 y=20".
    return selectedText + *opening + AttrPart(QStringLiteral("selcolor"), selcolor) +
           AttrPart(QStringLiteral("x"), area.x) + AttrPart(QStringLiteral("y"), area.y) +
           AttrPart(QStringLiteral("width"), area.width) + AttrPart(QStringLiteral("height"), area.height) +
           QLatin1Char('>');
}

} // namespace Markup
