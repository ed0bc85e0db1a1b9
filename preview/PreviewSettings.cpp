// SPDX-License-Identifier: MIT
#include "PreviewSettings.h"

namespace Preview {

namespace {

const QString ShownKey = QStringLiteral("preview-shown");
const QString WidthKey = QStringLiteral("preview-width");
// Wider than any screen: a width beyond it is a damaged file, not the author's choice.
constexpr int WidestPane = 100000;

// The value of the line when it sets the key, else null.
QStringView valueOf(QStringView line, const QString &key)
{
    const QStringView trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0 || trimmed.left(equals).trimmed() != key)
        return {};
    return trimmed.sliced(equals + 1).trimmed();
}

bool setsKey(const QString &line)
{
    return !valueOf(line, ShownKey).isNull() || !valueOf(line, WidthKey).isNull();
}

} // namespace

PaneSettings paneSettings(const QStringList &lines)
{
    PaneSettings settings;
    for (const QString &line : lines) {
        if (const QStringView shown = valueOf(line, ShownKey); !shown.isNull()) {
            if (shown == u"true")
                settings.shown = true;
            else if (shown == u"false")
                settings.shown = false;
        } else if (const QStringView width = valueOf(line, WidthKey); !width.isNull()) {
            bool ok = false;
            const int value = width.toInt(&ok);
            if (ok && value > 0 && value <= WidestPane)
                settings.width = value;
        }
    }
    return settings;
}

QStringList withPaneSettings(const QStringList &lines, const PaneSettings &settings)
{
    QStringList result;
    for (const QString &line : lines) {
        if (!setsKey(line))
            result.append(line);
    }
    result.append(ShownKey + QLatin1Char('=') + (settings.shown ? QStringLiteral("true") : QStringLiteral("false")));
    if (settings.width > 0)
        result.append(WidthKey + QLatin1Char('=') + QString::number(settings.width));
    return result;
}

} // namespace Preview
