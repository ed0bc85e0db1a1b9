// SPDX-License-Identifier: MIT
// What keeps the preview in step with the text area while it is shown: the structure of the
// article, fed from the text area's one stream of edits, and the pane told each change of lines
// after the structure took it. While the preview is hidden it follows nothing and keeps nothing;
// showing it reads the text shown once.
#pragma once

#include "ArticleStructure.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>

class EditBuffer;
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

class PreviewFollower : public QObject
{
    Q_OBJECT

public:
    PreviewFollower(EditBuffer *textArea, Preview::PreviewPane *pane, QObject *parent = nullptr);

    // Reads the whole text into the structure and the pane, then follows every change.
    void start();
    void stop();
    bool isFollowing() const { return bool(m_connection); }
    const Structure::ArticleStructure &structure() const { return m_structure; }

private:
    void followChange(const TextChange &change);
    void readWholeText();

    EditBuffer *const m_textArea;
    Preview::PreviewPane *const m_pane;
    Structure::ArticleStructure m_structure;
    QMetaObject::Connection m_connection;
    int m_lineCount = 0;
};
