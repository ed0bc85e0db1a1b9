// SPDX-License-Identifier: MIT
// The spell checker: the desktop's Enchant 2 library, loaded when the program runs rather than
// linked, so that a machine without it still runs the editor, only without spelling. Enchant
// drives Hunspell and the distribution's dictionaries and keeps the user's own word list where
// the desktop's other programs find it. One checker is used from one thread at a time; it may be
// made on another thread than the one that uses it, and its dictionary, which takes far longer to
// load than the list of languages, may be loaded on another thread while it is in use. The library
// is entered by one thread at a time, whichever checker asks.
#pragma once

#include <QHash>
#include <QLibrary>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

struct str_enchant_broker;
struct str_enchant_dict;

class Speller
{
public:
    struct Setup {
        // The library's file name as the dynamic loader is given it.
        QString library = QStringLiteral("libenchant-2.so.2");
        // When not empty, only these languages of the installed ones are offered; for the tests,
        // which cannot take the machine's dictionaries away.
        std::optional<QStringList> onlyLanguages;
        // The language to check in when it is installed; else the desktop's, or the first.
        QString language;
        // When false, only the languages are read: the dictionary is left for loadDictionary()
        // and adoptDictionary(), and words count as correct until it is there.
        bool loadDictionary = true;
    };

    // A dictionary loaded for a checker, not yet in its use.
    struct LoadedDictionary {
        QString language;
        str_enchant_dict *dictionary = nullptr;
        bool wordListDeferred = false;
    };

    explicit Speller(const Setup &setup);
    Speller() : Speller(Setup()) {}
    ~Speller();
    Speller(const Speller &) = delete;
    Speller &operator=(const Speller &) = delete;

    // Whether words can be checked: the library is there and has a dictionary, loaded or only
    // chosen (see Setup::loadDictionary).
    bool isAvailable() const { return m_dictionary != nullptr || m_dictionaryAwaited; }
    // Whether the chosen dictionary is loaded: without it, every word counts as correct.
    bool hasDictionary() const { return m_dictionary != nullptr; }
    // The chosen language when its dictionary is still to be loaded, else nothing.
    std::optional<QString> awaitedLanguage() const;
    // Loads that language's dictionary for adoptDictionary(): what another thread may run while
    // this checker is in use.
    LoadedDictionary loadDictionary(const QString &language) const;
    // Takes that dictionary into use when it is the one still awaited, else frees it. True when
    // the verdicts or the availability changed: what was checked is to be checked again. A
    // dictionary that could not be loaded leaves nothing to check, and says why.
    bool adoptDictionary(const LoadedDictionary &loaded);
    // Why nothing can be checked, for the user; empty while words can be.
    QString unavailableReason() const { return m_reason; }

    // The installed dictionaries' languages ("en_GB", "de_DE"), sorted, each once.
    QStringList languages() const { return m_languages; }
    QString language() const { return m_language; }
    // Checks from now on in that language, one of languages(); false, and nothing changes, when
    // its dictionary cannot be had.
    bool setLanguage(const QString &language);

    // Whether the dictionary, the user's word list or Ignore All knows the word; every word counts
    // as correct while nothing can be checked.
    bool isCorrect(QStringView word);
    // The dictionary's suggestions for the word, best first, at most `limit`, leaving out those
    // that an article's code page cannot hold.
    QStringList suggestions(QStringView word, int limit = 8);
    // Adds the word to the user's own word list of the language in use, kept by Enchant for good.
    bool addToDictionary(QStringView word);
    // Takes the word as correct until the program ends, in every language.
    void ignoreAll(QStringView word);

    // Changes whenever a word's verdict may have changed (another language, a word added or
    // ignored): what was checked before it is to be checked again.
    int generation() const { return m_generation; }

private:
    struct Api;
    void forgetVerdicts();
    // setLanguage() with the library's lock held.
    bool setLanguageLocked(const QString &language);
    static QByteArray forDictionary(QStringView word);
    QString wordListFolder() const;
    // The language's dictionary with the user's word list; unless `keepWordList`, a word-list
    // folder that was not there is not there afterwards either.
    str_enchant_dict *requestDictionary(const QString &language, bool keepWordList) const;
    // Whether Enchant would make the user's word-list folder, which is not there.
    bool wordListMissing() const;

    QLibrary m_library;
    std::unique_ptr<Api> m_api;
    str_enchant_broker *m_broker = nullptr;
    str_enchant_dict *m_dictionary = nullptr;
    QStringList m_languages;
    QString m_language;
    QString m_reason;
    QHash<QString, bool> m_verdicts;
    QSet<QString> m_ignored;
    int m_generation = 0;
    // Loaded while the user's word list had no folder, which is made when a word is added.
    bool m_wordListDeferred = false;
    // The language is chosen, its dictionary not yet loaded.
    bool m_dictionaryAwaited = false;
};
