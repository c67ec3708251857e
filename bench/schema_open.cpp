// Opening an existing database of 100,000 tasks and answering the Today lists, cold (a new
// connection, empty caches, each time).
#include "BenchRatio.h"

#include "model/BVObjectManager.h"
#include "model/BVSchemaManager.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"
#include "values/NXEnvironment.h"

#include <random>

namespace {

constexpr int kTasks = 100000;

// The folder found by the first call goes into both the path and the open, so the two must stay in
// step.
bool openStandard()
{
    int32_t folder = BVSchemaManager::standardBaseFolder();
    const QString path = BVSchemaManager::schemaPathUsingBaseFolder(folder);
    return BVSchemaManager::openSchema(path, folder);
}

// Runs the fill once per process, through the initializer of a static local, so whichever
// benchmark comes first pays for it before its timed loop starts. It leaves the schema closed,
// because each timed round opens it itself.
void fillOnce()
{
    static bool filled = [] {
        NXEnvironment::setDesktop(true);
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        openStandard();
        auto broker = BVObjectManager::userBroker();
        // The fixed seed makes the generator give the same sequence on each run, so results stay
        // comparable. Adding or reordering calls to it changes all the tasks after that point.
        std::mt19937 random(42);
        const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
        const int64_t misc = BVObjectManager::projectMiscellaneousId();
        broker->beginTransaction();
        for (int i = 0; i < kTasks; ++i) {
            BVTask task;
            const int roll = int(random() % 100);
            // A roll of 0 to 59 gives status 4, 60 to 89 gives 2 and 90 to 99 gives 0, so about
            // 60, 30 and 10 percent. A roll of 75, for example, gives 2.
            task.setStatus(roll < 60 ? 4 : roll < 90 ? 2 : 0);
            task.setProjectRef(misc);
            // About three tasks in ten get a due date, from 365 days before today to 364 after,
            // which is some 41 tasks for each day.
            if (random() % 10 < 3)
                task.setDue(today.addDays(int(random() % 730) - 365));
            task.setName(QStringLiteral("Task %1").arg(i));
            broker->persistObject(task);
        }
        broker->commitTransaction();
        BVSchemaManager::closeSchema();
        return true;
    }();
    (void)filled;
}

void BM_OpenAndAnswerToday(benchmark::State& state)
{
    fillOnce();
    int64_t rows = 0;
    for (auto _ : state) {
        // Cleared while the schema is closed, so objects kept from the round before cannot answer
        // the lists. This is inside the timing.
        BVObjectManager::clearAllCaches();
        openStandard();
        // Overwritten each round, so the counter shows the sum of one round, not a total over all
        // of them.
        rows = BVObjectManager::myDueTodayTasks().count() + BVObjectManager::myNextTasks().count()
            + BVObjectManager::flaggedDueTodayTasks().count() + BVObjectManager::overdueCount();
        BVSchemaManager::closeSchema();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenAndAnswerToday)->Unit(benchmark::kMillisecond);

// The baseline for the benchmark above: the same open and close without the lists, and without
// clearing the caches.
void BM_OpenOnly(benchmark::State& state)
{
    fillOnce();
    for (auto _ : state) {
        openStandard();
        BVSchemaManager::closeSchema();
    }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv, {{"BM_OpenAndAnswerToday", "BM_OpenOnly"}});
}
