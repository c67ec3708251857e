// Brivanta's start as a person meets it: the real binary started on an X server of the
// benchmark's own (Xvfb) over a database of 100,000 tasks and over an empty one, timed from the
// start of the process to the probe's first-paint line, beside a bare Qt window program started
// the same way in the same run (also in turn, start by start, with main-thread CPU time and page
// faults); with the peak memory of each and where Brivanta's start-up time goes (the probe's
// stages). And, in process, what switching between two tools costs with their screens kept,
// beside the same switch told to the tools' controllers alone.
#include "AppDatabase.h"
#include "BenchMedian.h"
#include "BenchRatio.h"

#include "e2e/VirtualDisplay.h"

#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMainWindow.h"
#include "model/BVObjectManager.h"
#include "model/BVSchemaManager.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVOverviewController.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "values/NXEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

VirtualDisplay& display()
{
    static VirtualDisplay server(QSize(1280, 800));
    return server;
}

struct StartFigures {
    double firstPaintMs = 0; // measured outside, from the process start to the probe's line
    double peakKb = 0;
    // At the first paint: the main thread's CPU time (the kernel's count, in nanoseconds, so
    // steadier than wall time on a shared machine) and the process's minor page faults.
    double mainThreadCpuMs = 0;
    double minorFaults = 0;
    QMap<QString, double> stages; // the program's own marks, ms since its process began
};

// The homes the application starts in: one over the 100,000 tasks (this process's own), one
// over an empty database, made by a run of this program of its own (the storage engine's
// descriptors are registered once per process).
QString& largeHome()
{
    static QString home;
    return home;
}

QTemporaryDir& emptyHome()
{
    static QTemporaryDir home;
    return home;
}

bool makeEmptyHome(const char* self)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), emptyHome().path());
    QProcess maker;
    maker.setProcessEnvironment(environment);
    maker.start(QString::fromLocal8Bit(self), {QStringLiteral("--make-empty-database")});
    return maker.waitForFinished(60000) && maker.exitStatus() == QProcess::NormalExit
        && maker.exitCode() == 0;
}

// Starts `program` in `home` with the probe on, waits for its first paint, notes its peak
// memory, then ends it with SIGTERM (a clean quit) and waits for it.
bool startOnce(const QString& program, const QString& home, StartFigures& figures)
{
    QProcessEnvironment environment = display().environment();
    environment.insert(QStringLiteral("BRIVANTA_PROBE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(20000))
        return false;
    bool painted = false;
    QDeadlineTimer deadline(30000);
    while (!painted && !deadline.hasExpired() && process.state() == QProcess::Running) {
        if (!process.canReadLine())
            process.waitForReadyRead(50);
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 3 && parts[1] == QLatin1String("first-paint")) {
                figures.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
                figures.stages[QStringLiteral("first-paint")] = parts[2].toDouble();
                painted = true;
            } else if (parts.size() == 4 && parts[1] == QLatin1String("stage")) {
                figures.stages[parts[2]] = parts[3].toDouble();
            }
        }
    }
    const qint64 pid = process.processId();
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (schedstat.open(QIODevice::ReadOnly))
        figures.mainThreadCpuMs = schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command's closing parenthesis; minflt is the 10th field.
        const QByteArray text = stat.readAll();
        figures.minorFaults
            = text.mid(text.lastIndexOf(')') + 2).split(' ').value(7).toDouble();
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                figures.peakKb = line.mid(6).trimmed().split(' ').value(0).toDouble();
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished(5000);
    return painted;
}

void runStarts(benchmark::State& state, const QString& program, const QString& home,
               const char* label)
{
    if (!display().isRunning()) {
        state.SkipWithError(qPrintable(display().error()));
        return;
    }
    QMap<QString, double> stages;
    double peak = 0;
    int runs = 0;
    for (auto _ : state) {
        StartFigures figures;
        if (!startOnce(program, home, figures)) {
            state.SkipWithError("the program showed no window");
            return;
        }
        state.SetIterationTime(figures.firstPaintMs / 1000.0);
        for (auto it = figures.stages.begin(); it != figures.stages.end(); ++it)
            stages[it.key()] += it.value();
        peak = std::max(peak, figures.peakKb);
        ++runs;
    }
    state.counters["peak_MB"] = peak / 1024.0;
    std::fprintf(stdout, "%s: peak memory %.1f MB; stages (mean ms since process start):", label,
                 peak / 1024.0);
    for (auto it = stages.begin(); it != stages.end(); ++it)
        std::fprintf(stdout, " %s %.1f", qPrintable(it.key()), it.value() / runs);
    std::fprintf(stdout, "\n");
}

// Argument: the tasks in the database (0 or 100,000).
void BM_ColdStart_Brivanta(benchmark::State& state)
{
    const bool empty = state.range(0) == 0;
    runStarts(state, QStringLiteral(BRIVANTA_APP), empty ? emptyHome().path() : largeHome(),
              empty ? "brivanta, empty database" : "brivanta, 100,000 tasks");
}
BENCHMARK(BM_ColdStart_Brivanta)
    ->Arg(0)
    ->Arg(TaskWorld::kTasks)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

void BM_ColdStart_BareQtWindow(benchmark::State& state)
{
    runStarts(state, QStringLiteral(BRIVANTA_BARE_WINDOW), largeHome(), "bare window");
}
BENCHMARK(BM_ColdStart_BareQtWindow)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// One program's starts in the alternated run below.
struct Starter {
    Starter(QString program, const char* name) : program(std::move(program)), name(name) {}

    QString program;
    const char* name;
    std::vector<double> paint, cpu, faults, peak;
    QMap<QString, std::vector<double>> stages;

    // Where it starts: the shared home, unless it needs its own (see below).
    QString ownHome;

    const QString& home(const QString& sharedHome) const
    {
        return ownHome.isEmpty() ? sharedHome : ownHome;
    }

    bool start(const QString& sharedHome)
    {
        StartFigures figures;
        if (!startOnce(program, home(sharedHome), figures))
            return false;
        paint.push_back(figures.firstPaintMs);
        cpu.push_back(figures.mainThreadCpuMs);
        faults.push_back(figures.minorFaults);
        peak.push_back(figures.peakKb / 1024.0);
        for (auto it = figures.stages.begin(); it != figures.stages.end(); ++it)
            stages[it.key()].push_back(it.value());
        return true;
    }

    void print() const
    {
        std::fprintf(stdout,
                     "%s: first paint %.1f ms, main-thread CPU %.1f ms, faults %.0f, peak %.1f MB;"
                     " stages (median ms since process start):",
                     name, median(paint), median(cpu), median(faults), median(peak));
        for (auto it = stages.begin(); it != stages.end(); ++it)
            std::fprintf(stdout, " %s %.1f", qPrintable(it.key()), median(it.value()));
        std::fprintf(stdout, "\n");
    }
};

// Brivanta and the bare window started in turn over the same database (argument: its tasks, 0 or
// 100,000), so both meet the same load: the iteration time is Brivanta's first paint; the counters
// give the median ratio to the bare window's, and the medians of each program's main-thread CPU
// time, page faults and peak memory up to its first paint; a line per program gives its medians
// and the probe's stages. A start leaves the shared libraries and the database in the page cache
// for the next one, so every program is started once unmeasured first, and the order of the
// starts turns round from iteration to iteration (each program goes first as often as the
// others). With BRIVANTA_COLD_START_BEFORE naming another build of the application (an earlier
// one, for a before and after), it takes its turn too and is counted as "before_...".
void BM_ColdStart_AlternatedWithBareWindow(benchmark::State& state)
{
    if (!display().isRunning()) {
        state.SkipWithError(qPrintable(display().error()));
        return;
    }
    const bool empty = state.range(0) == 0;
    const QString home = empty ? emptyHome().path() : largeHome();
    std::vector<Starter> starters {{QStringLiteral(BRIVANTA_BARE_WINDOW), "bare window"},
                                   {QStringLiteral(BRIVANTA_APP), "brivanta"}};
    const QString before = qEnvironmentVariable("BRIVANTA_COLD_START_BEFORE");
    // Another build starts on a copy of the database: builds with different index sets would
    // otherwise each rebuild the other's at every start, and time that instead.
    QTemporaryDir beforeHome;
    if (!before.isEmpty()) {
        starters.push_back({before, "before"});
        if (QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-a"), home + QStringLiteral("/."),
                               beforeHome.path()})
            != 0) {
            state.SkipWithError("the database could not be copied for the other build");
            return;
        }
        starters.back().ownHome = beforeHome.path();
    }
    for (Starter& starter : starters) {
        StartFigures warm;
        if (!startOnce(starter.program, starter.home(home), warm)) {
            state.SkipWithError("a program showed no window");
            return;
        }
    }
    size_t iteration = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < starters.size(); ++i)
            if (!starters[(i + iteration) % starters.size()].start(home)) {
                state.SkipWithError("a program showed no window");
                return;
            }
        ++iteration;
        state.SetIterationTime(starters[1].paint.back() / 1000.0);
    }
    const auto ratio = [&](const Starter& starter) {
        std::vector<double> ratios;
        for (size_t i = 0; i < starter.paint.size(); ++i)
            ratios.push_back(starter.paint[i] / starters[0].paint[i]);
        return median(ratios);
    };
    state.counters["ratio"] = ratio(starters[1]);
    state.counters["main_cpu_ms"] = median(starters[1].cpu);
    state.counters["bare_main_cpu_ms"] = median(starters[0].cpu);
    state.counters["faults"] = median(starters[1].faults);
    state.counters["bare_faults"] = median(starters[0].faults);
    state.counters["peak_MB"] = median(starters[1].peak);
    state.counters["bare_peak_MB"] = median(starters[0].peak);
    if (!before.isEmpty()) {
        state.counters["before_ratio"] = ratio(starters[2]);
        state.counters["before_main_cpu_ms"] = median(starters[2].cpu);
        state.counters["before_faults"] = median(starters[2].faults);
        state.counters["before_peak_MB"] = median(starters[2].peak);
    }
    std::fprintf(stdout, "%s tasks, %zu rounds:\n", empty ? "0" : "100,000", iteration);
    for (const Starter& starter : starters)
        starter.print();
}
BENCHMARK(BM_ColdStart_AlternatedWithBareWindow)
    ->Arg(0)
    ->Arg(TaskWorld::kTasks)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// In process: the application's start-up on the same database, offscreen.
BVBrivantaApplicationDelegate* madeApplication = nullptr;

// Sees the window's paint events.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// A person reaches for a tool once the window shows its first picture and the work that waits for
// it ran (the projects', categories' and Archive's lists among it): the start-up is left out of
// the first visits.
void settle(QWidget* window)
{
    if (!window)
        return;
    PaintWatch watch;
    window->installEventFilter(&watch);
    QElapsedTimer waited;
    waited.start();
    while (!watch.painted && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window->removeEventFilter(&watch);
    while (!(BVObjectManager::categoriesAndNextTasksAreCached()
             && BVObjectManager::projectsAndNextTasksAreCached()
             && BVObjectManager::tasksWithStatusAreReadAhead(BVTask::StatusCompleted))
           && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

BVBrivantaApplicationDelegate& application()
{
    static BVBrivantaApplicationDelegate* delegate = madeApplication = [] {
        auto* made = new BVBrivantaApplicationDelegate();
        QString error;
        if (!made->awakeFromNib(&error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        made->applicationDidFinishLaunching();
        settle(made->window());
        return made;
    }();
    return *delegate;
}

const QStringList& switchedTools()
{
    static const QStringList tools
        = {BVBrivantaTools::inboxIdentifier(), BVBrivantaTools::somedayIdentifier()};
    return tools;
}

// The first visit to a tool: its screen is built, the list loads and the window is painted.
// A tool is visited for the first time once per process, so each runs once, before the switches
// below visit any; run the program again for more samples.
const QStringList& firstVisitedTools()
{
    static const QStringList tools
        = {BVBrivantaTools::inboxIdentifier(), BVBrivantaTools::projectsIdentifier(),
           BVBrivantaTools::archiveIdentifier(), BVBrivantaTools::somedayIdentifier(),
           BVBrivantaTools::categoriesIdentifier()};
    return tools;
}

// Under `perf record -D -1 --control fifo:CTL,ACK` with BENCH_PERF_CTL=CTL and BENCH_PERF_ACK=ACK,
// only the visits are sampled.
void perfControl(const char* command)
{
    const QByteArray path = qgetenv("BENCH_PERF_CTL");
    if (path.isEmpty())
        return;
    if (FILE* fifo = std::fopen(path.constData(), "w")) {
        std::fputs(command, fifo);
        std::fclose(fifo);
    }
    // perf answers on the second fifo once the command took effect.
    if (FILE* ack = std::fopen(qgetenv("BENCH_PERF_ACK").constData(), "r")) {
        char answer[8] = {};
        std::fgets(answer, sizeof answer, ack);
        std::fclose(ack);
    }
}

void BM_FirstVisit_WithScreen(benchmark::State& state)
{
    BVBrivantaApplicationDelegate& delegate = application();
    BVMainWindow* window = delegate.window();
    const QString tool = firstVisitedTools().at(int(state.range(0)));
    state.SetLabel(tool.toStdString());
    for (auto _ : state) {
        perfControl("enable\n");
        QElapsedTimer timer;
        timer.start();
        delegate.switchToTool(tool);
        QCoreApplication::processEvents();
        if (window)
            window->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        perfControl("disable\n");
    }
}
BENCHMARK(BM_FirstVisit_WithScreen)
    ->DenseRange(0, 4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Switching between two tools whose screens are kept.
void BM_SwitchTools_WithScreens(benchmark::State& state)
{
    BVBrivantaApplicationDelegate& delegate = application();
    int i = 0;
    for (auto _ : state)
        delegate.switchToTool(switchedTools().at(++i % 2));
}
BENCHMARK(BM_SwitchTools_WithScreens)->Unit(benchmark::kMillisecond);

// The same switches told to the two tools' controllers only: the tools' own switch time.
void BM_SwitchTools_ControllersOnly(benchmark::State& state)
{
    application();
    BVOverviewController* controllers[2];
    for (int t = 0; t < 2; ++t)
        controllers[t]
            = BVToolManager::toolWithIdentifier(switchedTools().at(t))->overviewController().get();
    int i = 0;
    for (auto _ : state) {
        BVOverviewController* leaving = controllers[i % 2];
        BVOverviewController* coming = controllers[++i % 2];
        leaving->overviewWillDisappear();
        leaving->overviewDidDisappear();
        coming->overviewWillAppear();
        coming->overviewDidAppear();
    }
}
BENCHMARK(BM_SwitchTools_ControllersOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Makes the database in $HOME only: the empty one for the run, or either for a person
    // timing starts by other means ("--make-database 100000").
    if (argc == 2 && qstrcmp(argv[1], "--make-empty-database") == 0) {
        QCoreApplication app(argc, argv);
        makeApplicationDatabase(0);
        return 0;
    }
    if (argc == 3 && qstrcmp(argv[1], "--make-database") == 0) {
        QCoreApplication app(argc, argv);
        makeApplicationDatabase(QByteArray(argv[2]).toInt());
        return 0;
    }
    QTemporaryDir home;
    largeHome() = home.path();
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NXEnvironment::setDesktop(true);
    makeApplicationDatabase(TaskWorld::kTasks);
    if (!makeEmptyHome(argv[0]))
        std::fprintf(stderr, "the empty database could not be made\n");
    const int result = runBenchmarksWithRatios(
        argc, argv,
        {{"BM_ColdStart_Brivanta/0/iterations:8/manual_time",
          "BM_ColdStart_BareQtWindow/iterations:8/manual_time"},
         {"BM_ColdStart_Brivanta/100000/iterations:8/manual_time",
          "BM_ColdStart_BareQtWindow/iterations:8/manual_time"},
         {"BM_SwitchTools_WithScreens", "BM_SwitchTools_ControllersOnly"}});
    // The tools' screens go while the application object still exists.
    delete madeApplication;
    return result;
}
