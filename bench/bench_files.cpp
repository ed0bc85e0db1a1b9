// SPDX-License-Identifier: MIT
// How fast article files open and save, and how much memory an opened 10 MB article takes.
//
//   bench_files                      open and save 1, 10 and 50 MB articles, then the memory peak
//   bench_files --save               only the save itself, 1, 10 and 50 MB, by rename and in place
//                                    (a file with a second hard link), best and median of 9
//   bench_files --utf8               the check for UTF-8 text of a 50 MB article (8-bit, ASCII only,
//                                    UTF-8) against File > Open of it, best and median of 9
//   bench_files --generate FILE MB [LINES]
//                                    only write a generated article of that size (for other tools);
//                                    with LINES, it has that many lines of equal length
//
// Without a display it runs on the offscreen platform; under X it shows real windows.
#include "../tests/TestFiles.h"
#include "ArticleFileSystem.h"
#include "BenchArticles.h"
#include "BenchSupport.h"
#include "CodePage.h"
#include "Document.h"
#include "EditBuffer.h"
#include "EncodingBar.h"
#include "EncodingCheck.h"
#include "MainWindow.h"
#include "ProgramWindows.h"
#include "Utf8Check.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

using Bench::median;
// Lines of 40 to 120 characters of words and tags, CR LF breaks, and some bytes 0x80 to 0xFF as
// the code page's accented letters, quotation marks and dashes.
QByteArray generateArticle(qint64 size, quint32 seed)
{
    static const char *const words[] = {
        "the",
        "magazine",
        "article",
        "viewer",
        "issue",
        "reader",
        "page",
        "colour",
        "caf\xe9",
        "na\xefve",
        "\x93quoted\x94",
        "\x80"
        "12",
        "stra\xdf"
        "e",
        "\x96",
        "d\xe9j\xe0",
        "se\xf1or",
        "and",
        "of",
        "with",
        "Vellora",
        "layout",
        "table",
        "image",
        "\xabnote\xbb",
        "to",
        "from",
        "autumn",
        "\xa9 2024",
        "price",
        "text",
        "edit",
        "\x85",
    };
    static const char *const tags[] = {
        "<b>",
        "</b>",
        "<i>",
        "</i>",
        "<br>",
        "<brs>",
        "<p align=center>",
        "<center>",
        "</center>",
        "&lt;",
        "&amp;",
        "<font col=255>",
        "</font>",
        "<link article=\"news.art\" desc=\"News\">",
        "</link>",
    };
    QRandomGenerator random(seed);
    QByteArray article;
    article.reserve(size + 200);
    while (article.size() < size) {
        const int lineLength = random.bounded(40, 121);
        const qsizetype lineStart = article.size();
        while (article.size() - lineStart < lineLength) {
            if (article.size() > lineStart)
                article.append(' ');
            if (random.bounded(6) == 0)
                article.append(tags[random.bounded(int(std::size(tags)))]);
            else
                article.append(words[random.bounded(int(std::size(words)))]);
        }
        article.append("\r\n");
    }
    article.truncate(size);
    // End on a whole line so that a save gives back the same bytes.
    while (!article.endsWith("\r\n") && !article.isEmpty())
        article.chop(1);
    return article;
}

// The same words and tags in the given number of lines of equal length, each ending in CR LF.
QByteArray generateLongLines(qint64 size, int lines, quint32 seed)
{
    QByteArray words = generateArticle(size, seed);
    words.replace("\r\n", " ");
    QByteArray article;
    article.reserve(words.size() + 2 * lines);
    const qsizetype lineLength = words.size() / lines;
    for (int line = 0; line < lines; ++line) {
        article += QByteArrayView(words).sliced(line * lineLength, lineLength - 2);
        article += "\r\n";
    }
    return article;
}

using TestFiles::readBytes;
using TestFiles::writeBytes;

using Bench::memoryFigure;
using Bench::openWith;
using Bench::PaintWatcher;

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    std::vector<double> startup, startupWhole, open, openWhole, openPause, openOver, save, load, write;
};

// Shows the window with File > Open's answer set to that file, and waits until the window is on
// the screen, so that the Open timed next is timed alone.
void showWithFileToOpen(ProgramWindows &windows, const QString &file)
{
    openWith(windows.mainWindow(), file);
    PaintWatcher watcher(windows.mainWindow()->textArea->viewport());
    windows.showMain();
    watcher.waitForPaint();
}

// Large articles go in from the event loop after their start is shown; this is when all of it is in.
void waitForWholeText(const ProgramWindows &windows)
{
    while (windows.mainWindow()->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The same, and the longest time meanwhile in which the event loop did not come round (a scroll or
// a key would have waited that long), in ms.
double waitForWholeTextNoting(const ProgramWindows &windows)
{
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticks.start();
    while (windows.mainWindow()->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The paint and layout that follow the last part count too.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(longest) / 1e6;
}

double best(std::vector<double> values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// An article of that size with lines of 40 to 120 characters, or with that many long lines.
struct Article {
    int megabytes;
    int lines;
    QString name() const
    {
        return lines > 0 ? QStringLiteral("%1 x %2 MB").arg(lines).arg(double(megabytes) / lines)
                         : QStringLiteral("%1 MB").arg(megabytes);
    }
};

bool measure(const QString &folder, const Article &article, int rounds, Figures &figures)
{
    const int megabytes = article.megabytes;
    const QString file = QStringLiteral("%1/article-%2mb-%3.txt").arg(folder).arg(megabytes).arg(article.lines);
    const qint64 size = qint64(megabytes) * 1024 * 1024;
    const QByteArray bytes = article.lines > 0 ? generateLongLines(size, article.lines, 1000 + megabytes)
                                               : generateArticle(size, 1000 + megabytes);
    if (!writeBytes(file, bytes))
        return false;

    for (int round = 0; round < rounds; ++round) {
        // Start-up with the file named on the command line, until the text is painted.
        {
            QElapsedTimer timer;
            timer.start();
            ProgramWindows windows(QStringList{QStringLiteral("vellora-dtp"), file});
            {
                PaintWatcher watcher(windows.mainWindow()->textArea->viewport(), timer);
                windows.showMain();
                figures.startup.push_back(watcher.waitForPaint());
            }
            waitForWholeText(windows);
            figures.startupWhole.push_back(milliseconds(timer));
        }
        // File > Open in a window that is already shown, then File > Save.
        ProgramWindows windows(QStringList{QStringLiteral("vellora-dtp")});
        showWithFileToOpen(windows, file);
        QElapsedTimer timer;
        timer.start();
        {
            PaintWatcher watcher(windows.mainWindow()->textArea->viewport(), timer);
            timer.restart();
            windows.mainWindow()->document()->open();
            figures.open.push_back(watcher.waitForPaint());
        }
        figures.openPause.push_back(waitForWholeTextNoting(windows));
        figures.openWhole.push_back(milliseconds(timer) - 50);
        if (windows.mainWindow()->document()->fileName() != file)
            return false;

        timer.restart();
        windows.mainWindow()->document()->save();
        figures.save.push_back(milliseconds(timer));
        if (readBytes(file) != bytes) {
            std::fprintf(stderr, "the saved %d MB file differs from the opened one\n", megabytes);
            return false;
        }

        // File > Open again, over the article that is in: until the text is painted.
        {
            PaintWatcher watcher(windows.mainWindow()->textArea->viewport(), timer);
            timer.restart();
            windows.mainWindow()->document()->open();
            figures.openOver.push_back(watcher.waitForPaint());
        }
        waitForWholeText(windows);

        // The file functions alone, without the text area.
        timer.restart();
        const TestFiles::LoadResult loaded = TestFiles::loadArticleFile(file);
        figures.load.push_back(milliseconds(timer));
        timer.restart();
        const bool saved = !TestFiles::saveArticleFile(file, loaded.text);
        figures.write.push_back(milliseconds(timer));
        if (loaded.error || !saved)
            return false;
    }
    return true;
}

// Runs in a fresh process so that nothing opened before counts towards the peak.
int peakMemory(const QString &file)
{
    ProgramWindows windows(QStringList{QStringLiteral("vellora-dtp")});
    openWith(windows.mainWindow(), file);
    QElapsedTimer clock;
    clock.start();
    {
        PaintWatcher watcher(windows.mainWindow()->textArea->viewport(), clock);
        windows.showMain();
        watcher.waitForPaint();
    }
    const qint64 before = memoryFigure("VmHWM");
    windows.mainWindow()->document()->open();
    waitForWholeText(windows);
    std::printf("%lld %lld %lld\n", before, memoryFigure("VmHWM"), memoryFigure("VmRSS"));
    return windows.mainWindow()->document()->fileName() == file ? 0 : 1;
}

// The save alone, as the UI thread runs it: the usual one that replaces the file by a rename, and the
// one in place that a file with a second name takes (with its copy of the old text).
int measureSaves()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    std::printf("a save in %s, times in ms, best / median of 9\n", qPrintable(folder.path()));
    std::printf("%10s %16s %16s\n", "article", "by rename", "in place");
    for (const int megabytes : {1, 10, 50}) {
        const QByteArray bytes = generateArticle(qint64(megabytes) * 1024 * 1024, 1000 + megabytes);
        const QString text = ArticleFile::decodeArticleBytes(bytes);
        const QString renamed = folder.filePath(QStringLiteral("renamed.txt"));
        const QString inPlace = folder.filePath(QStringLiteral("in-place.txt"));
        if (!writeBytes(renamed, bytes) || !writeBytes(inPlace, bytes) ||
            ::link(QFile::encodeName(inPlace).constData(),
                   QFile::encodeName(folder.filePath(QStringLiteral("second name.txt"))).constData()) != 0)
            return 1;
        std::vector<double> byRename, writtenInPlace;
        for (int round = 0; round < 9; ++round) {
            for (const QString &file : {renamed, inPlace}) {
                QElapsedTimer timer;
                timer.start();
                if (TestFiles::saveArticleFile(file, text))
                    return 1;
                (file == renamed ? byRename : writtenInPlace).push_back(milliseconds(timer));
            }
        }
        const auto pair = [](const std::vector<double> &values) {
            return QStringLiteral("%1 / %2").arg(best(values), 0, 'f', 1).arg(median(values), 0, 'f', 1);
        };
        std::printf("%7d MB %16s %16s\n", megabytes, qPrintable(pair(byRename)), qPrintable(pair(writtenInPlace)));
        std::fflush(stdout);
        QFile::remove(renamed);
        QFile::remove(inPlace);
        QFile::remove(folder.filePath(QStringLiteral("second name.txt")));
    }
    return 0;
}

// The check that tells a UTF-8 file on Open reads the bytes once when they are UTF-8 or ASCII, and
// stops early when they are 8-bit; a 50 MB Open is what it must not be noticed in.
int measureUtf8Check(const QString &folder)
{
    constexpr qint64 Size = 50LL * 1024 * 1024;
    const QByteArray eightBit = generateArticle(Size, 1050);
    QByteArray ascii = eightBit;
    for (char &byte : ascii) {
        if (uchar(byte) >= 0x80)
            byte = 'e';
    }
    QByteArray utf8 = ArticleFile::decodeArticleBytes(eightBit).toUtf8();
    utf8.truncate(utf8.lastIndexOf("\r\n", Size - 2) + 2);

    struct Kind {
        const char *name;
        const QByteArray &bytes;
        bool utf8;
    };
    std::printf("the UTF-8 check of a 50 MB article, ms, best / median of 9: \"check\" the bytes read through, "
                "\"event loop\" what the window spends on it (a large article is read on a thread of its own), "
                "\"Open whole\" File > Open until the whole text is in, with the check\n");
    std::printf("%10s %16s %16s %16s %10s\n", "article", "check", "event loop", "Open whole", "share");
    for (const Kind &kind : {Kind{"8-bit", eightBit, false}, Kind{"ASCII", ascii, false}, Kind{"UTF-8", utf8, true}}) {
        std::vector<double> checks;
        std::vector<double> onEventLoop;
        for (int round = 0; round < 9; ++round) {
            QElapsedTimer timer;
            timer.start();
            const bool found = ArticleFile::looksLikeUtf8(kind.bytes);
            checks.push_back(milliseconds(timer));
            EncodingCheck check;
            std::optional<bool> told;
            QObject::connect(&check, &EncodingCheck::checked, [&](bool utf8) { told = utf8; });
            timer.restart();
            check.check(kind.bytes);
            onEventLoop.push_back(milliseconds(timer));
            while (!told)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (found != kind.utf8 || *told != kind.utf8) {
                std::fprintf(stderr, "the check got the %s article wrong\n", kind.name);
                return 1;
            }
        }
        const QString file = QStringLiteral("%1/utf8-check-%2.txt").arg(folder, QString::fromLatin1(kind.name));
        if (!writeBytes(file, kind.bytes))
            return 1;
        std::vector<double> opens;
        double converted = 0;
        for (int round = 0; round < 2; ++round) {
            ProgramWindows windows(QStringList{QStringLiteral("vellora-dtp")});
            showWithFileToOpen(windows, file);
            QElapsedTimer timer;
            timer.start();
            windows.mainWindow()->document()->open();
            waitForWholeText(windows);
            opens.push_back(milliseconds(timer));
            if (kind.utf8 && round == 0) {
                // Convert to Windows-1252 as the bar's button does it, until the text is painted.
                MainWindow *window = windows.mainWindow();
                while (!window->encodingBar() || !window->encodingBar()->isVisible())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                auto *convert = window->encodingBar()->findChild<QPushButton *>(QStringLiteral("ConvertToWindows1252"));
                PaintWatcher watcher(window->textArea->viewport(), timer);
                timer.restart();
                convert->click();
                converted = watcher.waitForPaint();
            }
        }
        std::printf("%10s %7.2f / %6.2f %7.2f / %6.2f %7.0f / %6.0f %9.3f%%\n", kind.name, best(checks), median(checks),
                    best(onEventLoop), median(onEventLoop), best(opens), median(opens),
                    100 * median(onEventLoop) / best(opens));
        if (kind.utf8)
            std::printf("%10s Convert to Windows-1252 in the window, until painted: %.0f ms\n", "", converted);
        std::fflush(stdout);
        QFile::remove(file);
    }
    // Convert to Windows-1252 reads the text shown again as UTF-8 (the text area's own replacement
    // and layout come on top).
    const QString shown = ArticleFile::decodeArticleBytes(utf8);
    QElapsedTimer timer;
    timer.start();
    const ArticleFile::Utf8Conversion conversion = ArticleFile::convertFromUtf8(shown);
    std::printf("the conversion of the UTF-8 article's text: %.0f ms\n", milliseconds(timer));
    return conversion.outcome == ArticleFile::Utf8Conversion::Outcome::Converted ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if ((argc == 4 || argc == 5) && qstrcmp(argv[1], "--generate") == 0) {
        const qint64 size = QByteArray(argv[3]).toLongLong() * 1024 * 1024;
        const int lines = argc == 5 ? QByteArray(argv[4]).toInt() : 0;
        const QByteArray article = lines > 0 ? generateLongLines(size, lines, 1010) : generateArticle(size, 1010);
        return writeBytes(QString::fromLocal8Bit(argv[2]), article) ? 0 : 1;
    }

    if (argc == 2 && qstrcmp(argv[1], "--save") == 0) {
        QCoreApplication app(argc, argv);
        return measureSaves();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vellora-dtp"));
    if (argc == 3 && qstrcmp(argv[1], "--peak") == 0)
        return peakMemory(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    if (argc == 2 && qstrcmp(argv[1], "--utf8") == 0)
        return measureUtf8Check(folder.path());
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("times in ms, best / median; \"shown\": the text area has painted the start of the article, "
                "\"whole\": all of it is in the text area\n");
    std::printf("\"pause\": the longest time in which the event loop did not come round during Open\n");
    std::printf("%10s %14s %14s %14s %14s %12s %14s %10s %10s %10s\n", "article", "start-up shown", "start-up whole",
                "Open shown", "Open whole", "Open pause", "Open over text", "File>Save", "load only", "save only");
    for (const Article &article : {Article{1, 0}, Article{10, 0}, Article{50, 0}, Article{8, 4}, Article{8, 1}}) {
        Figures figures;
        if (!measure(folder.path(), article, article.megabytes >= 8 ? 2 : 3, figures)) {
            std::fprintf(stderr, "the %s round failed\n", qPrintable(article.name()));
            return 1;
        }
        const auto pair = [](const std::vector<double> &values) {
            return QStringLiteral("%1 / %2").arg(best(values), 0, 'f', 0).arg(median(values), 0, 'f', 0);
        };
        std::printf("%10s %14s %14s %14s %14s %12s %14s %10.1f %10.1f %10.1f\n", qPrintable(article.name()),
                    qPrintable(pair(figures.startup)), qPrintable(pair(figures.startupWhole)),
                    qPrintable(pair(figures.open)), qPrintable(pair(figures.openWhole)),
                    qPrintable(pair(figures.openPause)), qPrintable(pair(figures.openOver)), best(figures.save),
                    best(figures.load), best(figures.write));
        std::fflush(stdout);
    }

    const QString tenMegabytes = folder.filePath(QStringLiteral("article-10mb-0.txt"));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), tenMegabytes});
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the memory round failed\n");
        return 1;
    }
    const QList<QByteArray> numbers = child.readAllStandardOutput().trimmed().split(' ');
    const double fileSize = double(QFileInfo(tenMegabytes).size());
    const double before = numbers.value(0).toDouble();
    const double peak = numbers.value(1).toDouble();
    const double resident = numbers.value(2).toDouble();
    std::printf("memory, 10 MB file (%.1f MB): peak of the whole process %.0f MB = %.1f x the file "
                "(%.0f MB before opening, %.0f MB more for the file = %.1f x); resident afterwards %.0f MB\n",
                fileSize / 1e6, peak / 1e6, peak / fileSize, before / 1e6, (peak - before) / 1e6,
                (peak - before) / fileSize, resident / 1e6);
    return 0;
}
