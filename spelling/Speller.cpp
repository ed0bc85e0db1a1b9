// SPDX-License-Identifier: MIT
#include "Speller.h"

#include "CodePage.h"
#include "SpellingLanguages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <enchant.h>

// Only the declarations of the header are used: every function is looked up in the library
// when it is loaded, so that the program needs no libenchant to start.
struct Speller::Api {
    decltype(&enchant_broker_init) brokerInit = nullptr;
    decltype(&enchant_broker_free) brokerFree = nullptr;
    decltype(&enchant_broker_list_dicts) listDicts = nullptr;
    decltype(&enchant_broker_request_dict) requestDict = nullptr;
    decltype(&enchant_broker_free_dict) freeDict = nullptr;
    decltype(&enchant_dict_check) check = nullptr;
    decltype(&enchant_dict_suggest) suggest = nullptr;
    decltype(&enchant_dict_free_string_list) freeStringList = nullptr;
    decltype(&enchant_dict_add) add = nullptr;
    decltype(&enchant_dict_is_added) isAdded = nullptr;
    // Where the user's word lists are, as Enchant finds it (declared for its providers, so not in
    // enchant.h), and GLib's free for what that returns; not needed to check words.
    char *(*userConfigDir)() = nullptr;
    void (*freeMemory)(void *) = nullptr;

    bool resolve(QLibrary &library)
    {
        const auto get = [&library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
        const bool needed =
            get(brokerInit, "enchant_broker_init") && get(brokerFree, "enchant_broker_free") &&
            get(listDicts, "enchant_broker_list_dicts") && get(requestDict, "enchant_broker_request_dict") &&
            get(freeDict, "enchant_broker_free_dict") && get(check, "enchant_dict_check") &&
            get(suggest, "enchant_dict_suggest") && get(freeStringList, "enchant_dict_free_string_list") &&
            get(add, "enchant_dict_add") && get(isAdded, "enchant_dict_is_added");
        if (!get(userConfigDir, "enchant_get_user_config_dir") || !get(freeMemory, "g_free"))
            userConfigDir = nullptr;
        return needed;
    }
};

namespace {

// Enchant, its providers and GLib's parts that they share are not known to be safe when two
// threads enter them at once, as a checker being made on another thread and one in use would.
QMutex &libraryLock()
{
    static QMutex lock;
    return lock;
}

// Hunspell takes no longer word; nor does a reader.
constexpr qsizetype LongestWord = 100;

// The callback for listDicts, which passes the constructor's list through as the untyped last
// argument. The tag is copied into a QString, so the list does not depend on Enchant's string
// after the call.
void collectLanguage(const char *const tag, const char *const, const char *const, const char *const, void *languages)
{
    static_cast<QStringList *>(languages)->append(QString::fromUtf8(tag));
}

// Where Enchant keeps the user's word lists, for a library that cannot say: its own variable,
// else the desktop's configuration folder, as GLib finds it.
QString guessedWordListFolder()
{
    if (qEnvironmentVariableIsSet("ENCHANT_CONFIG_DIR"))
        return qEnvironmentVariable("ENCHANT_CONFIG_DIR");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.startsWith(QLatin1Char('/')))
        return config + QStringLiteral("/enchant");
    return qEnvironmentVariable("HOME") + QStringLiteral("/.config/enchant");
}

// The folders on the way to `folder` that are not there yet, the deepest first.
QStringList missingFolders(const QString &folder)
{
    QStringList missing;
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            break;
        missing.append(path);
        const QString parent = info.path();
        if (parent == path)
            break;
        path = parent;
    }
    return missing;
}

// Takes away what loading a dictionary made of a word-list folder that was not there: the empty
// lists and the folders themselves. A folder goes only when it is empty, and a list only when it
// is, so that whatever another program put there meanwhile stays.
void removeMadeFolders(const QStringList &made)
{
    if (made.isEmpty())
        return;
    const QFileInfoList lists = QDir(made.front()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &list : lists) {
        if (list.size() == 0)
            QFile::remove(list.filePath());
    }
    for (const QString &folder : made) {
        if (!QDir().rmdir(folder))
            break;
    }
}

// Read as UCS-4 so that a character outside the basic plane is judged once as a whole and not as
// two surrogates. An empty text passes, so suggestions() tests for that itself.
bool fitsCodePage(const QString &text)
{
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(),
                       [](uint c) { return ArticleFile::byteForCharacter(char32_t(c)).has_value(); });
}

} // namespace

Speller::Speller(const Setup &setup) : m_library(setup.library), m_api(std::make_unique<Api>())
{
    const QMutexLocker lock(&libraryLock());
    if (!m_library.load() || !m_api->resolve(m_library)) {
        m_reason =
            QStringLiteral("The spelling library (Enchant 2) could not be loaded: %1.").arg(m_library.errorString());
        m_library.unload();
        m_api.reset();
        return;
    }
    m_broker = m_api->brokerInit();
    if (m_broker == nullptr) {
        m_reason = QStringLiteral("The spelling library (Enchant 2) could not be started.");
        return;
    }
    QStringList languages;
    m_api->listDicts(m_broker, collectLanguage, &languages);
    if (setup.onlyLanguages) {
        languages.removeIf([&](const QString &language) { return !setup.onlyLanguages->contains(language); });
    }
    languages.sort();
    languages.removeDuplicates();
    m_languages = languages;
    if (m_languages.isEmpty()) {
        m_reason = QStringLiteral("No spelling dictionary is installed.");
        return;
    }
    const QString language = m_languages.contains(setup.language)
                                 ? setup.language
                                 : SpellingLanguages::firstLanguage(m_languages, QLocale::system().name());
    if (!setup.loadDictionary) {
        m_language = language;
        m_dictionaryAwaited = true;
    } else if (!setLanguageLocked(language)) {
        m_reason = QStringLiteral("The spelling dictionary for %1 could not be loaded.")
                       .arg(SpellingLanguages::readableName(m_languages.front()));
    }
}

Speller::~Speller()
{
    const QMutexLocker lock(&libraryLock());
    if (m_api && m_broker) {
        if (m_dictionary)
            m_api->freeDict(m_broker, m_dictionary);
        m_api->brokerFree(m_broker);
    }
    // The library stays loaded: Enchant's providers and GLib do not expect to be unloaded.
}

bool Speller::setLanguage(const QString &language)
{
    const QMutexLocker lock(&libraryLock());
    return setLanguageLocked(language);
}

bool Speller::setLanguageLocked(const QString &language)
{
    if (!m_api || !m_broker || !m_languages.contains(language))
        return false;
    // The awaited dictionary is on its way, or comes when there is a word to check.
    if (language == m_language && (m_dictionary || m_dictionaryAwaited))
        return true;
    // Enchant makes the user's word-list folder (the home and its .config too, when missing) and
    // an empty list as it loads a dictionary. Until the user adds a word there is nothing to keep,
    // and a program that only reads an article leaves nothing in the home folder.
    const bool deferred = wordListMissing();
    EnchantDict *const dictionary = requestDictionary(language, !deferred);
    if (dictionary == nullptr)
        return false;
    if (m_dictionary)
        m_api->freeDict(m_broker, m_dictionary);
    m_dictionary = dictionary;
    m_dictionaryAwaited = false;
    m_wordListDeferred = deferred;
    m_language = language;
    m_reason.clear();
    forgetVerdicts();
    return true;
}

std::optional<QString> Speller::awaitedLanguage() const
{
    if (!m_dictionaryAwaited)
        return std::nullopt;
    return m_language;
}

// Reads only what the constructor set, so that it may run beside the thread that uses the checker.
Speller::LoadedDictionary Speller::loadDictionary(const QString &language) const
{
    LoadedDictionary loaded;
    loaded.language = language;
    if (!m_api || !m_broker || !m_languages.contains(language))
        return loaded;
    const QMutexLocker lock(&libraryLock());
    loaded.wordListDeferred = wordListMissing();
    loaded.dictionary = requestDictionary(language, !loaded.wordListDeferred);
    return loaded;
}

bool Speller::adoptDictionary(const LoadedDictionary &loaded)
{
    const QMutexLocker lock(&libraryLock());
    if (!m_dictionaryAwaited || loaded.language != m_language) {
        // Another language was chosen meanwhile, which brought its own.
        if (loaded.dictionary)
            m_api->freeDict(m_broker, loaded.dictionary);
        return false;
    }
    m_dictionaryAwaited = false;
    if (loaded.dictionary == nullptr) {
        // Listed when the program started, gone or broken by now.
        m_reason = QStringLiteral("The spelling dictionary for %1 could not be loaded.")
                       .arg(SpellingLanguages::readableName(m_language));
    } else {
        m_dictionary = loaded.dictionary;
        m_wordListDeferred = loaded.wordListDeferred;
    }
    forgetVerdicts();
    return true;
}

bool Speller::wordListMissing() const
{
    return !QFileInfo(wordListFolder()).isDir();
}

QString Speller::wordListFolder() const
{
    if (!m_api->userConfigDir)
        return guessedWordListFolder();
    char *const folder = m_api->userConfigDir();
    if (folder == nullptr)
        return guessedWordListFolder();
    const QString result = QFile::decodeName(folder);
    m_api->freeMemory(folder);
    return result;
}

str_enchant_dict *Speller::requestDictionary(const QString &language, bool keepWordList) const
{
    // Enchant takes its folder from the environment alone, which another thread may be reading:
    // rather than point it elsewhere for a moment, what it makes is taken away again. The
    // dictionary still names the list's file, so a list that another program starts later is read.
    const QStringList made = keepWordList ? QStringList() : missingFolders(wordListFolder());
    EnchantDict *const dictionary = m_api->requestDict(m_broker, language.toUtf8().constData());
    removeMadeFolders(made);
    return dictionary;
}

// Checking, suggesting and adding all go through here, so a word added with one kind of apostrophe
// is also found with the other. The callers pass the size of the returned bytes, which can differ
// from word.size(): a four-letter word with one "é" takes five bytes.
QByteArray Speller::forDictionary(QStringView word)
{
    // The dictionaries spell an apostrophe as the straight one; the typographic one is the same.
    QString text = word.toString();
    text.replace(QChar(0x2019), QLatin1Char('\''));
    return text.toUtf8();
}

bool Speller::isCorrect(QStringView word)
{
    if (!m_dictionary || word.isEmpty() || word.size() > LongestWord)
        return true;
    const QString key = word.toString();
    if (m_ignored.contains(key))
        return true;
    const auto known = m_verdicts.constFind(key);
    if (known != m_verdicts.constEnd())
        return *known;
    const QByteArray bytes = forDictionary(word);
    const QMutexLocker lock(&libraryLock());
    // Below zero Enchant could not tell, which is no reason to mark the word.
    const bool correct = m_api->check(m_dictionary, bytes.constData(), bytes.size()) <= 0;
    // Bounded, so that a long session with many words costs no more than this.
    if (m_verdicts.size() >= 100000)
        m_verdicts.clear();
    m_verdicts.insert(key, correct);
    return correct;
}

QStringList Speller::suggestions(QStringView word, int limit)
{
    QStringList result;
    if (!m_dictionary || word.isEmpty() || word.size() > LongestWord || limit <= 0)
        return result;
    const QByteArray bytes = forDictionary(word);
    const QMutexLocker lock(&libraryLock());
    size_t count = 0;
    char **const list = m_api->suggest(m_dictionary, bytes.constData(), bytes.size(), &count);
    if (list == nullptr)
        return result;
    const bool typographic = word.contains(QChar(0x2019)) && !word.contains(QLatin1Char('\''));
    for (size_t i = 0; i < count && result.size() < limit; ++i) {
        QString suggestion = QString::fromUtf8(list[i]);
        if (typographic)
            suggestion.replace(QLatin1Char('\''), QChar(0x2019));
        if (!suggestion.isEmpty() && fitsCodePage(suggestion) && !result.contains(suggestion))
            result.append(suggestion);
    }
    m_api->freeStringList(m_dictionary, list);
    return result;
}

bool Speller::addToDictionary(QStringView word)
{
    if (!m_dictionary || word.isEmpty() || word.size() > LongestWord)
        return false;
    const QMutexLocker lock(&libraryLock());
    if (m_wordListDeferred) {
        // Now there is a word to keep: the dictionary again, and this time its list's folder stays.
        m_api->freeDict(m_broker, m_dictionary);
        m_dictionary = requestDictionary(m_language, true);
        m_wordListDeferred = false;
        if (!m_dictionary) {
            m_reason = QStringLiteral("The spelling dictionary for %1 could not be loaded.")
                           .arg(SpellingLanguages::readableName(m_language));
            forgetVerdicts();
            return false;
        }
    }
    const QByteArray bytes = forDictionary(word);
    m_api->add(m_dictionary, bytes.constData(), bytes.size());
    forgetVerdicts();
    return m_api->isAdded(m_dictionary, bytes.constData(), bytes.size()) != 0;
}

// Needs no dictionary. The word is kept as written, so another capitalisation or apostrophe is a
// different word, and setLanguage() leaves the set alone.
void Speller::ignoreAll(QStringView word)
{
    if (word.isEmpty())
        return;
    m_ignored.insert(word.toString());
    forgetVerdicts();
}

// The two steps belong together: clearing empties this class's own memory, while the new number
// makes each BlockSpelling discard the misspellings it holds.
void Speller::forgetVerdicts()
{
    m_verdicts.clear();
    ++m_generation;
}
