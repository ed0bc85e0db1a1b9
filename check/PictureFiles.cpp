// SPDX-License-Identifier: MIT
#include "PictureFiles.h"

#include <QDir>
#include <QFileInfo>

// Answers at once from m_known and gathers unknown names in m_pending, which a zero timer hands
// over as one batch to a pool of a single thread. The job works on copies and posts its answers
// back, so the tables are touched only on the object's own thread. m_running allows one batch at a
// time; names that come meanwhile wait for takeAnswers to start the next. A generation number
// tells answers for a former folder from current ones.
PictureFiles::PictureFiles(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    m_start.setSingleShot(true);
    m_start.setInterval(0);
    connect(&m_start, &QTimer::timeout, this, &PictureFiles::startLooking);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PictureFiles::lookAgain);
}

PictureFiles::~PictureFiles()
{
    // The job stops before its next name, and the wait is needed because it still uses this object
    // to post its answers.
    m_stop->store(true);
    m_pool.waitForDone();
}

void PictureFiles::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_folder = folder;
    // A job already running cannot be called back; the new number makes takeAnswers drop what it
    // brings.
    ++m_folderGeneration;
    m_known.clear();
    m_pending.clear();
    if (!folder.isEmpty())
        m_watcher.addPath(folder);
    emit answered();
}

Structure::FileAnswer PictureFiles::answer(const QString &name)
{
    if (m_folder.isEmpty())
        return {};
    const auto known = m_known.constFind(name);
    if (known != m_known.cend())
        return *known;
    // A name asked for repeatedly is queued once, and the zero interval lets all names asked for
    // in one turn of the event loop share a batch.
    if (!m_pending.contains(name)) {
        m_pending.insert(name);
        if (!m_running)
            m_start.start();
    }
    return {};
}

// The answers known stay until the new ones come, so that the marks do not flicker.
void PictureFiles::lookAgain()
{
    if (m_folder.isEmpty())
        return;
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it)
        m_pending.insert(it.key());
    if (!m_running && !m_pending.isEmpty())
        m_start.start();
}

void PictureFiles::startLooking()
{
    if (m_running || m_pending.isEmpty() || m_folder.isEmpty())
        return;
    m_running = true;
    const QStringList names(m_pending.cbegin(), m_pending.cend());
    m_pending.clear();
    const QString folder = m_folder;
    const quint64 generation = m_folderGeneration;
    const std::shared_ptr<std::atomic_bool> stop = m_stop;
    m_pool.start([this, names, folder, generation, stop] {
        QHash<QString, Structure::FileAnswer> answers;
        for (const QString &name : names) {
            if (stop->load())
                return;
            answers.insert(name, lookFor(folder, name));
        }
        QMetaObject::invokeMethod(
            this, [this, generation, answers] { takeAnswers(generation, answers); }, Qt::QueuedConnection);
    });
}

void PictureFiles::takeAnswers(quint64 folderGeneration, const QHash<QString, Structure::FileAnswer> &answers)
{
    // Cleared even for answers of a former folder, or no further look could start.
    m_running = false;
    if (folderGeneration == m_folderGeneration) {
        bool changed = false;
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            // A new name starts from the default answer, the same that answer() gave for it while
            // unknown, so only a real difference is announced.
            Structure::FileAnswer &known = m_known[it.key()];
            changed = changed || known.presence != it->presence || known.nameOnDisk != it->nameOnDisk;
            known = *it;
        }
        if (changed)
            emit answered();
    }
    if (!m_pending.isEmpty())
        m_start.start();
}

Structure::FileAnswer PictureFiles::lookFor(const QString &folder, const QString &name)
{
    using Structure::FilePresence;
    if (name.isEmpty())
        return {FilePresence::Missing, {}};
    const QDir base(folder);
    const QString path = base.filePath(name);
    if (QFileInfo(path).isFile())
        return {FilePresence::Exists, {}};
    // The viewer may run where case does not matter: the same name in other letters is said.
    const QFileInfo wanted(path);
    const QDir parent = wanted.dir();
    const QString fileName = wanted.fileName();
    const QStringList entries = parent.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) {
            // The folder part stays as written and only the last part is replaced: "img/Cat.PNG"
            // with "cat.png" on disk gives "img/cat.png".
            const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
            return {FilePresence::OnlyOtherCase, slash < 0 ? entry : name.left(slash + 1) + entry};
        }
    }
    return {FilePresence::Missing, {}};
}
