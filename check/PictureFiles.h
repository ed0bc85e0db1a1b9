// SPDX-License-Identifier: MIT
// Whether the files that the article's pictures name are beside it: looked for on a thread of
// their own, never on the event loop, and kept per name until the article's folder changes (a
// watch on the folder says when), or the article moves to another folder.
#pragma once

#include "ArticleStructure.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

class PictureFiles : public QObject
{
    Q_OBJECT

public:
    explicit PictureFiles(QObject *parent = nullptr);
    ~PictureFiles() override;

    // The folder that names are relative to; empty for an article that has no file yet, whose
    // pictures are then not known to be anywhere, and no problem.
    void setFolder(const QString &folder);
    const QString &folder() const { return m_folder; }

    // What is known of the name now; a name not known yet is looked for, and answered() told when
    // it is known.
    Structure::FileAnswer answer(const QString &name);
    // Looks again, off the event loop, for every name known (the folder may have changed unseen).
    void lookAgain();
    // Whether a look is under way or waits to start.
    bool isLooking() const { return m_running || !m_pending.isEmpty(); }

    // The presence of one file in the folder, looked for on the calling thread.
    static Structure::FileAnswer lookFor(const QString &folder, const QString &name);

signals:
    // Some names are known better than before.
    void answered();

private:
    void startLooking();
    void takeAnswers(quint64 folderGeneration, const QHash<QString, Structure::FileAnswer> &answers);

    QString m_folder;
    quint64 m_folderGeneration = 0;
    QHash<QString, Structure::FileAnswer> m_known;
    QSet<QString> m_pending;
    bool m_running = false;
    QTimer m_start;
    QFileSystemWatcher m_watcher;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
};
