// SPDX-License-Identifier: MIT
// Spelling's menus: Edit > Spelling (Check Spelling, Language, Next and Previous Misspelling)
// with the choices kept between runs, and the context menu's suggestions, Add to Dictionary and
// Ignore All for a misspelt word.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class EditBuffer;
class OnTheFlyChecking;
class QAction;
class QActionGroup;
class QMenu;
class Speller;

class SpellingMenu : public QObject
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
    // The checking is to outlive this.
    SpellingMenu(EditBuffer *textArea, OnTheFlyChecking &checking, const MenuItems &items,
                 const QString &settingsFolder, QObject *parent = nullptr);
    ~SpellingMenu() override;

    // The checker has started (and outlives this): its languages are offered.
    void start(Speller &speller);
    // The checker's dictionary came, or could not be had: the items say so.
    void checkerChanged() { enableItems(); }

    // Check Spelling and Language as the menu sets them, kept in the settings.
    void setChecking(bool on);
    bool chooseLanguage(const QString &language);

    // The context menu's items for the word at that place in the document: its suggestions, Add
    // to Dictionary and Ignore All, when it is a misspelt word.
    QList<QAction *> contextMenuItems(int position, QObject *parent);

signals:
    // For the status bar.
    void message(const QString &text);

private:
    void fillLanguages();
    void enableItems();
    void saveSettings();

    // The window may take the text area down first.
    const QPointer<EditBuffer> m_textArea;
    OnTheFlyChecking &m_checking;
    const MenuItems m_items;
    const QString m_settingsFolder;
    Speller *m_speller = nullptr;
    QActionGroup *m_languages = nullptr;
};
