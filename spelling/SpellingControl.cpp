// SPDX-License-Identifier: MIT
#include "SpellingControl.h"

#include "Speller.h"
#include "SpellingSettings.h"

#include <utility>

SpellingControl::SpellingControl(EditBuffer *textArea, const MenuItems &items, const QString &settingsFolder,
                                 QObject *parent)
    : QObject(parent), m_settingsFolder(settingsFolder), m_checking(textArea),
      m_menu(textArea, m_checking, items, settingsFolder)
{
    connect(&m_checking, &OnTheFlyChecking::firstPaintShown, this, [this] { start(); });
    connect(&m_checking, &OnTheFlyChecking::message, this, &SpellingControl::message);
    connect(&m_checking, &OnTheFlyChecking::messageWithdrawn, this, &SpellingControl::messageWithdrawn);
    connect(&m_menu, &SpellingMenu::message, this, &SpellingControl::message);
}

SpellingControl::~SpellingControl() = default;

void SpellingControl::start(std::unique_ptr<Speller> speller)
{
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
