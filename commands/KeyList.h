// SPDX-License-Identifier: MIT
// Help > Keys and Commands' list: every chord of the menu table with the command it runs, and the
// keys that the menu shows for the text area's own commands, in menu order. Drawn from the table
// alone, so that it can never disagree with the keys. No widgets.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace KeyList {

struct Row {
    QString keys;    // as the menu shows them: "Ctrl+B", "Shift+F3"
    QString command; // the menu path that runs it, "Insert > Font Style > Bold", or what it does
};

QList<Row> rows();

// Whether the row holds every word of the search, in its keys or its command, in any case; an
// empty search matches every row.
bool matches(const Row &row, QStringView search);

} // namespace KeyList
