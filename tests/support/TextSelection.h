// SPDX-License-Identifier: MIT
// Selecting a stretch of the text area's text as the user would with the mouse or Shift.
#pragma once

#include "EditBuffer.h"

#include <QTextCursor>

namespace TextSelection {

// Selects from anchor to position: the caret ends at position.
inline void select(EditBuffer *textArea, int anchor, int position)
{
    QTextCursor cursor = textArea->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    textArea->setTextCursor(cursor);
}

} // namespace TextSelection
