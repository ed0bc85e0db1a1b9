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
    RawTag = QTextFormat::UserProperty + 1, // of a broken, unknown or unmatched tag shown as its text
    SoftBreak,                              // of the block that draws a soft page break
    RuleColour,                             // of the block that draws a rule
    MissingPicture,                         // of the box that stands for a picture that cannot be shown: its file name
    ArticleTitle,                           // of the header's blocks
};
}

struct RenderOptions {
    Page page = Page::Dark;
    QString articleFolder;        // pictures are read from there
    ImageCache *images = nullptr; // none: every picture is shown as its box
    bool pageBreaksAtSoftBreaks = false;
    int softBreakWidth = 480; // the dashed rule of a soft break, in pixels
    // The pictures' resources are named with it and a number: renderings whose parts are joined
    // into one document need names of their own.
    QString resourcePrefix = QStringLiteral("preview-image:");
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

// A paragraph's tag at the start of its line, reached with nothing open (no pair, table or
// picture map): the rendering of the lines from there to the next such place depends on those
// lines alone, which is where a part of the rendering can be built again alone.
struct ParagraphStart {
    int line = 0;
    int documentStart = 0; // where its block begins
};

struct CellTarget {
    int documentStart = 0; // the cell's first position
    SourcePosition tag;
};

struct Rendering {
    Rendering();
    ~Rendering();
    Rendering(Rendering &&) noexcept;
    Rendering &operator=(Rendering &&) noexcept;

    std::unique_ptr<QTextDocument> document;
    SourceMap map;
    std::vector<LinkTarget> links; // in document order
    std::vector<CellTarget> cells; // in document order
    int firstLine = 0;
    int endLine = 0;
    Page page = Page::Dark;
    std::vector<ParagraphStart> paragraphStarts;
    // The end reached with nothing open; and at an empty block, which a paragraph that followed
    // would take for its own.
    bool endsClean = false;
    bool endsAtEmptyBlock = false;
    QStringList resources; // the names of the pictures' resources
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

// The format of the character at a document position (a picture's, a link's).
QTextCharFormat formatAt(const QTextDocument &document, int position);
// The link at a document position: its index in the rendering's links, or -1.
int linkAt(const Rendering &rendering, int position);
// The tag that a click on the character at a document position leads to: a link's, a picture's
// (or what else a tag alone stands for) or a table cell's; none for prose.
std::optional<SourcePosition> clickTarget(const Rendering &rendering, int position);

} // namespace Preview
