// SPDX-License-Identifier: MIT
// Composition of the picture, table and link markup: image tags, imagemap blocks, table blocks,
// links of the three kinds and the links of imagemap areas, each a plain function of the field
// texts, the radio state and the selected text.
#pragma once

#include "Markup.h"

#include <QString>

#include <optional>

namespace Markup {

// Pictures ---------------------------------------------------------------------------------------

enum class PictureTag { Image, Imagemap };

struct PictureFields {
    QString file;
    // The one-letter code held by the dialog, never the text of its alignment box.
    QString alignLetter;
    QString left;
    QString top;
    QString right;
    QString bottom;
};

// The selected text, then the tag. An imagemap is opened and closed at once, with an empty line
// between for the links of its areas.
QString composePicture(PictureTag tag, const PictureFields &fields, const QString &selectedText);

// The alignment letter once the alignment text has changed to `text`. A text that names no
// alignment keeps the letter in force, so what is written may differ from what is shown.
QString pictureAlignmentLetter(const QString &text, const QString &letterInForce);

// Tables -----------------------------------------------------------------------------------------

struct TableFields {
    QString width;
    QString border;
    QString shadow;
    QString hspacing;
    QString vspacing;
    QString outspacing;
};

// The selected text, then an empty table block whose middle line is left for the rows.
QString composeTable(const TableFields &fields, const QString &selectedText);

// Links ------------------------------------------------------------------------------------------

// The two command texts that the link dialogs offer; the command box is compared with them
// exactly, case and all.
inline const QString GoBackCommand = QStringLiteral("Go back");
inline const QString ExternalActionCommand = QStringLiteral("Execute an external action");
// Put into the URL field when the user switches to a command link.
inline const QString CommandUrlPrompt = QStringLiteral("Type your url in the Command Params box below");

enum class LinkType { Command, Article };

// What decides the kind of a link and its leading attributes.
struct LinkKindFields {
    LinkType type = LinkType::Article;
    QString command; // the text of the command box
    QString param;   // the external action
    QString url;     // the article
    QString desc;
};

struct LinkColours {
    QString color;
    QString selcolor;
    QString viscolor;
};

struct LinkArea {
    QString x;
    QString y;
    QString width;
    QString height;
};

// Whether the command box text asks for the external-action row.
bool isExternalActionCommand(const QString &command);

// A link around the selection. No value when a command link names neither command: then nothing
// is to be written.
std::optional<QString> composeLink(const LinkKindFields &kind, const LinkColours &colours, const QString &selectedText);

// The link of an imagemap area, after the selection and without a closing tag. No value in the
// same case as composeLink.
std::optional<QString> composeImagemapLink(const LinkKindFields &kind, const QString &selcolor, const LinkArea &area,
                                           const QString &selectedText);

} // namespace Markup
