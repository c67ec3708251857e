// The object manager at 100,000 tasks: each canned list (cold, and cached where it caches), a
// save and a move.
#include "BenchRatio.h"

#include "TaskWorld.h"

namespace {

TaskWorld& world()
{
    static TaskWorld w("bench-objects.sql");
    return w;
}

// Runs `list` once per iteration and reports the last count as "rows". When `cold` is set every
// call starts with empty caches; otherwise the first call may fill a cache that the later ones
// read.
template <typename List>
void measureList(benchmark::State& state, List&& list, bool cold)
{
    world();
    int64_t count = 0;
    for (auto _ : state) {
        if (cold) {
            // Emptying the caches is kept out of the time, so a cold figure holds the fetch alone.
            state.PauseTiming();
            BVObjectManager::clearAllCaches();
            state.ResumeTiming();
        }
        count = list();
        benchmark::DoNotOptimize(count);
    }
    state.counters["rows"] = double(count);
}

// Defines and registers one benchmark in two variants: LIST_BENCHMARK(Inbox, ...) gives
// BM_Inbox/cached:0, which clears the caches before each call, and BM_Inbox/cached:1, which does
// not. The lambda captures nothing, so the expression can use only literals and names visible at
// file level.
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
// Here "rows" is the number of lists returned, not of the tasks in them.
LIST_BENCHMARK(ByAssignee, BVObjectManager::taskListsByAssigned().size());
LIST_BENCHMARK(Search, BVObjectManager::allTasksMatching("task 99", 0).count());
LIST_BENCHMARK(ProjectCompleted, BVObjectManager::tasksWithStatusProjectId(2, 10).count());
LIST_BENCHMARK(ProjectsAndNextTasks, BVObjectManager::projectsAndNextTasks().count());
LIST_BENCHMARK(CategoriesAndNextTasks, BVObjectManager::categoriesAndNextTasks().count());
LIST_BENCHMARK(InboxCount, BVObjectManager::inboxItemCount());
LIST_BENCHMARK(ProjectChoiceSet, BVObjectManager::projectChoiceSet()->itemCount());

// The first keys of a search while the prefix still matches every task.
void BM_SearchBroadPrefix(benchmark::State& state)
{
    world();
    const QString prefixes[] = {QStringLiteral("t"), QStringLiteral("ta"), QStringLiteral("task")};
    // DenseRange(0, 2) includes both ends, so the argument picks "t", "ta" and "task" in turn. A
    // new prefix needs a wider range as well, here and in the benchmark below.
    const QString& text = prefixes[state.range(0)];
    int64_t count = 0;
    for (auto _ : state) {
        count = BVObjectManager::allTasksMatching(text, 0).count();
        benchmark::DoNotOptimize(count);
    }
    // The benchmark's name shows only the index, so the label tells which prefix was typed.
    state.SetLabel(text.toStdString());
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_SearchBroadPrefix)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What the Search tool loads at each of those keys: the first screenful of the same results.
void BM_SearchBroadPrefixFirstRows(benchmark::State& state)
{
    world();
    const QString prefixes[] = {QStringLiteral("t"), QStringLiteral("ta"), QStringLiteral("task")};
    const QString& text = prefixes[state.range(0)];
    int64_t count = 0;
    for (auto _ : state) {
        // Differs from the benchmark above in passing a limit of 100, so the two times show what
        // fetching the full result adds.
        count = BVObjectManager::tasksMatching(text, 0, 100, nullptr).count();
        benchmark::DoNotOptimize(count);
    }
    state.SetLabel(text.toStdString());
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_SearchBroadPrefixFirstRows)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SaveTask(benchmark::State& state)
{
    TaskWorld& w = world();
    // Loaded once, outside the loop, so only the save is timed. The id must name an existing task,
    // as the result is used unchecked.
    auto task = BVObjectManager::taskWithId(w.openTaskId);
    int i = 0;
    for (auto _ : state) {
        // The counter gives every save in the loop a new name, so none of them repeats the one
        // before.
        task->setName(QStringLiteral("renamed %1").arg(++i));
        benchmark::DoNotOptimize(BVObjectManager::saveTask(*task));
    }
}
BENCHMARK(BM_SaveTask)->Unit(benchmark::kMillisecond);

void BM_MoveTask(benchmark::State& state)
{
    TaskWorld& w = world();
    auto task = BVObjectManager::taskWithId(w.openTaskId);
    int64_t target = 1;
    for (auto _ : state) {
        // Runs 2, 3, ... 50, 1 and round again: mostly steps of one place, then one long jump back
        // from 50 to 1. The value stays within 1 to 50 and never reaches 0.
        target = target % 50 + 1;
        benchmark::DoNotOptimize(BVObjectManager::moveTaskToSequence(*task, target));
    }
}
BENCHMARK(BM_MoveTask)->Unit(benchmark::kMillisecond);

// A task dragged between the top of its project's order and the middle, past about half of the
// project's tasks each way.
void BM_MoveTaskAcross(benchmark::State& state)
{
    TaskWorld& w = world();
    auto task = BVObjectManager::taskWithId(w.openTaskId);
    // Half the highest sequence among the tasks of the same project and status. With a highest of
    // 400 the moves go to 1, 200, 1, 200, each passing about 200 places.
    const int64_t middle
        = BVTask::maxSequenceWithProject(*w.broker, task->projectRef(), task->status()) / 2;
    bool top = false;
    for (auto _ : state) {
        // Flipped before the move, so the first one goes to the top and each later one has the
        // whole distance to cover.
        top = !top;
        benchmark::DoNotOptimize(BVObjectManager::moveTaskToSequence(*task, top ? 1 : middle));
    }
    // Reported because the cost depends on the distance, which follows from the size of the
    // project.
    state.counters["middle"] = double(middle);
}
BENCHMARK(BM_MoveTaskAcross)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv, {});
}
