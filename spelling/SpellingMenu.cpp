// SPDX-License-Identifier: MIT
#include "SpellingMenu.h"

#include "EditBuffer.h"
#include "OnTheFlyChecking.h"
#include "Speller.h"
#include "SpellingLanguages.h"
#include "SpellingSettings.h"
#include "SpellingWords.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

// Fills the Edit > Spelling items, builds the context menu's entries for a misspelt word, and
// passes on what the user picks. The items stay disabled until start() hands over the checker;
// from then on enableItems() brings them in line with the checker and the checking. A choice goes
// to its owner first, and saveSettings() then reads it back from there and writes it. The context
// menu comes through a callback that the constructor installs in the text area, and its actions
// work later from captured copies.
SpellingMenu::SpellingMenu(EditBuffer *textArea, OnTheFlyChecking &checking, const MenuItems &items,
                           const QString &settingsFolder, QObject *parent)
    : QObject(parent), m_textArea(textArea), m_checking(checking), m_items(items), m_settingsFolder(settingsFolder)
{
    m_items.spelling->setToolTipsVisible(true);
    m_items.checkSpelling->setCheckable(true);
    m_items.checkSpelling->setChecked(false);
    enableItems();
    m_textArea->setContextMenuItems(
        [this](int position, QObject *menuParent) { return contextMenuItems(position, menuParent); });
}

SpellingMenu::~SpellingMenu()
{
    // The callback installed by the constructor captures this, so it must not stay behind. The
    // pointer is null when the text area was destroyed first.
    if (m_textArea)
        m_textArea->setContextMenuItems({});
}

void SpellingMenu::start(Speller &speller)
{
    // The first checker stays: a second call changes nothing.
    if (m_speller)
        return;
    m_speller = &speller;
    fillLanguages();
    enableItems();
}

void SpellingMenu::fillLanguages()
{
    // The group does not own its actions, which belong to the language menu: clear() deletes
    // those. On the first call there is no group yet, and deleting null does nothing.
    delete m_languages;
    m_languages = new QActionGroup(this);
    m_languages->setExclusive(true);
    m_items.language->clear();
    for (const QString &language : m_speller->languages()) {
        QAction *const action = m_items.language->addAction(SpellingLanguages::readableName(language));
        action->setObjectName(QStringLiteral("Language_") + language);
        action->setCheckable(true);
        action->setChecked(language == m_speller->language());
        action->setData(language);
        m_languages->addAction(action);
        connect(action, &QAction::triggered, this, [this, language] { chooseLanguage(language); });
    }
}

void SpellingMenu::enableItems()
{
    const bool available = m_speller && m_speller->isAvailable();
    // Until the checker has started there is nothing to say about it.
    const QString why = m_speller && !available ? m_speller->unavailableReason() : QString();
    const QList<QAction *> items = {m_items.checkSpelling, m_items.language->menuAction(), m_items.next,
                                    m_items.previous};
    for (QAction *item : items) {
        // With an available checker but checking turned off, Check Spelling and Language can be
        // used while Next and Previous cannot; without a checker all four are disabled.
        item->setEnabled(available && (m_checking.isChecking() || item == m_items.checkSpelling ||
                                       item == m_items.language->menuAction()));
        item->setToolTip(why);
    }
    m_items.checkSpelling->setChecked(m_checking.isChecking());
}

// Needs a checker, since the language is read from it: both callers return early when there is
// none.
void SpellingMenu::saveSettings()
{
    if (m_settingsFolder.isEmpty())
        return;
    SpellingSettings::Settings settings = SpellingSettings::read(m_settingsFolder);
    settings.checkSpelling = m_checking.isOn();
    settings.language = m_speller->language();
    if (const std::optional<QString> failure = SpellingSettings::write(m_settingsFolder, settings))
        emit message(*failure);
}

void SpellingMenu::setChecking(bool on)
{
    // The items are refreshed even though nothing is set, so that a tick changed by a click goes
    // back to what the checking reports.
    if (!m_speller || !m_speller->isAvailable()) {
        enableItems();
        return;
    }
    // Asking for the state it already has writes no settings.
    if (on != m_checking.isOn()) {
        m_checking.setOn(on);
        saveSettings();
    }
    enableItems();
}

bool SpellingMenu::chooseLanguage(const QString &language)
{
    if (!m_speller)
        return false;
    m_checking.stopSearch();
    const bool chosen = m_speller->setLanguage(language);
    if (chosen) {
        // Has to follow setLanguage(), because the language saved is the one the checker now
        // reports.
        saveSettings();
        m_checking.checkAgain();
    } else {
        emit message(QStringLiteral("The spelling dictionary for %1 could not be loaded.")
                         .arg(SpellingLanguages::readableName(language)));
    }
    // A click has already ticked its entry in the exclusive group. Going by the checker's own
    // language moves the tick back when the dictionary could not be loaded.
    for (QAction *action : m_languages->actions())
        action->setChecked(action->data().toString() == m_speller->language());
    return chosen;
}

QList<QAction *> SpellingMenu::contextMenuItems(int position, QObject *parent)
{
    QList<QAction *> items;
    if (!m_checking.isChecking())
        return items;
    const QTextBlock block = m_textArea->document()->findBlock(position);
    const QString text = block.text();
    const int offset = position - block.position();
    // The word that the place is in, or just after.
    const QList<ArticleWords::Word> words = SpellingWords::wordsToCheck(text, qMax(0, offset - 1), offset + 1);
    const auto word = std::find_if(words.cbegin(), words.cend(), [offset](const ArticleWords::Word &candidate) {
        // Both ends count as in the word: for one from 3 to 7, offsets 3 and 7 both match. That is
        // why the words are read from one character before the place to one after it.
        return candidate.start <= offset && offset <= candidate.end;
    });
    if (word == words.cend() || m_speller->isCorrect(word->text))
        return items;
    // From here on the place is one in the document: a word at 7 to 11 in a block that begins at
    // 120 gives start 127 and length 4. The actions use these numbers when clicked, so they rely
    // on the text being unchanged since the menu was built.
    const int start = block.position() + word->start;
    const int length = word->end - word->start;
    const QString spelt = word->text;
    const QStringList suggestions = m_speller->suggestions(spelt, 8);
    for (int i = 0; i < suggestions.size(); ++i) {
        QString caption = suggestions.at(i);
        // Qt takes a single ampersand in a caption as the mark of a shortcut key; a doubled one is
        // shown as itself.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto *action = new QAction(caption, parent);
        action->setObjectName(QStringLiteral("Suggestion%1").arg(i + 1));
        // Made from the suggestion and not from the caption, whose doubled ampersands are for
        // display only.
        const QString replacement = SpellingWords::suggestionAsText(suggestions.at(i));
        connect(action, &QAction::triggered, this, [this, start, length, replacement] {
            // One step of the text area's undo, which the drafts and the colours follow as typing;
            // a key typed next is a step of its own.
            m_textArea->replaceRanges({{start, length, replacement}}, EditBuffer::Caret::AfterLast, true);
        });
        items.append(action);
    }
    if (suggestions.isEmpty()) {
        auto *none = new QAction(QStringLiteral("No suggestions"), parent);
        none->setObjectName(QStringLiteral("NoSuggestions1"));
        none->setEnabled(false);
        items.append(none);
    }
    auto *separator = new QAction(parent);
    separator->setSeparator(true);
    items.append(separator);
    auto *add = new QAction(QStringLiteral("Add to Dictionary"), parent);
    add->setObjectName(QStringLiteral("AddToDictionary1"));
    connect(add, &QAction::triggered, this, [this, spelt] {
        if (!m_speller->addToDictionary(spelt))
            emit message(QStringLiteral("\"%1\" could not be added to the dictionary").arg(spelt));
        m_checking.redraw();
    });
    items.append(add);
    auto *ignore = new QAction(QStringLiteral("Ignore All"), parent);
    ignore->setObjectName(QStringLiteral("IgnoreAll1"));
    connect(ignore, &QAction::triggered, this, [this, spelt] {
        m_speller->ignoreAll(spelt);
        // Ignoring changes the verdict on the word wherever it occurs, so the underlines have to
        // be drawn anew and not just at this place.
        m_checking.redraw();
    });
    items.append(ignore);
    return items;
}
