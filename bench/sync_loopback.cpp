// Whole client runs against the test peer program (a second database serving the Wi-Fi sync
// service on loopback), all in one run: a first sync of 10,000 tasks (200 projects, 20
// categories) from a full client to an empty server and the reverse, 5,000 tasks on each side
// synced both ways, an incremental run of one change, and a first sync of 100,000 tasks each way.
// Each reports the wall time of the run and the CPU time of each side (this process is the
// client, the peer program the server); the floor is raw SQLite inserting the same task rows into
// the same schema (its indexes and full-text table) in one transaction, and the ratio of each run
// to it is printed at the end. Aims: under 1 s for 10,000 tasks, under 10 s for 100,000.
//
// BRIVANTA_BENCH_CALLS=1 also prints, per benchmark and kind of call, the time from request begun
// to reply read (the server's work included) and the client's own time before each request.
// BRIVANTA_SYNC_TEST_PEER names another peer program (an older build, to compare).
// BRIVANTA_BENCH_AROUND_SYNC names a program run, and waited for, right before each timed run
// with the arguments "start", this process's id and the peer's, and right after it with "stop"
// and the same ids: to profile or trace the two processes during the run alone, without the
// filling of the databases.
#include "BenchMedian.h"
#include "BenchRatio.h"
#include "SyncWorld.h"
#include "TestPeer.h"

#include "core/Log.h"
#include "model/BVSchemaManager.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"
#include "storage/NXSessionFactory.h"
#include "syncclient/BVBrivantaClient.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/EXRESTConnection.h"
#include "values/EXDevice.h"
#include "values/NXEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

using Manager = BVClientSyncManager;
using Clock = std::chrono::steady_clock;

QString fillCommand(int tasks)
{
    return QStringLiteral("fill\t20\t200\t%1").arg(tasks);
}

QString peerProgram()
{
    const QByteArray given = qgetenv("BRIVANTA_SYNC_TEST_PEER");
    return given.isEmpty() ? QStringLiteral(BRIVANTA_SYNC_TEST_PEER) : QString::fromLocal8Bit(given);
}

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// CPU time of this process, all threads.
double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time of another process, all threads (clock ticks, so 10 ms steps); 0 when unreadable.
double processCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void printLoad(const char* when)
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (file.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s", when, file.readAll().constData());
}

// The client's exchanges per kind of call: each one's time from its request begun to its reply
// read (the server's work and the transit included), and the client's own share before it: from
// the last reply of the run read before the request was begun, to that begin (the reply's
// handling and the next request's making, on whichever thread begins it; not the wake-up of the
// thread reading the reply). Requests sent ahead are begun by the thread reading the reply
// before them, not when the run asks for their answer, so the run's entry and exit lines cannot
// time them.
class CallTimes {
public:
    static CallTimes& instance()
    {
        static CallTimes times;
        return times;
    }
    static bool wanted() { return qEnvironmentVariableIntValue("BRIVANTA_BENCH_CALLS") == 1; }

    // Only the calls of timed runs count.
    void setCounting(bool counting)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run_ += counting ? 1 : 0;
        counting_ = counting;
    }

    void exchange(const QString& method, Clock::time_point begun, Clock::time_point ended)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!counting_ || begun == Clock::time_point() || ended < begun)
            return;
        exchanges_.push_back({method, begun, ended, run_});
    }

    void print(const char* benchmark)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        double total = 0;
        std::sort(exchanges_.begin(), exchanges_.end(),
                  [](const Exchange& a, const Exchange& b) { return a.begun < b.begun; });
        struct Entry {
            std::vector<double> times;
            std::vector<double> before;
        };
        std::map<QString, Entry> entries;
        // Ends of the same run only: the first request of a run follows the filling.
        std::vector<std::pair<int, Clock::time_point>> ends;
        for (const Exchange& exchange : exchanges_)
            ends.emplace_back(exchange.run, exchange.ended);
        std::sort(ends.begin(), ends.end());
        for (const Exchange& exchange : exchanges_) {
            Entry& entry = entries[exchange.method];
            const double time
                = std::chrono::duration<double>(exchange.ended - exchange.begun).count();
            entry.times.push_back(time);
            total += time;
            const auto last = std::upper_bound(ends.begin(), ends.end(),
                                               std::pair(exchange.run, exchange.begun));
            if (last != ends.begin() && std::prev(last)->first == exchange.run)
                entry.before.push_back(
                    std::chrono::duration<double>(exchange.begun - std::prev(last)->second)
                        .count());
        }
        std::fprintf(stderr,
                     "calls of %s (client side, server work included): %.0f ms\n"
                     "  %-46s %6s %10s %8s %12s %8s\n",
                     benchmark, total * 1000, "", "calls", "total ms", "median", "client ms",
                     "median");
        for (const auto& [name, entry] : entries)
            std::fprintf(stderr, "  %-46s %6zu %10.1f %8.3f %12.1f %8.3f\n", qPrintable(name),
                         entry.times.size(), sum(entry.times) * 1000, median(entry.times) * 1000,
                         sum(entry.before) * 1000, median(entry.before) * 1000);
        exchanges_.clear();
    }

private:
    struct Exchange {
        QString method;
        Clock::time_point begun;
        Clock::time_point ended;
        int run;
    };
    static double sum(const std::vector<double>& values)
    {
        return std::accumulate(values.begin(), values.end(), 0.0);
    }
    bool counting_ = false;
    int run_ = 0;
    std::mutex mutex_;
    std::vector<Exchange> exchanges_;
};

// A client database in a home of its own and a paired peer with its own.
struct Pair {
    Pair()
    {
        qputenv("HOME", clientHome.path().toUtf8());
        qputenv("XDG_DATA_HOME", (clientHome.path() + "/.local/share").toUtf8());
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::resetForTesting();
        BVObjectManager::resetForTesting();
        BVSchemaManager::resetForTesting();
        Manager::resetForTesting();
        // As in the application (and the peer program): tasks are full-text indexed.
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        int32_t folder = BVSchemaManager::standardBaseFolder();
        if (!BVSchemaManager::openSchema(BVSchemaManager::schemaPathUsingBaseFolder(folder),
                                         folder))
            std::abort();
        broker = BVSchemaManager::schemaBroker();
        Manager::setDeviceBroker(broker);
        if (!peer.start(peerProgram(), peerHome.path()))
            std::abort();
        // Filling 100,000 tasks takes the peer minutes on a busy machine.
        peer.setReplyTimeout(30 * 60 * 1000);
        BVBrivantaClient client(connection());
        client.negotiateProtocolVersion(3);
        const int64_t id = client.beginBindingForClientNamed(EXDevice::deviceName(), 3, false);
        const int64_t code = peer.takeCode();
        const QString token = client.commitBindingForClient(id, code);
        auto device = Manager::createServerDevice(Manager::kPeerDeviceType);
        if (!device || token.isEmpty())
            std::abort();
        device->setAuthorizationCode(code);
        Manager::updateServerDevice(device, token, QStringLiteral("Peer"));
    }
    ~Pair()
    {
        peer.stop();
        Manager::resetForTesting();
        broker.reset();
        BVSchemaManager::closeSchema();
    }
    std::shared_ptr<EXRESTConnection> connection()
    {
        return std::make_shared<EXRESTConnection>(QStringLiteral("127.0.0.1"), peer.port());
    }
    void fill(bool client, int tasks)
    {
        const QString command = fillCommand(tasks);
        if (client ? !syncworld::execute(*broker, command).isEmpty()
                   : !peer.command(command).isEmpty())
            std::abort();
    }

    // Runs BRIVANTA_BENCH_AROUND_SYNC, when set, with `when` and the two processes' ids.
    void around(const char* when)
    {
        const QString program = qEnvironmentVariable("BRIVANTA_BENCH_AROUND_SYNC");
        if (!program.isEmpty())
            QProcess::execute(program, {QLatin1String(when),
                                        QString::number(QCoreApplication::applicationPid()),
                                        QString::number(peer.processId())});
    }

    // One run, timed: wall time, and the CPU time of each side added to the totals.
    bool sync(double& wall)
    {
        around("start");
        const double ownBefore = ownCpuSeconds();
        const double peerBefore = processCpuSeconds(peer.processId());
        const auto start = Clock::now();
        CallTimes::instance().setCounting(true);
        BVBrivantaClient client(connection());
        const bool synced = Manager::syncRepositoryWithClient(&client, nullptr);
        CallTimes::instance().setCounting(false);
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        clientCpu += ownCpuSeconds() - ownBefore;
        serverCpu += processCpuSeconds(peer.processId()) - peerBefore;
        around("stop");
        return synced;
    }

    QTemporaryDir clientHome;
    QTemporaryDir peerHome;
    TestPeer peer;
    std::shared_ptr<EXBroker> broker;
    double clientCpu = 0;
    double serverCpu = 0;
};

void report(benchmark::State& state, const char* name, double clientCpu, double serverCpu)
{
    const double runs = double(state.iterations());
    state.counters["client_cpu_ms"] = clientCpu * 1000 / runs;
    state.counters["server_cpu_ms"] = serverCpu * 1000 / runs;
    if (CallTimes::wanted() && serverCpu > 0)
        CallTimes::instance().print(name);
}

// A first sync: `clientTasks` on the client and `serverTasks` on the server, none synced yet.
void firstSync(benchmark::State& state, const char* name, int clientTasks, int serverTasks)
{
    double clientCpu = 0, serverCpu = 0;
    for (auto _ : state) {
        auto pair = std::make_unique<Pair>();
        if (clientTasks > 0)
            pair->fill(true, clientTasks);
        if (serverTasks > 0)
            pair->fill(false, serverTasks);
        double wall = 0;
        if (!pair->sync(wall))
            state.SkipWithError("the run failed");
        state.SetIterationTime(wall);
        clientCpu += pair->clientCpu;
        serverCpu += pair->serverCpu;
    }
    report(state, name, clientCpu, serverCpu);
}

void incremental(benchmark::State& state)
{
    Pair pair;
    pair.fill(true, 10000);
    double wall = 0;
    if (!pair.sync(wall))
        std::abort();
    pair.clientCpu = pair.serverCpu = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        syncworld::execute(*pair.broker, QStringLiteral("note\ttask\tT%1\tround %2")
                                             .arg(round % 100)
                                             .arg(round));
        if (!pair.sync(wall))
            state.SkipWithError("the run failed");
        state.SetIterationTime(wall);
    }
    report(state, "Incremental/OneChange", pair.clientCpu, pair.serverCpu);
}

// Raw SQLite: the task rows (and their full-text rows) of a first sync of `tasks`, inserted into
// a fresh client database's own tables with one prepared statement each, in one transaction.
void rawSQLite(benchmark::State& state, int tasks)
{
    double cpu = 0;
    for (auto _ : state) {
        Pair pair;
        sqlite3* db = pair.broker->connection();
        QStringList columns;
        sqlite3_stmt* info = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA table_info(bv_task)", -1, &info, nullptr);
        while (sqlite3_step(info) == SQLITE_ROW)
            columns << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
        sqlite3_finalize(info);
        columns.removeAll(QStringLiteral("bv_oid"));
        const QString marks = QStringLiteral("?, ").repeated(int(columns.size())).chopped(2);
        const QByteArray insertTask = QStringLiteral("INSERT INTO bv_task (%1) VALUES (%2)")
                                          .arg(columns.join(QStringLiteral(", ")), marks)
                                          .toUtf8();
        const QByteArray insertText
            = "INSERT INTO bv_task_fts (docid, bv_task_fts_name, bv_task_fts_assigned_to_name, "
              "bv_task_fts_notes) VALUES (?, ?, NULL, NULL)";
        // The page cache a sync run's writes get: with SQLite's default of 2 MB a single
        // transaction of 100,000 tasks spills its changed index leaves to the log and reads them
        // back again and again (2.3 GB each way), which is no floor.
        sqlite3_exec(db,
                     QByteArray("PRAGMA cache_size = -"
                                + QByteArray::number(NXSessionFactory::kBulkCacheKiB))
                         .constData(),
                     nullptr, nullptr, nullptr);
        const double cpuBefore = ownCpuSeconds();
        const auto start = Clock::now();
        sqlite3_stmt* task = nullptr;
        sqlite3_stmt* text = nullptr;
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, insertTask.constData(), -1, &task, nullptr);
        sqlite3_prepare_v2(db, insertText.constData(), -1, &text, nullptr);
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        bool ok = true;
        for (int i = 0; ok && i < tasks; ++i) {
            const QByteArray name = "T" + QByteArray::number(i);
            for (int c = 0; c < columns.size(); ++c) {
                const QString& column = columns[c];
                const int at = c + 1;
                if (column == "bv_name")
                    sqlite3_bind_text(task, at, name.constData(), int(name.size()),
                                      SQLITE_STATIC);
                else if (column == "bv_created" || column == "bv_modified"
                         || column == "bv_created_locally" || column == "bv_modified_locally"
                         || column == "bv_status_changed")
                    sqlite3_bind_double(task, at, now);
                else if (column == "bv_project_ref")
                    sqlite3_bind_int(task, at, 3 + i % 200);
                else if (column == "bv_category_ref")
                    sqlite3_bind_int(task, at, 3 + i % 20);
                else if (column == "bv_master_id")
                    sqlite3_bind_int(task, at, i + 1);
                else if (column == "bv_sequence")
                    sqlite3_bind_int(task, at, i / 200 + 1);
                else if (column == "bv_status")
                    sqlite3_bind_int(task, at, 2);
                else if (column == "bv_due" || column == "bv_reminder")
                    sqlite3_bind_double(task, at, 0);
                else if (column == "bv_notes" || column == "bv_assigned_to_name")
                    sqlite3_bind_null(task, at);
                else
                    sqlite3_bind_int(task, at, 0);
            }
            ok = sqlite3_step(task) == SQLITE_DONE;
            if (!ok)
                std::fprintf(stderr, "raw insert: %s\n", sqlite3_errmsg(db));
            sqlite3_reset(task);
            sqlite3_bind_int64(text, 1, sqlite3_last_insert_rowid(db));
            sqlite3_bind_text(text, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            ok = ok && sqlite3_step(text) == SQLITE_DONE;
            if (!ok)
                std::fprintf(stderr, "raw full-text insert: %s\n", sqlite3_errmsg(db));
            sqlite3_reset(text);
        }
        sqlite3_finalize(task);
        sqlite3_finalize(text);
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpu += ownCpuSeconds() - cpuBefore;
        if (!ok) {
            std::fprintf(stderr, "raw insert failed: %s\n", sqlite3_errmsg(db));
            state.SkipWithError("the raw insert failed");
        }
    }
    report(state, "RawSQLite", cpu, 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const auto add = [](const char* name, auto&& function) {
        return benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    };
    add("RawSQLite/10000", [](benchmark::State& s) { rawSQLite(s, 10000); })->Iterations(3);
    add("FirstSync/10000/ClientToServer",
        [](benchmark::State& s) { firstSync(s, "FirstSync/10000/ClientToServer", 10000, 0); })
        ->Iterations(3);
    add("FirstSync/10000/ServerToClient",
        [](benchmark::State& s) { firstSync(s, "FirstSync/10000/ServerToClient", 0, 10000); })
        ->Iterations(3);
    add("FirstSync/5000+5000/BothWays",
        [](benchmark::State& s) { firstSync(s, "FirstSync/5000+5000/BothWays", 5000, 5000); })
        ->Iterations(3);
    add("Incremental/OneChange", incremental)->Iterations(10);
    add("RawSQLite/100000", [](benchmark::State& s) { rawSQLite(s, 100000); })->Iterations(1);
    add("FirstSync/100000/ClientToServer",
        [](benchmark::State& s) { firstSync(s, "FirstSync/100000/ClientToServer", 100000, 0); })
        ->Iterations(1);
    add("FirstSync/100000/ServerToClient",
        [](benchmark::State& s) { firstSync(s, "FirstSync/100000/ServerToClient", 0, 100000); })
        ->Iterations(1);

    const bool calls = CallTimes::wanted();
    printLoad("before");
    benchmark::Initialize(&argc, argv);
    // The engine logs every statement it prepares; the figures are what matters here.
    platform::setLogSink([](const QString&) {});
    if (calls)
        EXRESTConnection::setObserver(
            [](const QString& method, Clock::time_point begun, Clock::time_point ended) {
                CallTimes::instance().exchange(method, begun, ended);
            });
    RatioReporter reporter({
        {"FirstSync/10000/ClientToServer/iterations:3/manual_time",
         "RawSQLite/10000/iterations:3/manual_time"},
        {"FirstSync/10000/ServerToClient/iterations:3/manual_time",
         "RawSQLite/10000/iterations:3/manual_time"},
        {"FirstSync/5000+5000/BothWays/iterations:3/manual_time",
         "RawSQLite/10000/iterations:3/manual_time"},
        {"FirstSync/100000/ClientToServer/iterations:1/manual_time",
         "RawSQLite/100000/iterations:1/manual_time"},
        {"FirstSync/100000/ServerToClient/iterations:1/manual_time",
         "RawSQLite/100000/iterations:1/manual_time"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printLoad("after");
    return 0;
}
