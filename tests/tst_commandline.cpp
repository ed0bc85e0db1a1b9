// SPDX-License-Identifier: MIT
// The command line as the program reads it: "--" ends the options that Qt would take for its own,
// and a file whose name begins with '-' can be named after it.
#include "CommandLine.h"

#include <QTest>

#include <vector>

// Checks how the arguments are split at the first "--": optionsEnd gives the number of leading
// arguments that Qt may read, and startupArguments joins what Qt left of those with everything
// after the "--". The rows supply Qt's part themselves in leftByQt, so both functions are tested
// without Qt parsing anything.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void startupArguments_data();
    void startupArguments();
};

void tst_CommandLine::startupArguments_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<int>("seenByQt");
    QTest::addColumn<QStringList>("leftByQt"); // what Qt hands back of the first seenByQt
    QTest::addColumn<QStringList>("expected");

    const QString program = QStringLiteral("vellora-dtp");
    // The program name counts as an argument, so the number is 1 even when no file is given.
    QTest::newRow("no file") << QStringList{program} << 1 << QStringList{program} << QStringList{program};
    QTest::newRow("a file") << QStringList{program, "a.txt"} << 2 << QStringList{program, "a.txt"}
                            << QStringList{program, "a.txt"};
    QTest::newRow("Qt's option before a file")
        << QStringList{program, "-reverse", "a.txt"} << 3 << QStringList{program, "a.txt"}
        << QStringList{program, "a.txt"};
    QTest::newRow("a file named like Qt's option after --")
        << QStringList{program, "--", "-reverse"} << 1 << QStringList{program} << QStringList{program, "-reverse"};
    QTest::newRow("a file named --") << QStringList{program, "--", "--"} << 1 << QStringList{program}
                                     << QStringList{program, "--"};
    // The first "--" is at index 2, so Qt sees two arguments and removes "-reverse". The second
    // "--" is kept as a file name.
    QTest::newRow("only the first -- ends the options")
        << QStringList{program, "-reverse", "--", "a.txt", "--", "b.txt"} << 2 << QStringList{program}
        << QStringList{program, "a.txt", "--", "b.txt"};
    QTest::newRow("-- at the end") << QStringList{program, "--"} << 1 << QStringList{program}
                                   << QStringList{program};
}

void tst_CommandLine::startupArguments()
{
    QFETCH(QStringList, argv);
    QFETCH(int, seenByQt);
    QFETCH(QStringList, leftByQt);
    QFETCH(QStringList, expected);

    // Owns the encoded arguments. It has to outlive the pointers taken from it below.
    std::vector<QByteArray> bytes;
    for (const QString &argument : argv)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<const char *> pointers;
    for (const QByteArray &argument : bytes)
        pointers.push_back(argument.constData());
    // Unlike the argv of main, this array has no null pointer at its end, so the functions must go
    // by argc.
    const int argc = int(pointers.size());

    QCOMPARE(CommandLine::optionsEnd(argc, pointers.data()), seenByQt);
    QCOMPARE(CommandLine::startupArguments(leftByQt, argc, pointers.data()), expected);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
