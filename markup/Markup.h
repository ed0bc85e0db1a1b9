// SPDX-License-Identifier: MIT
// Composition of the markup that commands write: plain functions of field texts and the selected
// text, so that every byte can be checked without a window.
#pragma once

#include <QString>

namespace Markup {

inline const QString CrLf = QStringLiteral("\r\n");

// " name=text", or nothing at all for an empty text (not even the blank). Field texts are used
// exactly as typed: a text of blanks is not empty.
QString AttrPart(const QString &name, const QString &fieldText);
// As AttrPart, with the text between two double-quote marks; no escaping of marks inside it.
QString QuotedAttrPart(const QString &name, const QString &fieldText);

enum class DirectCommand { Bold, Italics, Underlined, CenterText, PreformattedText, LineBreak, SoftBreak };

// The text that replaces the selection for a command without a dialog.
QString composeDirect(DirectCommand command, const QString &selectedText);

// A character key keeps the selection and writes its character or entity right after it.
QString composeCharacterKey(const QString &written, const QString &selectedText);

} // namespace Markup
