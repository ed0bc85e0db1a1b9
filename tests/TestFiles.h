// SPDX-License-Identifier: MIT
// Reading and writing a test's files whole, for the tests that compare what is on disk byte for byte,
// and what else a file is on disk.
#pragma once

#include "ArticleFileSystem.h"
#include "CodePage.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>

#include <optional>
#include <sys/stat.h>

namespace TestFiles {

// The file's bytes, or a text that no test writes when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file replaced whole shows as another inode; 0 when there is no file.
inline ino_t inodeOf(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// The file's permission bits; -1 when there is no file.
inline int modeOf(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// An article file read whole and decoded, as a load does it in one part; on failure the text is
// empty and the error says why.
struct LoadResult {
    QString text;
    std::optional<ArticleFile::FileError> error;
};
inline LoadResult loadArticleFile(const QString &fileName)
{
    ArticleFile::ArticleReader reader(fileName);
    if (!reader.error())
        reader.read();
    if (reader.error())
        return LoadResult{QString(), reader.error()};
    return LoadResult{ArticleFile::decodeArticleBytes(reader.takeBytes()), std::nullopt};
}

// The text saved as the document saves it: encoded, and its bytes written unless it cannot be.
inline std::optional<ArticleFile::FileError> saveArticleFile(const QString &fileName, QStringView text)
{
    const ArticleFile::EncodeResult encoded = ArticleFile::encodeArticleText(text);
    if (encoded.unencodable)
        return ArticleFile::unencodableError(fileName, *encoded.unencodable);
    return ArticleFile::saveArticleBytes(fileName, encoded.bytes);
}

} // namespace TestFiles
