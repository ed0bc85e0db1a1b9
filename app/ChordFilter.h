// SPDX-License-Identifier: MIT
// The program-wide chord dispatch: every key press in any window of the program is looked up in
// the menu table before the focused control sees it; a match runs its command and uses the key up.
#pragma once

#include <QObject>

class ChordFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
