// SPDX-License-Identifier: MIT
// The drafts of the document's unsaved text. They follow the document's own events (another file
// going in, a document in whole, a save, New and taking New back) and, once told where, keep the
// text area's edits over the file as last read or saved in a draft in that folder; at the start
// they bring back the draft that a former run left.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class Document;
class DraftKeeper;
class EditBuffer;

class DocumentDrafts : public QObject
{
    Q_OBJECT

public:
    DocumentDrafts(Document &document, EditBuffer *textArea);
    ~DocumentDrafts() override; // everything recorded goes to the disk first

    // From now on the unsaved text is kept in that folder, and a draft left there is brought back.
    void keep(const QString &folder);
    // Puts the draft on the disk now and waits until it is there.
    void flush();

signals:
    // For the status bar: a draft was brought back, or drafts cannot be kept.
    void message(const QString &text);

private:
    class FollowNew;

    void restore(const QString &folder);
    void loadStarted(const QString &fileName);
    void loaded(const QByteArray &bytes);
    void loadFailed();
    void saved(const QString &fileName, const QString &text);
    void emptied();

    Document &m_document;
    EditBuffer *const m_textArea;
    std::unique_ptr<DraftKeeper> m_keeper;
    // The start-up file's bytes until drafts are kept (nothing records before).
    QByteArray m_startUpBytes;
    bool m_startUpLoaded = false;
    QString m_loadingFileName;
};
