// SPDX-License-Identifier: MIT
// What keeping drafts costs: the time of a key on 1, 10 and 50 MB articles with and without
// drafts, the bytes that drafts write per 1,000 keys, the time to bring back a draft of 1,000
// edits on a 50 MB article at start-up, and the bytes written for one step that changes far-apart
// places (markup around the whole of a 10 MB article, such a step undone and redone, and the undo
// and redo of a brought-back draft's step on a 50 MB article).
//
//   bench_drafts [ROUNDS]            medians (and the slowest key) over ROUNDS runs, 3 by default
//   bench_drafts steps               the far-apart steps only
//   bench_drafts lag                 how far the journal on disk lags steady typing (a key every
//                                    300 ms for 3 s on a 10 MB article)
//   bench_drafts memory on|off       resident memory while editing a 50 MB article, drafts on or
//                                    off (one process each, so that neither run sees the other's)
//   bench_drafts firstkey [ROUNDS]   the first key after File > Open of a 50 MB article until it is
//                                    painted, drafts on against a state folder that cannot be used,
//                                    in turns (5 rounds by default)
//   bench_drafts loadkey [ROUNDS]    File > Open of a 50 MB article and a key typed as soon as its
//                                    start is shown: the time from the key to its text in the
//                                    journal on disk, and the load's whole time with that key
//                                    against one with no key (3 rounds by default)
//   bench_drafts draftkey [ROUNDS]   a start with a 50 MB article that has a draft, and two keys
//                                    typed as soon as its start is shown, while the draft comes
//                                    back: the time from each key to a journal on disk that holds
//                                    it, and until the text shows them (3 rounds by default)
//   bench_drafts recovery            a start with a 50 MB article and a draft of 1,000 edits
//                                    against one without a draft: the time to the shown window and
//                                    to the whole text, and the peak resident memory (each start
//                                    in a process of its own, made by this one)
//   bench_drafts replaceall [ROUNDS] a Replace All of 400,000 matches on a 50 MB article, then the
//                                    window closed: the time from the close to the end of the
//                                    process, and the time for a start to bring the journal of
//                                    those 400,000 replaced ranges back (each a process of its own)
//
// Without a display it runs on the offscreen platform; under X it shows real windows.
#include "BenchSupport.h"
#include "CodePage.h"
#include "Document.h"
#include "DocumentDrafts.h"
#include "DraftJournal.h"
#include "DraftKeeper.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <time.h>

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

// Started as the program starts: `shownMs`, when given, receives the time until the window is
// shown and painted; the rest of the file then goes in, and a draft comes back.
std::unique_ptr<ProgramWindows> startWith(const QString &file, const QString &draftFolder, double *shownMs = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    auto windows = std::make_unique<ProgramWindows>(QStringList{QStringLiteral("vellora-dtp"), file});
    Document *const document = windows->mainWindow()->document();
    if (!draftFolder.isEmpty())
        windows->mainWindow()->drafts()->keep(draftFolder);
    windows->showMain();
    QCoreApplication::processEvents();
    if (shownMs)
        *shownMs = milliseconds(timer);
    document->finishLoading();
    QCoreApplication::processEvents();
    while (windows->mainWindow()->drafts()->isRestoring())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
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

// The bytes that the journal grows by for each step that changes far-apart places, and the time
// of the step with its record.
void farApartSteps(const QString &folder)
{
    std::printf("\njournal bytes written for one step that changes far-apart places:\n");
    {
        const QByteArray bytes = generateArticle(qint64(10) << 20);
        QTemporaryDir state;
        EditBuffer area;
        area.setDocumentText(ArticleFile::decodeArticleBytes(bytes));
        DraftKeeper keeper(&area, state.filePath(QStringLiteral("vellora-dtp")));
        keeper.startBase(QStringLiteral("/bench/article-10.txt"), bytes);
        QTest::keyClick(&area, Qt::Key_X); // the draft begins, and its copy of the file is written
        keeper.flush();
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        const auto step = [&](const char *what, const std::function<void()> &change) {
            const qint64 before = journalBytes(drafts);
            QElapsedTimer timer;
            timer.start();
            change();
            const double ms = milliseconds(timer);
            keeper.flush();
            std::printf("  10 MB, %-44s %10lld bytes  (%.0f ms)\n", what, journalBytes(drafts) - before, ms);
        };
        step("Bold over a select-all", [&] {
            area.selectAll();
            area.ReplaceSelection(QStringLiteral("<b>") + area.SelectedText() + QStringLiteral("</b>"));
        });
        // Markup clears the undo history; the same step made undoable, as a brought-back draft is.
        const int end = area.document()->characterCount() - 1;
        step("<b> and </b> at both ends as one undo step", [&] {
            area.replaceRanges({{0, 0, QStringLiteral("<b>")}, {end + 3, 0, QStringLiteral("</b>")}});
        });
        step("its undo", [&] { area.undo(); });
        step("its redo", [&] { area.redo(); });
        step("its undo, then a key", [&] {
            area.undo();
            QTest::keyClick(&area, Qt::Key_Y);
        });
        // Saved with such a step undone: the journal records the undo, the save and the redo.
        const int length = area.document()->characterCount() - 1;
        area.replaceRanges({{0, 0, QStringLiteral("<i>")}, {length + 3, 0, QStringLiteral("</i>")}});
        keeper.flush();
        area.undo();
        const QByteArray saved = ArticleFile::encodeArticleText(area.rawText()).bytes;
        step("a save with that step undone", [&] { keeper.recordSave(saved).get(); });
    }
    {
        // A draft of 1,000 edits at random places on the 50 MB article, brought back at start-up.
        const QString file = folder + QStringLiteral("/article-50.txt");
        QTemporaryDir state;
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        {
            auto windows = startWith(file, drafts);
            typeKeys(windows->mainWindow()->textArea, 1000, 401);
        }
        auto windows = startWith(file, drafts);
        MainWindow *window = windows->mainWindow();
        window->drafts()->flush();
        const auto step = [&](const char *what, const std::function<void()> &change) {
            const qint64 before = journalBytes(drafts);
            QElapsedTimer timer;
            timer.start();
            change();
            const double ms = milliseconds(timer);
            window->drafts()->flush();
            std::printf("  50 MB, %-44s %10lld bytes  (%.0f ms)\n", what, journalBytes(drafts) - before, ms);
        };
        step("undo of the brought-back draft's step", [&] { window->textArea->undo(); });
        step("its redo", [&] { window->textArea->redo(); });
        std::printf("  50 MB, the journal after both: %lld bytes\n", journalBytes(drafts));
    }
}

} // namespace

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Editing a 50 MB article for a while: resident memory once the draft's copy is on disk.
int measureMemory(const QString &folder, bool drafts)
{
    const QString file = folder + QStringLiteral("/article-50.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(50) << 20)) < 0)
            return 1;
    }
    QTemporaryDir state;
    auto windows = startWith(file, drafts ? state.filePath(QStringLiteral("vellora-dtp")) : QString());
    typeKeys(windows->mainWindow()->textArea, 200, 5);
    windows->mainWindow()->drafts()->flush();
    QTest::qWait(1500);
    typeKeys(windows->mainWindow()->textArea, 200, 6);
    windows->mainWindow()->drafts()->flush();
    std::printf("50 MB article, drafts %s: resident %lld kB, peak %lld kB\n", drafts ? "on" : "off",
                statusKilobytes("VmRSS:"), statusKilobytes("VmHWM:"));
    return 0;
}

// A key every 300 ms for 3 s: how long after its key each edit is on disk, at worst.
int measureLag(const QString &folder)
{
    const QString file = folder + QStringLiteral("/article-10.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(10) << 20)) < 0)
            return 1;
    }
    QTemporaryDir state;
    const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
    auto windows = startWith(file, drafts);
    EditBuffer *const area = windows->mainWindow()->textArea;
    const auto editsOnDisk = [&drafts] {
        const QStringList journals = QDir(drafts).entryList({QStringLiteral("*.draft")}, QDir::Files);
        QFile journal(drafts + QLatin1Char('/') + journals.value(0));
        if (journals.isEmpty() || !journal.open(QIODevice::ReadOnly))
            return qsizetype(0);
        return DraftJournal::parseJournal(journal.readAll()).edits.size();
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> typedAt;
    qint64 worst = 0;
    qsizetype onDisk = 0;
    while ((clock.elapsed() < 3000 || onDisk < qsizetype(typedAt.size())) && clock.elapsed() < 15000) {
        if (clock.elapsed() < 3000 && qint64(typedAt.size()) * 300 <= clock.elapsed()) {
            QTest::keyClick(area, Qt::Key_A);
            typedAt.push_back(clock.elapsed());
        }
        QTest::qWait(10);
        onDisk = editsOnDisk(); // a record a key
        for (qsizetype key = onDisk; key < qsizetype(typedAt.size()); ++key)
            worst = std::max(worst, clock.elapsed() - typedAt[size_t(key)]);
    }
    std::printf("steady typing (a key every 300 ms for 3 s, 10 MB article): the journal on disk lags the keys by "
                "%lld ms at most\n",
                worst);
    return 0;
}

// File > Open of the article in a shown window, the load waited for and a second let pass, then
// one key at the start of the article: the time until it is painted, and the processor time of
// the whole program (all its threads) meanwhile.
std::pair<double, double> firstKey(const QString &file, const QString &draftFolder)
{
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    MainWindow *const window = windows.mainWindow();
    EditBuffer *const area = window->textArea;
    window->drafts()->keep(draftFolder);
    Bench::openWith(window, file);
    {
        Bench::PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }
    window->document()->open();
    while (window->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(1000);
    const auto processorMs = [](clockid_t clock) {
        struct timespec now {
        };
        ::clock_gettime(clock, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    area->moveCursor(QTextCursor::Start);
    const double before = processorMs(CLOCK_PROCESS_CPUTIME_ID);
    const double beforeHere = processorMs(CLOCK_THREAD_CPUTIME_ID);
    Bench::PaintWatcher watcher(area->viewport());
    QTest::keyClick(area, Qt::Key_A);
    const double painted = watcher.waitForPaint();
    const double processor = processorMs(CLOCK_PROCESS_CPUTIME_ID) - before;
    if (qEnvironmentVariableIsSet("BENCH_DRAFTS_THREADS"))
        std::fprintf(stderr, "main thread %.2f ms of %.2f ms\n", processorMs(CLOCK_THREAD_CPUTIME_ID) - beforeHere,
                     processor);
    window->drafts()->flush();
    return {painted, processor};
}

// The journals' bytes in the folder, read as they are on disk.
QByteArray journalsOnDisk(const QString &draftFolder)
{
    QByteArray all;
    for (const QFileInfo &info : QDir(draftFolder).entryInfoList({QStringLiteral("*.draft")}, QDir::Files)) {
        QFile journal(info.filePath());
        if (journal.open(QIODevice::ReadOnly))
            all += journal.readAll();
    }
    return all;
}

// File > Open of the article in a shown window; with `typed`, a key as soon as the start is
// painted. The time from the key until the journal holds it (negative without a key) and the time
// from Open until the whole text is in.
std::pair<double, double> keyDuringLoad(const QString &file, const QString &draftFolder, bool typed)
{
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    MainWindow *const window = windows.mainWindow();
    EditBuffer *const area = window->textArea;
    window->drafts()->keep(draftFolder);
    Bench::openWith(window, file);
    {
        Bench::PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    window->document()->open();
    double loadMs = -1;
    double keyMs = -1;
    if (typed) {
        {
            Bench::PaintWatcher watcher(area->viewport());
            watcher.waitForPaint();
        }
        QElapsedTimer sinceKey;
        sinceKey.start();
        // One edit, as an input method commits it, so that its text stands whole in the journal.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("Zq"));
        QCoreApplication::sendEvent(area, &commit);
        while (!journalsOnDisk(draftFolder).contains("Zq") && sinceKey.elapsed() < 30000) {
            if (loadMs < 0 && !window->document()->isLoading())
                loadMs = double(sinceOpen.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        keyMs = double(sinceKey.nsecsElapsed()) / 1e6;
    }
    while (window->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (loadMs < 0)
        loadMs = double(sinceOpen.nsecsElapsed()) / 1e6;
    window->drafts()->flush();
    return {keyMs, loadMs};
}

int measureKeyDuringLoad(const QString &folder, int rounds)
{
    const QString file = folder + QStringLiteral("/article-50.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(50) << 20)) < 0)
            return 1;
    }
    std::vector<double> keyToDisk, loadTyped, loadPlain;
    for (int round = 0; round < rounds; ++round) {
        const QString drafts = folder + QStringLiteral("/state-") + QString::number(round);
        const auto [key, typedLoad] = keyDuringLoad(file, drafts + QStringLiteral("-typed"), true);
        keyToDisk.push_back(key);
        loadTyped.push_back(typedLoad);
        loadPlain.push_back(keyDuringLoad(file, drafts + QStringLiteral("-plain"), false).second);
    }
    std::printf("50 MB article, File > Open, a key as its start is shown: key to journal on disk %.0f ms; "
                "the whole load %.0f ms with the key, %.0f ms without (medians of %d)\n",
                median(keyToDisk), median(loadTyped), median(loadPlain), rounds);
    return 0;
}

// Whether a journal in the folder on disk holds a key that types that character: as an edit, or
// as a key held while its draft came back.
bool journalsHoldKey(const QString &draftFolder, QChar character)
{
    for (const QFileInfo &info : QDir(draftFolder).entryInfoList({QStringLiteral("*.draft")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const DraftJournal::Journal journal = DraftJournal::parseJournal(file.readAll());
        for (const DraftJournal::Edit &edit : journal.edits) {
            if (edit.inserted.contains(character))
                return true;
        }
        for (const DraftJournal::HeldKeys &held : journal.heldKeys) {
            for (const DraftJournal::HeldKey &key : held.keys) {
                if (key.text.contains(character))
                    return true;
            }
        }
    }
    return false;
}

// A start with the article, which has a draft, in a shown window, and the keys Z and q typed as
// soon as its start is painted: the time from Z to a journal on disk holding it, and from Z to one
// holding q, as a thread of the bench's own sees the disk; and from Z until the text shows both
// after the draft's.
std::array<double, 3> keysWhileDraftComesBack(const QString &file, const QString &draftFolder)
{
    {
        ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp"), file}};
        MainWindow *const window = windows.mainWindow();
        window->drafts()->keep(draftFolder);
        window->document()->finishLoading();
        while (window->drafts()->isRestoring())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::keyClicks(window->textArea, QStringLiteral("typed "));
        window->drafts()->flush();
    }
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp"), file}};
    MainWindow *const window = windows.mainWindow();
    EditBuffer *const area = window->textArea;
    window->drafts()->keep(draftFolder);
    {
        Bench::PaintWatcher watcher(area->viewport());
        windows.showMain();
        watcher.waitForPaint();
    }
    QElapsedTimer sinceKey;
    std::atomic<qint64> firstMs{-1};
    std::atomic<qint64> secondMs{-1};
    std::atomic<bool> stop{false};
    sinceKey.start();
    std::thread watcher([&] {
        while (!stop && (firstMs < 0 || secondMs < 0)) {
            if (firstMs < 0 && journalsHoldKey(draftFolder, QLatin1Char('Z')))
                firstMs = sinceKey.elapsed();
            if (secondMs < 0 && journalsHoldKey(draftFolder, QLatin1Char('q')))
                secondMs = sinceKey.elapsed();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    QTest::keyClicks(area, QStringLiteral("Zq"));
    while ((firstMs < 0 || secondMs < 0) && sinceKey.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    watcher.join();
    while (window->drafts()->isRestoring() || window->document()->isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double shownMs = double(sinceKey.elapsed());
    window->drafts()->flush();
    if (!window->textArea->toPlainText().startsWith(QLatin1String("typed Zq")))
        std::fprintf(stderr, "the keys did not follow the draft's text\n");
    return {double(firstMs), double(secondMs), shownMs};
}

int measureKeysWhileDraftComesBack(const QString &folder, int rounds)
{
    const QString file = folder + QStringLiteral("/article-50.txt");
    const QByteArray article = generateArticle(qint64(50) << 20);
    std::vector<double> first, second, shown;
    for (int round = 0; round < rounds; ++round) {
        {
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(article) < 0)
                return 1;
        }
        const auto [z, q, text] =
            keysWhileDraftComesBack(file, folder + QStringLiteral("/state-draft-") + QString::number(round));
        first.push_back(z);
        second.push_back(q);
        shown.push_back(text);
    }
    std::printf("50 MB article with a draft, started with it, two keys as its start is shown: first key to journal "
                "on disk %.0f ms, the second %.0f ms after the first key; both shown after the draft's text %.0f "
                "ms after the first key (medians of %d)\n",
                median(first), median(second), median(shown), rounds);
    return 0;
}

int measureFirstKey(const QString &folder, int rounds)
{
    const QString file = folder + QStringLiteral("/article-50.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(50) << 20)) < 0)
            return 1;
        QFile blocker(folder + QStringLiteral("/state-file"));
        if (!blocker.open(QIODevice::WriteOnly) || blocker.write("x") != 1)
            return 1;
    }
    std::vector<double> painted[2], processor[2];
    for (int round = 0; round < rounds; ++round) {
        // Which goes first alternates, so that neither always meets a warm or a cold cache.
        for (int turn = 0; turn < 2; ++turn) {
            const int drafts = (round + turn) % 2;
            QTemporaryDir state;
            const auto [ms, cpu] = firstKey(file, drafts ? state.filePath(QStringLiteral("vellora-dtp"))
                                                         : folder + QStringLiteral("/state-file/vellora-dtp"));
            painted[drafts].push_back(ms);
            processor[drafts].push_back(cpu);
        }
    }
    std::printf("the first key after File > Open of a 50 MB article (medians of %d):\n"
                "  drafts on:                   painted in %7.2f ms, processor meanwhile %7.2f ms\n"
                "  state folder cannot be used: painted in %7.2f ms, processor meanwhile %7.2f ms\n",
                rounds, median(painted[1]), median(processor[1]), median(painted[0]), median(processor[0]));
    return 0;
}

// One start of the recovery figures, in a process of its own: "make" types the draft and ends;
// "start" starts with the file (and the draft folder, when named) and prints its figures.
int recoveryStep(const char *step, const QString &file, const QString &drafts)
{
    if (std::strcmp(step, "make") == 0) {
        auto windows = startWith(file, drafts);
        typeKeys(windows->mainWindow()->textArea, 1000, 400);
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    double shown = 0;
    auto windows = startWith(file, drafts, &shown);
    const double whole = milliseconds(timer);
    const bool broughtBack =
        windows->mainWindow()->statusBar()->currentMessage().contains(QLatin1String("brought back"));
    std::printf("%.0f %.0f %lld %d\n", shown, whole, statusKilobytes("VmHWM:"), broughtBack ? 1 : 0);
    if (!broughtBack && !drafts.isEmpty())
        std::fprintf(stderr, "status: %s\n", qPrintable(windows->mainWindow()->statusBar()->currentMessage()));
    return 0;
}

int measureRecovery(const QString &folder, const QString &program, int rounds)
{
    const QString file = folder + QStringLiteral("/article-50.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(50) << 20)) < 0)
            return 1;
    }
    const auto run = [&program, &file](const char *step, const QString &drafts) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("recovery-step"), QString::fromLatin1(step), file, drafts});
        process.waitForFinished(-1);
        return QString::fromLatin1(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    };
    std::vector<double> shown[2], whole[2], peak[2];
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir state;
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        run("make", drafts);
        for (int withDraft = 0; withDraft < 2; ++withDraft) {
            const QStringList figures = run("start", withDraft ? drafts : QString());
            if (figures.size() < 4)
                return 1;
            if (withDraft && figures[3] != QLatin1String("1"))
                std::fprintf(stderr, "the draft was not brought back\n");
            shown[withDraft].push_back(figures[0].toDouble());
            whole[withDraft].push_back(figures[1].toDouble());
            peak[withDraft].push_back(figures[2].toDouble());
        }
    }
    std::printf("start-up with the 50 MB article (medians of %d): without a draft / with a draft of 1,000 edits\n"
                "  window shown:   %8.0f ms %8.0f ms\n"
                "  whole text in:  %8.0f ms %8.0f ms\n"
                "  peak resident:  %8.0f kB %8.0f kB (%.2fx)\n",
                rounds, median(shown[0]), median(shown[1]), median(whole[0]), median(whole[1]), median(peak[0]),
                median(peak[1]), median(peak[1]) / median(peak[0]));
    return 0;
}

// A monotonic clock that the processes of one machine share.
double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The Replace All step, in a process of its own: 400,000 matches replaced as one step, as the find
// bar does it, and then the window closed at once. It prints the clock at the close; the process
// that made it notes when it ended.
int replaceAllStep(const QString &file, const QString &drafts)
{
    auto windows = startWith(file, drafts);
    EditBuffer *const area = windows->mainWindow()->textArea;
    const QString text = area->rawText();
    QList<EditBuffer::Replacement> replacements;
    constexpr qsizetype Matches = 400'000;
    replacements.reserve(Matches);
    // Each placed in the text as the ones before leave it, as the find bar places them.
    int shift = 0;
    for (qsizetype at = text.indexOf(QLatin1String("the ")); at >= 0 && replacements.size() < Matches;
         at = text.indexOf(QLatin1String("the "), at + 4)) {
        replacements.append({int(at) + shift, 3, QStringLiteral("a")});
        shift -= 2;
    }
    if (replacements.size() < Matches)
        return 1;
    area->replaceRanges(replacements);
    QCoreApplication::processEvents();
    std::printf("%.3f\n", monotonicMs());
    std::fflush(stdout);
    windows->mainWindow()->close();
    windows.reset();
    return 0;
}

int measureReplaceAll(const QString &folder, const QString &program, int rounds)
{
    const QString file = folder + QStringLiteral("/article-50.txt");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(50) << 20)) < 0)
            return 1;
    }
    std::vector<double> closing, shown, whole, journal;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir state;
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(program, {QStringLiteral("replaceall-step"), file, drafts});
            process.waitForFinished(-1);
            const double ended = monotonicMs();
            const QByteArray closed = process.readAllStandardOutput().trimmed();
            if (process.exitCode() != 0 || closed.isEmpty())
                return 1;
            closing.push_back(ended - closed.toDouble());
        }
        journal.push_back(double(journalBytes(drafts)) / (1 << 20));
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("recovery-step"), QStringLiteral("start"), file, drafts});
        process.waitForFinished(-1);
        const QStringList figures =
            QString::fromLatin1(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
        if (figures.size() < 4)
            return 1;
        if (figures[3] != QLatin1String("1"))
            std::fprintf(stderr, "the draft was not brought back\n");
        shown.push_back(figures[0].toDouble());
        whole.push_back(figures[1].toDouble());
    }
    std::printf("a Replace All of 400,000 matches on a 50 MB article (medians of %d):\n"
                "  window closed until the process ended: %8.0f ms\n"
                "  journal left:                          %8.1f MB\n"
                "  start bringing it back, window shown:  %8.0f ms\n"
                "  start bringing it back, text whole:    %8.0f ms\n",
                rounds, median(closing), median(journal), median(shown), median(whole));
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool stepsOnly = argc > 1 && std::strcmp(argv[1], "steps") == 0;
    const int rounds = argc > 1 && !stepsOnly ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    if (argc > 4 && std::strcmp(argv[1], "recovery-step") == 0)
        return recoveryStep(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc > 3 && std::strcmp(argv[1], "replaceall-step") == 0)
        return replaceAllStep(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc > 1 && std::strcmp(argv[1], "replaceall") == 0)
        return measureReplaceAll(folder.path(), QCoreApplication::applicationFilePath(),
                                 argc > 2 ? std::max(1, atoi(argv[2])) : 3);
    if (argc > 1 && std::strcmp(argv[1], "recovery") == 0)
        return measureRecovery(folder.path(), QCoreApplication::applicationFilePath(),
                               argc > 2 ? std::max(1, atoi(argv[2])) : 3);
    if (argc > 1 && std::strcmp(argv[1], "loadkey") == 0)
        return measureKeyDuringLoad(folder.path(), argc > 2 ? std::max(1, atoi(argv[2])) : 3);
    if (argc > 1 && std::strcmp(argv[1], "draftkey") == 0)
        return measureKeysWhileDraftComesBack(folder.path(), argc > 2 ? std::max(1, atoi(argv[2])) : 3);
    if (argc > 1 && std::strcmp(argv[1], "firstkey") == 0)
        return measureFirstKey(folder.path(), argc > 2 ? std::max(1, atoi(argv[2])) : 5);
    if (argc > 1 && std::strcmp(argv[1], "lag") == 0)
        return measureLag(folder.path());
    if (argc > 2 && std::strcmp(argv[1], "memory") == 0)
        return measureMemory(folder.path(), std::strcmp(argv[2], "on") == 0);
    if (stepsOnly) {
        QFile out(folder.filePath(QStringLiteral("article-50.txt")));
        if (!out.open(QIODevice::WriteOnly) || out.write(generateArticle(qint64(50) << 20)) < 0)
            return 1;
        out.close();
        farApartSteps(folder.path());
        return 0;
    }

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
                    windows->mainWindow()->drafts()->flush();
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
        windows->mainWindow()->drafts()->flush();
        const qint64 before = journalBytes(drafts);
        // Typed in bursts with pauses, as the draft's timer meets them.
        for (int burst = 0; burst < 10; ++burst) {
            typeKeys(area, 100, 300 + burst);
            QTest::qWait(150);
        }
        windows->mainWindow()->drafts()->flush();
        std::printf("\njournal bytes per 1,000 keys: %lld (keys at random places, in bursts of 100)\n",
                    journalBytes(drafts) - before);
    }

    // Bringing back a draft of 1,000 edits on the 50 MB article, against a start without a draft.
    std::vector<double> plain, restored, plainShown, restoredShown;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir state;
        const QString drafts = state.filePath(QStringLiteral("vellora-dtp"));
        {
            auto windows = startWith(large, drafts);
            typeKeys(windows->mainWindow()->textArea, 1000, 400 + round);
        }
        QElapsedTimer timer;
        timer.start();
        double shown = 0;
        {
            auto windows = startWith(large, QString(), &shown);
            plain.push_back(milliseconds(timer));
            plainShown.push_back(shown);
        }
        timer.restart();
        {
            auto windows = startWith(large, drafts, &shown);
            restored.push_back(milliseconds(timer));
            restoredShown.push_back(shown);
            if (!windows->mainWindow()->statusBar()->currentMessage().contains(QLatin1String("brought back")))
                std::fprintf(stderr, "the draft was not brought back\n");
        }
    }
    std::printf("start-up with the 50 MB article, until the window is shown: %.0f ms without a draft, %.0f ms "
                "with a draft of 1,000 edits\n",
                median(plainShown), median(restoredShown));
    std::printf("start-up with the 50 MB article until the whole text is in: %.0f ms without a draft, "
                "%.0f ms bringing back a draft of 1,000 edits\n",
                median(plain), median(restored));
    farApartSteps(folder.path());
    return 0;
}
