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
    QString decoded;
    for (const SpellingSettings::Line &line : SpellingSettings::linesOf(text, decoded)) {
        bool *const flag = line.key == u"line-numbers"             ? &settings.lineNumbers
                           : line.key == u"highlight-current-line" ? &settings.highlightCurrentLine
                           : line.key == u"word-wrap"              ? &settings.wordWrap
                                                                   : nullptr;
        if (flag) {
            *flag = SpellingSettings::boolValue(line.value).value_or(*flag);
        } else if (line.key == u"text-size") {
            bool isNumber = false;
            const double size = line.value.toDouble(&isNumber);
            if (isNumber && std::isfinite(size))
                settings.textSize = TextZoom::bounded(size);
        } else {
            settings.otherLines.append(line.text.toString());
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
