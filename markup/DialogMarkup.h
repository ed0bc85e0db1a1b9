// SPDX-License-Identifier: MIT
// Composition of the markup that the article header, font style, paragraph, spacing, rule, row
// and cell dialogs write: plain functions of their field texts, check states and the selected
// text, so that every byte can be checked without a window. Field texts are used exactly as typed.
#pragma once

#include <QString>

namespace Markup {

struct ArticleHeaderFields {
    QString title;
    QString author;
    QString scheme;
    bool preventSaving = false;    // the nosave flag
    bool preventSearching = false; // the noscan flag
};

// The "<article" tag, which takes the place of the selection (the selected text is dropped).
// Scheme comes first and unquoted; title and author are quoted; empty fields are left out.
QString composeArticleHeader(const ArticleHeaderFields &fields);

// "<font" with style, height and col (each left out when empty, none quoted), ">", the selected
// text and "</font>".
QString composeFontStyle(const QString &style, const QString &height, const QString &colour,
                         const QString &selectedText);

// What a field of fixed digit positions reads as: its positions with the trailing blanks removed.
// A blank in front of or between digits stays, so " 4 " reads " 4".
QString digitPositionsText(const QString &positions);

// The alignment letter after the alignment field's text changed to the given text: "l", "c",
// "r" or "j" for the exact names, empty for an empty text, and otherwise the current letter, so
// that text matching no name keeps the letter of the last text that did.
QString alignmentLetter(const QString &alignmentText, const QString &currentLetter);

// The paragraph opening on a line of its own, then the selected text and a line break:
// CR LF "<p" fl spacing align ">" CR LF, selection, CR LF.
QString composeParagraph(const QString &indent, const QString &spacing, const QString &letter,
                         const QString &selectedText);

// The one-value tags written after the selected text.
enum class ValueTag {
    Space,          // "<space width=" text ">", the text written even when empty
    HorizontalRule, // "<br>" CR LF "<hr" col ">" CR LF "<br>", col left out when empty
    Row,            // "<row height=" text ">", the text written even when empty
    Cell,           // "<cell width=" text " br>", the text written even when empty
};
QString composeValueTag(ValueTag tag, const QString &fieldText, const QString &selectedText);

} // namespace Markup
