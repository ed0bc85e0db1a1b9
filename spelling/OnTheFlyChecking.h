// SPDX-License-Identifier: MIT
// Checking as the author types: waits for the text area's first paint before the checker is
// started, follows the text area's one stream of edits, feeds the underlines layer with what the
// screen shows, and runs Next and Previous Misspelling's search a slice at a time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class EditBuffer;
class TextChange;
class Speller;
class SpellingUnderlines;
namespace SpellingWords {
class MisspellingSearch;
}

class OnTheFlyChecking : public QObject
{
    Q_OBJECT

public:
    explicit OnTheFlyChecking(EditBuffer *textArea, QObject *parent = nullptr);
    ~OnTheFlyChecking() override;

    // Tells firstPaintShown() once the text area has been painted for the first time, so that
    // neither the window nor a large article waits for the dictionary.
    void waitForFirstPaint();
    // Checks with that checker from now on, underlining when `on`; once only. The checker is to
    // outlive this.
    void start(Speller &speller, bool on);
    bool isStarted() const { return m_speller != nullptr; }
    SpellingUnderlines *underlines() const { return m_underlines.get(); }

    // Whether misspelt words are underlined now: on, and a dictionary is there.
    bool isChecking() const;
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // The checker took another language or word list: nothing that was checked before holds.
    void checkAgain();
    // The checker's answers changed for a few words: the lines on the screen are asked again.
    void redraw();

    // F7 and Shift+F7: selects the next or previous misspelt word, going round the article. A
    // large article is read a slice at a time between events; a change of the text or the caret
    // meanwhile ends the search, and the same key again lets it go on.
    void goToMisspelling(bool forward);
    bool isLookingForMisspelling() const { return m_search != nullptr; }
    void stopSearch();
    // Shown in the status bar while the search goes on after its first slice.
    static QString lookingMessage();

signals:
    void firstPaintShown();
    // For the status bar.
    void message(const QString &text);
    // A message told before no longer holds (the search went round, and the next one did not):
    // the status bar is to drop it if it still shows it.
    void messageWithdrawn(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followChange(const TextChange &change);
    void followCaret();
    void resetUnderlines();
    void searchSlice();

    // The window may take the text area down first.
    const QPointer<EditBuffer> m_textArea;
    Speller *m_speller = nullptr;
    std::unique_ptr<SpellingUnderlines> m_underlines;
    bool m_on = true;
    bool m_waitingForPaint = false;
    // The Next or Previous Misspelling under way.
    std::unique_ptr<SpellingWords::MisspellingSearch> m_search;
    bool m_searchForward = true;
    int m_searchFrom = 0;
    bool m_lookingShown = false;
    // The message that the last search which went round told; empty after one that did not.
    QString m_wentRound;
    QTimer m_searchTimer;
    QList<QMetaObject::Connection> m_searchEnds;
};
