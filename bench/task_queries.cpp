// The task queries behind the Today lists, a project's main sequence, a category list and the
// full-text search, at 10,000 and 100,000 tasks; and the memory of the id lists they answer.
#include "BenchRatio.h"

#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXStatement.h"
#include "storage/EXPersistenceManager.h"
#include "storage/NXSessionFactory.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QDir>
#include <QFile>

#include <map>
#include <random>

namespace {

// Tasks are spread over these at random, so at 100,000 tasks a project holds about 500 and a
// category about 5,000.
constexpr int kProjects = 200;
constexpr int kCategories = 20;

// World picks from this list with a literal % 20, so the list and that number must change
// together.
const char* kWords[] = {"call", "buy", "write", "review", "plan", "fix", "send", "order",
                        "clean", "book", "prepare", "check", "report", "garden", "invoice",
                        "meeting", "dentist", "groceries", "taxes", "birthday"};

// One database per size, filled once with a realistic mix of statuses, dates and words.
struct World {
    explicit World(int tasks)
    {
        const QString file = QStringLiteral("bench-tasks-%1.sql").arg(tasks);
        QDir().mkpath(NXSessionFactory::pathForBaseFolder(1));
        // A file left by an earlier run has to go before the database opens: its tables would
        // clash with the CREATE TABLE statements below.
        QFile::remove(NXSessionFactory::databasePathForFileName(file, 1));
        NXSessionFactory::createInstance(file, 1);
        NXSessionFactory::instance()->createAndOpenDatabase();
        broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
        EXPersistenceManager::setSchemaBroker(broker);
        EXPersistenceManager::createSchemaPart(BVTask::taskDescriptor());
        auto exec = [&](const QString& sql) { broker->createStatement()->prepareAndExecute(sql); };
        exec("CREATE TABLE bv_project ( bv_oid integer PRIMARY KEY, bv_status integer, "
             "bv_sequence integer )");
        exec("CREATE TABLE bv_category ( bv_oid integer PRIMARY KEY, bv_sequence integer )");
        broker->beginTransaction();
        // Oid and sequence both take p. Every tenth project gets status 2, 20 of the 200; project
        // 7, which the queries below ask for, gets status 1.
        for (int p = 1; p <= kProjects; ++p)
            exec(QStringLiteral("INSERT INTO bv_project VALUES (%1, %2, %1)").arg(p).arg(p % 10 == 0 ? 2 : 1));
        for (int c = 1; c <= kCategories; ++c)
            exec(QStringLiteral("INSERT INTO bv_category VALUES (%1, %1)").arg(c));
        // The fixed seed repeats the same draws on each run, so figures stay comparable. Adding or
        // dropping a draw shifts the values of the tasks after it.
        std::mt19937 random(42);
        const EXCalendar calendar = EXCalendar::currentCalendar();
        const QDateTime today = EXDateFactory::today(calendar);
        for (int i = 0; i < tasks; ++i) {
            BVTask task;
            const int roll = int(random() % 100);
            // Out of 100, status 4 gets 40, 2 gets 30, 3 and 0 get 10 each, 1 and 6 get 5 each: a
            // roll of 75 fails < 40 and < 70, passes < 80 and gives 3.
            const int status = roll < 40 ? 4 : roll < 70 ? 2 : roll < 80 ? 3 : roll < 90 ? 0
                             : roll < 95 ? 1 : 6;
            task.setStatus(status);
            task.setProjectRef(1 + int64_t(random() % kProjects));
            task.setCategoryRef(1 + int64_t(random() % kCategories));
            task.setPriority(int64_t(random() % 5));
            task.setFlagged(random() % 20 == 0);
            // Three tasks in ten get a date, from 365 days back (0 - 365) to 364 ahead (729 -
            // 365). The cast comes before the subtraction, which would wrap if unsigned.
            if (random() % 10 < 3)
                task.setDue(today.addDays(int(random() % 730) - 365));
            task.setName(QStringLiteral("%1 %2 %3")
                             .arg(QLatin1String(kWords[random() % 20]),
                                  QLatin1String(kWords[random() % 20]))
                             .arg(i));
            if (random() % 4 == 0)
                task.setNotes(QStringLiteral("notes about %1").arg(QLatin1String(kWords[random() % 20])));
            broker->persistObject(task);
        }
        broker->commitTransaction();
        startOfToday = EXDateFactory::startOfToday(calendar);
        endOfToday = EXDateFactory::endOfToday(calendar);
    }

    std::shared_ptr<EXBroker> broker;
    QDateTime startOfToday, endOfToday;
};

World& world(int tasks)
{
    static std::map<int, std::unique_ptr<World>> worlds;
    auto& entry = worlds[tasks];
    if (!entry) {
        // These settings are static and World's constructor creates the schema, so they must be in
        // place before it runs.
        EXPersistenceManager::resetForTesting();
        EXPersistenceManager::setSchemaPrefix("bv_");
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        entry = std::make_unique<World>(tasks);
    }
    // The schema broker is shared too, and the sizes take turns: without this, a world found in
    // the map would run with the broker of the one used before it.
    EXPersistenceManager::setSchemaBroker(entry->broker);
    return *entry;
}

template <typename Query>
void measure(benchmark::State& state, Query&& query)
{
    // Fetched before the loop, so filling a new database is not timed.
    World& w = world(int(state.range(0)));
    size_t ids = 0;
    for (auto _ : state) {
        const auto result = query(w);
        // A query without a result counts as 0 ids, the same as an empty list.
        ids = result ? result->size() : 0;
        benchmark::DoNotOptimize(ids);
    }
    state.counters["ids"] = double(ids);
    state.counters["id_bytes"] = double(ids * sizeof(int64_t));
}

void BM_TodayDue(benchmark::State& state)
{
    measure(state, [](World& w) {
        return BVTask::listMyDueFromDate(*w.broker, w.startOfToday, w.endOfToday);
    });
}

void BM_OverdueAndDueToday(benchmark::State& state)
{
    // The lower bound lies one second after the epoch, so every past date qualifies: about 15,000
    // of 100,000 tasks, whatever their status, against some 41 due on a single day.
    measure(state, [](World& w) {
        return BVTask::listMyDueFromDate(*w.broker, QDateTime::fromSecsSinceEpoch(1, Qt::UTC),
                                         w.endOfToday);
    });
}

void BM_TodayNext(benchmark::State& state)
{
    measure(state, [](World& w) { return BVTask::listMyNextPerProject(*w.broker, 3); });
}

void BM_ProjectMainSequence(benchmark::State& state)
{
    measure(state, [](World& w) { return BVTask::listNextWithProject(*w.broker, 7); });
}

void BM_ProjectMainSequenceForSync(benchmark::State& state)
{
    measure(state, [](World& w) {
        // Only the row count is kept, as a vector of that many zeros, because measure() asks its
        // result for size().
        auto rows = BVTask::taskDescriptor().listAllIdsInMainSequenceWithProjectId(*w.broker, 7);
        return rows ? std::optional<std::vector<int>>(std::vector<int>(size_t(rows->countRows())))
                    : std::nullopt;
    });
}

void BM_CategoryNext(benchmark::State& state)
{
    measure(state, [](World& w) { return BVTask::listNextWithCategory(*w.broker, 5); });
}

void BM_CategoryCounts(benchmark::State& state)
{
    measure(state, [](World& w) { return BVTask::listCategoryAndNextCountWithBroker(*w.broker); });
}

void BM_CompletedList(benchmark::State& state)
{
    // Status 4 is the largest share, about 40,000 of 100,000 tasks.
    measure(state, [](World& w) { return BVTask::listWithStatus(*w.broker, 4); });
}

void BM_Search(benchmark::State& state)
{
    // Built once outside the timed loop, so only the two queries and the joining of their lists
    // are measured.
    const QString match = BVTask::matchExpressionForSearchText(QStringLiteral("dentist inv"));
    measure(state, [&](World& w) {
        auto due = BVTask::listDueMatching(*w.broker, match, 0);
        auto next = BVTask::listNextMatching(*w.broker, match, 0);
        // The lists are joined without looking for duplicates, so an id in both counts twice.
        if (due && next)
            due->insert(due->end(), next->begin(), next->end());
        return due;
    });
}

} // namespace

// Each argument reaches measure() as state.range(0) and picks the world.
#define TASK_BENCHMARK(name) \
    BENCHMARK(name)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

TASK_BENCHMARK(BM_TodayDue);
TASK_BENCHMARK(BM_OverdueAndDueToday);
TASK_BENCHMARK(BM_TodayNext);
TASK_BENCHMARK(BM_ProjectMainSequence);
TASK_BENCHMARK(BM_ProjectMainSequenceForSync);
TASK_BENCHMARK(BM_CategoryNext);
TASK_BENCHMARK(BM_CategoryCounts);
TASK_BENCHMARK(BM_CompletedList);
TASK_BENCHMARK(BM_Search);

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv, {});
}
