// SPDX-License-Identifier: MIT
// What the status bar shows beside its messages: where the caret stands ("Line L, Col C") and how
// many words the article's text has ("N words", or "S of N words" of a selection).
#pragma once

#include "DocumentWordCount.h"

#include <QObject>

class EditBuffer;
class QLabel;
class QStatusBar;

class StatusIndicators : public QObject
{
public:
    StatusIndicators(EditBuffer *textArea, QStatusBar *statusBar);

    // Counts what waits to be counted at once (tests, benchmarks).
    void finishCounting();
    const DocumentWordCount &wordCount() const { return m_words; }

    static QString caretText(int line, int column);
    static QString wordsText(qint64 total, std::optional<qint64> selected);

private:
    void showCaret();
    void showWords();

    EditBuffer *const m_textArea;
    QLabel *m_caret = nullptr;
    QLabel *m_wordCount = nullptr;
    DocumentWordCount m_words;
};
