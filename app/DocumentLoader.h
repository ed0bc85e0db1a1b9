// SPDX-License-Identifier: MIT
// Puts a whole document into the text area. A large one goes in a slice at a time from the event
// loop, so that the window shows the start of the article at once and can be scrolled while the
// rest goes in. Until the whole text is in, any key, click or drop first completes the load, and
// the file commands complete it too, so nothing ever reads or edits a partial document.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class EditBuffer;

class DocumentLoader : public QObject
{
public:
    explicit DocumentLoader(EditBuffer *textArea);
    ~DocumentLoader() override;

    // Replaces the whole text of the text area (line breaks as CR LF). A text above SliceSize
    // characters is only begun here; the caret stands at the start of the text.
    void load(QString text);
    // Puts in at once whatever is not in yet.
    void finish();
    // Drops whatever is not in yet; the text area keeps what it has.
    void cancel();
    bool isLoading() const { return m_next < m_text.size(); }

    // About a screenful of lines many times over, and small enough to go in without a pause.
    static constexpr qsizetype SliceSize = 128 * 1024;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appendSlice();
    void appendFor(qint64 nanoseconds);
    void done();

    EditBuffer *m_textArea;
    QString m_text;
    qsizetype m_next = 0;
    QTimer m_timer;
};
