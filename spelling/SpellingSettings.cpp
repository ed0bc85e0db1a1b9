// SPDX-License-Identifier: MIT
#include "SpellingSettings.h"

#include "SettingsFile.h"

namespace SpellingSettings {

namespace {

// Translates the two spelling choices to and from keys of the settings file. Reading goes through
// fromContents() and writing through changesFor(), whether the source is a folder or a text, so
// both follow the same rules.
const QString CheckSpellingKey = QStringLiteral("check-spelling");
const QString LanguageKey = QStringLiteral("spelling-language");

Settings fromContents(const SettingsFile::Contents &contents)
{
    Settings settings;
    // Without a flag in the contents the struct's own default stays, which is on.
    settings.checkSpelling = contents.flag(CheckSpellingKey).value_or(settings.checkSpelling);
    settings.language = contents.value(LanguageKey).value_or(QString());
    return settings;
}

// The choices lead the file, as they always have.
constexpr SettingsFile::Place ChoicesPlace = SettingsFile::Place::Start;

QList<SettingsFile::Change> changesFor(const Settings &settings)
{
    QList<SettingsFile::Change> changes = SettingsFile::flagChange(CheckSpellingKey, settings.checkSpelling);
    // An empty language is handed over as no value, not as an empty text; fromContents() turns a
    // missing value back into an empty language.
    changes.append({LanguageKey, settings.language.isEmpty() ? std::nullopt : std::optional(settings.language)});
    return changes;
}

} // namespace

Settings read(const QString &folder)
{
    return fromContents(SettingsFile::read(folder));
}

std::optional<QString> write(const QString &folder, const Settings &settings)
{
    return SettingsFile::write(folder, changesFor(settings), ChoicesPlace);
}

Settings fromText(const QByteArray &text)
{
    return fromContents(SettingsFile::Contents(text));
}

QByteArray toText(const Settings &settings, const QByteArray &text)
{
    return SettingsFile::withChanges(text, changesFor(settings), ChoicesPlace);
}

} // namespace SpellingSettings
