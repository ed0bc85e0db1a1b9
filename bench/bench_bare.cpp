// SPDX-License-Identifier: MIT
// The baseline for compare_editors.sh: a bare text area that is given the decoded article with one
// setPlainText and then shown maximised, as the program's own window is shown. It does nothing
// else: no font, no wrapping mode, no loading in parts. Without a file it shows an empty one, the
// floor for a start-up.
//
//   bench_bare [FILE]
#include "../tests/TestFiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: bench_bare [FILE]\n");
        return 2;
    }
    QPlainTextEdit edit;
    if (argc == 2) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        edit.setWindowTitle(QFileInfo(file).fileName());
        const TestFiles::LoadResult loaded = TestFiles::loadArticleFile(file);
        if (loaded.error) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.error->message));
            return 1;
        }
        edit.setPlainText(loaded.text);
    }
    edit.showMaximized();
    return QApplication::exec();
}
