// SPDX-License-Identifier: MIT
#include "PreviewSettings.h"

namespace Preview {

namespace {

const QString ShownKey = QStringLiteral("preview-shown");
const QString WidthKey = QStringLiteral("preview-width");
// Wider than any screen: a width beyond it is a damaged file, not the author's choice.
constexpr int WidestPane = 100000;

} // namespace

PaneSettings paneSettings(const SettingsFile::Contents &contents)
{
    // Starts from the defaults, so a key that is absent or never readable keeps its default.
    PaneSettings settings;
    settings.shown = contents.flag(ShownKey).value_or(settings.shown);
    // A later usable line wins, and an unusable one changes nothing: the values 500, then abc,
    // then -3 give 500.
    for (const QString &width : contents.values(WidthKey)) {
        bool ok = false;
        const int value = width.toInt(&ok);
        if (ok && value > 0 && value <= WidestPane)
            settings.width = value;
    }
    return settings;
}

QList<SettingsFile::Change> paneChanges(const PaneSettings &settings)
{
    QList<SettingsFile::Change> changes = SettingsFile::flagChange(ShownKey, settings.shown);
    // A change without a value makes withChanges() drop the key's lines and write none, so a width
    // of 0 is kept by its absence and reads back as 0.
    changes.append({WidthKey, settings.width > 0 ? std::optional(QString::number(settings.width)) : std::nullopt});
    return changes;
}

QByteArray withPaneSettings(const QByteArray &text, const PaneSettings &settings)
{
    return SettingsFile::withChanges(text, paneChanges(settings));
}

} // namespace Preview
