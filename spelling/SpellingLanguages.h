// SPDX-License-Identifier: MIT
// The spelling dictionaries' languages as the user sees them, and the one to start with.
#pragma once

#include <QString>
#include <QStringList>

namespace SpellingLanguages {

// A dictionary's language ("en_GB", "de_DE", "pt") by the names its own speakers give it, as the
// desktop lists languages: "English (United Kingdom)", "Deutsch (Deutschland)", "Português"; a tag
// that names no known language is shown as it is.
QString readableName(const QString &tag);

// The language to check in before the user chose one: the locale's own ("en_GB" for en_GB.UTF-8)
// when it is installed, else another dictionary of the locale's language, else the first English
// one, else the first installed; empty when none is installed.
QString firstLanguage(const QStringList &installed, const QString &localeName);

} // namespace SpellingLanguages
