// SPDX-License-Identifier: MIT
#include "SpellingControl.h"

#include "EditBuffer.h"
#include "EditStream.h"
#include "SpellingSettings.h"

#include <QTextDocument>
#include <QThread>

#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Below the window's threads, which the author waits for.
void lowerThisThreadsPriority()
{
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
}

} // namespace

SpellingControl::SpellingControl(EditBuffer *textArea, const MenuItems &items, const QString &settingsFolder,
                                 QObject *parent)
    : QObject(parent), m_settingsFolder(settingsFolder), m_textArea(textArea), m_checking(textArea),
      m_menu(textArea, m_checking, items, settingsFolder)
{
    connect(&m_checking, &OnTheFlyChecking::firstPaintShown, this, &SpellingControl::startInBackground);
    connect(&m_checking, &OnTheFlyChecking::message, this, &SpellingControl::message);
    connect(&m_checking, &OnTheFlyChecking::messageWithdrawn, this, &SpellingControl::messageWithdrawn);
    connect(&m_menu, &SpellingMenu::message, this, &SpellingControl::message);
}

// Both threads write into members of this object, and the second also works on m_speller, so each
// must have ended before any member is destroyed.
SpellingControl::~SpellingControl()
{
    if (m_loader)
        m_loader->wait();
    if (m_dictionaryLoader) {
        m_dictionaryLoader->wait();
        // Freed with the checker, or now.
        m_speller->adoptDictionary(std::exchange(m_loadedDictionary, {}));
    }
}

void SpellingControl::startAfterFirstPaint()
{
    m_checking.waitForFirstPaint();
}

void SpellingControl::startInBackground()
{
    if (isStarted() || m_loader)
        return;
    // The thread gets its own copy and leaves the member alone.
    const QString settingsFolder = m_settingsFolder;
    m_loader.reset(QThread::create([this, settingsFolder] {
        lowerThisThreadsPriority();
        Speller::Setup setup;
        // Only the list of languages is read here; the dictionary follows in loadDictionary(),
        // once there is text or a search needs it.
        setup.loadDictionary = false;
        if (!settingsFolder.isEmpty())
            setup.language = SpellingSettings::read(settingsFolder).language;
        // Handed over through m_loaded, which start() reads only after wait().
        m_loaded = std::make_unique<Speller>(setup);
    }));
    // Queued, so that the checker is taken into use from this object's event loop and not on the
    // thread that has just finished.
    connect(m_loader.get(), &QThread::finished, this, &SpellingControl::startWithLoadedSpeller, Qt::QueuedConnection);
    m_loader->start();
}

void SpellingControl::startWithLoadedSpeller()
{
    // start() may have taken it already.
    if (!m_loader || !m_loader->isFinished())
        return;
    start();
}

void SpellingControl::start(std::unique_ptr<Speller> speller)
{
    // A call that comes while the loader still runs blocks here until it ends. A checker passed in
    // takes precedence over the loaded one, which is then discarded.
    if (m_loader) {
        m_loader->wait();
        m_loader.reset();
        if (!speller)
            speller = std::move(m_loaded);
        m_loaded.reset();
    }
    if (isStarted())
        return;
    // With neither a passed nor a loaded checker, one is made here, and its default setup loads
    // the dictionary at once on this thread.
    m_speller = speller ? std::move(speller) : std::make_unique<Speller>();
    const SpellingSettings::Settings settings =
        m_settingsFolder.isEmpty() ? SpellingSettings::Settings() : SpellingSettings::read(m_settingsFolder);
    // The settings are read again, as they may have changed since the loader read them. For the
    // language already awaited setLanguage() returns without loading; another one is loaded right
    // here, and nothing is awaited any more.
    if (!settings.language.isEmpty() && m_speller->languages().contains(settings.language))
        m_speller->setLanguage(settings.language);
    m_checking.start(*m_speller, settings.checkSpelling);
    m_menu.start(*m_speller);
    if (!m_speller->isAvailable())
        emit message(m_speller->unavailableReason());
    if (!m_speller->awaitedLanguage())
        return;
    // An empty text has no word to check until the author writes one, or opens a file.
    if (!m_textArea->document()->isEmpty())
        loadDictionary();
    else
        m_firstEdit = connect(m_textArea->editStream(), &EditStream::changed, this, [this] {
            if (!m_textArea->document()->isEmpty())
                loadDictionary();
        });
}

void SpellingControl::loadDictionary()
{
    // Ends the wait for the first text, whichever caller came first: start(), an edit or a search.
    disconnect(m_firstEdit);
    const std::optional<QString> language = m_speller ? m_speller->awaitedLanguage() : std::nullopt;
    if (!language || m_dictionaryLoader)
        return;
    // The checker stays in use here meanwhile, so the thread calls only the const loadDictionary()
    // and gets the language by value, as the author may choose another one.
    const Speller *const speller = m_speller.get();
    m_dictionaryLoader.reset(QThread::create([this, speller, language = *language] {
        lowerThisThreadsPriority();
        m_loadedDictionary = speller->loadDictionary(language);
    }));
    connect(m_dictionaryLoader.get(), &QThread::finished, this, &SpellingControl::useLoadedDictionary,
            Qt::QueuedConnection);
    m_dictionaryLoader->start();
}

void SpellingControl::useLoadedDictionary()
{
    if (!m_dictionaryLoader || !m_dictionaryLoader->isFinished())
        return;
    // isFinished() can hold shortly before the thread has quite ended, and a QThread must not be
    // destroyed while it runs.
    m_dictionaryLoader->wait();
    m_dictionaryLoader.reset();
    // The exchange empties the member, so the same dictionary cannot be adopted or freed a second
    // time. False means that another language was chosen meanwhile, and nothing on the screen
    // changes.
    if (m_speller->adoptDictionary(std::exchange(m_loadedDictionary, {}))) {
        // The words on the screen are underlined without another key or paint.
        m_checking.checkAgain();
        m_menu.checkerChanged();
        if (!m_speller->isAvailable())
            emit message(m_speller->unavailableReason());
    }
    disconnect(m_searchEnd);
    // Taken out before the search starts. By now no language is awaited, even when loading failed,
    // so the call goes straight on to m_checking instead of waiting again.
    if (const std::optional<bool> forward = std::exchange(m_searchAwaitingDictionary, std::nullopt))
        goToMisspelling(*forward);
}

void SpellingControl::goToMisspelling(bool forward)
{
    if (m_speller && m_speller->awaitedLanguage()) {
        // Until the dictionary is there every word counts as correct, and a search would find
        // nothing. Only the direction is remembered, so of several key presses the last one
        // counts.
        m_searchAwaitingDictionary = forward;
        // As a search under way, the author going elsewhere meanwhile ends it.
        disconnect(m_searchEnd);
        m_searchEnd = connect(m_textArea, &EditBuffer::cursorPositionChanged, this, [this] {
            m_searchAwaitingDictionary.reset();
            disconnect(m_searchEnd);
        });
        // Does nothing when the dictionary is already being loaded; useLoadedDictionary() then
        // takes up the search.
        loadDictionary();
        return;
    }
    m_checking.goToMisspelling(forward);
}
