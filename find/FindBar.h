// SPDX-License-Identifier: MIT
// The find bar at the foot of the main window: incremental search with its options, every match
// on the screen marked, Find Next and Previous that go round the article, and Replace and Replace
// All, each one step of the text area's undo. It is no modal box: the text stays usable meanwhile.
#pragma once

#include "ArticleText.h"
#include "DocumentSearch.h"
#include "FindHighlights.h"

#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>

#include <optional>

class EditBuffer;
class TextChange;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QToolBar;

class FindBar : public QWidget
{
    Q_OBJECT

public:
    // Places itself, hidden, at the foot of the window, above its status bar.
    FindBar(EditBuffer *textArea, QMainWindow *window);
    ~FindBar() override;

    // Shows the bar with the find field focused, filled with the selected text when that stands
    // within one line; Replace shows the replace field too.
    void openFind();
    void openReplace();
    // Hides the bar; the text area takes the focus with the match selected.
    void closeBar();

    void findNext();
    void findPrevious();
    // Replaces the match that is selected and goes on to the next one; with none selected, only
    // goes to the next one.
    void replace();
    // Replaces every match of the article, or of the selection when it spans more than one line.
    // Meanwhile the status bar says replacingMessage() and the pointer is busy; the caret and
    // the view stay where they were.
    void replaceAll();
    static QString replacingMessage();

    // Whether there is a pattern to go on with (Find Next and Previous can do something).
    bool hasSearched() const { return m_searched; }
    // Finishes the search and the count under way at once (tests, benchmarks).
    void finishSearching();

    QString pattern() const;
    ArticleText::FindOptions options() const;

signals:
    // A one-line message for the status bar (the search went round, how many were replaced).
    void message(const QString &text);
    // A message told before no longer holds (the search went round, and the next step did not):
    // the status bar is to drop it if it still shows it.
    void messageWithdrawn(const QString &text);
    void searchedChanged(bool searched);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showBar(bool withReplace);
    void patternEdited();
    void optionsChanged();
    void search(int from, DocumentSearch::Mode mode);
    void found(std::optional<DocumentSearch::Found> match, DocumentSearch::Mode mode);
    void select(int position, int length);
    void showMatchInfo();
    void showNoMatch(bool noMatch);
    void tell(const QString &text);
    void recount();
    void updateHighlights();
    void setSearched(bool searched);
    // Whether the selection is exactly a match of the present pattern.
    bool selectionIsMatch() const;
    // A character of the replacement that an article file cannot hold, described; empty when none.
    QString unencodableInReplacement() const;
    void followChange(const TextChange &change);

    // The window destroys the text area before the bar.
    const QPointer<EditBuffer> m_textArea;
    QToolBar *m_holder = nullptr;
    QLineEdit *m_findField = nullptr;
    QLineEdit *m_replaceField = nullptr;
    QLabel *m_replaceLabel = nullptr;
    QCheckBox *m_matchCase = nullptr;
    QCheckBox *m_wholeWords = nullptr;
    QCheckBox *m_skipMarkup = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_replaceButton = nullptr;
    QPushButton *m_replaceAllButton = nullptr;
    QLabel *m_matchInfo = nullptr;

    DocumentSearch m_search;
    DocumentSearch m_counter;
    FindHighlights m_highlights;
    // The match the bar stands on; it follows the edits of the text.
    QTextCursor m_current;
    std::optional<DocumentSearch::Counted> m_count;
    // A count begins only once the text has rested a moment, so that typing never waits for one.
    QTimer m_recountTimer;
    bool m_searched = false;
    bool m_highlighting = false;
    // The message that the last step which went round told; empty after a step that did not.
    QString m_wentRound;
};
