// SPDX-License-Identifier: MIT
// How the numbers that the program tells of the text read (places, and counts of words and
// matches): thousands set apart by commas, the same on every desktop.
#pragma once

#include <QLocale>
#include <QString>

inline QString withThousands(qint64 number)
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(number);
}
