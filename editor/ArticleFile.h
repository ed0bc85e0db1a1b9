// SPDX-License-Identifier: MIT
// Article files on disk: bytes <-> text in the one fixed 8-bit code page, the CR LF rule, and
// loading and crash-safe saving with failures returned as values that carry their message.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

#include <optional>

namespace ArticleFile {

// Articles are Windows-1252 as the WHATWG encoding standard defines it: the five bytes that the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control characters
// of the same number, so every byte value has exactly one character and comes back unchanged.
QChar characterForByte(uchar byte);
// The byte of a character, or nothing when the code page has no place for it.
std::optional<uchar> byteForCharacter(char32_t character);

// Every byte becomes its character; a CR LF pair stays, and a lone CR or a lone LF becomes CR LF.
QString decodeArticleBytes(QByteArrayView bytes);

// A character that the code page cannot hold, and where it stands (1-based; a column counts
// characters, so a character outside the Basic Multilingual Plane counts once). The offset is
// where it starts in the encoded text, in UTF-16 units from 0, for putting the caret on it.
struct UnencodableCharacter {
    char32_t character = 0;
    qsizetype line = 0;
    qsizetype column = 0;
    qsizetype offset = 0;
};

// The text as the bytes of a file, every line break written as CR LF and nothing added; or the
// first character that the code page cannot hold, in which case nothing is encoded. Line breaks
// are CR LF, a lone CR, a lone LF, and the Unicode line and paragraph separators (U+2028, U+2029),
// which the text area shows as line breaks and uses between its own paragraphs.
struct EncodeResult {
    QByteArray bytes;
    std::optional<UnencodableCharacter> unencodable;
};
EncodeResult encodeArticleText(QStringView text);

// How a character is named in messages: "X" (U+0058), or the code alone when it shows nothing.
QString describeCharacter(char32_t character);

// A failed load or save, with the message that the error box shows.
struct FileError {
    enum class Kind {
        CannotOpen,   // missing, a folder, not a plain file, or not readable
        ReadFailed,   // opened, but reading stopped part way
        TooLarge,     // more than the editor takes
        CannotCreate, // the file or its temporary sibling could not be created, or the path is a folder
        WriteFailed,  // created, but writing or the final replace failed (a full disk)
        Unencodable,  // the text holds a character that the code page cannot hold
        NotPlainFile, // the name is a pipe, a device or a socket, which a save would replace
        GroupNotKept, // the saved file could not keep the group that shares the file
    };
    Kind kind;
    QString message;
};

// The largest file that Open takes. The text area keeps positions as int, and a file of this size
// already needs several gigabytes once it is laid out, so larger files are refused whole.
inline constexpr qint64 MaximumFileSize = qint64(256) * 1024 * 1024;

struct LoadResult {
    QString text;
    std::optional<FileError> error;
};

// Reads the whole file and decodes it; on failure the text is empty and the error says why.
LoadResult loadArticleFile(const QString &fileName);

// Why a save to this name would be refused before anything is written: a folder, or something
// that exists and is not a plain file (after following symbolic links). Save As asks this before
// it asks about overwriting.
std::optional<FileError> checkSaveTarget(const QString &fileName);

// Reads the whole file without decoding it, with the same failures as loadArticleFile(); a large
// article can then be decoded a part at a time (cut after a line break, never inside a CR LF
// pair), which gives the same text as decoding it whole.
struct ReadResult {
    QByteArray bytes;
    std::optional<FileError> error;
};
ReadResult readArticleFile(const QString &fileName);

// An article file opened for reading in steps, so that its start can be shown before the rest is
// read. Opening fails as readArticleFile() does; each read() adds bytes at the end of bytes().
class ArticleReader
{
public:
    explicit ArticleReader(const QString &fileName);

    // Why the file could not be opened or read on; once set, nothing more is read.
    const std::optional<FileError> &error() const { return m_error; }
    // The size that the file had when it was opened.
    qint64 size() const { return m_size; }
    // Reads until the end, or until `count` more bytes are in when count is not negative; false
    // when reading failed or the file grew too large.
    bool read(qint64 count = -1);
    bool atEnd() const { return m_atEnd; }
    QByteArrayView bytes() const { return QByteArrayView(m_bytes).first(m_filled); }
    QByteArray takeBytes();

private:
    QString m_fileName;
    QFile m_file;
    qint64 m_size = 0;
    QByteArray m_bytes;
    qint64 m_filled = 0;
    bool m_atEnd = false;
    std::optional<FileError> m_error;
};

// Writes the text to the file so that a crash or a failure at any step leaves either the old file
// or the complete new one: the bytes go to a new file under a short hidden name in the same folder,
// which replaces the old one only once it is complete and on disk. The old file's permissions and
// group are kept (and, for root, its owner); a save that cannot keep a group which the permissions
// grant anything is refused. A symbolic link keeps naming the file, which is written in its place.
// Nothing is written when the text holds a character that the code page cannot hold, or when the
// name is not a plain file. Every failure after the file could be created names the system's
// reason, and leaves no temporary file behind.
std::optional<FileError> saveArticleFile(const QString &fileName, QStringView text);

// The part of a path after its last '/'.
QString bareFileName(const QString &path);

} // namespace ArticleFile
