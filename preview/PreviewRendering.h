// SPDX-License-Identifier: MIT
// The article rendered as readers will see it, built with QTextCursor into a QTextDocument from
// the article's lines and the tags that the structure reads (never through HTML, so that the
// article's text can never be read as markup of another language). Every piece written is noted
// in a SourceMap with the place of its source; links, pictures and table cells also carry the
// place of their tag in their formats, which is where a click on them leads.
//
// A tag still being typed or broken, an unknown tag and a closing tag that closes nothing are
// shown as their raw text in a marked style; a pair left open runs to the end; nothing else
// changes. A plain function: it may run on any thread, and the document it returns has no parent.
#pragma once

#include "ArticleStructure.h"
#include "SourceMap.h"

#include <QColor>
#include <QStringList>
#include <QTextFormat>

#include <memory>
#include <vector>

class QTextDocument;

namespace Preview {

class ImageCache;

enum class Page : quint8 { Dark, Light };

// What the formats of the document carry besides Qt's own properties.
namespace Property {
enum : int {
    SourceLine = QTextFormat::UserProperty + 1, // of a block: the line it starts at
    TargetLine,                                 // of a link, a picture or a cell: its tag
    TargetColumn,
    LinkIndex,      // of a link's text: its index in Rendering::links
    RawTag,         // of a broken, unknown or unmatched tag shown as its text
    SoftBreak,      // of the block that draws a soft page break
    RuleColour,     // of the block that draws a rule
    MissingPicture, // of the box that stands for a picture that cannot be shown: its file name
    ArticleTitle,   // of the header's blocks
};
}

struct RenderOptions {
    Page page = Page::Dark;
    QString articleFolder;        // pictures are read from there
    ImageCache *images = nullptr; // none: every picture is shown as its box
    bool pageBreaksAtSoftBreaks = false;
    int softBreakWidth = 480; // the dashed rule of a soft break, in pixels
};

// Lines [firstLine, endLine) of the article; endLine -1 for all. The lines given may be a part of
// the article, whose first is the article's line lineOffset. The pairs open at firstLine, as the
// structure gives them, are opened first from their tags; openingLines, when given, holds the
// text of each one's line (which may lie before the lines given).
struct RenderRange {
    int firstLine = 0;
    int endLine = -1;
    int lineOffset = 0;
    QList<Structure::OpenPair> openAtStart;
    QStringList openingLines;
};

struct LinkTarget {
    int documentStart = 0;
    int documentEnd = 0;
    SourcePosition tag;
    QColor colour;
    QColor selectedColour;
    QString toolTip;
};

struct Rendering {
    Rendering();
    ~Rendering();
    Rendering(Rendering &&) noexcept;
    Rendering &operator=(Rendering &&) noexcept;

    std::unique_ptr<QTextDocument> document;
    SourceMap map;
    std::vector<LinkTarget> links;
    int firstLine = 0;
    int endLine = 0;
    Page page = Page::Dark;
};

Rendering renderArticle(const QStringList &lines, const RenderRange &range, const RenderOptions &options);

// The colours of the page.
QColor pageBackground(Page page);
QColor pageText(Page page);
// An article's six-digit colour as drawn on the page (a light page turns light colours dark,
// keeping their hue); none when the text is not a colour.
std::optional<QColor> articleColour(QStringView hex, Page page);
// What a link tag does, as its tooltip says it.
QString linkToolTip(const Structure::Tag &tag);
// The character of an entity that starts at the text's start ("&lt;" …), and its length; none for
// anything else.
std::optional<std::pair<QChar, int>> entityAt(QStringView text);
// The title that the article's header gives, from its first lines.
QString articleTitle(const QStringList &lines);

// The format of the character at a document position (a picture's, a link's), and the tag that a
// click there leads to: a link's, a picture's or a table cell's; none for prose.
QTextCharFormat formatAt(const QTextDocument &document, int position);
std::optional<SourcePosition> clickTarget(const QTextDocument &document, int position);

} // namespace Preview
