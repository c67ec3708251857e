// The repeating-task roll-over at 100,000 tasks (40 % completed, 2,000 of the open ones
// repeating): a pass with nothing to roll, as it runs before every task list appears, and the
// time per rolled task when 100 completed repeating tasks wait.
#include "BenchRatio.h"

#include "TaskWorld.h"

#include "storage/EXStatement.h"

namespace {

// An upper limit. The benchmark counts with the size of the id list, which is smaller if fewer
// tasks match.
constexpr int kRolledPerPass = 100;

struct RepeatingWorld {
    RepeatingWorld() : world("bench-repeating.sql")
    {
        platform::setLogSink([](const QString&) {}); // the pass logs two lines every time
        auto statement = world.broker->createStatement();
        // Gives repeat values from 1 to 7: oid 9 gets 3 and oid 14 gets 1. None is 0, so the query
        // below, which asks for bv_repeat > 0, can find each of them.
        statement->prepareAndExecute(QStringLiteral(
            "UPDATE bv_task SET bv_repeat = 1 + bv_oid % 7 WHERE bv_status = 2 "
            "AND bv_oid IN (SELECT bv_oid FROM bv_task WHERE bv_status = 2 LIMIT 2000)"));
        auto ids = world.broker->createStatement();
        ids->prepareSQL(QStringLiteral(
            "SELECT bv_oid FROM bv_task WHERE bv_repeat > 0 AND bv_status = 2 LIMIT ?"));
        ids->bindInteger(kRolledPerPass);
        // A failed read leaves the list empty.
        repeatingIds = ids->executeAndReadIntegers().value_or(std::vector<int64_t>());
    }
    TaskWorld world;
    std::vector<int64_t> repeatingIds;
};

RepeatingWorld& world()
{
    static RepeatingWorld w;
    return w;
}

void BM_PassWithNothingToRoll(benchmark::State& state)
{
    // Builds the database before the loop, so that its cost stays out of the timing.
    world();
    for (auto _ : state)
        benchmark::DoNotOptimize(BVObjectManager::updateRepeatingTasks());
}
BENCHMARK(BM_PassWithNothingToRoll)->Unit(benchmark::kMicrosecond);

void BM_RollOverPerTask(benchmark::State& state)
{
    RepeatingWorld& w = world();
    QStringList ids;
    for (int64_t oid : w.repeatingIds)
        ids.append(QString::number(oid));
    // The statement text is built once, since the ids stay the same for all iterations.
    const QString complete
        = QStringLiteral("UPDATE bv_task SET bv_status = 4 WHERE bv_oid IN (%1)")
              .arg(ids.join(QLatin1Char(',')));
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the same ids at status 4 before each timed pass, with the clock stopped, so the
        // pass finds completed repeating tasks again.
        w.world.broker->createStatement()->prepareAndExecute(complete);
        state.ResumeTiming();
        benchmark::DoNotOptimize(BVObjectManager::updateRepeatingTasks());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.repeatingIds.size()));
    // Rate plus invert yields seconds per task: 10 iterations of 100 tasks in 0.5 s are 2000 tasks
    // per second, inverted to 0.0005.
    state.counters["per_task_us"] = benchmark::Counter(
        double(state.iterations()) * double(w.repeatingIds.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RollOverPerTask)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv, {});
}
