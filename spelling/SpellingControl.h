// SPDX-License-Identifier: MIT
// Spelling in the main window: the checker, made on a thread of its own while the window is made
// and started once it has been painted; the underlines in the text area; Edit > Spelling (Check
// Spelling, Language, Next and Previous Misspelling) with the choices kept between runs; and the
// context menu's suggestions, Add to Dictionary and Ignore All.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class EditBuffer;
class TextChange;
class QAction;
class QActionGroup;
class QMenu;
class QThread;
class Speller;
class SpellingUnderlines;
namespace SpellingWords {
class MisspellingSearch;
}

class SpellingControl : public QObject
{
    Q_OBJECT

public:
    // The items of Edit > Spelling, which stay disabled until the checker has started.
    struct MenuItems {
        QMenu *spelling = nullptr;
        QAction *checkSpelling = nullptr;
        QMenu *language = nullptr;
        QAction *next = nullptr;
        QAction *previous = nullptr;
    };
    // The choices are kept in that folder (see SpellingSettings); none are kept when it is empty.
    SpellingControl(EditBuffer *textArea, const MenuItems &items, const QString &settingsFolder,
                    QObject *parent = nullptr);
    ~SpellingControl() override;

    // Makes the checker on a thread of its own from now on, and starts with it once the text area
    // has been painted for the first time, so that neither the window nor a large article waits
    // for the dictionary.
    void startAfterFirstPaint();
    // Starts it now, with that checker (the tests' own) or the desktop's; once only. A checker
    // being made meanwhile is waited for, and used when none is given.
    void start(std::unique_ptr<Speller> speller = nullptr);
    bool isStarted() const { return m_speller != nullptr; }
    Speller *speller() const { return m_speller.get(); }
    SpellingUnderlines *underlines() const { return m_underlines.get(); }

    // Whether misspelt words are underlined now: Check Spelling is on and a dictionary is there.
    bool isChecking() const;
    // Check Spelling and Language as the menu sets them, kept in the settings.
    void setChecking(bool on);
    bool chooseLanguage(const QString &language);
    // F7 and Shift+F7: selects the next or previous misspelt word, going round the article. A
    // large article is read a slice at a time between events; a change of the text or the caret
    // meanwhile ends the search, and the same key again lets it go on.
    void goToMisspelling(bool forward);
    bool isLookingForMisspelling() const { return m_search != nullptr; }
    // Shown in the status bar while the search goes on after its first slice.
    static QString lookingMessage();

    // The context menu's items for the word at that place in the document: its suggestions, Add
    // to Dictionary and Ignore All, when it is a misspelt word.
    QList<QAction *> contextMenuItems(int position, QObject *parent);

signals:
    // For the status bar.
    void message(const QString &text);
    // A message told before no longer holds (the search went round, and the next one did not):
    // the status bar is to drop it if it still shows it.
    void messageWithdrawn(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Makes the desktop's checker, with its dictionary, on a thread below normal priority: loading
    // the dictionary takes longer than making the whole window.
    void startInBackground();
    // Starts with that checker once it is made and the first paint is done.
    void startWithLoadedSpeller();
    void followChange(const TextChange &change);
    void resetUnderlines();
    void fillLanguages();
    void enableItems();
    void saveSettings();
    void redraw();
    void searchSlice();
    void stopSearch();

    // The window may take the text area down first.
    const QPointer<EditBuffer> m_textArea;
    const MenuItems m_items;
    const QString m_settingsFolder;
    std::unique_ptr<Speller> m_speller;
    // The thread that makes the checker, and what it made, read once it has ended.
    std::unique_ptr<QThread> m_loader;
    std::unique_ptr<Speller> m_loaded;
    std::unique_ptr<SpellingUnderlines> m_underlines;
    QActionGroup *m_languages = nullptr;
    bool m_checking = true;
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
