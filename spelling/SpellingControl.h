// SPDX-License-Identifier: MIT
// Spelling in the main window, as one object: the checker, which both the on-the-fly checking
// (the underlines, Next and Previous Misspelling) and the menus (Edit > Spelling, the context
// menu's suggestions) use. Once the window has been painted, the checker is made on a thread of its
// own with the languages alone; its dictionary, which costs far more time and memory, is loaded on
// such a thread too, once there is a word to check.
#pragma once

#include "OnTheFlyChecking.h"
#include "Speller.h"
#include "SpellingMenu.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class EditBuffer;
class QThread;

class SpellingControl : public QObject
{
    Q_OBJECT

public:
    using MenuItems = SpellingMenu::MenuItems;
    // The choices are kept in that folder (see SpellingSettings); none are kept when it is empty.
    SpellingControl(EditBuffer *textArea, const MenuItems &items, const QString &settingsFolder,
                    QObject *parent = nullptr);
    ~SpellingControl() override;

    // Makes the checker on a thread of its own once the text area has been painted for the first
    // time, and starts with it, so that neither the window nor a large article waits for it.
    void startAfterFirstPaint();
    // Starts it now, with that checker (the tests' own) or the desktop's with its dictionary; once
    // only. A checker being made meanwhile is waited for, and used when none is given. A checker
    // still without its dictionary has it loaded on a thread of its own once there is text.
    void start(std::unique_ptr<Speller> speller = nullptr);
    bool isStarted() const { return m_speller != nullptr; }
    // Whether the checker's dictionary is being loaded on its thread.
    bool isLoadingDictionary() const { return m_dictionaryLoader != nullptr; }
    Speller *speller() const { return m_speller.get(); }

    OnTheFlyChecking &checking() { return m_checking; }
    SpellingMenu &menu() { return m_menu; }

    // What the main window and the tests ask of either.
    SpellingUnderlines *underlines() const { return m_checking.underlines(); }
    bool isChecking() const { return m_checking.isChecking(); }
    void setChecking(bool on) { m_menu.setChecking(on); }
    bool chooseLanguage(const QString &language) { return m_menu.chooseLanguage(language); }
    // Waits for the dictionary first, without holding the window, when it is still being loaded.
    void goToMisspelling(bool forward);
    bool isLookingForMisspelling() const
    {
        return m_searchAwaitingDictionary.has_value() || m_checking.isLookingForMisspelling();
    }
    static QString lookingMessage() { return OnTheFlyChecking::lookingMessage(); }
    QList<QAction *> contextMenuItems(int position, QObject *parent)
    {
        return m_menu.contextMenuItems(position, parent);
    }

signals:
    // For the status bar.
    void message(const QString &text);
    // A message told before no longer holds: the status bar is to drop it if it still shows it.
    void messageWithdrawn(const QString &text);

private:
    // Makes the desktop's checker, with its languages alone, on a thread below normal priority.
    void startInBackground();
    // Starts with that checker once it is made.
    void startWithLoadedSpeller();
    // Loads the checker's dictionary on a thread below normal priority, unless it is there or on
    // its way: loading it takes longer than making the whole window, and tens of megabytes.
    void loadDictionary();
    void useLoadedDictionary();

    const QString m_settingsFolder;
    EditBuffer *const m_textArea;
    // The thread that makes the checker, and what it made, read once it has ended.
    std::unique_ptr<QThread> m_loader;
    std::unique_ptr<Speller> m_loaded;
    // The thread that loads the dictionary, and what it loaded, likewise.
    std::unique_ptr<QThread> m_dictionaryLoader;
    Speller::LoadedDictionary m_loadedDictionary;
    QMetaObject::Connection m_firstEdit;
    // Next or Previous Misspelling asked for before the dictionary was there.
    std::optional<bool> m_searchAwaitingDictionary;
    QMetaObject::Connection m_searchEnd;
    // Declared first, so that the checking and the menus that use it go before it.
    std::unique_ptr<Speller> m_speller;
    OnTheFlyChecking m_checking;
    SpellingMenu m_menu;
};
