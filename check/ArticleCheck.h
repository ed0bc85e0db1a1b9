// SPDX-License-Identifier: MIT
// The structure of the text area's text, kept up to date from the one stream of its edits: each
// change re-reads the lines it touched, from the document's blocks. A new text (a load, another
// document) is read whole again: a short one at once, a long one on a thread of its own once the
// load has paused, the edits made meanwhile given to it afterwards in their order. Until then the
// check is not ready and knows no problem. It is the program's one structure of the text: the
// preview reads it too, rather than keeping one of its own.
#pragma once

#include "ArticleStructure.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class EditBuffer;
class PictureFiles;
class TextChange;

class ArticleCheck : public QObject
{
    Q_OBJECT

public:
    // The picture files are not owned, and outlive the check.
    ArticleCheck(EditBuffer *textArea, PictureFiles *pictures, QObject *parent = nullptr);
    ~ArticleCheck() override;

    // Off, it follows nothing and knows nothing; for measuring what the check costs.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // Whether the structure is that of the text shown.
    bool isReady() const { return m_state == State::Ready; }
    const Structure::ArticleStructure &structure() const { return m_structure; }
    // The lines that the last structureChanged() re-read: from firstLine, insertedLineCount lines
    // in place of removedLineCount; none when the whole text was read (or its files).
    struct ChangedLines {
        int firstLine = 0;
        int removedLineCount = 0;
        int insertedLineCount = 0;
    };
    const std::optional<ChangedLines> &lastChange() const { return m_lastChange; }

    // Waits for the whole reading under way, and gives it the edits made meanwhile (tests,
    // benchmarks).
    void finishReading();

    // A text at least this long is read on a thread of its own.
    static constexpr int ReadAtOnce = 64 * 1024;
    // A change that puts in more lines than this is read again whole, on the thread.
    static constexpr int ReadAgainLines = 20000;
    // A long text is read once its load has paused this long.
    static constexpr int ReadAfterMs = 50;

signals:
    // The structure changed, or became ready; readyChanged() comes first when it did.
    void structureChanged();
    void readyChanged(bool ready);

private:
    enum class State { Off, Waiting, Reading, Ready };
    struct LineChange {
        int firstLine = 0;
        int removedLineCount = 0;
        QStringList insertedLines;
    };

    void textChanged(const TextChange &change);
    void readAgain();
    void startReading();
    void takeReading(quint64 reading, const std::shared_ptr<Structure::ArticleStructure> &read);
    void setState(State state);
    void answerFiles();
    void stopReading();

    EditBuffer *const m_textArea;
    PictureFiles *const m_pictures;
    bool m_enabled = true;
    State m_state = State::Waiting;
    Structure::ArticleStructure m_structure;
    // The number of blocks that the structure's lines stand for, once the queued changes are in.
    int m_lineCount = 0;
    QList<LineChange> m_queued;
    std::optional<ChangedLines> m_lastChange;
    quint64 m_reading = 0;
    QTimer m_readLater;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_stop;
};
