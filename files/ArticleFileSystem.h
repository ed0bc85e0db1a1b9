// SPDX-License-Identifier: MIT
// Article files on disk: reading them whole or in steps while noticing another program's writes,
// and saving so that only the file's bytes change (never its owner, access, attributes or links)
// and a crash at any step leaves the old text or the new one. Failures are values that carry
// their message.
#pragma once

#include "CodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

#include <sys/types.h>

namespace ArticleFile {

// A failed load or save, with the message that the error box shows.
struct FileError {
    enum class Kind {
        CannotOpen,        // missing, a folder, not a plain file, or not readable
        ReadFailed,        // opened, but reading stopped part way
        TooLarge,          // more than the editor takes
        ChangedWhileRead,  // another program wrote the file while it was read, again and again
        CannotCreate,      // the file or its temporary sibling could not be created, or the path is a folder
        WriteFailed,       // created, but writing or the final replace failed (a full disk)
        Unencodable,       // the text holds a character that the code page cannot hold
        NotPlainFile,      // the name is a pipe, a device or a socket, which a save would replace
        LinkNotFollowed,   // a link that someone else planted in a shared folder such as /tmp
        ChangedWhileSaved, // the name came to stand for another file while the save was made
        CannotKeepCopy,    // writing in place needs a copy of the old text, which could not be made
        WouldAlterFile,    // writing would clear a set-id bit or a file capability that the saver cannot give back
        NotFlushed,        // the new bytes are in place, but the system did not confirm them on disk
        SavedButAltered,   // the new bytes are in place, but a set-id bit or a capability could not be given back
    };
    Kind kind;
    QString message;

    // The new text is in the file all the same: the document counts as saved, and the message
    // says what is wrong.
    bool textSaved() const { return kind == Kind::NotFlushed || kind == Kind::SavedButAltered; }
};

// The largest file that Open takes. The text area keeps positions as int, and a file of this size
// already needs several gigabytes once it is laid out, so larger files are refused whole.
inline constexpr qint64 MaximumFileSize = qint64(256) * 1024 * 1024;

// Which file a name stood for and which version of it: another program's save either makes a new
// file (another inode) or rewrites this one (another size or modification time).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    // The same file with the same content as far as the system tells. The change time counts, as
    // it does while a file is read: another program can put the modification time back after a
    // rewrite of the same size, but not the change time. A mere change of permissions by another
    // program then counts as a change too, which costs a question and never a text.
    bool sameVersion(const FileIdentity &other) const { return *this == other; }
    bool operator==(const FileIdentity &) const = default;
};

// What the name stands for now (following symbolic links), or nothing when nothing is there.
std::optional<FileIdentity> fileIdentity(const QString &fileName);

// Why a save to this name would be refused before anything is written: a folder, or something
// that exists and is not a plain file (after following symbolic links). Save As asks this before
// it asks about overwriting.
std::optional<FileError> checkSaveTarget(const QString &fileName);

// Why Save cannot write the document's own file, which it found there when it was read: another
// program has put a folder, a pipe, a device or a socket in its place. Asked before the question
// about another program's change, which would offer to overwrite what cannot be overwritten.
std::optional<FileError> checkDocumentFile(const QString &fileName);

// An article file opened for reading in steps, so that its start can be shown before the rest is
// read: its bytes can be decoded a part at a time (cut after a line break, never inside a CR LF
// pair), which gives the same text as decoding them whole. When it cannot be opened, error() says
// why; each read() adds bytes at the end of bytes().
// A file that another program writes meanwhile would give the start of one version and the rest
// of another: when that is seen at the end, a read that began at the start begins again (a few
// times at most), and one that has given out its start already fails with ChangedWhileRead.
class ArticleReader
{
public:
    explicit ArticleReader(const QString &fileName);

    // Why the file could not be opened or read on; once set, nothing more is read.
    const std::optional<FileError> &error() const { return m_error; }
    // The size that the file had when it was opened.
    qint64 size() const { return m_size; }
    // The file as it was when opened; once the end is reached, also as it was read.
    const FileIdentity &identity() const { return m_identity; }
    // Reads until the end, or until `count` more bytes are in when count is not negative; false
    // when reading failed or the file grew too large.
    bool read(qint64 count = -1);
    bool atEnd() const { return m_atEnd; }
    QByteArrayView bytes() const { return QByteArrayView(m_bytes).first(m_filled); }
    QByteArray takeBytes();

    // How many times a whole read begins again before it gives up.
    static constexpr int MostReadsOfAChangingFile = 3;

private:
    bool open();
    bool changedSinceOpened();

    QString m_fileName;
    QFile m_file;
    qint64 m_size = 0;
    FileIdentity m_identity;
    QByteArray m_bytes;
    qint64 m_filled = 0;
    bool m_atEnd = false;
    int m_reads = 0;
    std::optional<FileError> m_error;
};

// Writes an article's bytes (its text as encodeArticleText() gives them) to the file so that only
// its bytes change, and so that a crash, a kill or a full
// disk at any step leaves either the old text or the complete new one (or, written in place, the
// complete old text in a copy that findLeftoverCopies() finds).
//
// Usually the bytes go to a new file under a short hidden name in the same folder, which is given
// the old file's owner, group, permissions and every extended attribute (access control lists
// included) and replaces it only once it is complete and on disk, and only if the name still
// stands for the file that was checked. Where the new file cannot be given all of that (another
// owner's file saved by an ordinary user, an attribute that needs privilege, a second name of the
// file, a folder in which the saver may not create files, inode flags that a new file cannot be
// given, a file that is a mount point of its own, an append-only folder), the old file is written
// in place instead, after a complete copy of its old text was put beside it (or in the program's
// state folder) and flushed; the copy goes once the new text is on disk, and a failure names where
// it is. Set-id bits and a file capability, which the system clears when a file is written, are
// given back after the write; a save in place that could not give them back is refused first.
//
// A symbolic link keeps naming the file, which is written in its place; but a link in a sticky
// folder that anyone may write in (/tmp), whether it names the file or a folder on its path, is
// followed only when it belongs to the saver or to the folder's owner, as the kernel's
// protected_symlinks rule says, whatever the machine's setting. Nothing is written when the name is
// not a plain file (a text with a character that the code page cannot hold never gets this far:
// see unencodableError()). Every
// failure after the file could be created names the system's reason, and leaves no temporary file
// behind. After a failure for which textSaved() holds, the new text is in the file. `saved`, when
// given, receives the identity of the file as written.
std::optional<FileError> saveArticleBytes(const QString &fileName, const QByteArray &bytes,
                                          FileIdentity *saved = nullptr);
// What a save of that file says of a character that the code page cannot hold.
FileError unencodableError(const QString &fileName, const UnencodableCharacter &where);

// A copy of a file's old text that a save in place left behind, because it was killed, or the
// machine stopped, while it wrote the file: the file may hold part of the new text and part of the
// old one, and the copy holds all of the old text.
struct LeftoverCopy {
    QString copyPath;
    QString fileName;       // the file whose old text it holds; empty when the copy does not say
    bool fileWhole = false; // the file holds a complete text again, and the copy is no longer needed
};

// The copies left behind for that file (beside it and in the state folder), or all those in that
// folder. Copies that a running save still holds are not among them.
std::vector<LeftoverCopy> findLeftoverCopies(const QString &fileOrFolder);

// Removes the copy if its file is whole, as looked at again now; false when the copy is kept.
bool removeLeftoverCopy(const LeftoverCopy &copy);

// Creates the folder and those missing above it, each for the user alone, but never inside a
// folder of another user: root with a user's HOME (sudo -E, su -m) would otherwise leave folders
// in that home that lock its owner out. A sticky folder that everyone shares (/tmp) is its owner's,
// not the user's. Nothing on success, or why not.
std::optional<QString> makeOwnFolder(const QString &folder);

// The program's own folder for what it keeps of the user's text: the drafts of unsaved text, and
// the copy of a file's old text while it is written in place, when the file's own folder takes no
// new file. $XDG_STATE_HOME/vellora-dtp, by default ~/.local/state/vellora-dtp; empty when there
// is no home folder.
QString privateStateFolder();

// What the system says of an errno value, for messages.
QString systemReason(int error);

// The part of a path after its last '/'.
QString bareFileName(const QString &path);

} // namespace ArticleFile
