// SPDX-License-Identifier: MIT
// The spell checker against the installed en_GB and en_US dictionaries, the user's word list in a
// private folder, what its start leaves in the home folder and in the environment, no dictionary
// and no library; the languages' names and the first choice; the kept settings; and what the
// per-block cache reads again.
#include "SettingsFile.h"
#include "Speller.h"
#include "SpellingCache.h"
#include "SpellingLanguages.h"
#include "SpellingSettings.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another thread may read the environment at any moment, and glibc makes reading it while it
// changes undefined: these stand in for the C library's own in the whole program (Qt's, GLib's
// and Enchant's calls included) and count the changes made while one is watched for.
std::atomic<bool> watchingTheEnvironment{false};
// Goes up once for each wrapped call made while the watch is on, whichever thread makes it, hence
// atomic.
std::atomic<int> environmentChanges{0};

// RTLD_NEXT looks behind the object that asks, so the wrapper of the same name gets the C
// library's function and not itself. Function has to match the real signature, as nothing checks
// the cast.
template <typename Function> Function cLibrary(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Counts calls and not their effect: a setenv that leaves an existing value alone, with overwrite
// 0, counts as well.
void noteEnvironmentChange()
{
    if (watchingTheEnvironment)
        ++environmentChanges;
}

} // namespace

// Defined in the program with C linkage, this comes before the C library's function when the
// symbol is looked up. The call is counted first and then passed on unchanged.
extern "C" int setenv(const char *name, const char *value, int overwrite)
{
    noteEnvironmentChange();
    // Looked up on the first call and kept; the language makes the setup of a static local safe
    // when several threads call at once.
    static const auto real = cLibrary<int (*)(const char *, const char *, int)>("setenv");
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char *name)
{
    noteEnvironmentChange();
    static const auto real = cLibrary<int (*)(const char *)>("unsetenv");
    return real(name);
}

// The pointer itself is handed on, not a copy, because putenv makes the caller's string part of
// the environment.
extern "C" int putenv(char *text)
{
    noteEnvironmentChange();
    static const auto real = cLibrary<int (*)(char *)>("putenv");
    return real(text);
}

extern "C" int clearenv()
{
    noteEnvironmentChange();
    static const auto real = cLibrary<int (*)()>("clearenv");
    return real();
}

using SpellingWords::Misspelling;

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. init() runs again before each row, so no row sees the word lists of the one
// before. wordList() is no slot and so is not run as a test.
class TestSpelling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void checksInAFixedLanguage_data();
    void checksInAFixedLanguage();
    void suggestions();
    void addToDictionaryKeepsTheWord();
    void startLeavesTheWordListsAsTheyWere_data();
    void startLeavesTheWordListsAsTheyWere();
    void startLeavesTheEnvironmentAlone();
    void ignoreAllLastsForTheRun();
    void noDictionary();
    void noLibrary();
    void dictionaryLoadedBesideItsUse_data();
    void dictionaryLoadedBesideItsUse();

    void readableNames_data();
    void readableNames();
    void firstLanguage_data();
    void firstLanguage();

    void settingsFolder();
    void settingsRoundTrip();
    void settingsWrittenOnlyWhenAsked();
    void settingsFoldersArePrivateWhateverTheUmask();
    void settingsRefuseAnotherUsersHome();

    void cacheReadsOnlyWhatChanged();
    void cacheReadsALongBlockByStretches();
    void cacheDropsTheLeastUsed();

private:
    // The file of the user's own words for one language: en_GB gives
    // home/.config/enchant/en_GB.dic inside the temporary folder.
    QString wordList(const QString &language) const
    {
        return m_wordLists + QLatin1Char('/') + language + QStringLiteral(".dic");
    }

    // Holds everything the spelling tests write and is removed with the test object. The folders
    // named below are paths in it, made by the tests or by Enchant.
    QTemporaryDir m_enchantConfig;
    // Two folders below one that is missing too, as for a user whose home has no .config yet.
    QString m_home;
    QString m_wordLists;
};

// Sets up the paths and the environment before the first Speller exists. A failure here stops the
// whole run, since Qt Test runs no test after a failed initTestCase().
void TestSpelling::initTestCase()
{
    QVERIFY(m_enchantConfig.isValid());
    m_home = m_enchantConfig.path() + QStringLiteral("/home");
    m_wordLists = m_home + QStringLiteral("/.config/enchant");
    // Enchant keeps the user's word lists in ENCHANT_CONFIG_DIR when it is set (before
    // $XDG_CONFIG_HOME/enchant, which GLib reads once per process); a folder of the test's own
    // keeps the user's lists out of it.
    qputenv("ENCHANT_CONFIG_DIR", QFile::encodeName(m_wordLists));
    // Made after the variable is set, so that this first start already looks in the test's folder.
    Speller speller;
    if (!speller.languages().contains(QStringLiteral("en_GB")) ||
        !speller.languages().contains(QStringLiteral("en_US")))
        QFAIL("the en_GB and en_US dictionaries are needed: install hunspell-en-gb and hunspell-en-us");
}

// Removes the home folder but leaves the temporary folder around it. Several tests begin by
// expecting Vellorian to be unknown, which would fail if a list with that word were left from an
// earlier one.
void TestSpelling::init()
{
    QDir(m_home).removeRecursively();
}

void TestSpelling::checksInAFixedLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("correct");

    QTest::newRow("gb colour") << "en_GB"
                               << "colour" << true;
    QTest::newRow("gb color") << "en_GB"
                              << "color" << false;
    QTest::newRow("us color") << "en_US"
                              << "color" << true;
    QTest::newRow("us colour") << "en_US"
                               << "colour" << false;
    // Letters outside ASCII show that the word reaches the dictionary in the right encoding.
    QTest::newRow("gb naïve") << "en_GB" << QStringLiteral("naïve") << true;
    QTest::newRow("gb café") << "en_GB" << QStringLiteral("café") << true;
    QTest::newRow("typographic apostrophe") << "en_GB" << QStringLiteral("don\u2019t") << true;
    QTest::newRow("straight apostrophe") << "en_GB"
                                         << "don't" << true;
    QTest::newRow("hyphenated") << "en_GB"
                                << "well-known" << true;
    QTest::newRow("misspelt") << "en_GB"
                              << "recieve" << false;
    // The word is in no dictionary, yet the expected verdict is correct: a run of 150 letters is
    // not marked as a misspelling.
    QTest::newRow("too long to be a word") << "en_GB" << QString(150, QLatin1Char('q')) << true;
}

// Each row makes its own Speller, so the first verdict cannot come from another row's use.
void TestSpelling::checksInAFixedLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, word);
    QFETCH(bool, correct);
    Speller speller;
    QVERIFY(speller.isAvailable());
    QVERIFY(speller.setLanguage(language));
    QCOMPARE(speller.language(), language);
    QCOMPARE(speller.isCorrect(word), correct);
    // The verdict comes from the cache the second time, and is the same.
    QCOMPARE(speller.isCorrect(word), correct);
}

void TestSpelling::suggestions()
{
    Speller speller;
    QVERIFY(speller.setLanguage(QStringLiteral("en_GB")));
    const QStringList suggestions = speller.suggestions(u"recieve");
    QVERIFY(!suggestions.isEmpty());
    // No limit is passed here, so this checks the default of at most eight; the call further down
    // passes its own limit of two.
    QVERIFY(suggestions.size() <= 8);
    QCOMPARE(suggestions.front(), QStringLiteral("receive"));
    QVERIFY(speller.suggestions(u"recieve", 2).size() <= 2);
    // The typographic apostrophe of the word comes back in the suggestions.
    const QStringList dont = speller.suggestions(QStringLiteral("dont\u2019"));
    // An empty list passes as well: the rule is about which apostrophe a suggestion may carry, not
    // about there being one.
    for (const QString &suggestion : dont)
        QVERIFY2(!suggestion.contains(QLatin1Char('\'')), qPrintable(suggestion));
    // Nothing that the code page cannot hold, whatever the dictionary offers.
    for (const QString &word : {QStringLiteral("naieve"), QStringLiteral("Dvorak"), QStringLiteral("Lodz")}) {
        for (const QString &suggestion : speller.suggestions(word)) {
            // Compared by whole code points, so that a character outside the basic plane is not
            // judged as two surrogates. For Dvorak, an offered ř (U+0159) would fail, while á
            // (U+00E1) is below 0x100 and passes. Everything from 0x2000 up is let through without
            // a closer look.
            for (const uint c : suggestion.toUcs4())
                QVERIFY2(c < 0x100 || c == 0x152 || c == 0x153 || c == 0x160 || c == 0x161 || c == 0x17D ||
                             c == 0x17E || c == 0x178 || c == 0x192 || c >= 0x2000,
                         qPrintable(suggestion));
        }
    }
}

// Follows one word from unknown to added, then into the file, and then into a second Speller that
// can know it just from that file.
void TestSpelling::addToDictionaryKeepsTheWord()
{
    const QString word = QStringLiteral("Vellorian");
    {
        Speller speller;
        QVERIFY(speller.setLanguage(QStringLiteral("en_GB")));
        // Asked before the word is added, so that a remembered verdict of misspelt exists and has
        // to give way afterwards.
        QVERIFY(!speller.isCorrect(word));
        // A changed generation tells the holders of verdicts that theirs are out of date;
        // cacheReadsOnlyWhatChanged() shows the cache reading a text again for that reason.
        const int generation = speller.generation();
        QVERIFY(speller.addToDictionary(word));
        QVERIFY(speller.generation() != generation);
        QVERIFY(speller.isCorrect(word));
    }
    // Kept in Enchant's own list of the language, where other programs read it.
    QFile list(wordList(QStringLiteral("en_GB")));
    // The first Speller is gone by now, so the word must have reached the disk without its help.
    QVERIFY2(list.open(QIODevice::ReadOnly), qPrintable(list.fileName()));
    QVERIFY(list.readAll().contains("Vellorian"));
    Speller again;
    QVERIFY(again.setLanguage(QStringLiteral("en_GB")));
    QVERIFY(again.isCorrect(word));
    QVERIFY(again.setLanguage(QStringLiteral("en_US")));
    // Each language has its own list, so a word added under en_GB stays unknown under en_US.
    QVERIFY(!again.isCorrect(word));
}

void TestSpelling::startLeavesTheWordListsAsTheyWere_data()
{
    QTest::addColumn<QString>("there");
    // A null array means that no list file is made, an empty but non-null one means a file of no
    // bytes. The test tells them apart with isNull(), so QByteArray() and QByteArray("") are not
    // interchangeable here.
    QTest::addColumn<QByteArray>("list");

    // What Enchant makes as it loads a dictionary is taken away again, up to the home folder.
    QTest::newRow("no home folder") << QString() << QByteArray();
    QTest::newRow("no .config") << "home" << QByteArray();
    QTest::newRow("no word-list folder") << "home/.config" << QByteArray();
    // What is the user's stays, an empty list as much as a full one.
    QTest::newRow("an empty folder") << "home/.config/enchant" << QByteArray();
    QTest::newRow("an empty list") << "home/.config/enchant" << QByteArray("");
    QTest::newRow("a list") << "home/.config/enchant" << QByteArray("Brindlewick\n");
}

// Builds the row's folders, starts a Speller and compares what is on disk before and after, then
// adds a word and expects the list to appear or to grow.
void TestSpelling::startLeavesTheWordListsAsTheyWere()
{
    QFETCH(QString, there);
    QFETCH(QByteArray, list);
    // For the row without a home folder this names the temporary folder, which exists already, so
    // nothing is made.
    QVERIFY(QDir().mkpath(there.isEmpty() ? m_enchantConfig.path() : m_enchantConfig.filePath(there)));
    QFile file(wordList(QStringLiteral("en_GB")));
    if (!list.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(list), list.size());
        file.close();
    }
    // Lists the paths below the temporary folder, not their contents. Hidden entries are asked for
    // because .config is one, and the list is sorted because the iterator promises no order.
    const auto everything = [this] {
        QStringList paths;
        QDirIterator entries(m_enchantConfig.path(),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            paths.append(entries.next());
        paths.sort();
        return paths;
    };
    // Taken after the row's own folders and file are made, so that a difference can come just from
    // the Speller.
    const QStringList before = everything();
    const bool folderThere = QFileInfo(m_wordLists).isDir();
    {
        Speller speller;
        // Two languages are loaded, so that the traces of both would show, not just those of the
        // one in use at the end.
        QVERIFY(speller.setLanguage(QStringLiteral("en_US")));
        QVERIFY(speller.setLanguage(QStringLiteral("en_GB")));
        QVERIFY(speller.isCorrect(u"colour"));
        // True in the row whose list holds the word, which proves that the list was read; false in
        // the others.
        QCOMPARE(speller.isCorrect(u"Brindlewick"), !list.isEmpty());
        // Where the folder was there before, the folder and the given list are checked, but a new
        // empty list beside them is not ruled out. Where it was missing, the whole tree has to be
        // as it was.
        if (folderThere) {
            QVERIFY(QFileInfo(m_wordLists).isDir());
            if (!list.isNull()) {
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), list);
                file.close();
            }
        } else {
            QCOMPARE(everything(), before);
        }
        // The list is made once a word is added to it, behind what it held.
        QVERIFY(speller.addToDictionary(u"Vellorian"));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The old content must come first and unharmed: the last row ends as Brindlewick and Vellorian
    // on a line each, the rows without a list as Vellorian alone.
    QCOMPARE(file.readAll(), list + "Vellorian\n");
    // The next start reads it.
    Speller again;
    QVERIFY(again.setLanguage(QStringLiteral("en_GB")));
    QVERIFY(again.isCorrect(u"Vellorian"));
}

// glibc reads the environment without a lock, so that a change while another thread reads it
// (Qt's, the desktop libraries') is undefined.
void TestSpelling::startLeavesTheEnvironmentAlone()
{
    // The count is cleared before the watch begins, so that it starts from nothing.
    environmentChanges = 0;
    watchingTheEnvironment = true;
    {
        // The block ends the Speller's life while the watch is still on, so its cleanup is covered
        // along with start, change of language and adding a word.
        Speller speller;
        QVERIFY(speller.setLanguage(QStringLiteral("en_US")));
        QVERIFY(speller.setLanguage(QStringLiteral("en_GB")));
        QVERIFY(!speller.isCorrect(u"Vellorian"));
        QVERIFY(speller.addToDictionary(u"Vellorian"));
    }
    watchingTheEnvironment = false;
    QCOMPARE(environmentChanges.load(), 0);
    // The fixture's watch sees a change when there is one.
    qputenv("VELLORA_DTP_UNUSED", "1");
    // Still zero, because the variable was set with the watch off. The removal that follows is
    // watched and brings the count to exactly one, which shows that the zero above was not due to
    // wrappers that are never reached.
    QCOMPARE(environmentChanges.load(), 0);
    watchingTheEnvironment = true;
    qunsetenv("VELLORA_DTP_UNUSED");
    watchingTheEnvironment = false;
    QCOMPARE(environmentChanges.load(), 1);
}

// An ignored word counts as correct in each language of the same Speller, but neither reaches the
// disk nor another Speller.
void TestSpelling::ignoreAllLastsForTheRun()
{
    Speller speller;
    QVERIFY(speller.setLanguage(QStringLiteral("en_GB")));
    QVERIFY(!speller.isCorrect(u"Zorbix"));
    speller.ignoreAll(u"Zorbix");
    QVERIFY(speller.isCorrect(u"Zorbix"));
    QVERIFY(speller.setLanguage(QStringLiteral("en_US")));
    QVERIFY(speller.isCorrect(u"Zorbix"));
    // Not written to the user's word list, which Enchant may have made, empty, for the language.
    QFile list(wordList(QStringLiteral("en_GB")));
    // Passes without a file as well as with one that lacks the word.
    QVERIFY(!list.open(QIODevice::ReadOnly) || !list.readAll().contains("Zorbix"));
    // Made while the first Speller is still alive, so this also shows that ignored words are not
    // shared between the two.
    Speller next;
    QVERIFY(!next.isCorrect(u"Zorbix"));
}

void TestSpelling::noDictionary()
{
    Speller::Setup setup;
    // A tag that no installed dictionary has leaves the list of languages empty, whatever the
    // machine has installed.
    setup.onlyLanguages = QStringList{QStringLiteral("xx_XX")};
    Speller speller(setup);
    QVERIFY(!speller.isAvailable());
    QCOMPARE(speller.unavailableReason(), QStringLiteral("No spelling dictionary is installed."));
    QVERIFY(speller.languages().isEmpty());
    QVERIFY(!speller.setLanguage(QStringLiteral("en_GB")));
    // Without a dictionary a word counts as correct, so that a text is not marked from end to end.
    // The same word is misspelt in the en_GB rows above.
    QVERIFY(speller.isCorrect(u"recieve"));
    QVERIFY(speller.suggestions(u"recieve").isEmpty());
    QVERIFY(!speller.addToDictionary(u"recieve"));
    // Nothing to compare: the call just has to return when there is no dictionary.
    speller.ignoreAll(u"recieve");
}

void TestSpelling::noLibrary()
{
    Speller::Setup setup;
    // A library name that cannot be found makes the loading fail while the program runs on.
    setup.library = QStringLiteral("libvellora-no-such-enchant.so.2");
    Speller speller(setup);
    QVERIFY(!speller.isAvailable());
    // Just the beginning is compared, which leaves the rest of the message free to vary.
    QVERIFY2(
        speller.unavailableReason().startsWith(QStringLiteral("The spelling library (Enchant 2) could not be loaded")),
        qPrintable(speller.unavailableReason()));
    QVERIFY(speller.languages().isEmpty());
    QVERIFY(!speller.setLanguage(QStringLiteral("en_GB")));
    QVERIFY(speller.isCorrect(u"recieve"));
    QVERIFY(speller.suggestions(u"recieve").isEmpty());
    QVERIFY(!speller.addToDictionary(u"recieve"));
}

// The checker made with its languages alone, its dictionary loaded on another thread and taken
// into use afterwards, whatever happened meanwhile.
enum class Meanwhile { Nothing, OtherLanguageChosen, DictionaryRemoved };

void TestSpelling::dictionaryLoadedBesideItsUse_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("adopted");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("misspeltMarked");
    QTest::newRow("nothing") << Meanwhile::Nothing << "en_GB" << true << true << true;
    // The dictionary that arrives late is for en_GB, but en_US was chosen meanwhile. It is
    // refused, and the newer choice stays in use.
    QTest::newRow("another language chosen") << Meanwhile::OtherLanguageChosen << "en_US" << false << true << true;
    // Listed when the program started, uninstalled before there was a word to check.
    QTest::newRow("dictionary removed") << Meanwhile::DictionaryRemoved << "xx_YY" << true << false << false;
}

// Takes a Speller through three states: waiting for its dictionary, loading it on another thread,
// and settled after adoptDictionary(). Each row changes something between the first and the last.
void TestSpelling::dictionaryLoadedBesideItsUse()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QString, language);
    QFETCH(bool, adopted);
    QFETCH(bool, available);
    QFETCH(bool, misspeltMarked);
    // A dictionary of the test's own, where Enchant looks for the user's.
    const QString own = m_wordLists + QStringLiteral("/hunspell/xx_YY");
    Speller::Setup setup;
    setup.loadDictionary = false;
    setup.language = QStringLiteral("en_GB");
    if (meanwhile == Meanwhile::DictionaryRemoved) {
        QVERIFY(QDir().mkpath(QFileInfo(own).path()));
        // The smallest dictionary that will do: the .aff file names the encoding, and the .dic
        // file gives the number of words, 1, and then the word. Both must be there before the
        // Speller is made, or xx_YY would not be among its languages.
        for (const auto &[suffix, text] : {std::pair{".aff", "SET UTF-8\n"}, std::pair{".dic", "1\nvellum\n"}}) {
            QFile file(own + QLatin1String(suffix));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(text) > 0);
        }
        setup.language = QStringLiteral("xx_YY");
        setup.onlyLanguages = QStringList{setup.language};
    }
    Speller speller(setup);
    QCOMPARE(speller.languages().contains(setup.language), true);
    QCOMPARE(speller.language(), setup.language);
    // Available but without a dictionary is the waiting state: the language is listed, and nothing
    // has shown yet that it cannot be loaded.
    QVERIFY(speller.isAvailable());
    QVERIFY(!speller.hasDictionary());
    QCOMPARE(speller.awaitedLanguage(), std::optional<QString>(setup.language));
    // Nothing is marked until the dictionary is there.
    QVERIFY(speller.isCorrect(u"recieve"));
    QVERIFY(speller.suggestions(u"recieve").isEmpty());
    // Taken while waiting, to be compared once the loading is settled.
    const int generation = speller.generation();

    // Written by the loader thread and read here after wait(), so it needs no lock. It is declared
    // before the thread object and so outlives it.
    Speller::LoadedDictionary loaded;
    const std::unique_ptr<QThread> loader(
        QThread::create([&speller, &loaded, language = setup.language] { loaded = speller.loadDictionary(language); }));
    // Removed after the Speller has listed the language and before the thread starts, so the load
    // is certain to find nothing.
    if (meanwhile == Meanwhile::DictionaryRemoved) {
        QVERIFY(QFile::remove(own + QStringLiteral(".aff")));
        QVERIFY(QFile::remove(own + QStringLiteral(".dic")));
    }
    loader->start();
    // Runs on this thread while the loader may still be at work, so setLanguage() and
    // loadDictionary() have to get on side by side.
    if (meanwhile == Meanwhile::OtherLanguageChosen)
        QVERIFY(speller.setLanguage(QStringLiteral("en_US")));
    QVERIFY(loader->wait());
    // True for the removed dictionary too: a failed load for the awaited language is still
    // accepted, and that is how the Speller turns from waiting to unavailable.
    QCOMPARE(speller.adoptDictionary(loaded), adopted);

    QCOMPARE(speller.language(), language);
    QCOMPARE(speller.isAvailable(), available);
    QCOMPARE(speller.hasDictionary(), available);
    // The waiting is over in each row, also where the load failed or came too late.
    QVERIFY(!speller.awaitedLanguage());
    QCOMPARE(speller.isCorrect(u"recieve"), !misspeltMarked);
    QCOMPARE(speller.isCorrect(u"receive"), true);
    // Expected in each row, so that texts read while nothing was marked are read again.
    QCOMPARE(speller.generation() != generation, true);
    if (available) {
        QCOMPARE(speller.unavailableReason(), QString());
        QVERIFY(!speller.suggestions(u"recieve").isEmpty());
    } else {
        QVERIFY2(speller.unavailableReason().startsWith(QStringLiteral("The spelling dictionary for ")),
                 qPrintable(speller.unavailableReason()));
    }
    // Loading left the user's word lists as they were: none.
    if (meanwhile != Meanwhile::DictionaryRemoved)
        QVERIFY(!QFileInfo::exists(m_wordLists));
}

// A name is written in its own language, with the country in brackets when the tag has one. A tag
// that is not known comes back as it is.
void TestSpelling::readableNames_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("name");

    QTest::newRow("en_GB") << "en_GB"
                           << "English (United Kingdom)";
    QTest::newRow("en_US") << "en_US"
                           << "English (United States)";
    QTest::newRow("de_DE") << "de_DE"
                           << "Deutsch (Deutschland)";
    QTest::newRow("de_CH") << "de_CH"
                           << "Deutsch (Schweiz)";
    QTest::newRow("fr_FR") << "fr_FR" << QStringLiteral("Français (France)");
    QTest::newRow("language alone") << "de"
                                    << "Deutsch";
    QTest::newRow("unknown") << "xx_YY"
                             << "xx_YY";
}

void TestSpelling::readableNames()
{
    QFETCH(QString, tag);
    QFETCH(QString, name);
    QCOMPARE(SpellingLanguages::readableName(tag), name);
}

// The rows go down the order of choice: the exact locale, its language, English, the first
// installed, nothing.
void TestSpelling::firstLanguage_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("first");

    // The order matters: en_GB stands before en_US and is therefore the first English for nl_NL
    // and for C.
    const QStringList several{"de_DE", "en_GB", "en_US", "fr_FR"};
    // The encoding after the dot is no part of the match: en_US.UTF-8 finds en_US.
    QTest::newRow("the locale's own") << several << "en_US.UTF-8"
                                      << "en_US";
    QTest::newRow("the locale's language") << several << "de_AT"
                                           << "de_DE";
    QTest::newRow("else the first English") << several << "nl_NL"
                                            << "en_GB";
    QTest::newRow("C locale") << several << "C"
                              << "en_GB";
    QTest::newRow("else the first") << QStringList{"de_DE", "fr_FR"} << "nl_NL"
                                    << "de_DE";
    QTest::newRow("none installed") << QStringList{} << "en_GB"
                                    << "";
}

void TestSpelling::firstLanguage()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, locale);
    QFETCH(QString, first);
    QCOMPARE(SpellingLanguages::firstLanguage(installed, locale), first);
}

// The first argument stands for XDG_CONFIG_HOME, the second for the home folder. An empty answer
// means that there is no folder for the settings.
void TestSpelling::settingsFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // /x/config is taken without having to exist, unlike the home folder, which gives an empty
    // answer below when it is missing.
    QCOMPARE(SettingsFile::settingsFolder(QStringLiteral("/x/config"), home.path()),
             QStringLiteral("/x/config/vellora-dtp"));
    QCOMPARE(SettingsFile::settingsFolder(QString(), home.path()),
             home.path() + QStringLiteral("/.config/vellora-dtp"));
    // The XDG rules accept absolute paths alone, so a relative one counts as not set.
    QCOMPARE(SettingsFile::settingsFolder(QStringLiteral("relative"), home.path()),
             home.path() + QStringLiteral("/.config/vellora-dtp"));
    QCOMPARE(SettingsFile::settingsFolder(QString(), QString()), QString());
    QCOMPARE(SettingsFile::settingsFolder(QString(), QStringLiteral("/")), QString());
    QCOMPARE(SettingsFile::settingsFolder(QString(), home.path() + QStringLiteral("/missing")), QString());
}

void TestSpelling::settingsRoundTrip()
{
    QTemporaryDir config;
    const QString folder = config.path() + QStringLiteral("/vellora-dtp");
    // Reading a folder that does not exist gives the defaults and no error.
    QCOMPARE(SpellingSettings::read(folder), SpellingSettings::Settings());
    SpellingSettings::Settings settings;
    settings.checkSpelling = false;
    settings.language = QStringLiteral("en_US");
    // No value means success; a failure brings a text.
    QCOMPARE(SpellingSettings::write(folder, settings), std::nullopt);
    QCOMPARE(SpellingSettings::read(folder), settings);

    // Lines of a later version survive, and what cannot be read falls back to the defaults.
    const QByteArray text = "check-spelling=maybe\nfuture-key=1\n\n";
    const SpellingSettings::Settings read = SpellingSettings::fromText(text);
    QVERIFY(read.checkSpelling);
    // The old text is the pattern for the new one: the unreadable maybe is replaced by the value
    // in force, the unknown key and the empty line stay in place, and no line for the language is
    // added.
    QCOMPARE(SpellingSettings::toText(read, text), QByteArray("check-spelling=true\nfuture-key=1\n\n"));
    QCOMPARE(SpellingSettings::fromText(SpellingSettings::toText(read, text)), read);
}

void TestSpelling::settingsWrittenOnlyWhenAsked()
{
    QTemporaryDir config;
    const QString folder = config.path() + QStringLiteral("/deeper/vellora-dtp");
    // The result is of no interest here, just that reading makes no folder on the way.
    SpellingSettings::read(folder);
    QVERIFY(!QFileInfo::exists(config.path() + QStringLiteral("/deeper")));
}

void TestSpelling::settingsFoldersArePrivateWhateverTheUmask()
{
    QTemporaryDir config;
    const QString folder = config.path() + QStringLiteral("/config/vellora-dtp");
    // The two masks err in opposite directions. Under 0 nothing is held back from the group and
    // others. Under 0277 the owner's write bit goes too, so a folder asked for with 0700 comes out
    // as 0500. The mode therefore cannot be left to the creating call.
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        // Cleared for each mask, or the second round would find the folders of the first with
        // their mode already right.
        QDir(config.path() + QStringLiteral("/config")).removeRecursively();
        // The mask belongs to the whole process. It is put back right after the write and before
        // the first comparison, which could leave the test early.
        const mode_t old = ::umask(mask);
        const std::optional<QString> failed = SpellingSettings::write(folder, SpellingSettings::Settings());
        ::umask(old);
        QCOMPARE(failed, std::nullopt);
        for (const QString &path : {config.path() + QStringLiteral("/config"), folder}) {
            struct stat status {
            };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
            // 07777 takes in the set-id and sticky bits as well, so the mode must be 0700 and
            // nothing more.
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
        struct stat file {
        };
        QCOMPARE(::stat(QFile::encodeName(SettingsFile::settingsFile(folder)).constData(), &file), 0);
        // For the file just the bits of the group and others are checked; the owner's are left
        // open.
        QCOMPARE(file.st_mode & 077, mode_t(0));
    }
    // A folder that others may change is not written in.
    SpellingSettings::Settings changed;
    changed.checkSpelling = false;
    // This makes the mode 0703: others may write and enter, and that is enough for a refusal.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther));
    QVERIFY(SpellingSettings::write(folder, changed).has_value());
    // Nor is a link in its place.
    QDir(folder).removeRecursively();
    // The link leads to a folder of the same user, so it is the link itself that has to be refused
    // and not its target.
    QVERIFY(QFile::link(config.path(), folder));
    QVERIFY(SpellingSettings::write(folder, changed).has_value());
}

void TestSpelling::settingsRefuseAnotherUsersHome()
{
    if (::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    QTemporaryDir home;
    QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    // Root could write there without trouble, so the empty answer comes from the check of the
    // owner and not from a failed access.
    QCOMPARE(SettingsFile::settingsFolder(QString(), home.path()), QString());
    // Nor through XDG_CONFIG_HOME pointing into it.
    const QString folder = home.path() + QStringLiteral("/.config/vellora-dtp");
    // Here the folder is given outright, past settingsFolder(), so write() has to look at the
    // owner of the folders above by itself, and before it makes .config.
    QVERIFY(SpellingSettings::write(folder, SpellingSettings::Settings()).has_value());
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/.config")));
    QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), 0, 0), 0);
}

namespace {

// A checker that counts what it is asked.
struct CountingCheck {
    // In the order asked and with repeats, so its size is the number of questions and not of
    // different words.
    QStringList asked;
    // Words beginning with x are misspelt, the others correct. The function returned holds a
    // pointer to this object, which must outlive it. Another generation stands for changed
    // verdicts.
    SpellingCheck check(int generation = 0)
    {
        return SpellingCheck{[this](QStringView word) {
                                 asked.append(word.toString());
                                 return !word.startsWith(u"x");
                             },
                             generation};
    }
};

} // namespace

void TestSpelling::cacheReadsOnlyWhatChanged()
{
    CountingCheck counter;
    SpellingCache cache;
    const QString text = QStringLiteral("good xbad <b>xtag</b> fine");
    // Position and length in the text with its tags: xbad begins at 5, and xtag at 13, right
    // behind the three characters of the opening tag.
    const QList<Misspelling> expected{{5, 4}, {13, 4}};
    QCOMPARE(cache.misspellings(1, 7, text, 0, int(text.size()), counter.check()), expected);
    // good, xbad, xtag and fine; the names in the tags are not asked about.
    QCOMPARE(counter.asked.size(), 4);
    QVERIFY(cache.isKnown(1, 7, 0, 0, int(text.size())));
    // The same revision: nothing is asked again.
    QCOMPARE(cache.misspellings(1, 7, text, 0, int(text.size()), counter.check()), expected);
    QCOMPARE(counter.asked.size(), 4);
    // A new revision of the text is read again, and so is the same text when verdicts changed.
    const QString changed = QStringLiteral("good bad");
    QCOMPARE(cache.misspellings(1, 8, changed, 0, int(changed.size()), counter.check()), QList<Misspelling>());
    // Two more words for the new revision, and two more again for generation 1 although the text
    // is the same.
    QCOMPARE(counter.asked.size(), 6);
    cache.misspellings(1, 8, changed, 0, int(changed.size()), counter.check(1));
    QCOMPARE(counter.asked.size(), 8);
    // Another block has its own entry.
    QVERIFY(!cache.isKnown(2, 8, 1, 0, 1));
}

void TestSpelling::cacheReadsALongBlockByStretches()
{
    CountingCheck counter;
    BlockSpelling block;
    // Filled with 1000 words of five characters each, space included, so word i begins at 5 * i
    // and the misspelt ones at 0, 50, 100 and so on.
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += (i % 10 == 0 ? QStringLiteral("xbad ") : QStringLiteral("word "));
    // Only the stretch shown is read, with the words it cuts.
    const QList<Misspelling> first = block.misspellings(1, text, 52, 98, counter.check());
    QCOMPARE(first, (QList<Misspelling>{{50, 4}}));
    // The stretch from 52 to 98 cuts the words at 50 and at 95. Both are read whole, which makes
    // the ten words 10 to 19.
    QCOMPARE(counter.asked.size(), 10);
    // Scrolling on extends what is known; going back over it asks nothing new.
    block.misspellings(1, text, 98, 160, counter.check());
    const qsizetype afterScroll = counter.asked.size();
    // The misspelling at 50 ends at 54, before the 60 asked for, and is left out although it is
    // known.
    QCOMPARE(block.misspellings(1, text, 60, 160, counter.check()), (QList<Misspelling>{{100, 4}, {150, 4}}));
    QCOMPARE(counter.asked.size(), afterScroll);
    // The two stretches read one after the other count as one, while the text before 52 was never
    // asked for and stays unknown.
    QVERIFY(block.isKnown(1, 0, 52, 160));
    QVERIFY(!block.isKnown(1, 0, 0, 160));
}

// Fills the cache to its limit of four, uses key 0 again and adds key 9. Key 1 is then the one
// unused for longest and has to go, while key 0 stays though it was the first to come in.
void TestSpelling::cacheDropsTheLeastUsed()
{
    CountingCheck counter;
    SpellingCache cache(4);
    for (quintptr key = 0; key < 4; ++key)
        cache.misspellings(key, 1, u"xa xb", 0, 5, counter.check());
    cache.misspellings(0, 1, u"xa xb", 0, 5, counter.check());
    cache.misspellings(9, 1, u"xa xb", 0, 5, counter.check());
    // Not exactly four: the cache may drop more than one entry to make room.
    QVERIFY(cache.size() <= 4);
    QVERIFY(cache.isKnown(0, 1, 0, 0, 5));
    QVERIFY(cache.isKnown(9, 1, 0, 0, 5));
    QVERIFY(!cache.isKnown(1, 1, 0, 0, 5));
}

// A main function with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSpelling)
#include "tst_spelling.moc"
