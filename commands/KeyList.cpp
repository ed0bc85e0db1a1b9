// SPDX-License-Identifier: MIT
#include "KeyList.h"

#include "MenuTable.h"

#include <QStringList>

namespace KeyList {

namespace {

QString withoutAccessKey(const char *caption)
{
    QString text = QString::fromUtf8(caption);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

} // namespace

QList<Row> rows()
{
    QList<Row> list;
    QStringList path; // the captions of the menus above the entry
    for (const MenuTable::Entry &entry : MenuTable::entries()) {
        path.resize(entry.depth);
        const QString caption = withoutAccessKey(entry.caption);
        if (entry.kind == MenuTable::Kind::Menu) {
            path.append(caption);
            continue;
        }
        if (entry.kind != MenuTable::Kind::Item)
            continue;
        // A chord that an earlier entry bears already never reaches this one.
        if (entry.chord != 0 && MenuTable::findChord(entry.chord) != &entry)
            continue;
        QString keys;
        if (entry.chord != 0)
            keys = MenuTable::chordText(entry.chord);
        else if (entry.shownKey != QKeySequence::UnknownKey)
            keys = QKeySequence(entry.shownKey).toString(QKeySequence::NativeText);
        if (keys.isEmpty())
            continue;
        // The reserved chords are used up and do nothing: their captions say nothing either.
        const QString command = entry.command == MenuTable::Command::None
                                    ? QStringLiteral("Reserved: does nothing")
                                    : (path + QStringList{caption}).join(QStringLiteral(" > "));
        list.append({keys, command});
    }
    return list;
}

bool matches(const Row &row, QStringView search)
{
    for (const QStringView word : search.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!row.keys.contains(word, Qt::CaseInsensitive) && !row.command.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace KeyList
