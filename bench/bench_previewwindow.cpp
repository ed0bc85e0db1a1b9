// SPDX-License-Identifier: MIT
// What the preview costs the main window: the same build with View > Preview shown and hidden, on
// articles of 1, 10 and 50 MB (written by bench_files --generate, which stands beside it).
//
//   bench_previewwindow [ROUNDS [MB...]]   (default 5 keys of each, on 1, 10 and 50 MB)
//
// For each article and setting it prints the medians of:
//   key      a key typed in the middle of the article until the text area has painted it
//   shown    the same key until the preview shows the change (its view painted after the update)
//   pause    the longest the event loop stood still from the key until then
//   open     (shown only) View > Preview on the loaded article until its first picture
//   opause   the longest the event loop stood still meanwhile
//   idle     processor time in a second of rest, two seconds (VELLORA_BENCH_REST_MS) after the
//            preview is up to date
//   rss      resident memory of a fresh process that opened it and is up to date (the article
//            check's structure read too), in MB
// and a third setting, narrow: the preview hidden and the text area made as narrow as the pane
// leaves it, where open and opause are the narrowing until the text is painted again: what the text
// area's own layout costs of the preview's figures.
// and then the time File > Export as PDF takes on each article (the window waits for it).
// Without a display it runs on the offscreen platform.
#include "BenchSupport.h"
#include "CheckControl.h"
#include "Document.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "PreviewPane.h"
#include "PrintProof.h"
#include "ProgramWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Bench::PaintWatcher;

double processorMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The longest gap between the turns of the event loop while it runs.
class PauseMeter : public QObject
{
public:
    PauseMeter()
    {
        m_ticks.setInterval(1);
        QObject::connect(&m_ticks, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_last = 0;
        m_ticks.start();
    }
    double longest() const { return m_longest; }

private:
    void tick()
    {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_ticks;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

struct Session {
    ProgramWindows windows{QStringList{QStringLiteral("vellora-dtp")}};
    MainWindow *window = windows.mainWindow();
    EditBuffer *area = window->textArea;

    explicit Session(const QString &file)
    {
        // Whatever an earlier session left in the settings.
        window->setPreviewShown(false);
        Bench::openWith(window, file);
        windows.showMain();
        if (!QTest::qWaitForWindowExposed(window))
            std::fprintf(stderr, "the window was not shown\n");
        window->document()->open();
        while (window->document()->isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTextCursor middle(area->document());
        middle.setPosition(area->document()->characterCount() / 2);
        area->setTextCursor(middle);
        area->centerCursor();
        settle();
    }

    bool previewBusy() const { return window->isPreviewShown() && !window->previewPane()->isUpToDate(); }

    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        while (previewBusy() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        PaintWatcher watcher(area->viewport());
        area->viewport()->update();
        watcher.waitForPaint();
    }

    // Until the preview's view paints after it has taken an update; in ms on the clock.
    double waitForPreview(const QElapsedTimer &clock)
    {
        Preview::PreviewPane *pane = window->previewPane();
        bool updated = false;
        const auto connection = QObject::connect(pane, &Preview::PreviewPane::updated, pane, [&] { updated = true; });
        while (!updated && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        if (!updated)
            std::fprintf(stderr, "the preview showed no update (up to date: %d)\n", int(pane->isUpToDate()));
        PaintWatcher watcher(pane->view()->viewport(), clock);
        pane->view()->viewport()->update();
        return watcher.waitForPaint();
    }

    // The text area as narrow as the pane leaves it, until painted again, and the longest pause.
    std::pair<double, double> narrowTextArea()
    {
        PauseMeter pauses;
        QElapsedTimer clock;
        clock.start();
        PaintWatcher watcher(area->viewport(), clock);
        area->setMaximumWidth(area->width() / 2);
        const double painted = watcher.waitForPaint();
        settle();
        return {painted, pauses.longest()};
    }

    std::pair<double, double> openPreview()
    {
        PauseMeter pauses;
        QElapsedTimer clock;
        clock.start();
        window->runCommand(MenuTable::Command::Preview);
        const double first = waitForPreview(clock);
        settle();
        return {first, pauses.longest()};
    }

    // The key painted in the text, the change shown in the preview, the longest pause.
    std::tuple<double, double, double> typeKey()
    {
        PauseMeter pauses;
        QElapsedTimer clock;
        clock.start();
        double painted = 0;
        {
            PaintWatcher watcher(area->viewport(), clock);
            QTest::keyClick(area, Qt::Key_A);
            painted = watcher.waitForPaint();
        }
        const double shown = window->isPreviewShown() ? waitForPreview(clock) : 0;
        settle();
        return {painted, shown, pauses.longest()};
    }
};

// A fresh process that opens the article, with the preview shown or not, and prints its
// resident memory once up to date.
enum class Setting { Hidden, Shown, Narrow };

const char *settingName(Setting setting)
{
    switch (setting) {
    case Setting::Hidden:
        return "hidden";
    case Setting::Shown:
        return "shown";
    case Setting::Narrow:
        return "narrow";
    }
    return "";
}

int peakChild(const QString &file, Setting setting)
{
    Session session(file);
    if (setting == Setting::Shown) {
        session.openPreview();
        session.settle();
    } else if (setting == Setting::Narrow) {
        session.narrowTextArea();
    }
    // Up to date means the article check's structure of the text too, which both settings keep.
    ArticleCheck &check = session.window->articleCheck()->check();
    QElapsedTimer clock;
    clock.start();
    while (!check.isReady() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    session.settle();
    std::printf("%lld\n", Bench::memoryFigure("VmRSS"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const Bench::Application app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--memory") == 0) {
        for (const Setting setting : {Setting::Hidden, Setting::Shown, Setting::Narrow}) {
            if (qstrcmp(argv[3], settingName(setting)) == 0)
                return peakChild(QString::fromLocal8Bit(argv[2]), setting);
        }
        return 1;
    }

    const int rounds = Bench::rounds(argc, argv, 5);
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {1, 10, 50};
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    // The preview shown or hidden is no choice of the user's to keep.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    std::printf("%-6s %-6s %8s %8s %8s %8s %8s %8s %8s\n", "", "", "key", "shown", "pause", "open", "opause", "idle",
                "rss MB");
    for (const int megabytes : sizes) {
        const QString file = folder.filePath(QStringLiteral("article-%1.txt").arg(megabytes));
        if (QProcess::execute(Bench::articleGenerator(),
                              {QStringLiteral("--generate"), file, QString::number(megabytes)}) != 0) {
            std::fprintf(stderr, "could not generate the %d MB article\n", megabytes);
            return 1;
        }
        for (const Setting setting : {Setting::Hidden, Setting::Shown, Setting::Narrow}) {
            const bool shown = setting == Setting::Shown;
            std::vector<double> keys, changes, pauses;
            double open = 0, openPause = 0, idle = 0;
            {
                Session session(file);
                if (shown)
                    std::tie(open, openPause) = session.openPreview();
                else if (setting == Setting::Narrow)
                    std::tie(open, openPause) = session.narrowTextArea();
                for (int i = 0; i < rounds; ++i) {
                    const auto [key, change, pause] = session.typeKey();
                    keys.push_back(key);
                    changes.push_back(change);
                    pauses.push_back(pause);
                }
                // The view lays a long rendering out in the background for a while after it is
                // shown: the second measured follows some rest.
                {
                    QEventLoop rest;
                    QTimer::singleShot(qEnvironmentVariableIntValue("VELLORA_BENCH_REST_MS") > 0
                                           ? qEnvironmentVariableIntValue("VELLORA_BENCH_REST_MS")
                                           : 2000,
                                       &rest, &QEventLoop::quit);
                    rest.exec();
                }
                const double before = processorMs();
                QElapsedTimer clock;
                clock.start();
                QEventLoop loop;
                QTimer::singleShot(1000, &loop, &QEventLoop::quit);
                loop.exec();
                idle = processorMs() - before;
            }
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--memory"), file, QString::fromLatin1(settingName(setting))});
            child.waitForFinished(300000);
            const double rss = QByteArray(child.readAllStandardOutput()).trimmed().toDouble() / 1048576.0;
            std::printf("%3d MB %-6s %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f\n", megabytes, settingName(setting),
                        median(keys), median(changes), maximum(pauses), open, openPause, idle, rss);
            std::fflush(stdout);
        }
    }
    for (const int megabytes : sizes) {
        const QString file = folder.filePath(QStringLiteral("article-%1.txt").arg(megabytes));
        QFile article(file);
        if (!article.open(QIODevice::ReadOnly))
            return 1;
        const QStringList lines = QString::fromLatin1(article.readAll()).split(QStringLiteral("\r\n"));
        QElapsedTimer clock;
        clock.start();
        const Preview::PdfExport exported =
            Preview::exportPdf(folder.filePath(QStringLiteral("proof.pdf")), lines, {QString(), file, folder.path()});
        std::printf("%3d MB proof as PDF: %.0f ms, %d pages%s\n", megabytes, double(clock.nsecsElapsed()) / 1e6,
                    exported.pages, exported.ok ? "" : " (failed)");
        std::fflush(stdout);
    }
    return 0;
}
