// SPDX-License-Identifier: MIT
// What keeps the preview in step with the text area while it is shown: the structure of the
// article, fed from the text area's one stream of edits, and the pane told each change of lines
// after the structure took it. While the preview is hidden it follows nothing and keeps nothing;
// showing it, or a load, reads the text shown once: its lines and then its structure are made on
// worker threads, so that a long article costs the event loop only the copy of its text, and the
// changes made meanwhile are given to them in order once they are done.
#pragma once

#include "ArticleStructure.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <vector>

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
    // Whether the structure has the text shown (it is read off the event loop after a load).
    bool hasStructure() const { return m_phase == Phase::Following; }
    const Structure::ArticleStructure &structure() const { return m_structure; }

private:
    struct LineChange {
        int firstLine;
        int removed;
        QStringList inserted;
    };
    enum class Phase { Idle, SplittingLines, ReadingStructure, Following };

    void followChange(const TextChange &change);
    void readWholeText();
    void takeLines(quint64 generation, QStringList lines);
    void takeStructure(quint64 generation, Structure::ArticleStructure structure);

    EditBuffer *const m_textArea;
    Preview::PreviewPane *const m_pane;
    Structure::ArticleStructure m_structure;
    QMetaObject::Connection m_connection;
    int m_lineCount = 0;
    Phase m_phase = Phase::Idle;
    // Counts the readings of the whole text: a reading that a later one replaced is dropped.
    quint64 m_generation = 0;
    // The changes made since the reading under way took its text, given to it when it is done.
    std::vector<LineChange> m_pending;
};
