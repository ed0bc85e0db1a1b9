// SPDX-License-Identifier: MIT
// What the check says in words: the status bar's count, a problem's kind, the tooltip over a
// problem and the messages of the moves from problem to problem. Plain functions of values.
#pragma once

#include "ArticleStructure.h"

#include <QList>
#include <QString>

namespace CheckTexts {

// "2 errors, 3 warnings", "1 error", "4 warnings"; empty when there are none.
QString countText(int errors, int warnings);
// "Error" or "Warning".
QString kindText(Structure::Severity severity);
// The messages of the problems at one place, one a line, each after its kind.
QString toolTipText(const QList<Structure::Problem> &problems);
// What the status bar says after a move to a problem: its message, and that the move went round
// the article's end when it did.
QString movedText(const Structure::Problem &problem, bool wentRound, bool forward);
// After a move when there is no problem, and while the first reading is under way.
QString noProblemsText();
QString checkingText();
// After Go to Matching Tag on no pair tag, or on one with no partner.
QString noPairTagText();
QString noPartnerText();

// The problems of a line that the column stands in (from the tag's first character to just after
// its last).
QList<Structure::Problem> problemsAt(const QList<Structure::Problem> &lineProblems, int column);

} // namespace CheckTexts
