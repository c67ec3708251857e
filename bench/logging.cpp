// Time per report through the logging facade, asynchronous and synchronous, with no logger and
// with one counting logger: every warning and error of the HTTP code takes this road.
#include "log/NXAbstractLogger.h"
#include "log/NXLog.h"
#include "log/NXLogReport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

constexpr int kNXLogSourceLevel = NXLogLevelWarning;

// Stands in for a real logger at the lowest cost, so the time measured is the facade's own.
class CountingLogger : public NXAbstractLogger {
public:
    void logMessage(const std::shared_ptr<NXLogMessage>&) override { ++count; }
    // Atomic, so the benchmark thread may read the total whichever thread delivered the messages.
    std::atomic<long> count{0};
};

void report(benchmark::State& state, bool asynchronous)
{
    int object = 0;
    for (auto _ : state) {
        if (asynchronous)
            NX_LOG_WARN("%@[%p]: Unable to open file. filePath: %@", QStringLiteral("Bench"),
                        &object, QStringLiteral("/srv/www/index.html"));
        else
            NX_LOG_ERROR("%@[%p]: Unable to open file. filePath: %@", QStringLiteral("Bench"),
                         &object, QStringLiteral("/srv/www/index.html"));
    }
    // Both calls come after the loop, when the benchmark timer has stopped, so draining a backlog
    // is not charged to the reports.
    NXLog::flushLog();
    NXLog::loggingQueue()->sync([] {});
}

void BM_AsyncReportNoLogger(benchmark::State& state) { report(state, true); }
void BM_SyncReportNoLogger(benchmark::State& state) { report(state, false); }

void withLogger(benchmark::State& state, bool asynchronous)
{
    auto logger = std::make_shared<CountingLogger>();
    // Added before the first report, so no report of this run goes out without a logger.
    NXLog::addLogger(logger);
    report(state, asynchronous);
    // The library calls a benchmark function several times while it looks for an iteration count.
    // Without this removal the loggers of earlier calls would pile up and slow later ones, the
    // no-logger cases included.
    NXLog::removeAllLoggers();
    NXLog::loggingQueue()->sync([] {});
    // A plain total, not a rate: 1,000 iterations with one delivery each show 1000.
    state.counters["delivered"] = double(logger->count.load());
}

void BM_AsyncReportOneLogger(benchmark::State& state) { withLogger(state, true); }
void BM_SyncReportOneLogger(benchmark::State& state) { withLogger(state, false); }

BENCHMARK(BM_AsyncReportNoLogger);
BENCHMARK(BM_SyncReportNoLogger);
BENCHMARK(BM_AsyncReportOneLogger);
BENCHMARK(BM_SyncReportOneLogger);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
