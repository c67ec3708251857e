// The object manager at 100,000 tasks: each canned list (cold, and cached where it caches), a
// save and a move.
#include "BenchRatio.h"
#include "BenchRepository.h"

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "storage/EXBroker.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/NXSessionFactory.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

#include <QDir>
#include <QFile>

#include <random>

namespace {

constexpr int kTasks = 100000;
constexpr int kProjects = 200;
constexpr int kCategories = 20;

struct World {
    World()
    {
        QDir().mkpath(NXSessionFactory::pathForBaseFolder(1));
        QFile::remove(NXSessionFactory::databasePathForFileName("bench-objects.sql", 1));
        EXPersistenceManager::setSchemaPrefix("bv_");
        EXPersistenceManager::setFullTextIndexingEnabled(true);
        NXSessionFactory::createInstance("bench-objects.sql", 1);
        NXSessionFactory::instance()->createAndOpenDatabase();
        broker = std::make_shared<EXBroker>(NXSessionFactory::instance()->mainSession());
        EXPersistenceManager::setSchemaBroker(broker);
        registerModelDescriptors(true);
        BVObjectManager::setUserBroker(broker);
        broker->beginTransaction();
        addBuiltInsAndCategories(*broker, kCategories);
        for (int p = 0; p < kProjects; ++p) {
            BVProject project;
            project.setName(QStringLiteral("Project %1").arg(p));
            project.setStatus(p % 10 == 0 ? 2 : 1);
            broker->persistObject(project);
        }
        std::mt19937 random(42);
        const QDateTime today = EXDateFactory::today(EXCalendar::currentCalendar());
        for (int i = 0; i < kTasks; ++i) {
            BVTask task;
            const int roll = int(random() % 100);
            task.setStatus(roll < 40 ? 4 : roll < 70 ? 2 : roll < 80 ? 3 : roll < 90 ? 0
                         : roll < 95 ? 1 : 6);
            task.setProjectRef(2 + int64_t(random() % kProjects));
            task.setCategoryRef(3 + int64_t(random() % kCategories));
            task.setPriority(int64_t(random() % 5));
            task.setFlagged(random() % 20 == 0);
            if (random() % 10 < 3)
                task.setDue(today.addDays(int(random() % 730) - 365));
            task.setName(QStringLiteral("Task %1 about things").arg(i));
            broker->persistObject(task);
            if (task.status() == 2 && !task.due().isValid())
                openTaskId = task.oid();
        }
        broker->commitTransaction();
    }
    std::shared_ptr<EXBroker> broker;
    int64_t openTaskId = 0;
};

World& world()
{
    static World w;
    return w;
}

template <typename List>
void measureList(benchmark::State& state, List&& list, bool cold)
{
    world();
    int64_t count = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            BVObjectManager::clearAllCaches();
            state.ResumeTiming();
        }
        count = list();
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = double(count);
}

#define LIST_BENCHMARK(name, expression)                                                     \
    void BM_##name(benchmark::State& state)                                                  \
    {                                                                                        \
        measureList(state, [] { return int64_t(expression); }, state.range(0) == 0);         \
    }                                                                                        \
    BENCHMARK(BM_##name)->Arg(0)->Arg(1)->ArgName("cached")->Unit(benchmark::kMillisecond)

LIST_BENCHMARK(MyDueToday, BVObjectManager::myDueTodayTasks().count());
LIST_BENCHMARK(MyNext, BVObjectManager::myNextTasks().count());
LIST_BENCHMARK(AllNext, BVObjectManager::allNextTasks().count());
LIST_BENCHMARK(FlaggedNext, BVObjectManager::flaggedNextTasks().count());
LIST_BENCHMARK(DueAfterTomorrow, BVObjectManager::myDueTasksAfterTomorrow().count());
LIST_BENCHMARK(Completed, BVObjectManager::tasksWithStatus(4).count());
LIST_BENCHMARK(Inbox, BVObjectManager::tasksWithStatus(0).count());
LIST_BENCHMARK(ProjectNext, BVObjectManager::nextTasksWithProjectId(10).count());
LIST_BENCHMARK(CategoryNext, BVObjectManager::nextTasksWithCategoryId(7).count());
LIST_BENCHMARK(Priority, BVObjectManager::allTasksWithPriority(0).count());
LIST_BENCHMARK(ByAssignee, BVObjectManager::taskListsByAssigned().size());
LIST_BENCHMARK(Search, BVObjectManager::allTasksMatching("task 99", 0).count());
LIST_BENCHMARK(ProjectsAndNextTasks, BVObjectManager::projectsAndNextTasks().count());
LIST_BENCHMARK(CategoriesAndNextTasks, BVObjectManager::categoriesAndNextTasks().count());
LIST_BENCHMARK(InboxCount, BVObjectManager::inboxItemCount());
LIST_BENCHMARK(ProjectChoiceSet, BVObjectManager::projectChoiceSet()->itemCount());

void BM_SaveTask(benchmark::State& state)
{
    World& w = world();
    auto task = BVObjectManager::taskWithId(w.openTaskId);
    int i = 0;
    for (auto _ : state) {
        task->setName(QStringLiteral("renamed %1").arg(++i));
        benchmark::DoNotOptimize(BVObjectManager::saveTask(*task));
    }
}
BENCHMARK(BM_SaveTask)->Unit(benchmark::kMillisecond);

void BM_MoveTask(benchmark::State& state)
{
    World& w = world();
    auto task = BVObjectManager::taskWithId(w.openTaskId);
    int64_t target = 1;
    for (auto _ : state) {
        target = target % 50 + 1;
        benchmark::DoNotOptimize(BVObjectManager::moveTaskToSequence(*task, target));
    }
}
BENCHMARK(BM_MoveTask)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv, {});
}
