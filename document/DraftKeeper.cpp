// SPDX-License-Identifier: MIT
#include "DraftKeeper.h"

#include "EditBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>

DraftKeeper::DraftKeeper(EditBuffer *textArea, const QString &folder, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_writer(folder)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(WriteDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &DraftKeeper::writePending);
    // The writer reports from its own thread; the message is shown from the main thread.
    m_writer.setFailureHandler([this](const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { reportFailure(reason); }, Qt::QueuedConnection);
    });
    attach();
}

DraftKeeper::~DraftKeeper()
{
    flush();
    // Nothing is left for the writer to do, so nothing more can report to this object.
    m_writer.setFailureHandler({});
    detach();
}

QString DraftKeeper::draftFileName(const QString &fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void DraftKeeper::attach()
{
    detach();
    QTextDocument *const document = m_textArea->document();
    m_length = document->characterCount() - 1;
    m_contentsConnection = connect(document, &QTextDocument::contentsChange, this, &DraftKeeper::recordChange);
    // Undo back to the point where the document was loaded or saved: the text is the file's again.
    // The document says so by its undo history, which a markup insertion clears, after which its
    // word is wrong: the text itself decides.
    m_modificationConnection = connect(document, &QTextDocument::modificationChanged, this, [this](bool modified) {
        if (!modified && isBaseText())
            clean();
    });
}

void DraftKeeper::detach()
{
    disconnect(m_contentsConnection);
    disconnect(m_modificationConnection);
}

void DraftKeeper::pause()
{
    detach();
}

void DraftKeeper::resume()
{
    attach();
}

void DraftKeeper::startBase(const QString &fileName, const QByteArray &bytes, const QString &text)
{
    clean();
    m_fileName = fileName;
    m_baseBytes = bytes;
    // Worked out from the bytes only when it is needed.
    m_baseText = bytes.isEmpty() ? text : QString();
    m_baseLength = -1;
    // Before the document is watched again: it holds the base, which needs no comparing.
    m_textArea->document()->setModified(false);
    attach();
}

bool DraftKeeper::isBaseText()
{
    const qsizetype length = m_textArea->document()->characterCount() - 1;
    // Each CR LF pair is one character, and every other byte one.
    if (m_baseLength < 0)
        m_baseLength = m_baseText.isNull() ? m_baseBytes.size() - m_baseBytes.count("\r\n") : m_baseText.size();
    if (length != m_baseLength)
        return false;
    if (m_baseText.isNull())
        m_baseText = DraftJournal::textForBytes(m_baseBytes);
    return length == m_baseText.size() && m_textArea->rawText() == m_baseText;
}

// Called from inside the text area's undo, while its document is half changed.
void DraftKeeper::rebaseLater(const QString &fileName, const QByteArray &bytes)
{
    QTimer::singleShot(0, this, [this, fileName, bytes] {
        clean();
        m_fileName = fileName;
        m_baseBytes = bytes;
        m_baseText = QString();
        m_baseLength = -1;
        attach();
        if (isBaseText() || (fileName.isEmpty() && m_length == 0))
            return;
        if (m_baseText.isNull())
            m_baseText = DraftJournal::textForBytes(m_baseBytes);
        keep({DraftJournal::differenceEdit(m_baseText, m_textArea->rawText())});
    });
}

void DraftKeeper::clean()
{
    m_timer.stop();
    m_pending.clear();
    if (m_begun)
        m_writer.discard();
    m_begun = false;
}

void DraftKeeper::recordChange(int position, int removed, int added)
{
    const int length = m_textArea->document()->characterCount() - 1;
    // Qt counts the document's last paragraph separator in a change that reaches the end; what
    // follows the change, unchanged, gives its true extent.
    position = std::min({position, length, m_length});
    const int tail = std::max(0, std::min(length - position - added, m_length - position - removed));
    const int trueAdded = length - position - tail;
    const int trueRemoved = m_length - position - tail;
    m_length = length;
    if (trueAdded == 0 && trueRemoved == 0)
        return; // a change of format alone
    if (length == 0 && m_fileName.isEmpty()) {
        clean(); // an empty untitled document has nothing to keep
        return;
    }
    keep({{position, trueRemoved, m_textArea->rawText(position, trueAdded)}});
}

void DraftKeeper::keep(const QList<DraftJournal::Edit> &edits)
{
    if (!m_begun) {
        m_writer.begin(m_fileName, m_baseBytes, m_baseText);
        m_begun = true;
    }
    m_pending.append(edits);
    // Started by the first change that is not on disk and not restarted by the next ones, so that
    // steady typing is still written every second.
    if (!m_timer.isActive())
        m_timer.start();
}

void DraftKeeper::replaceRanges(const QList<DraftJournal::Edit> &edits)
{
    QList<EditBuffer::Replacement> replacements;
    replacements.reserve(edits.size());
    for (const DraftJournal::Edit &edit : edits)
        replacements.append({edit.position, edit.removed, edit.inserted});
    // The text area tells the whole as one change, from the first edit to the last; the edits
    // themselves are much less to keep.
    detach();
    m_textArea->replaceRanges(replacements);
    attach();
    keep(edits);
}

void DraftKeeper::writePending()
{
    m_timer.stop();
    if (!m_pending.isEmpty())
        m_writer.append(std::exchange(m_pending, {}));
}

void DraftKeeper::flush()
{
    writePending();
    m_writer.wait();
}

void DraftKeeper::retire(DraftJournal::TakenDraft draft)
{
    writePending();
    m_writer.removeTaken(std::move(draft));
}

void DraftKeeper::reportFailure(const QString &reason)
{
    if (m_failureTold)
        return;
    m_failureTold = true;
    if (m_failureHandler)
        m_failureHandler(reason);
}
