// SPDX-License-Identifier: MIT
#include "PreviewFollower.h"

#include "EditBuffer.h"
#include "EditStream.h"
#include "PreviewPane.h"

#include <QTextBlock>
#include <QTextDocument>

ChangedLines changedLines(int startLine, int endLine, int lineCountBefore, int lineCountAfter)
{
    const int inserted = endLine - startLine + 1;
    return {startLine, std::max(0, inserted - (lineCountAfter - lineCountBefore)), inserted};
}

PreviewFollower::PreviewFollower(EditBuffer *textArea, Preview::PreviewPane *pane, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_pane(pane)
{
}

void PreviewFollower::start()
{
    if (m_connection)
        return;
    m_connection = connect(m_textArea->editStream(), &EditStream::changed, this, &PreviewFollower::followChange);
    readWholeText();
}

void PreviewFollower::stop()
{
    disconnect(m_connection);
    m_connection = {};
    m_pane->setArticle({}, nullptr);
    m_structure.clear();
    m_lineCount = 0;
}

QStringList textAreaLines(const EditBuffer *textArea, int firstLine, int count)
{
    QStringList lines;
    lines.reserve(count);
    const EditStream *stream = textArea->editStream();
    QTextBlock block = textArea->document()->findBlockByNumber(firstLine);
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        lines.append(stream->text(block.position(), block.length() - 1));
    return lines;
}

void PreviewFollower::readWholeText()
{
    m_lineCount = m_textArea->document()->blockCount();
    const QStringList lines = textAreaLines(m_textArea, 0, m_lineCount);
    m_structure.setLines(lines);
    m_pane->setArticle(lines, &m_structure);
}

void PreviewFollower::followChange(const TextChange &change)
{
    if (change.wholeText || change.documentReplaced) {
        readWholeText();
        return;
    }
    const QTextDocument *document = m_textArea->document();
    const int before = m_lineCount;
    m_lineCount = document->blockCount();
    const int startLine = document->findBlock(change.position).blockNumber();
    const int endLine = document->findBlock(change.position + change.added).blockNumber();
    if (startLine < 0 || endLine < startLine) {
        readWholeText();
        return;
    }
    const ChangedLines changed = changedLines(startLine, endLine, before, m_lineCount);
    const QStringList inserted = textAreaLines(m_textArea, changed.firstLine, changed.insertedLineCount);
    m_structure.applyChange(changed.firstLine, changed.removedLineCount, inserted);
    m_pane->articleChanged(changed.firstLine, changed.removedLineCount, inserted);
}
