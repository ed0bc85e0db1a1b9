// SPDX-License-Identifier: MIT
// The program's reading of its command line. Qt takes the options it knows (-reverse, -style …)
// out of the arguments wherever they stand; "--" ends the options, so that Qt never sees what
// follows it and a file whose name begins with '-' can still be named.
#pragma once

#include <QStringList>

namespace CommandLine {

// How many of the arguments Qt may read: those before the first "--" (counting the program's name).
int optionsEnd(int argc, const char *const *argv);

// The program's name and the file arguments: what Qt left of the arguments before "--", then
// every argument after it, as it stands. The start-up file is the first of the file arguments.
QStringList startupArguments(const QStringList &leftByQt, int argc, const char *const *argv);

} // namespace CommandLine
