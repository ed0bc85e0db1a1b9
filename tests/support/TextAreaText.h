// SPDX-License-Identifier: MIT
// The text area's whole text as its file holds it, for the tests that compare it with the text
// they expect.
#pragma once

#include "EditBuffer.h"

#include <QString>

namespace TextAreaText {

// Every line break as CR LF, where the text area separates its lines with U+2029.
inline QString documentText(const EditBuffer *textArea)
{
    const QString raw = textArea->rawText();
    QString text;
    text.reserve(raw.size() + raw.count(QChar::ParagraphSeparator));
    for (const QChar character : raw) {
        if (character == QChar::ParagraphSeparator)
            text += QLatin1String("\r\n");
        else
            text += character;
    }
    return text;
}

} // namespace TextAreaText
