// SPDX-License-Identifier: MIT
#include "ArticleCheck.h"

#include "DocumentText.h"
#include "EditBuffer.h"
#include "PictureFiles.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {

QStringList blockTexts(QTextBlock block, const QTextBlock &last)
{
    QStringList lines;
    for (; block.isValid(); block = block.next()) {
        lines.append(block.text());
        if (block == last)
            break;
    }
    return lines;
}

// The lines of a snapshot's pieces, given to the structure a piece at a time; false when stopped.
bool readSnapshot(const DocumentText::Snapshot &text, Structure::ArticleStructure &structure,
                  const std::atomic_bool &stop)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (stop.load())
            return false;
        const QString piece = text.piece(i).text();
        QStringList lines = piece.split(QChar::ParagraphSeparator);
        // Each piece but the last ends its last line, which the split follows with an empty one.
        if (i + 1 < text.size() && !lines.isEmpty())
            lines.removeLast();
        structure.appendLines(lines);
    }
    if (text.size() == 0)
        structure.setLines({QString()});
    return true;
}

} // namespace

ArticleCheck::ArticleCheck(EditBuffer *textArea, PictureFiles *pictures, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_pictures(pictures)
{
    m_pool.setMaxThreadCount(1);
    m_readLater.setSingleShot(true);
    m_readLater.setInterval(ReadAfterMs);
    connect(&m_readLater, &QTimer::timeout, this, &ArticleCheck::startReading);
    connect(textArea->editStream(), &EditStream::changed, this, &ArticleCheck::textChanged);
    connect(pictures, &PictureFiles::answered, this, &ArticleCheck::answerFiles);
    m_structure.setFileLookup([pictures](const QString &name) { return pictures->answer(name); });
    readAgain();
}

ArticleCheck::~ArticleCheck()
{
    stopReading();
    m_pool.waitForDone();
}

void ArticleCheck::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        readAgain();
        return;
    }
    stopReading();
    m_structure.clear();
    m_queued.clear();
    setState(State::Off);
    m_lastChange.reset();
    emit structureChanged();
}

void ArticleCheck::stopReading()
{
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
    ++m_reading;
    m_readLater.stop();
}

void ArticleCheck::setState(State state)
{
    const bool wasReady = isReady();
    m_state = state;
    if (wasReady != isReady())
        emit readyChanged(isReady());
}

// A change of the text maps to the lines it touched: those from the block where it begins to the
// block where what it put in ends, as they are now, in place of as many lines as there were before
// (the number of blocks tells how many it took away).
void ArticleCheck::textChanged(const TextChange &change)
{
    if (!m_enabled)
        return;
    if (change.wholeText || change.documentReplaced || change.kind == TextChange::Kind::Load) {
        readAgain();
        return;
    }
    if (m_state == State::Waiting)
        return;
    const QTextDocument *const document = m_textArea->document();
    const QTextBlock first = document->findBlock(change.position);
    QTextBlock last = document->findBlock(change.position + change.added);
    if (!last.isValid())
        last = document->lastBlock();
    // A change that put in a great many lines (a large paste, Replace All in a long article) is
    // read on the thread as a new text is, rather than while the event loop waits.
    if (last.blockNumber() - first.blockNumber() > ReadAgainLines) {
        readAgain();
        return;
    }
    const int lineCount = document->blockCount();
    LineChange lines;
    lines.firstLine = first.blockNumber();
    lines.insertedLines = blockTexts(first, last);
    lines.removedLineCount = int(lines.insertedLines.size()) + m_lineCount - lineCount;
    m_lineCount = lineCount;
    if (m_state == State::Reading) {
        m_queued.append(std::move(lines));
        return;
    }
    m_structure.applyChange(lines.firstLine, lines.removedLineCount, lines.insertedLines);
    m_lastChange = ChangedLines{lines.firstLine, lines.removedLineCount, int(lines.insertedLines.size())};
    emit structureChanged();
}

void ArticleCheck::readAgain()
{
    stopReading();
    m_queued.clear();
    const QTextDocument *const document = m_textArea->document();
    if (document->characterCount() <= ReadAtOnce) {
        m_structure.setLines(blockTexts(document->begin(), document->lastBlock()));
        m_lineCount = document->blockCount();
        setState(State::Ready);
        m_lastChange.reset();
        emit structureChanged();
        return;
    }
    // A load goes on in parts: the reading starts once they pause, and never holds up the first
    // screen.
    const bool wasKnown = m_state != State::Waiting;
    m_structure.clear();
    setState(State::Waiting);
    m_readLater.start();
    if (wasKnown) {
        m_lastChange.reset();
        emit structureChanged();
    }
}

void ArticleCheck::startReading()
{
    if (!m_enabled)
        return;
    QTextDocument *const document = m_textArea->document();
    const DocumentText::Snapshot snapshot = DocumentText::of(document)->snapshot();
    // What a large change left to read is read from the event loop a slice at a time.
    if (!snapshot.isWhole()) {
        m_readLater.start();
        return;
    }
    m_lineCount = document->blockCount();
    m_stop = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> stop = m_stop;
    const quint64 reading = ++m_reading;
    setState(State::Reading);
    m_pool.start([this, snapshot, stop, reading] {
        auto read = std::make_shared<Structure::ArticleStructure>();
        if (!readSnapshot(snapshot, *read, *stop))
            return;
        QMetaObject::invokeMethod(
            this, [this, reading, read] { takeReading(reading, read); }, Qt::QueuedConnection);
    });
}

void ArticleCheck::takeReading(quint64 reading, const std::shared_ptr<Structure::ArticleStructure> &read)
{
    if (reading != m_reading || m_state != State::Reading)
        return;
    m_stop.reset();
    m_structure = std::move(*read);
    for (const LineChange &lines : std::as_const(m_queued))
        m_structure.applyChange(lines.firstLine, lines.removedLineCount, lines.insertedLines);
    m_queued.clear();
    // The files were not asked on the reading's thread: they are now.
    m_structure.setFileLookup([pictures = m_pictures](const QString &name) { return pictures->answer(name); });
    m_structure.refreshFiles();
    setState(State::Ready);
    m_lastChange.reset();
    emit structureChanged();
}

void ArticleCheck::finishReading()
{
    if (m_state == State::Waiting && m_enabled) {
        m_readLater.stop();
        DocumentText::of(m_textArea->document())->readRest();
        startReading();
    }
    if (m_state != State::Reading)
        return;
    m_pool.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ArticleCheck::answerFiles()
{
    if (m_state != State::Ready)
        return;
    m_structure.refreshFiles();
    m_lastChange.reset();
    emit structureChanged();
}
