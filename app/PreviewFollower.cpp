// SPDX-License-Identifier: MIT
#include "PreviewFollower.h"

#include "EditBuffer.h"
#include "EditStream.h"
#include "PreviewPane.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtConcurrentRun>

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
    ++m_generation;
    m_phase = Phase::Idle;
    m_pending.clear();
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
    const quint64 generation = ++m_generation;
    m_pending.clear();
    m_phase = Phase::SplittingLines;
    m_lineCount = m_textArea->document()->blockCount();
    const QString text = m_textArea->rawText();
    QtConcurrent::run([text] {
        return text.split(QChar::ParagraphSeparator);
    }).then(this, [this, generation](QStringList lines) { takeLines(generation, std::move(lines)); });
}

void PreviewFollower::takeLines(quint64 generation, QStringList lines)
{
    if (generation != m_generation)
        return;
    for (const LineChange &change : m_pending) {
        lines.remove(change.firstLine, std::min<qsizetype>(change.removed, lines.size() - change.firstLine));
        for (qsizetype i = 0; i < change.inserted.size(); ++i)
            lines.insert(change.firstLine + i, change.inserted.at(i));
    }
    m_pending.clear();
    // Shown at once; the structure, which only finds the window's start in a long article, follows.
    m_pane->setArticle(lines, nullptr);
    m_phase = Phase::ReadingStructure;
    QtConcurrent::run([lines] {
        Structure::ArticleStructure structure;
        structure.setLines(lines);
        return structure;
    }).then(this, [this, generation](Structure::ArticleStructure structure) {
        takeStructure(generation, std::move(structure));
    });
}

void PreviewFollower::takeStructure(quint64 generation, Structure::ArticleStructure structure)
{
    if (generation != m_generation)
        return;
    m_structure = std::move(structure);
    for (const LineChange &change : m_pending)
        m_structure.applyChange(change.firstLine, change.removed, change.inserted);
    m_pending.clear();
    m_phase = Phase::Following;
    m_pane->setStructure(&m_structure);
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
    switch (m_phase) {
    case Phase::Idle:
        return;
    case Phase::SplittingLines:
        m_pending.push_back({changed.firstLine, changed.removedLineCount, inserted});
        return;
    case Phase::ReadingStructure:
        m_pending.push_back({changed.firstLine, changed.removedLineCount, inserted});
        break;
    case Phase::Following:
        m_structure.applyChange(changed.firstLine, changed.removedLineCount, inserted);
        break;
    }
    m_pane->articleChanged(changed.firstLine, changed.removedLineCount, inserted);
}
