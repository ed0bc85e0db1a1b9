// SPDX-License-Identifier: MIT
#include "ViewSettings.h"

#include "SettingsFile.h"
#include "TextZoom.h"

#include <cmath>

namespace ViewSettings {

namespace {

// Reader and writer share these keys; after renaming one, a value already saved under the old name
// would go unread.
const QString LineNumbersKey = QStringLiteral("line-numbers");
const QString HighlightKey = QStringLiteral("highlight-current-line");
const QString WordWrapKey = QStringLiteral("word-wrap");
const QString TextSizeKey = QStringLiteral("text-size");

Settings fromContents(const SettingsFile::Contents &contents)
{
    // Starts from the struct's defaults, so that a flag for which the contents give no value keeps
    // its default.
    Settings settings;
    settings.lineNumbers = contents.flag(LineNumbersKey).value_or(settings.lineNumbers);
    settings.highlightCurrentLine = contents.flag(HighlightKey).value_or(settings.highlightCurrentLine);
    settings.wordWrap = contents.flag(WordWrapKey).value_or(settings.wordWrap);
    // The last valid value wins: "abc" after a usable number leaves that number's size in place,
    // and with no usable value the size stays unset.
    for (const QString &value : contents.values(TextSizeKey)) {
        bool isNumber = false;
        const double size = value.toDouble(&isNumber);
        if (isNumber && std::isfinite(size))
            settings.textSize = TextZoom::bounded(size);
    }
    return settings;
}

// The choices are written all together, after the other parts' lines.
QList<SettingsFile::Change> changesFor(const Settings &settings)
{
    QList<SettingsFile::Change> changes = SettingsFile::flagChange(LineNumbersKey, settings.lineNumbers);
    changes += SettingsFile::flagChange(HighlightKey, settings.highlightCurrentLine);
    changes += SettingsFile::flagChange(WordWrapKey, settings.wordWrap);
    // An unset size still goes in, as a key without a value. QString::number() keeps six
    // significant digits, so 10.1234567 is stored as 10.1235.
    changes.append(
        {TextSizeKey, settings.textSize ? std::optional(QString::number(*settings.textSize)) : std::nullopt});
    return changes;
}

} // namespace

QByteArray toText(const Settings &settings, const QByteArray &text)
{
    return SettingsFile::withChanges(text, changesFor(settings));
}

Settings fromText(const QByteArray &text)
{
    return fromContents(SettingsFile::Contents(text));
}

Settings read(const QString &folder)
{
    return fromContents(SettingsFile::read(folder));
}

std::optional<QString> write(const QString &folder, const Settings &settings)
{
    // Nothing is compared here; update() is what skips a write that would change nothing.
    return SettingsFile::write(folder, changesFor(settings));
}

} // namespace ViewSettings
