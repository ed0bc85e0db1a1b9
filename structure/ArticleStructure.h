// SPDX-License-Identifier: MIT
// The structure of a whole article as it is written: the pairs of tags across its lines, what is
// still open where, and the problems that the viewer would meet, each at its place. A change of
// some lines re-reads those lines only, and re-pairs what follows them only as far as the pairs
// open there differ from before, so that a key press in a long article costs little.
//
// It is a plain value without widgets and without the text: it keeps per line only what pairs
// across lines, and the problems, in blocks of lines that each hold the pairs open at their
// start. A copy is independent of the original, so the first reading of a long article can be
// made on a thread of its own (setLines, or appendLines slice by slice, into a structure of that
// thread) and the result moved to the thread of the window; the changes made to the text in the
// meantime are then given to it with applyChange, in their order. One structure is never used by
// two threads at once; copies of it may be, each by one.
//
// The tags of a line, with their attributes, are read from the line's text by readTags; with
// openAt for the pairs open at its start, a reader of a range of lines (a preview) needs nothing
// more.
#pragma once

#include "ArticleTags.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace Structure {

enum class Severity : quint8 { Error, Warning };

struct Problem {
    int line = 0;
    int column = 0;
    int length = 0;
    Severity severity = Severity::Error;
    QString message;

    friend bool operator==(const Problem &, const Problem &) = default;
};

struct TagRange {
    int line = 0;
    int column = 0;
    int length = 0;

    friend bool operator==(const TagRange &, const TagRange &) = default;
};

// A pair tag and the other tag of its pair; no partner when nothing closes it, or when it closes
// nothing.
struct PairMatch {
    PairKind kind = PairKind::Bold;
    bool opening = true;
    TagRange tag;
    std::optional<TagRange> partner;
};

// An opening tag whose pair is still open at some place.
struct OpenPair {
    PairKind kind = PairKind::Bold;
    TagRange tag;

    friend bool operator==(const OpenPair &, const OpenPair &) = default;
};

// What the caller knows of a picture's file beside the article. The structure never looks at the
// disk itself: the caller answers from what it has found off the event loop, and says "not yet
// known" until then, which is no problem yet.
enum class FilePresence : quint8 { NotYetKnown, Exists, OnlyOtherCase, Missing };

struct FileAnswer {
    FilePresence presence = FilePresence::NotYetKnown;
    QString nameOnDisk; // for OnlyOtherCase: the name as the folder spells it
};

// Asked with a file name as the tag writes it, relative to the article's folder.
using FileLookup = std::function<FileAnswer(const QString &name)>;

class ArticleStructure
{
public:
    ArticleStructure();
    ~ArticleStructure();
    ArticleStructure(const ArticleStructure &other);
    ArticleStructure &operator=(const ArticleStructure &other);
    ArticleStructure(ArticleStructure &&other) noexcept;
    ArticleStructure &operator=(ArticleStructure &&other) noexcept;

    // The whole document, as lines without their line breaks, or as one text whose lines end with
    // CR LF (a lone LF or CR ends a line too). An empty text is one empty line.
    void setLines(const QStringList &lines);
    void setText(QStringView text);
    // No line at all.
    void clear();
    // More lines at the end, for a first reading made slice by slice.
    void appendLines(const QStringList &lines);
    // Lines [firstLine, firstLine + removedLineCount) are replaced by insertedLines.
    void applyChange(int firstLine, int removedLineCount, const QStringList &insertedLines);

    int lineCount() const;

    // Picture files. The lookup is asked when a line is read; refreshFiles asks it again for every
    // picture, once it knows more.
    void setFileLookup(FileLookup lookup);
    void refreshFiles();
    // Every file name that a picture names, once each.
    QStringList fileNames() const;

    // Problems, in document order (by line, then column).
    int errorCount() const;
    int warningCount() const;
    QList<Problem> problems() const;
    // Those on lines [firstLine, lastLine).
    QList<Problem> problems(int firstLine, int lastLine) const;
    // The first problem that begins after the position, or before it, going round the article's
    // end; none when the article has none.
    std::optional<Problem> nextProblem(int line, int column) const;
    std::optional<Problem> previousProblem(int line, int column) const;

    // The pair tag that the position touches (within it, or right after its ">"), with its partner.
    std::optional<PairMatch> matchAt(int line, int column) const;
    // The pairs open at the start of the line, the outermost first.
    QList<OpenPair> openAt(int line) const;

    // What the structure holds in memory, in bytes, roughly.
    qsizetype memoryUsed() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Structure
