// SPDX-License-Identifier: MIT
// The journal's records: how each is written, and reading a journal back whatever its bytes.
#include "DraftJournal.h"

#include "CodePage.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace DraftJournal {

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
constexpr char OvertakenRecord = 'O';
constexpr char HeldKeysRecord = 'K';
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

QByteArray encodeOvertaken(const QString &newerDraftName)
{
    QByteArray payload(1, OvertakenRecord);
    payload.append(newerDraftName.toUtf8());
    return record(payload);
}

QByteArray encodeHeldKeys(const QByteArray &run, const QList<HeldKey> &keys)
{
    QByteArray payload(1, HeldKeysRecord);
    QByteArray id = run;
    id.resize(RunIdSize, '\0');
    payload.append(id);
    for (const HeldKey &key : keys) {
        put<qint32>(payload, key.key);
        put<quint32>(payload, key.modifiers);
        put<quint16>(payload, quint16(std::min<qsizetype>(key.text.size(), 0xFFFF)));
        for (const QChar character : key.text.first(std::min<qsizetype>(key.text.size(), 0xFFFF)))
            put<quint16>(payload, character.unicode());
    }
    return record(payload);
}

namespace {
// The keys of a held-keys record, or nothing when its payload does not hold them exactly.
std::optional<HeldKeys> heldKeysOf(QByteArrayView payload)
{
    if (payload.size() < 1 + RunIdSize)
        return std::nullopt;
    HeldKeys held;
    held.run = payload.sliced(1, RunIdSize).toByteArray();
    qsizetype at = 1 + RunIdSize;
    while (at < payload.size()) {
        if (payload.size() - at < 10)
            return std::nullopt;
        HeldKey key;
        key.key = get<qint32>(payload, at);
        key.modifiers = get<quint32>(payload, at + 4);
        const qsizetype characters = get<quint16>(payload, at + 8);
        at += 10;
        if (payload.size() - at < 2 * characters)
            return std::nullopt;
        key.text.resize(characters);
        for (qsizetype i = 0; i < characters; ++i)
            key.text[i] = QChar(get<quint16>(payload, at + 2 * i));
        at += 2 * characters;
        held.keys.append(key);
    }
    if (held.keys.isEmpty())
        return std::nullopt;
    return held;
}
} // namespace

Journal parseJournal(QByteArrayView bytes)
{
    Journal journal;
    const bool first = bytes.startsWith(FirstMagic);
    if (!first && !bytes.startsWith(Magic))
        return journal;
    qsizetype at = Magic.size();
    journal.end = at;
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
        } else if ((kind == EditRecord || kind == ByteEditRecord || kind == SaveRecord) &&
                   !journal.heldKeys.isEmpty()) {
            // Held keys follow the draft's last edit: nothing is recorded after them.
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
            const std::array<char16_t, 256> &characters = ArticleFile::charactersOfBytes();
            edit.inserted.resize(payload.size() - 9);
            for (qsizetype i = 9; i < payload.size(); ++i) {
                const uchar byte = uchar(payload[i]);
                edit.inserted[i - 9] =
                    byte == LineBreakByte ? QChar(QChar::ParagraphSeparator) : QChar(characters[byte]);
            }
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
        } else if (kind == OvertakenRecord && !first && payload.size() > 1) {
            journal.overtakenBy = QString::fromUtf8(payload.sliced(1));
            understood = true;
        } else if (kind == HeldKeysRecord && !first) {
            const std::optional<HeldKeys> held = heldKeysOf(payload);
            understood = held.has_value();
            if (held)
                journal.heldKeys.append(*held);
        }
        if (!understood) {
            journal.damaged = true;
            break;
        }
        journal.end = at;
    }
    return journal;
}

Journal salvageJournal(QByteArrayView bytes)
{
    Journal journal;
    journal.damaged = true;
    const bool first = bytes.startsWith(FirstMagic);
    if (!first && !bytes.startsWith(Magic))
        return journal;
    const qsizetype at = Magic.size();
    if (bytes.size() - at < RecordPrefix)
        return journal;
    const quint32 length = get<quint32>(bytes, at);
    if (qsizetype(length) > bytes.size() - at - RecordPrefix || qsizetype(length) < 17 + HashSize ||
        bytes[at + RecordPrefix] != HeaderRecord)
        return journal;
    // The same bytes with a checksum that fits them: read as any journal, the records after the
    // header stop at their own damage, if any.
    const QByteArrayView payload = bytes.sliced(at + RecordPrefix, length);
    QByteArray mended = bytes.first(at).toByteArray();
    mended += record(payload.toByteArray());
    mended += bytes.sliced(at + RecordPrefix + length);
    journal = parseJournal(mended);
    journal.damaged = true;
    return journal;
}

// The same SHA-256 as Qt's, by libcrypto, which uses the processor's SHA instructions where it has
// them: several times quicker on the whole text of a large article, which the first key of a draft
// hashes.
QByteArray baseHash(QByteArrayView bytes)
{
    QByteArray digest(HashSize, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1 ||
        length != unsigned(HashSize))
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return digest;
}

} // namespace DraftJournal
