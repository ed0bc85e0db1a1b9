// SPDX-License-Identifier: MIT
#include "SpellingControl.h"

#include "Speller.h"
#include "SpellingSettings.h"

#include <QThread>

#include <utility>

#include <sys/resource.h>
#include <unistd.h>

SpellingControl::SpellingControl(EditBuffer *textArea, const MenuItems &items, const QString &settingsFolder,
                                 QObject *parent)
    : QObject(parent), m_settingsFolder(settingsFolder), m_checking(textArea),
      m_menu(textArea, m_checking, items, settingsFolder)
{
    connect(&m_checking, &OnTheFlyChecking::firstPaintShown, this, [this] {
        m_painted = true;
        // A checker still being made starts once it is there.
        if (!m_loader || m_loader->isFinished())
            start();
    });
    connect(&m_checking, &OnTheFlyChecking::message, this, &SpellingControl::message);
    connect(&m_checking, &OnTheFlyChecking::messageWithdrawn, this, &SpellingControl::messageWithdrawn);
    connect(&m_menu, &SpellingMenu::message, this, &SpellingControl::message);
}

SpellingControl::~SpellingControl()
{
    if (m_loader)
        m_loader->wait();
}

void SpellingControl::startAfterFirstPaint()
{
    startInBackground();
    m_checking.waitForFirstPaint();
}

void SpellingControl::startInBackground()
{
    if (isStarted() || m_loader)
        return;
    const QString settingsFolder = m_settingsFolder;
    m_loader.reset(QThread::create([this, settingsFolder] {
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
        auto speller = std::make_unique<Speller>();
        // The kept language's dictionary too, so that start() need not load another.
        const QString language = settingsFolder.isEmpty() ? QString() : SpellingSettings::read(settingsFolder).language;
        if (!language.isEmpty() && speller->languages().contains(language))
            speller->setLanguage(language);
        m_loaded = std::move(speller);
    }));
    connect(m_loader.get(), &QThread::finished, this, &SpellingControl::startWithLoadedSpeller, Qt::QueuedConnection);
    m_loader->start();
}

void SpellingControl::startWithLoadedSpeller()
{
    // Once both the first paint and the checker are there; start() may have taken it already.
    if (!m_painted || !m_loader || !m_loader->isFinished())
        return;
    start();
}

void SpellingControl::start(std::unique_ptr<Speller> speller)
{
    if (m_loader) {
        m_loader->wait();
        m_loader.reset();
        if (!speller)
            speller = std::move(m_loaded);
        m_loaded.reset();
    }
    if (isStarted())
        return;
    m_speller = speller ? std::move(speller) : std::make_unique<Speller>();
    const SpellingSettings::Settings settings =
        m_settingsFolder.isEmpty() ? SpellingSettings::Settings() : SpellingSettings::read(m_settingsFolder);
    if (!settings.language.isEmpty() && m_speller->languages().contains(settings.language))
        m_speller->setLanguage(settings.language);
    m_checking.start(*m_speller, settings.checkSpelling);
    m_menu.start(*m_speller);
    if (!m_speller->isAvailable())
        emit message(m_speller->unavailableReason());
}
