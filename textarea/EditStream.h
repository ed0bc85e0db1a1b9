// SPDX-License-Identifier: MIT
// The one stream of the text area's edits: every change of its text, told once, with what made it
// (typing, undo, redo, a markup command, a replacement, a load) and what it changed. It lasts as
// long as the text area, through the documents that a load swaps in and out, so each follower
// connects once. The text area has brought its own state up to date (the way lines wrap, the
// colours, its copy of the text) before it tells anyone, so the followers may come in any order.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class EditBuffer;
class EditStream;
class QTextDocument;

// Puts its text (lines separated by U+2029) in place of `removed` characters at `position`.
struct TextReplacement {
    int position = 0;
    int removed = 0;
    QString text;

    friend bool operator==(const TextReplacement &, const TextReplacement &) = default;
};

class TextChange
{
public:
    enum class Kind {
        Typing,  // the text area's own editing: keys, paste, cut, drop, Delete
        Undo,    // a step of the history taken back
        Redo,    // a step of the history done again
        Markup,  // a markup command's text put in place of the selection
        Replace, // ranges replaced as one step: Replace, Replace All, a suggestion, a draft brought back
        Load,    // a text put in whole or appended by a load, or another document shown
    };

    Kind kind = Kind::Typing;
    // Where the change begins, and how many characters it took away and put in there (the counts
    // of the text, without the paragraph end that the document counts in a change at its end).
    int position = 0;
    int removed = 0;
    int added = 0;
    // The length of the whole text after the change.
    int length = 0;
    // Another document is shown (the change then takes away the text shown before and puts in the
    // new one's).
    bool documentReplaced = false;
    // The former text gave way as a whole (Open, New and their undo, or another document shown):
    // what was known of its blocks by their keys no longer holds.
    bool wholeText = false;
    // Whether a step that was undone can still be redone after the change.
    bool redoAvailable = false;
    // When the change is known to be made of several replacements (a markup command around a large
    // selection, replaced ranges, their undo and redo): each in order, placed in the text as those
    // before it left it, and the text that each took away. Empty when it is the one span.
    QList<TextReplacement> replacements;
    QStringList removedTexts;

    bool isUndoOrRedo() const { return kind == Kind::Undo || kind == Kind::Redo; }
    // The text that the change put in, read from the text area only when asked, and only while
    // the change is being told.
    QString addedText() const;

private:
    friend class EditStream;
    const EditStream *m_stream = nullptr;
};

class EditStream : public QObject
{
    Q_OBJECT

public:
    // The text from `position` as the text area holds it, every stand-in given back as what was
    // typed (see EditBuffer).
    QString text(int position, int length) const;

signals:
    // Told on the text area's thread, once for each change of the text shown.
    void changed(const TextChange &change);

private:
    friend class EditBuffer;
    explicit EditStream(EditBuffer *textArea);

    // The text area's side: what the change that comes next is made of.
    void beginChange(TextChange::Kind kind, std::optional<QList<TextReplacement>> replacements = std::nullopt,
                     QStringList removed = {});
    void endChange();
    // The step just made ends here: a step of its own follows it in the history, and its undo and
    // redo are still known by its replacements.
    void stepEnded();
    // Follows the history of a document the text area shows (called once for each document).
    void follow(QTextDocument *document);
    // What the change that the document told (contentsChange's counts) was, and its telling.
    TextChange interpret(QTextDocument *document, int position, int removed, int added);
    void tell(const TextChange &change);
    // Another document is shown: what was known of the former one's history goes.
    void documentShown(int formerLength);

    std::optional<QList<TextReplacement>> rememberedUndoOrRedo(int undoState, int position, int added, int lengthChange,
                                                               QStringList &removed);
    void remember(int undoFrom, int undoTo, const QList<TextReplacement> &forward, const QStringList &removed);

    EditBuffer *const m_textArea;
    // What the text area is doing, while it does it.
    std::optional<TextChange::Kind> m_kindUnderWay;
    std::optional<QList<TextReplacement>> m_described;
    QStringList m_describedRemoved;
    // The text's length and the history's state (see QTextDocument::availableUndoSteps()) after
    // the last change.
    int m_length = 0;
    int m_undoState = 0;
    // The history's state when a new step was last added to it (not an undo or a redo), or -1.
    int m_stepAddedAt = -1;
    // The steps of the history made of far-apart ranges: their undo and redo are told as those
    // ranges, not as everything between the first and the last.
    struct RangedStep {
        int undoFrom = 0;
        int undoTo = 0;
        QList<TextReplacement> forward; // in order of position, none overlapping the next
        QStringList forwardRemoved;
        QList<TextReplacement> backward; // the same, taking the step back
    };
    QList<RangedStep> m_rangedSteps;
};
