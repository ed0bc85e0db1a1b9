// SPDX-License-Identifier: MIT
// Reading an article file whole or in steps, with the file's identity, noticing another program's
// writes while it is read.
#include "SaveSupport.h"

#include <cerrno>
#include <limits>

#include <fcntl.h>

namespace ArticleFile {

using Saving::identityOf;

namespace {

// Every message takes its pieces in one arg() call: a '%' followed by digits in a file name is
// part of the name, and a second call would take it for a place of its own.
FileError cannotOpen(const QString &fileName)
{
    return {FileError::Kind::CannotOpen, QStringLiteral("Cannot open file %1").arg(fileName)};
}

FileError tooLarge(const QString &fileName)
{
    return {FileError::Kind::TooLarge,
            QStringLiteral("Cannot open file %1: it is larger than %2 MB, the most that the editor takes")
                .arg(fileName, QString::number(MaximumFileSize / (1024 * 1024)))};
}

FileError changedWhileRead(const QString &fileName)
{
    return {FileError::Kind::ChangedWhileRead,
            QStringLiteral("Cannot open file %1: another program was writing it while it was read; the document was "
                           "left as it was")
                .arg(fileName)};
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString &fileName)
{
    struct stat status = {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

ArticleReader::ArticleReader(const QString &fileName) : m_fileName(fileName)
{
    open();
}

bool ArticleReader::open()
{
    ++m_reads;
    m_file.close();
    m_filled = 0;
    m_atEnd = false;
    const QByteArray path = QFile::encodeName(m_fileName);
    struct stat status = {};
    // A folder, a device or a pipe is not an article; opening a device can do things of its own.
    if (m_fileName.isEmpty() || ::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        m_error = cannotOpen(m_fileName);
        return false;
    }
    // A pipe swapped in after that look would hold the open until someone wrote to it: it is
    // opened without waiting, and what was opened is looked at again.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !m_file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0 && !m_file.isOpen())
            ::close(fd);
        m_error = cannotOpen(m_fileName);
        return false;
    }
    m_identity = identityOf(status);
    m_size = m_identity.size;
    if (m_size > MaximumFileSize) {
        m_error = tooLarge(m_fileName);
        return false;
    }
    // Room for what the size promises in one piece (the spare byte shows the end without a second
    // allocation); whatever the file grows by meanwhile is read too.
    m_bytes = QByteArray(m_size + 1, Qt::Uninitialized);
    return true;
}

// A file written meanwhile has another size, modification or change time, even when its size
// comes out the same.
bool ArticleReader::changedSinceOpened()
{
    struct stat status = {};
    return ::fstat(m_file.handle(), &status) != 0 || !(identityOf(status) == m_identity);
}

bool ArticleReader::read(qint64 count)
{
    if (m_error)
        return false;
    const bool wholeFromStart = m_filled == 0 && count < 0;
    const qint64 stop = count < 0 ? std::numeric_limits<qint64>::max() : m_filled + count;
    while (!m_atEnd && m_filled < stop) {
        if (m_filled == m_bytes.size()) {
            if (m_bytes.size() > MaximumFileSize) {
                m_error = tooLarge(m_fileName);
                return false;
            }
            m_bytes.resize(m_bytes.size() + 64 * 1024);
        }
        const qint64 got = m_file.read(m_bytes.data() + m_filled, qMin(m_bytes.size(), stop) - m_filled);
        if (got < 0) {
            m_error = FileError{FileError::Kind::ReadFailed,
                                QStringLiteral("Cannot read file %1 (%2); the document was left as it was")
                                    .arg(m_fileName, m_file.errorString())};
            return false;
        }
        if (got == 0) {
            m_atEnd = true;
            if (m_filled > MaximumFileSize) {
                m_error = tooLarge(m_fileName);
                return false;
            }
            if (changedSinceOpened()) {
                // Nothing of this read has been given out yet: read the file again as it is now.
                if (!wholeFromStart || m_reads >= MostReadsOfAChangingFile) {
                    m_error = changedWhileRead(m_fileName);
                    return false;
                }
                if (!open())
                    return false;
                continue;
            }
        }
        m_filled += got;
    }
    if (m_atEnd)
        m_file.close();
    return true;
}

QByteArray ArticleReader::takeBytes()
{
    m_bytes.truncate(m_filled);
    m_filled = 0;
    return std::move(m_bytes);
}

} // namespace ArticleFile
