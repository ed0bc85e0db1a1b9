// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <cstring>

namespace CommandLine {

int optionsEnd(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    }
    return argc;
}

QStringList startupArguments(const QStringList &leftByQt, int argc, const char *const *argv)
{
    QStringList arguments = leftByQt;
    // Decoded as Qt decodes the arguments it hands back.
    for (int i = optionsEnd(argc, argv) + 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace CommandLine
