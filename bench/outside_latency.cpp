// What a person waits for at 100,000 tasks, measured from outside on the running application:
// the real program on an X server of the benchmark's own (Xvfb) over the 100,000 tasks of
// TaskWorld, input sent through XTest as a keyboard and mouse would, and the time from the input
// to the last drawing it caused (Damage on the root window; settled once nothing was drawn for
// 50 ms and the program stopped working). Each run is a fresh process: the first visit to each
// tool, every key of a search ("task " then Backspace), the scrollbar thumb dragged to the middle
// and the end of Archive's 40,000 rows, and Page Down, End and Home there. Per action the median
// over the runs (counters, milliseconds). With BRIVANTA_OUTSIDE_BEFORE naming another build of
// the application (an earlier one), it runs in turn with this one, run by run, the order turning
// round, and its figures are counted as "before_..."; BRIVANTA_OUTSIDE_APP names the program
// measured in place of this build's.
//
// The screen points come from one start with the probe on (the sidebar's items, Find,
// the list's scroll bar and first row); the measured starts run without it, as a person's do.
#include "AppDatabase.h"
#include "OutsideScreen.h"

#include "e2e/VirtualDisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

VirtualDisplay& display()
{
    static VirtualDisplay server(QSize(1280, 800));
    return server;
}

OutsideScreen& screen()
{
    static OutsideScreen outside(display().name());
    return outside;
}

QString& home()
{
    static QString path;
    return path;
}

// Another build runs on its own copy of the benchmark's home: builds with different index sets
// would otherwise each rebuild the other's at every start, and time that instead. Empty when the
// copy failed.
QString beforeHome()
{
    static QTemporaryDir folder;
    static const QString path
        = QProcess::execute(QStringLiteral("cp"),
                            {QStringLiteral("-a"), home() + QStringLiteral("/."), folder.path()})
            == 0
        ? folder.path()
        : QString();
    return path;
}

// The application started afresh in `appHome`, ended by SIGTERM (a clean quit).
class RunningApp {
public:
    RunningApp(const QString& program, bool probe, const QString& appHome = home())
    {
        QProcessEnvironment environment = display().environment();
        if (probe)
            environment.insert(QStringLiteral("BRIVANTA_PROBE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), appHome);
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           appHome + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), appHome + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), appHome);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        screen().drain();
        started_ = OutsideScreen::Clock::now();
        process_.start(program, {});
        process_.waitForStarted(20000);
    }
    ~RunningApp()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(20000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    qint64 pid() const { return process_.processId(); }
    // Waits for the first picture and the work after it (the lists read ahead) to end.
    bool settleStart()
    {
        return process_.state() == QProcess::Running
            && screen().settle(started_, pid(), 300, 60000) >= 0;
    }
    // Reads probe lines until `done` holds for the points reported so far.
    bool waitForPoints(const std::function<bool(const QHash<QString, QPoint>&)>& done)
    {
        QDeadlineTimer deadline(30000);
        while (!done(points_) && !deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (!process_.canReadLine())
                process_.waitForReadyRead(50);
            while (process_.canReadLine()) {
                const QStringList parts = QString::fromUtf8(process_.readLine()).trimmed().split(
                    QLatin1Char(' '));
                if (parts.size() >= 5 && parts[0] == QLatin1String("probe")
                    && parts[1] == QLatin1String("point"))
                    points_.insert(parts.mid(2, parts.size() - 4).join(QLatin1Char(' ')),
                                   QPoint(parts.at(parts.size() - 2).toInt(), parts.last().toInt()));
            }
        }
        return done(points_);
    }
    const QHash<QString, QPoint>& points() const { return points_; }

private:
    QProcess process_;
    OutsideScreen::Clock::time_point started_;
    QHash<QString, QPoint> points_;
};

// The tools visited, by their sidebar titles.
const QStringList& visitedTools()
{
    static const QStringList tools
        = {QStringLiteral("Inbox"),    QStringLiteral("Projects"), QStringLiteral("Categories"),
           QStringLiteral("Organize"), QStringLiteral("Calendar"), QStringLiteral("Someday"),
           QStringLiteral("Archive")};
    return tools;
}

// The program measured: this build's, or another named by BRIVANTA_OUTSIDE_APP.
QString application()
{
    const QString named = qEnvironmentVariable("BRIVANTA_OUTSIDE_APP");
    return named.isEmpty() ? QStringLiteral(BRIVANTA_APP) : named;
}

// Where a person clicks, from one start with the probe on.
QHash<QString, QPoint>& points()
{
    static QHash<QString, QPoint> known;
    return known;
}

bool calibrate(const QString& program)
{
    RunningApp app(program, true);
    const bool atStart = app.waitForPoints([](const QHash<QString, QPoint>& found) {
        return found.contains(QStringLiteral("toolbar Search"))
            && found.contains(QStringLiteral("source Archive"));
    });
    if (!atStart || !app.settleStart())
        return false;
    points() = app.points();
    const QPoint archive = points().value(QStringLiteral("source Archive"));
    screen().moveTo(archive.x(), archive.y());
    screen().click();
    const bool inArchive = app.waitForPoints([](const QHash<QString, QPoint>& found) {
        return found.contains(QStringLiteral("scroller thumb"));
    });
    // The topmost row of the list.
    QPoint firstRow(-1, 1 << 20);
    for (auto it = app.points().begin(); it != app.points().end(); ++it) {
        if (it.key().startsWith(QLatin1String("scroller")))
            points().insert(it.key(), it.value());
        else if (it.key().startsWith(QLatin1String("row ")) && it.value().y() < firstRow.y())
            firstRow = it.value();
    }
    points().insert(QStringLiteral("first row"), firstRow);
    if (!qEnvironmentVariableIsEmpty("BRIVANTA_OUTSIDE_TRACE"))
        for (auto it = points().begin(); it != points().end(); ++it)
            std::fprintf(stderr, "point %s %d %d\n", qPrintable(it.key()), it.value().x(),
                         it.value().y());
    return inArchive && firstRow.x() >= 0;
}

// Moves the pointer to a known point and waits for the program to calm down (a hover).
bool moveTo(const QString& name, qint64 pid)
{
    if (!points().contains(name))
        return false;
    const QPoint at = points().value(name);
    screen().settle(screen().moveTo(at.x(), at.y()), pid, 50, 300);
    return true;
}

// With BRIVANTA_OUTSIDE_CALLGRIND set, the measured program is expected to run under
// `valgrind --tool=callgrind --instr-atstart=no` (BRIVANTA_OUTSIDE_APP naming a script that
// starts it so): each recorded action is counted alone, from its input to its settled screen,
// and dumped with the action's name as the reason.
class ActionCount {
public:
    ActionCount(qint64 pid, const std::string& label)
        : pid_(pid)
        , label_(label)
    {
        if (!label_.empty() && enabled())
            control({QStringLiteral("-z"), QStringLiteral("-i"), QStringLiteral("on")});
    }
    ~ActionCount()
    {
        if (!label_.empty() && enabled()) {
            control({QStringLiteral("-i"), QStringLiteral("off")});
            control({QStringLiteral("--dump=") + QString::fromStdString(label_)});
        }
    }
    ActionCount(const ActionCount&) = delete;
    ActionCount& operator=(const ActionCount&) = delete;

private:
    static bool enabled() { return !qEnvironmentVariableIsEmpty("BRIVANTA_OUTSIDE_CALLGRIND"); }
    void control(QStringList arguments) const
    {
        arguments.append(QString::number(pid_));
        QProcess::execute(QStringLiteral("callgrind_control"), arguments);
    }

    qint64 pid_;
    std::string label_;
};

// One action's time: from its input to its last drawing, -1 when it did not settle.
using Figures = std::map<std::string, double>;

// With BRIVANTA_OUTSIDE_SHOTS=DIR the screen after each recorded action is written to
// DIR/<program>-<session>-<action>.ppm (to compare what two builds show).
QString& shotPrefix()
{
    static QString prefix;
    return prefix;
}

// An action's wall time and the program's CPU time up to its last drawing ("..._cpu_ms").
void record(Figures& figures, const std::string& label, double ms)
{
    if (const QString shots = qEnvironmentVariable("BRIVANTA_OUTSIDE_SHOTS"); !shots.isEmpty())
        screen().savePicture(QStringLiteral("%1/%2-%3.ppm")
                                 .arg(shots, shotPrefix(), QString::fromStdString(label)));
    figures[label] = ms;
    const std::string action = label.substr(0, label.size() - 3);
    figures[action + "_cpu_ms"] = screen().lastCpuMs();
}

bool clickAt(const QString& name, qint64 pid, Figures& figures, const std::string& label)
{
    if (!moveTo(name, pid))
        return false;
    double ms = -1;
    {
        const ActionCount counted(pid, label);
        screen().drain();
        ms = screen().settle(screen().click(), pid);
    }
    if (!label.empty())
        record(figures, label, ms);
    return ms >= 0;
}

bool typeKey(uint32_t keysym, qint64 pid, Figures& figures, const std::string& label)
{
    double ms = -1;
    {
        const ActionCount counted(pid, label);
        screen().drain();
        ms = screen().settle(screen().key(keysym), pid);
    }
    record(figures, label, ms);
    return ms >= 0;
}

// One fresh process doing one kind of action; false when a step failed.
using Session = std::function<bool(qint64 pid, Figures&)>;

bool firstVisit(const QString& tool, qint64 pid, Figures& figures)
{
    return clickAt(QStringLiteral("source ") + tool, pid, figures, "visit_ms");
}

bool searchKeys(qint64 pid, Figures& figures)
{
    // Find shows the search bar with the keyboard in its field.
    if (!clickAt(QStringLiteral("toolbar Search"), pid, figures, "find_ms"))
        return false;
    const std::vector<std::pair<uint32_t, const char*>> keys
        = {{0x74, "key_t_ms"}, {0x61, "key_a_ms"}, {0x73, "key_s_ms"}, {0x6b, "key_k_ms"},
           {0x20, "key_space_ms"}, {0xff08, "backspace_ms"}, {0xff08, "backspace2_ms"}};
    for (const auto& [keysym, label] : keys)
        if (!typeKey(keysym, pid, figures, label))
            return false;
    return true;
}

bool dragTo(const QString& name, qint64 pid, Figures& figures, const std::string& label)
{
    const QPoint to = points().value(name);
    double ms = -1;
    {
        const ActionCount counted(pid, label);
        screen().drain();
        ms = screen().settle(screen().moveTo(to.x(), to.y()), pid);
    }
    record(figures, label, ms);
    return ms >= 0;
}

bool scrollbarJumps(qint64 pid, Figures& figures)
{
    Figures unused;
    if (!clickAt(QStringLiteral("source Archive"), pid, unused, "")
        || !moveTo(QStringLiteral("scroller thumb"), pid))
        return false;
    const QPoint top = points().value(QStringLiteral("scroller top"));
    const QPoint bottom = points().value(QStringLiteral("scroller bottom"));
    points().insert(QStringLiteral("scroller middle"), (top + bottom) / 2);
    screen().settle(screen().press(), pid, 50, 300);
    const bool moved = dragTo(QStringLiteral("scroller middle"), pid, figures, "thumb_to_middle_ms")
        && dragTo(QStringLiteral("scroller bottom"), pid, figures, "thumb_to_end_ms");
    screen().settle(screen().release(), pid, 50, 300);
    return moved;
}

bool pageKeys(qint64 pid, Figures& figures)
{
    Figures unused;
    return clickAt(QStringLiteral("source Archive"), pid, unused, "")
        && clickAt(QStringLiteral("first row"), pid, unused, "")
        && typeKey(0xff56, pid, figures, "page_down_ms")
        && typeKey(0xff56, pid, figures, "page_down2_ms")
        && typeKey(0xff57, pid, figures, "end_ms") && typeKey(0xff50, pid, figures, "home_ms");
}

// With BRIVANTA_OUTSIDE_PERF=PREFIX each session of this build is sampled by perf (DWARF call
// graphs) from its start settled to its end, into PREFIX-N.data.
class PerfRecording {
public:
    explicit PerfRecording(qint64 pid)
    {
        const QString prefix = qEnvironmentVariable("BRIVANTA_OUTSIDE_PERF");
        if (prefix.isEmpty())
            return;
        static int sessions = 0;
        control_ = prefix + QStringLiteral("-ctl");
        ack_ = prefix + QStringLiteral("-ack");
        for (const QString& fifo : {control_, ack_}) {
            QFile::remove(fifo);
            ::mkfifo(fifo.toLocal8Bit().constData(), 0600);
        }
        perf_.start(QStringLiteral("perf"),
                    {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-D"),
                     QStringLiteral("-1"), QStringLiteral("--control"),
                     QStringLiteral("fifo:%1,%2").arg(control_, ack_), QStringLiteral("-F"),
                     QStringLiteral("2000"), QStringLiteral("--call-graph"),
                     QStringLiteral("dwarf,32768"), QStringLiteral("-p"), QString::number(pid),
                     QStringLiteral("-o"),
                     QStringLiteral("%1-%2.data").arg(prefix).arg(sessions++)});
        if (perf_.waitForStarted(10000))
            command("enable\n");
    }
    ~PerfRecording()
    {
        if (perf_.state() != QProcess::Running)
            return;
        command("disable\n");
        ::kill(pid_t(perf_.processId()), SIGINT);
        perf_.waitForFinished(60000);
    }
    PerfRecording(const PerfRecording&) = delete;
    PerfRecording& operator=(const PerfRecording&) = delete;

private:
    // perf answers on the second fifo once the command took effect.
    void command(const char* text)
    {
        if (FILE* fifo = std::fopen(control_.toLocal8Bit().constData(), "w")) {
            std::fputs(text, fifo);
            std::fclose(fifo);
        }
        if (FILE* ack = std::fopen(ack_.toLocal8Bit().constData(), "r")) {
            char answer[8] = {};
            std::fgets(answer, sizeof answer, ack);
            std::fclose(ack);
        }
    }

    QProcess perf_;
    QString control_;
    QString ack_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

// Runs `session` in a fresh process of each program per iteration, the programs in turn; the
// iteration time is this build's `headline` action.
void runSessions(benchmark::State& state, const Session& session, const std::string& headline)
{
    if (!display().isRunning() || !screen().isOpen()) {
        state.SkipWithError("no X server with XTest and Damage");
        return;
    }
    if (points().isEmpty() && !calibrate(QStringLiteral(BRIVANTA_APP))) {
        state.SkipWithError("the probe named no points to click");
        return;
    }
    struct Program {
        QString path;
        std::string prefix;
        QString home;
    };
    std::vector<Program> programs {{application(), "", home()}};
    const QString before = qEnvironmentVariable("BRIVANTA_OUTSIDE_BEFORE");
    if (!before.isEmpty()) {
        if (beforeHome().isEmpty()) {
            state.SkipWithError("the database could not be copied for the other build");
            return;
        }
        programs.push_back({before, "before_", beforeHome()});
    }
    std::map<std::string, std::vector<double>> samples;
    size_t iteration = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const auto& [program, prefix, programHome]
                = programs[(i + iteration) % programs.size()];
            RunningApp app(program, false, programHome);
            Figures figures;
            shotPrefix() = QStringLiteral("%1%2").arg(QString::fromStdString(prefix)).arg(iteration);
            if (!app.settleStart()) {
                state.SkipWithError("the application did not settle after its start");
                return;
            }
            std::optional<PerfRecording> perf;
            if (prefix.empty())
                perf.emplace(app.pid());
            if (!session(app.pid(), figures)) {
                state.SkipWithError("an action did not settle");
                return;
            }
            for (const auto& [label, ms] : figures) {
                samples[prefix + label].push_back(ms);
                if (!qEnvironmentVariableIsEmpty("BRIVANTA_OUTSIDE_TRACE"))
                    std::fprintf(stderr, "%s%s %.1f ms\n", prefix.c_str(), label.c_str(), ms);
            }
            if (prefix.empty())
                state.SetIterationTime(figures[headline] / 1000.0);
        }
        ++iteration;
    }
    for (const auto& [label, values] : samples)
        state.counters[label] = median(values);
}

void BM_Outside_FirstVisit(benchmark::State& state)
{
    const QString tool = visitedTools().at(int(state.range(0)));
    state.SetLabel(tool.toStdString());
    runSessions(
        state, [&](qint64 pid, Figures& figures) { return firstVisit(tool, pid, figures); },
        "visit_ms");
}
BENCHMARK(BM_Outside_FirstVisit)
    ->DenseRange(0, 6)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_Outside_SearchKeys(benchmark::State& state)
{
    runSessions(state, searchKeys, "key_t_ms");
}
BENCHMARK(BM_Outside_SearchKeys)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Outside_ScrollbarJump(benchmark::State& state)
{
    runSessions(state, scrollbarJumps, "thumb_to_middle_ms");
}
BENCHMARK(BM_Outside_ScrollbarJump)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_Outside_PageKeys(benchmark::State& state)
{
    runSessions(state, pageKeys, "page_down_ms");
}
BENCHMARK(BM_Outside_PageKeys)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    home() = folder.path();
    qputenv("HOME", folder.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("/.config")).toUtf8());
    QCoreApplication app(argc, argv);
    makeApplicationDatabase(TaskWorld::kTasks);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
