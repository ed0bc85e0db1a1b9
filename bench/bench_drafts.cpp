// SPDX-License-Identifier: MIT
// What keeping drafts costs: the time of a key on 1, 10 and 50 MB articles with and without
// drafts, the bytes that drafts write per 1,000 keys, and the time to bring back a draft of
// 1,000 edits on a 50 MB article at start-up.
//
//   bench_drafts [ROUNDS]            medians (and the slowest key) over ROUNDS runs, 3 by default
//
// Without a display it runs on the offscreen platform; under X it shows real windows.
#include "Document.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

QByteArray generateArticle(qint64 size)
{
    static const char *const words[] = {"the",  "magazine", "article", "caf\xe9", "\x93quoted\x94", "<b>",
                                        "</b>", "Vellora",  "layout",  "table",   "se\xf1or",       "of"};
    QRandomGenerator random(7);
    QByteArray bytes;
    bytes.reserve(size + 200);
    while (bytes.size() < size) {
        const int length = 40 + int(random.bounded(80));
        const qsizetype start = bytes.size();
        while (bytes.size() - start < length) {
            bytes += words[random.bounded(int(std::size(words)))];
            bytes += ' ';
        }
        bytes += "\r\n";
    }
    bytes.truncate(size);
    return bytes;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

qint64 journalBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("*.draft")}, QDir::Files))
        total += info.size();
    return total;
}

std::unique_ptr<ProgramWindows> startWith(const QString &file, const QString &draftFolder)
{
    auto windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), file});
    if (!draftFolder.isEmpty())
        windows->mainWindow()->document()->keepDrafts(draftFolder);
    windows->showMain();
    windows->mainWindow()->document()->finishLoading();
    QCoreApplication::processEvents();
    return windows;
}

// Types `count` keys, each at a random place, and gives the time of each: the key delivered and
// the events that it leaves (the repaint, the draft's timer) handled.
std::vector<double> typeKeys(EditBuffer *area, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<double> times;
    for (int key = 0; key < count; ++key) {
        if (key % 20 == 0) {
            QTextCursor cursor = area->textCursor();
            cursor.setPosition(int(random.bounded(area->document()->characterCount() - 1)));
            area->setTextCursor(cursor);
        }
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(area, Qt::Key(Qt::Key_A + int(random.bounded(26))));
        QCoreApplication::processEvents();
        times.push_back(milliseconds(timer));
    }
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;

    std::printf("%-8s %-11s %12s %12s %12s\n", "article", "drafts", "key median", "key p99", "key max");
    for (const int megabytes : {1, 10, 50}) {
        const QString file = folder.filePath(QStringLiteral("article-%1.txt").arg(megabytes));
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(megabytes) << 20)) < 0)
                return 1;
        }
        // "on" counts from the first key, while the copy of the file goes to disk beside the typing;
        // "on, copied" from once the copy is there.
        for (const char *mode : {"off", "on", "on, copied"}) {
            const bool drafts = std::strcmp(mode, "off") != 0;
            std::vector<double> medians, p99s, maxima;
            for (int round = 0; round < rounds; ++round) {
                QTemporaryDir state;
                auto windows = startWith(file, drafts ? state.filePath(QStringLiteral("vellora-dtp")) : QString());
                if (std::strcmp(mode, "on, copied") == 0) {
                    typeKeys(windows->mainWindow()->textArea, 1, 99);
                    windows->mainWindow()->document()->flushDraft();
                }
                std::vector<double> times = typeKeys(windows->mainWindow()->textArea, 300, 100 + round);
                // Beyond the draft's delay, so that every write of the journal falls in the keys.
                QTest::qWait(1100);
                std::vector<double> more = typeKeys(windows->mainWindow()->textArea, 300, 200 + round);
                times.insert(times.end(), more.begin(), more.end());
                std::sort(times.begin(), times.end());
                medians.push_back(median(times));
                p99s.push_back(times[times.size() * 99 / 100]);
                maxima.push_back(times.back());
            }
            std::printf("%-8s %-11s %9.3f ms %9.3f ms %9.3f ms\n", qPrintable(QStringLiteral("%1 MB").arg(megabytes)),
                        mode, median(medians), median(p99s), median(maxima));
        }
    }

    // Bytes written per 1,000 keys: the journal only, once it exists (the copy of the file is
    // written once, with the first change, and is the file's size).
    const QString large = folder.filePath(QStringLiteral("article-50.txt"));
    {
        QTemporaryDir state;
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        auto windows = startWith(large, drafts);
        EditBuffer *area = windows->mainWindow()->textArea;
        typeKeys(area, 1, 1);
        windows->mainWindow()->document()->flushDraft();
        const qint64 before = journalBytes(drafts);
        // Typed in bursts with pauses, as the draft's timer meets them.
        for (int burst = 0; burst < 10; ++burst) {
            typeKeys(area, 100, 300 + burst);
            QTest::qWait(150);
        }
        windows->mainWindow()->document()->flushDraft();
        std::printf("\njournal bytes per 1,000 keys: %lld (keys at random places, in bursts of 100)\n",
                    journalBytes(drafts) - before);
    }

    // Bringing back a draft of 1,000 edits on the 50 MB article, against a start without a draft.
    std::vector<double> plain, restored;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir state;
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        {
            auto windows = startWith(large, drafts);
            typeKeys(windows->mainWindow()->textArea, 1000, 400 + round);
        }
        QElapsedTimer timer;
        timer.start();
        {
            auto windows = startWith(large, QString());
            plain.push_back(milliseconds(timer));
        }
        timer.restart();
        {
            auto windows = startWith(large, drafts);
            restored.push_back(milliseconds(timer));
            if (windows->mainWindow()->statusBar()->currentMessage().isEmpty())
                std::fprintf(stderr, "the draft was not brought back\n");
        }
    }
    std::printf("start-up with the 50 MB article until the whole text is in: %.0f ms without a draft, "
                "%.0f ms bringing back a draft of 1,000 edits\n",
                median(plain), median(restored));
    return 0;
}
