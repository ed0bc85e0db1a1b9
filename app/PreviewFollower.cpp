// SPDX-License-Identifier: MIT
#include "PreviewFollower.h"

#include "ArticleCheck.h"
#include "EditBuffer.h"
#include "EditStream.h"
#include "PreviewPane.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cstdlib>

ChangedLines changedLines(int startLine, int endLine, int lineCountBefore, int lineCountAfter)
{
    const int inserted = endLine - startLine + 1;
    return {startLine, std::max(0, inserted - (lineCountAfter - lineCountBefore)), inserted};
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

QStringList snapshotLines(const DocumentText::Snapshot &text)
{
    QStringList lines;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringList piece = text.piece(i).text().split(QChar::ParagraphSeparator);
        // Each piece but the last ends its last line, which the split follows with an empty one.
        if (i + 1 < text.size() && !piece.isEmpty())
            piece.removeLast();
        lines.append(std::move(piece));
    }
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

DocumentText::Snapshot wholeSnapshot(QTextDocument *document)
{
    DocumentText *const text = DocumentText::of(document);
    if (!text->snapshot().isWhole())
        text->readRest();
    return text->snapshot();
}

int TextAreaLines::lineCount() const
{
    return m_textArea->document()->blockCount();
}

QTextBlock TextAreaLines::block(int index) const
{
    QTextDocument *const document = m_textArea->document();
    if (m_document != document || m_blockNumber < 0 || std::abs(index - m_blockNumber) > 16) {
        m_document = document;
        m_block = document->findBlockByNumber(index);
        m_blockNumber = m_block.isValid() ? index : -1;
        return m_block;
    }
    for (; m_blockNumber < index && m_block.isValid(); ++m_blockNumber)
        m_block = m_block.next();
    for (; m_blockNumber > index && m_block.isValid(); --m_blockNumber)
        m_block = m_block.previous();
    if (!m_block.isValid())
        m_blockNumber = -1;
    return m_block;
}

// A block holds its own text but for the characters that the text area keeps as stand-ins, which
// only the text area can give back.
QString TextAreaLines::typedText(const QTextBlock &block) const
{
    QString text = block.text();
    if (EditBuffer::needsStandIns(text))
        return m_textArea->editStream()->text(block.position(), block.length() - 1);
    return text;
}

QString TextAreaLines::line(int index) const
{
    const QTextBlock found = block(index);
    return found.isValid() ? typedText(found) : QString();
}

QStringList TextAreaLines::lines(int first, int end) const
{
    QStringList result;
    result.reserve(std::max(0, end - first));
    QTextBlock at = block(first);
    for (int index = first; index < end && at.isValid(); ++index, at = at.next())
        result.append(typedText(at));
    return result;
}

qsizetype TextAreaLines::lineBytes(int index) const
{
    // The block's length counts its line break once; the file has two bytes there.
    const QTextBlock found = block(index);
    return found.isValid() ? qsizetype(found.length()) + 1 : 0;
}

qsizetype TextAreaLines::totalBytes() const
{
    const QTextDocument *document = m_textArea->document();
    return qsizetype(document->characterCount()) + document->blockCount();
}

PreviewFollower::PreviewFollower(EditBuffer *textArea, const ArticleCheck *check, Preview::PreviewPane *pane,
                                 QObject *parent)
    : QObject(parent), m_textArea(textArea), m_check(check), m_pane(pane), m_lines(textArea)
{
}

PreviewFollower::~PreviewFollower()
{
    // The pane must not read lines that go with the follower.
    if (m_pane)
        m_pane->setArticle(QStringList(), nullptr);
}

void PreviewFollower::start()
{
    if (m_connection)
        return;
    m_connection = connect(m_textArea->editStream(), &EditStream::changed, this, &PreviewFollower::followChange);
    m_structureConnection = connect(m_check, &ArticleCheck::readyChanged, this, &PreviewFollower::followStructure);
    showWholeText();
}

void PreviewFollower::stop()
{
    disconnect(m_connection);
    disconnect(m_structureConnection);
    m_connection = {};
    m_structureConnection = {};
    if (m_pane)
        m_pane->setArticle(QStringList(), nullptr);
}

// The pane reads the structure only while it has as many lines as the text, which it has not while
// the check reads a new text: until then a long article's window starts where its lines say.
void PreviewFollower::showWholeText()
{
    m_lines.forgetBlock();
    m_lineCount = m_textArea->document()->blockCount();
    if (m_pane)
        m_pane->setArticle(&m_lines, &m_check->structure());
}

void PreviewFollower::followStructure(bool ready)
{
    if (ready && m_pane)
        m_pane->setStructure(&m_check->structure());
}

void PreviewFollower::followChange(const TextChange &change)
{
    m_lines.forgetBlock();
    if (change.wholeText || change.documentReplaced) {
        showWholeText();
        return;
    }
    const QTextDocument *document = m_textArea->document();
    const int before = m_lineCount;
    m_lineCount = document->blockCount();
    const int startLine = document->findBlock(change.position).blockNumber();
    const int endLine = document->findBlock(change.position + change.added).blockNumber();
    if (startLine < 0 || endLine < startLine) {
        showWholeText();
        return;
    }
    const ChangedLines changed = changedLines(startLine, endLine, before, m_lineCount);
    if (m_pane)
        m_pane->linesChanged(changed.firstLine, changed.removedLineCount, changed.insertedLineCount);
}
