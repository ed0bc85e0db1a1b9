// SPDX-License-Identifier: MIT
// Spelling in the main window, as one object: the checker, made on a thread of its own while the
// window is made and started once it has been painted, which both the on-the-fly checking (the
// underlines, Next and Previous Misspelling) and the menus (Edit > Spelling, the context menu's
// suggestions) use.
#pragma once

#include "OnTheFlyChecking.h"
#include "SpellingMenu.h"

#include <QObject>
#include <QString>

#include <memory>

class EditBuffer;
class QThread;
class Speller;

class SpellingControl : public QObject
{
    Q_OBJECT

public:
    using MenuItems = SpellingMenu::MenuItems;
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

    OnTheFlyChecking &checking() { return m_checking; }
    SpellingMenu &menu() { return m_menu; }

    // What the main window and the tests ask of either.
    SpellingUnderlines *underlines() const { return m_checking.underlines(); }
    bool isChecking() const { return m_checking.isChecking(); }
    void setChecking(bool on) { m_menu.setChecking(on); }
    bool chooseLanguage(const QString &language) { return m_menu.chooseLanguage(language); }
    void goToMisspelling(bool forward) { m_checking.goToMisspelling(forward); }
    bool isLookingForMisspelling() const { return m_checking.isLookingForMisspelling(); }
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
    // Makes the desktop's checker, with its dictionary, on a thread below normal priority: loading
    // the dictionary takes longer than making the whole window.
    void startInBackground();
    // Starts with that checker once it is made and the first paint is done.
    void startWithLoadedSpeller();

    const QString m_settingsFolder;
    // The thread that makes the checker, and what it made, read once it has ended.
    std::unique_ptr<QThread> m_loader;
    std::unique_ptr<Speller> m_loaded;
    bool m_painted = false;
    // Declared first, so that the checking and the menus that use it go before it.
    std::unique_ptr<Speller> m_speller;
    OnTheFlyChecking m_checking;
    SpellingMenu m_menu;
};
