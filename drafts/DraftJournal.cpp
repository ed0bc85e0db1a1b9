// SPDX-License-Identifier: MIT
// The drafts' journal: its records, reading them back, replaying edits, the ranges they changed, and
// what a start brings back over the file as it is.
#include "DraftJournal.h"

#include "ArticleFileSystem.h"
#include "CodePage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DraftJournal {

using ArticleFile::systemReason;

namespace {

// The first journals knew only edits; a program that knows no more than that must not take a
// journal with saves in it for one that ends before them.
const QByteArray FirstMagic = QByteArrayLiteral("VelloraDraft1\n");
const QByteArray Magic = QByteArrayLiteral("VelloraDraft2\n");
constexpr char HeaderRecord = 'H';
constexpr char EditRecord = 'E';     // the inserted text as UTF-16
constexpr char ByteEditRecord = 'C'; // the inserted text in the article's code page
constexpr char SaveRecord = 'S';
constexpr char ReplacedRecord = 'R';
constexpr qsizetype RecordPrefix = 8; // payload length, then its checksum
constexpr qsizetype HashSize = 32;
// The byte that stands for the text area's line break in a code-page record; the character LF
// itself never goes into one.
constexpr uchar LineBreakByte = '\n';

quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T get(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<T>(bytes.data() + at);
}

QByteArray record(const QByteArray &payload)
{
    QByteArray out;
    out.reserve(RecordPrefix + payload.size());
    put<quint32>(out, quint32(payload.size()));
    put<quint32>(out, crc32(payload));
    out.append(payload);
    return out;
}

const std::array<char16_t, 256> &charactersOfBytes()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int byte = 0; byte < 256; ++byte)
            t[byte] = ArticleFile::characterForByte(uchar(byte)).unicode();
        t[LineBreakByte] = QChar::ParagraphSeparator;
        return t;
    }();
    return table;
}

// The text in the code page, one byte a character, when every character has a byte there.
std::optional<QByteArray> codePageBytes(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t character = text[i].unicode();
        if (character == QChar::ParagraphSeparator) {
            bytes[i] = char(LineBreakByte);
        } else if (character < 0x80 && character != LineBreakByte) {
            bytes[i] = char(character);
        } else if (const std::optional<uchar> byte = ArticleFile::byteForCharacter(character);
                   byte && *byte != LineBreakByte) {
            bytes[i] = char(*byte);
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// The text as pieces of a source text and of the inserted texts, so that an edit costs the number
// of pieces, not a move of the rest of a text of some megabytes; the text is put together once.
struct Piece {
    const QString *source;
    qsizetype start;
    qsizetype length;
};

class PieceText
{
public:
    explicit PieceText(const QString &text) : PieceText(&text, text.size()) {}
    // A text of that length whose characters are not known: `source` stands for them and is
    // never read. Edits fit it and ranges between two such texts are found all the same, since
    // the ranges that changed hold only inserted characters.
    PieceText(const QString *source, qsizetype length)
    {
        if (length > 0)
            m_pieces.push_back({source, 0, length});
        m_size = length;
    }

    // The edit applied; false, and nothing changed, when it does not fit.
    bool apply(const Edit &edit)
    {
        if (edit.position < 0 || edit.removed < 0 || edit.position > m_size || edit.removed > m_size - edit.position)
            return false;
        const std::size_t first = splitAt(edit.position);
        const std::size_t end = splitAt(edit.position + edit.removed);
        m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(first), m_pieces.begin() + std::ptrdiff_t(end));
        if (!edit.inserted.isEmpty())
            m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(first), Piece{&edit.inserted, 0, edit.inserted.size()});
        m_size += edit.inserted.size() - edit.removed;
        return true;
    }

    QString text() const
    {
        QString result;
        result.reserve(m_size);
        for (const Piece &piece : m_pieces)
            result += QStringView(*piece.source).sliced(piece.start, piece.length);
        return result;
    }

    const std::vector<Piece> &pieces() const { return m_pieces; }
    qsizetype size() const { return m_size; }

private:
    // Splits the pieces so that one starts at `at`, and gives its index.
    std::size_t splitAt(qsizetype at)
    {
        std::size_t index = 0;
        for (; index < m_pieces.size(); ++index) {
            if (at == 0)
                return index;
            if (at < m_pieces[index].length) {
                Piece &piece = m_pieces[index];
                const Piece rest{piece.source, piece.start + at, piece.length - at};
                piece.length = at;
                m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(index) + 1, rest);
                return index + 1;
            }
            at -= m_pieces[index].length;
        }
        return index;
    }

    std::vector<Piece> m_pieces;
    qsizetype m_size = 0;
};

// The edits that turn the text of `from` into that of `to`, where `to` came of `from` by further
// edits: the pieces that `to` kept of `from` are found by their source, and everything between
// them is what changed.
QList<Edit> rangesBetween(const PieceText &from, const PieceText &to)
{
    struct Kept {
        qsizetype start;
        qsizetype length;
        qsizetype offset; // in the text of `from`
    };
    std::unordered_map<const QString *, std::vector<Kept>> bySource;
    qsizetype offset = 0;
    for (const Piece &piece : from.pieces()) {
        bySource[piece.source].push_back({piece.start, piece.length, offset});
        offset += piece.length;
    }
    for (auto &[source, kept] : bySource)
        std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.start < b.start; });
    const auto offsetInFrom = [&bySource](const Piece &piece) -> qsizetype {
        const auto found = bySource.find(piece.source);
        if (found == bySource.end())
            return -1;
        const std::vector<Kept> &kept = found->second;
        auto after = std::upper_bound(kept.begin(), kept.end(), piece.start,
                                      [](qsizetype start, const Kept &k) { return start < k.start; });
        if (after == kept.begin())
            return -1;
        const Kept &k = *(after - 1);
        if (piece.start + piece.length > k.start + k.length)
            return -1;
        return k.offset + piece.start - k.start;
    };

    QList<Edit> edits;
    qsizetype fromDone = 0; // characters of `from` accounted for
    qsizetype toDone = 0;
    bool open = false;
    qsizetype openAt = 0;
    qsizetype openFrom = 0;
    QString inserted;
    const auto close = [&](qsizetype fromEnd) {
        const qsizetype at = open ? openAt : toDone;
        const qsizetype removedFrom = open ? openFrom : fromDone;
        if (open || fromEnd > fromDone)
            edits.append({int(at), int(fromEnd - removedFrom), inserted});
        inserted.clear();
        open = false;
    };
    for (const Piece &piece : to.pieces()) {
        const qsizetype at = offsetInFrom(piece);
        if (at >= fromDone) {
            close(at);
            fromDone = at + piece.length;
        } else {
            if (!open) {
                open = true;
                openAt = toDone;
                openFrom = fromDone;
            }
            inserted += QStringView(*piece.source).sliced(piece.start, piece.length);
        }
        toDone += piece.length;
    }
    close(from.size());
    return edits;
}

// The ranges that `more` changes in the text that `edits` make of `from`; none when an edit does
// not fit.
std::optional<QList<Edit>> rangesAfter(PieceText from, const QList<Edit> &edits, const QList<Edit> &more)
{
    for (const Edit &edit : edits) {
        if (!from.apply(edit))
            return std::nullopt;
    }
    PieceText to = from;
    for (const Edit &edit : more) {
        if (!to.apply(edit))
            return std::nullopt;
    }
    return rangesBetween(from, to);
}

} // namespace

QByteArray journalStart()
{
    return Magic;
}

QByteArray encodeHeader(const Header &header)
{
    QByteArray payload(1, HeaderRecord);
    put<qint64>(payload, header.createdMs);
    put<qint64>(payload, header.baseSize);
    QByteArray hash = header.baseHash;
    hash.resize(HashSize, '\0');
    payload.append(hash);
    payload.append(header.fileName.toUtf8());
    return record(payload);
}

QByteArray encodeEdit(const Edit &edit)
{
    QByteArray payload;
    const std::optional<QByteArray> bytes = codePageBytes(edit.inserted);
    payload.reserve(9 + (bytes ? bytes->size() : edit.inserted.size() * 2));
    payload.append(bytes ? ByteEditRecord : EditRecord);
    put<qint32>(payload, edit.position);
    put<qint32>(payload, edit.removed);
    if (bytes) {
        payload.append(*bytes);
    } else {
        for (const QChar character : edit.inserted)
            put<quint16>(payload, character.unicode());
    }
    return record(payload);
}

QByteArray encodeSave(const SavePoint &save)
{
    QByteArray payload(1, SaveRecord);
    put<quint64>(payload, quint64(save.edits));
    put<qint64>(payload, save.size);
    QByteArray hash = save.hash;
    hash.resize(HashSize, '\0');
    payload.append(hash);
    return record(payload);
}

QByteArray encodeReplaced(const QString &draftName)
{
    QByteArray payload(1, ReplacedRecord);
    payload.append(draftName.toUtf8());
    return record(payload);
}

Journal parseJournal(QByteArrayView bytes)
{
    Journal journal;
    const bool first = bytes.startsWith(FirstMagic);
    if (!first && !bytes.startsWith(Magic))
        return journal;
    qsizetype at = Magic.size();
    while (at < bytes.size()) {
        const qsizetype left = bytes.size() - at;
        // A crash while appending leaves the last record short: what came before it stands.
        if (left < RecordPrefix)
            break;
        const quint32 length = get<quint32>(bytes, at);
        if (qsizetype(length) > left - RecordPrefix)
            break;
        const QByteArrayView payload = bytes.sliced(at + RecordPrefix, length);
        if (length == 0 || crc32(payload) != get<quint32>(bytes, at + 4)) {
            // The last record may be half written, or a crash may have left the file longer
            // than what reached it (zeros); a record that others follow was damaged later.
            const QByteArrayView rest = bytes.sliced(at);
            journal.damaged = qsizetype(length) < left - RecordPrefix &&
                              !std::all_of(rest.begin(), rest.end(), [](char byte) { return byte == 0; });
            break;
        }
        at += RecordPrefix + length;
        const char kind = payload[0];
        bool understood = false;
        if (kind == HeaderRecord && !journal.header && payload.size() >= 17 + HashSize) {
            Header header;
            header.createdMs = get<qint64>(payload, 1);
            header.baseSize = get<qint64>(payload, 9);
            header.baseHash = payload.sliced(17, HashSize).toByteArray();
            header.fileName = QString::fromUtf8(payload.sliced(17 + HashSize));
            understood = header.baseSize >= 0;
            if (understood)
                journal.header = header;
        } else if (!journal.header) {
            understood = false;
        } else if (kind == EditRecord && payload.size() >= 9 && payload.size() % 2 == 1) {
            Edit edit;
            edit.position = get<qint32>(payload, 1);
            edit.removed = get<qint32>(payload, 5);
            const qsizetype characters = (payload.size() - 9) / 2;
            edit.inserted.resize(characters);
            for (qsizetype i = 0; i < characters; ++i)
                edit.inserted[i] = QChar(get<quint16>(payload, 9 + 2 * i));
            journal.edits.append(edit);
            understood = true;
        } else if (kind == ByteEditRecord && !first && payload.size() >= 9) {
            Edit edit;
            edit.position = get<qint32>(payload, 1);
            edit.removed = get<qint32>(payload, 5);
            const std::array<char16_t, 256> &characters = charactersOfBytes();
            edit.inserted.resize(payload.size() - 9);
            for (qsizetype i = 9; i < payload.size(); ++i)
                edit.inserted[i - 9] = QChar(characters[uchar(payload[i])]);
            journal.edits.append(edit);
            understood = true;
        } else if (kind == SaveRecord && !first && payload.size() == 17 + HashSize) {
            SavePoint save;
            save.edits = qsizetype(get<quint64>(payload, 1));
            save.size = get<qint64>(payload, 9);
            save.hash = payload.sliced(17, HashSize).toByteArray();
            // A save always follows the edits that it holds.
            understood = get<quint64>(payload, 1) == quint64(journal.edits.size()) && save.size >= 0;
            if (understood)
                journal.saves.append(save);
        } else if (kind == ReplacedRecord && !first && payload.size() > 1) {
            journal.replaces.append(QString::fromUtf8(payload.sliced(1)));
            understood = true;
        }
        if (!understood) {
            journal.damaged = true;
            break;
        }
    }
    return journal;
}

QString textForBytes(QByteArrayView articleBytes)
{
    // As decoding does, and in the same pass each line break (CR LF, a lone CR, a lone LF) becomes
    // the one U+2029 that the text area holds for it.
    static const std::array<char16_t, 256> characters = [] {
        std::array<char16_t, 256> table{};
        for (int byte = 0; byte < 256; ++byte)
            table[byte] = ArticleFile::characterForByte(uchar(byte)).unicode();
        return table;
    }();
    const auto *data = reinterpret_cast<const uchar *>(articleBytes.data());
    const qsizetype size = articleBytes.size();
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype written = 0;
    for (qsizetype at = 0; at < size; ++at) {
        const uchar byte = data[at];
        if (byte == '\r' || byte == '\n') {
            out[written++] = QChar::ParagraphSeparator;
            if (byte == '\r' && at + 1 < size && data[at + 1] == '\n')
                ++at;
        } else {
            out[written++] = characters[byte];
        }
    }
    text.truncate(written);
    return text;
}

bool editsFit(qsizetype length, const QList<Edit> &edits)
{
    for (const Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0 || edit.position > length || edit.removed > length - edit.position)
            return false;
        length += edit.inserted.size() - edit.removed;
    }
    return true;
}

std::optional<QString> replay(QString text, const QList<Edit> &edits)
{
    PieceText pieces(text);
    for (const Edit &edit : edits) {
        if (!pieces.apply(edit))
            return std::nullopt;
    }
    return pieces.text();
}

Edit differenceEdit(QStringView from, QStringView to)
{
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype start = 0;
    while (start < shorter && from[start] == to[start])
        ++start;
    qsizetype end = 0;
    while (end < shorter - start && from[from.size() - 1 - end] == to[to.size() - 1 - end])
        ++end;
    return {int(start), int(from.size() - start - end), to.sliced(start, to.size() - start - end).toString()};
}

std::optional<QList<Edit>> changedRanges(const QString &text, const QList<Edit> &edits, const QList<Edit> &more)
{
    return rangesAfter(PieceText(text), edits, more);
}

std::optional<QList<Edit>> changedRanges(qsizetype length, const QList<Edit> &edits, const QList<Edit> &more)
{
    // Stands for the characters of the text, which rangesBetween() never reads: the pieces that
    // `to` keeps of it are all found in `from`, since edits only remove from it.
    static const QString unknown;
    return rangesAfter(PieceText(&unknown, length), edits, more);
}

QList<Edit> reversedRanges(QStringView text, const QList<Edit> &forward)
{
    QList<Edit> backward;
    backward.reserve(forward.size());
    qsizetype shift = 0;
    for (const Edit &edit : forward) {
        // Where the range stands in `text`, which is where it stands once the ranges before it
        // are taken back: they moved it by what they changed.
        const qsizetype at = edit.position - shift;
        backward.append({int(at), int(edit.inserted.size()), text.sliced(at, edit.removed).toString()});
        shift += edit.inserted.size() - edit.removed;
    }
    return backward;
}

QByteArray baseHash(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QString> checkFolder(const QString &folder, bool create)
{
    if (folder.isEmpty())
        return QStringLiteral("there is no home folder");
    const QByteArray path = QFile::encodeName(folder);
    struct stat status {
    };
    if (::lstat(path.constData(), &status) != 0) {
        if (errno != ENOENT || !create)
            return folder + QStringLiteral(": ") + systemReason(errno);
        // Never in a home of another user's (root with that user's HOME), which would lock them out.
        if (const std::optional<QString> refused = ArticleFile::makeOwnFolder(folder))
            return folder + QStringLiteral(": ") + *refused;
        if (::lstat(path.constData(), &status) != 0)
            return folder + QStringLiteral(": ") + systemReason(errno);
        // A umask may have taken the owner's own rights; the checks below want 0700 exactly.
        if (S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 0777) != 0700 &&
            ::chmod(path.constData(), 0700) == 0)
            status.st_mode = (status.st_mode & ~07777) | 0700;
    }
    // Drafts hold the author's unsaved text: a folder that others could read, or that someone
    // else could have put there, is not used.
    if (!S_ISDIR(status.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (status.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to another user");
    if ((status.st_mode & 077) != 0)
        return folder + QStringLiteral(" can be read by other users");
    if (::access(path.constData(), W_OK | X_OK) != 0)
        return folder + QStringLiteral(": ") + systemReason(errno);
    return std::nullopt;
}

// Disk -------------------------------------------------------------------------------------------

ssize_t Disk::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

int Disk::fdatasync(int fd)
{
    return ::fdatasync(fd);
}

int Disk::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int Disk::syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

// Recovery ---------------------------------------------------------------------------------------

Recovery planRecovery(const Journal &journal, const QByteArray &baseBytes, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash)
{
    if (!journal.header || journal.header->baseSize != baseBytes.size()) {
        Recovery recovery;
        recovery.damaged = journal.damaged;
        return recovery;
    }
    // The base's text is needed only when it comes back whole: its length is known from its
    // bytes, each CR LF one character.
    return planRecovery(journal, baseBytes.size() - baseBytes.count("\r\n"),
                        [&baseBytes] { return std::optional<QString>(textForBytes(baseBytes)); }, fileSize, fileHash);
}

Recovery planRecovery(const Journal &journal, qsizetype baseLength,
                      const std::function<std::optional<QString>()> &baseText, qint64 fileSize,
                      const std::function<QByteArray()> &fileHash)
{
    Recovery recovery;
    recovery.damaged = journal.damaged;
    if (!journal.header)
        return recovery;
    // Only edits that fit the text before them are the draft's; the rest cannot be trusted.
    QList<Edit> edits;
    for (qsizetype length = baseLength; edits.size() < journal.edits.size();) {
        const Edit &edit = journal.edits[edits.size()];
        if (edit.position < 0 || edit.removed < 0 || edit.position > length || edit.removed > length - edit.position) {
            recovery.damaged = true;
            break;
        }
        length += edit.inserted.size() - edit.removed;
        edits.append(edit);
    }
    // The latest point of the draft's history that the file on disk is: its base, or a save.
    std::optional<QByteArray> hash;
    const auto isFile = [&](qint64 size, const QByteArray &pointHash) {
        if (fileSize < 0 || size != fileSize)
            return false;
        if (!hash)
            hash = fileHash ? fileHash() : QByteArray();
        return *hash == pointHash;
    };
    qsizetype from = -1;
    for (qsizetype i = journal.saves.size() - 1; i >= 0 && from < 0; --i) {
        const SavePoint &save = journal.saves[i];
        if (save.edits <= edits.size() && isFile(save.size, save.hash))
            from = save.edits;
    }
    if (from < 0 && isFile(journal.header->baseSize, journal.header->baseHash))
        from = 0;
    if (from >= 0) {
        recovery.edits = edits.mid(from);
        recovery.outcome = recovery.edits.isEmpty() ? Recovery::Outcome::Nothing : Recovery::Outcome::OntoFile;
        if (!recovery.edits.isEmpty())
            recovery.ranges = changedRanges(baseLength, edits.first(from), recovery.edits).value_or(QList<Edit>());
        return recovery;
    }
    const std::optional<QString> base = baseText();
    const std::optional<QString> text = base ? replay(*base, edits) : std::nullopt;
    if (!text)
        return recovery; // damaged: nothing that can be trusted comes back
    recovery.text = *text;
    recovery.outcome = Recovery::Outcome::Whole;
    return recovery;
}

QString openingText(QByteArrayView baseStart, qint64 baseSize, const QList<Edit> &edits)
{
    // The known start is exact: its last character is left out when the base goes on, since it
    // may be the CR of a CR LF that the next bytes complete.
    QString known = textForBytes(baseStart);
    if (baseStart.size() < baseSize && !known.isEmpty())
        known.chop(1);
    for (const Edit &edit : edits) {
        if (edit.position < 0 || edit.removed < 0)
            break;
        if (edit.position > known.size())
            continue; // beyond the known start, which stays as it is
        if (qint64(edit.position) + edit.removed <= known.size())
            known.replace(edit.position, edit.removed, edit.inserted);
        else
            known = known.first(edit.position) + edit.inserted; // what followed is not known
    }
    return known;
}

} // namespace DraftJournal
