// SPDX-License-Identifier: MIT
#include "StatusIndicators.h"

#include "EditBuffer.h"
#include "NumberText.h"

#include <QLabel>
#include <QStatusBar>
#include <QTextBlock>

StatusIndicators::StatusIndicators(EditBuffer *textArea, QStatusBar *statusBar)
    : QObject(statusBar), m_textArea(textArea)
{
    m_caret = new QLabel(statusBar);
    m_caret->setObjectName(QStringLiteral("CaretPlace"));
    m_wordCount = new QLabel(statusBar);
    m_wordCount->setObjectName(QStringLiteral("WordCount"));
    // Permanent, so that the one-line messages take the rest of the bar and these stay in sight.
    statusBar->addPermanentWidget(m_caret);
    statusBar->addPermanentWidget(m_wordCount);

    connect(textArea, &EditBuffer::cursorPositionChanged, this, &StatusIndicators::showCaret);
    connect(textArea, &EditBuffer::selectionChanged, this, &StatusIndicators::showWords);
    // The word count follows the text area's copy of the text, which each document has of its own.
    connect(textArea->editStream(), &EditStream::changed, this, [this](const TextChange &change) {
        if (!change.documentReplaced)
            return;
        m_words.setDocument(m_textArea->document());
        showCaret();
    });
    m_words.setCountedHandler([this] { showWords(); });
    m_words.setDocument(textArea->document());
    showCaret();
}

void StatusIndicators::finishCounting()
{
    m_words.finishNow();
}

QString StatusIndicators::caretText(int line, int column)
{
    return QStringLiteral("Line %1, Col %2").arg(withThousands(line), withThousands(column));
}

QString StatusIndicators::wordsText(qint64 total, std::optional<qint64> selected)
{
    const QString words = total == 1 ? QStringLiteral("word") : QStringLiteral("words");
    if (selected)
        return QStringLiteral("%1 of %2 %3").arg(withThousands(*selected), withThousands(total), words);
    return QStringLiteral("%1 %2").arg(withThousands(total), words);
}

void StatusIndicators::showCaret()
{
    const QTextCursor cursor = m_textArea->textCursor();
    m_caret->setText(caretText(cursor.blockNumber() + 1, cursor.positionInBlock() + 1));
}

void StatusIndicators::showWords()
{
    // Until the count has caught up, the last figure stays.
    if (!m_words.isCounted())
        return;
    const QTextCursor cursor = m_textArea->textCursor();
    std::optional<qint64> selected;
    if (cursor.hasSelection()) {
        selected = m_words.wordsBetween(cursor.selectionStart(), cursor.selectionEnd());
        if (!selected)
            return;
    }
    m_wordCount->setText(wordsText(m_words.total(), selected));
}
