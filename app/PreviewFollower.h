// SPDX-License-Identifier: MIT
// What keeps the preview in step with the text area while it is shown. The preview keeps no text
// and no structure of its own: it reads the text area's lines where the text area keeps them, and
// the structure that the article check keeps of them from the same stream of edits (read again on
// a thread after a load, the edits made meanwhile given to it afterwards). The follower tells the
// pane which lines each change replaced, and tells it again once the structure is that of the text
// shown. While the preview is hidden it follows nothing.
#pragma once

#include "DocumentText.h"
#include "PreviewWindow.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTextBlock>

class ArticleCheck;
class EditBuffer;
class QTextDocument;
class TextChange;

namespace Preview {
class PreviewPane;
}

// The lines that a change of the text replaced: as many as removed from firstLine, given the
// line counts before and after and the lines that hold the change's start and end now.
struct ChangedLines {
    int firstLine = 0;
    int removedLineCount = 0;
    int insertedLineCount = 0;

    friend bool operator==(const ChangedLines &, const ChangedLines &) = default;
};
ChangedLines changedLines(int startLine, int endLine, int lineCountBefore, int lineCountAfter);

// Lines [firstLine, firstLine + count) of the text area as typed (stand-ins given back).
QStringList textAreaLines(const EditBuffer *textArea, int firstLine, int count);

// The lines of a snapshot of the text's copy, read on the worker that needs them (the printed
// proof) rather than copied on the event loop.
QStringList snapshotLines(const DocumentText::Snapshot &text);
// The snapshot of the document's text as it stands, whole: what a large change left unread is
// read first.
DocumentText::Snapshot wholeSnapshot(QTextDocument *document);

// The text area's lines, read from the document it shows at the time each is asked for. The
// window of a long article is chosen a line at a time from the caret outwards: the block last read
// is kept, so that its neighbour is found from it rather than searched for.
class TextAreaLines final : public Preview::ArticleLines
{
public:
    explicit TextAreaLines(const EditBuffer *textArea) : m_textArea(textArea) {}

    int lineCount() const override;
    QString line(int index) const override;
    QStringList lines(int first, int end) const override;
    qsizetype lineBytes(int index) const override;
    qsizetype totalBytes() const override;

    // The text changed: the block kept may be gone.
    void forgetBlock() const { m_blockNumber = -1; }

private:
    QTextBlock block(int index) const;
    QString typedText(const QTextBlock &block) const;

    const EditBuffer *const m_textArea;
    // The block last read, until the text changes (which the follower tells at once) or the text
    // area shows another document.
    mutable QPointer<QTextDocument> m_document;
    mutable int m_blockNumber = -1;
    mutable QTextBlock m_block;
};

class PreviewFollower : public QObject
{
    Q_OBJECT

public:
    // The check and the pane are not owned; the check outlives the follower.
    PreviewFollower(EditBuffer *textArea, const ArticleCheck *check, Preview::PreviewPane *pane,
                    QObject *parent = nullptr);
    ~PreviewFollower() override;

    // Gives the pane the whole text and its structure, then follows every change.
    void start();
    void stop();
    bool isFollowing() const { return bool(m_connection); }

private:
    void followChange(const TextChange &change);
    void followStructure(bool ready);
    void showWholeText();

    EditBuffer *const m_textArea;
    const ArticleCheck *const m_check;
    QPointer<Preview::PreviewPane> m_pane;
    TextAreaLines m_lines;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_structureConnection;
    int m_lineCount = 0;
};
