// SPDX-License-Identifier: MIT
#include "SpellingLanguages.h"

#include <QLocale>

#include <algorithm>

namespace SpellingLanguages {

namespace {

// "en_GB.UTF-8", "en-GB" and "en_GB@euro" all name en_GB.
QString plainTag(QString name)
{
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    // Read at start-up, where a regular expression would cost its library's first use.
    const auto cut = std::find_if(name.cbegin(), name.cend(),
                                  [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('@'); });
    return name.left(cut - name.cbegin());
}

QString languageOf(const QString &tag)
{
    return tag.section(QLatin1Char('_'), 0, 0).toLower();
}

} // namespace

QString readableName(const QString &tag)
{
    const QString plain = plainTag(tag);
    const QLocale locale(plain);
    // QLocale falls back to the C locale for what it does not know; "C" as a tag is no language.
    if (locale.language() == QLocale::C || languageOf(plain) != languageOf(locale.name()))
        return tag;
    // The language as its speakers name it, without a country's variant ("British English",
    // "Schweizer Hochdeutsch"), which the country after it already says. English has no variant-free
    // native name in the locale data: its default is "American English".
    QString language = locale.language() == QLocale::English ? QStringLiteral("English")
                                                             : QLocale(locale.language()).nativeLanguageName();
    if (language.isEmpty())
        language = QLocale::languageToString(locale.language());
    if (!language.isEmpty())
        language[0] = language[0].toUpper();
    if (!plain.contains(QLatin1Char('_')))
        return language;
    const QString territory = locale.nativeTerritoryName();
    return territory.isEmpty() ? language : QStringLiteral("%1 (%2)").arg(language, territory);
}

QString firstLanguage(const QStringList &installed, const QString &localeName)
{
    if (installed.isEmpty())
        return {};
    const QString wanted = plainTag(localeName);
    if (installed.contains(wanted))
        return wanted;
    const QString wantedLanguage = languageOf(wanted);
    const auto sameLanguage = [](const QString &language) {
        return [language](const QString &tag) { return languageOf(tag) == language; };
    };
    auto found = std::find_if(installed.begin(), installed.end(), sameLanguage(wantedLanguage));
    if (found == installed.end())
        found = std::find_if(installed.begin(), installed.end(), sameLanguage(QStringLiteral("en")));
    return found != installed.end() ? *found : installed.front();
}

} // namespace SpellingLanguages
