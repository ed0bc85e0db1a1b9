// SPDX-License-Identifier: MIT
#include "ViewSettings.h"

#include "SpellingSettings.h"
#include "TextZoom.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace ViewSettings {

namespace {

constexpr qint64 LargestFile = 64 * 1024;

std::optional<bool> parseBool(QStringView value)
{
    if (value == u"true" || value == u"on" || value == u"1")
        return true;
    if (value == u"false" || value == u"off" || value == u"0")
        return false;
    return std::nullopt;
}

QByteArray boolText(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace

QByteArray toText(const Settings &settings)
{
    QByteArray text;
    for (const QString &line : settings.otherLines)
        text += line.toUtf8() + '\n';
    text += "line-numbers=" + boolText(settings.lineNumbers) + '\n';
    text += "highlight-current-line=" + boolText(settings.highlightCurrentLine) + '\n';
    text += "word-wrap=" + boolText(settings.wordWrap) + '\n';
    if (settings.textSize)
        text += "text-size=" + QByteArray::number(*settings.textSize) + '\n';
    return text;
}

Settings fromText(const QByteArray &text)
{
    Settings settings;
    const QString whole = QString::fromUtf8(text);
    for (const QStringView line : QStringView(whole).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringView trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        const QStringView key = equals < 0 ? trimmed : trimmed.left(equals).trimmed();
        const QStringView value = equals < 0 ? QStringView() : trimmed.sliced(equals + 1).trimmed();
        bool *const flag = key == u"line-numbers"             ? &settings.lineNumbers
                           : key == u"highlight-current-line" ? &settings.highlightCurrentLine
                           : key == u"word-wrap"              ? &settings.wordWrap
                                                              : nullptr;
        if (flag) {
            *flag = parseBool(value).value_or(*flag);
        } else if (key == u"text-size") {
            bool isNumber = false;
            const double size = value.toDouble(&isNumber);
            if (isNumber && std::isfinite(size))
                settings.textSize = TextZoom::bounded(size);
        } else if (!trimmed.isEmpty()) {
            settings.otherLines.append(trimmed.toString());
        }
    }
    return settings;
}

Settings read(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QFile file(SpellingSettings::settingsFile(folder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestFile)
        return {};
    return fromText(file.read(LargestFile));
}

std::optional<QString> write(const QString &folder, const Settings &settings)
{
    return SpellingSettings::writeFile(folder, QFileInfo(SpellingSettings::settingsFile(folder)).fileName(),
                                       toText(settings));
}

} // namespace ViewSettings
