// SPDX-License-Identifier: MIT
// How long the direct markup commands take on a large document: a 10 MB, 150,000-line article,
// Bold on a word at its end, at its start and on a 1 MB selection, and Line Break at the caret.
// Each command runs through the real main window; the figure is the median over the runs, and the
// window is repainted between runs so that layout work is counted.
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString makeArticle(int lines, int bytes)
{
    static const char *const words[] = {"magazine", "<b>", "</b>", "article", "the", "viewer", "<br>",
                                        "caf\xc3\xa9", "table", "<link article=news2>", "</link>", "a"};
    QString text;
    text.reserve(bytes + 200);
    quint32 seed = 12345;
    const int perLine = bytes / lines;
    for (int line = 0; line < lines; ++line) {
        const int start = int(text.size());
        while (int(text.size()) - start < perLine - 2) {
            seed = seed * 1103515245u + 12345u;
            text += QString::fromUtf8(words[(seed >> 16) % (sizeof words / sizeof *words)]);
            text += QLatin1Char(' ');
        }
        if (line + 1 < lines)
            text += QStringLiteral("\r\n");
    }
    return text;
}

void select(EditBuffer *memo, int anchor, int position)
{
    QTextCursor cursor = memo->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
}

double medianMs(const ProgramWindows &windows, int runs, const std::function<void()> &prepare,
                const std::function<void()> &command)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        command();
        windows.mainWindow()->repaint();
        QApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ProgramWindows windows(QApplication::arguments().mid(0, 1));
    windows.showMain();
    if (!QTest::qWaitForWindowExposed(windows.mainWindow()))
        return 1;
    EditBuffer *memo = windows.mainWindow()->textArea;

    const QString article = makeArticle(150000, 10 * 1000 * 1000);
    QElapsedTimer load;
    load.start();
    memo->setDocumentText(article);
    windows.mainWindow()->repaint();
    QApplication::processEvents();
    std::printf("document: %lld characters, %d lines, loaded and shown in %.0f ms\n",
                static_cast<long long>(article.size()), memo->blockCount(), double(load.nsecsElapsed()) / 1e6);

    const int runs = 15;
    auto end = [&] { return memo->document()->characterCount() - 1; };
    // Each run puts the text back the way it was, so every run works on the same document.
    auto restore = [&] { memo->setDocumentText(article); };

    const double endWord = medianMs(
        windows, runs,
        [&] {
            restore();
            select(memo, end() - 8, end());
        },
        [&] { windows.mainWindow()->runCommand(MenuTable::Command::Bold); });
    const double startWord = medianMs(
        windows, runs,
        [&] {
            restore();
            select(memo, 0, 8);
        },
        [&] { windows.mainWindow()->runCommand(MenuTable::Command::Bold); });
    const double bigSelection = medianMs(
        windows, runs,
        [&] {
            restore();
            select(memo, 1000, 1000 + 1000 * 1000);
        },
        [&] { windows.mainWindow()->runCommand(MenuTable::Command::Bold); });
    const double lineBreak = medianMs(
        windows, runs,
        [&] {
            restore();
            select(memo, end() / 2, end() / 2);
        },
        [&] { windows.mainWindow()->runCommand(MenuTable::Command::LineBreak); });

    std::printf("median of %d runs (target: under 16 ms each)\n", runs);
    std::printf("  Bold on a word at the end:   %7.2f ms\n", endWord);
    std::printf("  Bold on a word at the start: %7.2f ms\n", startWord);
    std::printf("  Bold on a 1 MB selection:    %7.2f ms\n", bigSelection);
    std::printf("  Line Break at the caret:     %7.2f ms\n", lineBreak);
    return 0;
}
