// A task tool's model at 100,000 tasks: filling its two sections (about 5,000 dated next tasks by
// due date, about 25,000 undated ones by position) and each change event reaching the model and
// its view: an insert, an update in place, a move and a delete.
#include "BenchRatio.h"
#include "TaskWorld.h"

#include "RecordingOverview.h"
#include "TestTasksModel.h"

namespace {

TaskWorld& world()
{
    static TaskWorld w("bench-overview.sql");
    return w;
}

struct Tool {
    Tool()
    {
        world();
        model = std::make_shared<TestTasksModel>(
            [] {
                auto due = std::make_shared<BVTaskList>(BVObjectManager::allDueNextTasks());
                due->setSortOrder(BVTaskList::DueDate);
                auto next = std::make_shared<BVTaskList>(BVObjectManager::allNextTasks());
                next->setSortOrder(BVTaskList::ProjectSequence);
                return std::vector<std::shared_ptr<BVTaskList>> {due, next};
            },
            [](const BVTask& task) -> int64_t {
                if (task.status() != 2 && task.status() != 3)
                    return -1;
                return task.due().isValid() ? 0 : 1;
            });
        controller = std::make_shared<TestController>(nullptr, [this] { return model; });
        view.setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
    }
    // A stored task of the section's middle row.
    std::shared_ptr<BVTask> middleTask(int64_t section)
    {
        BVTaskList* list = model->taskListForSection(section);
        return list->taskAtIndex(list->count() / 2);
    }
    // A stored task the tool does not show (completed), made to belong in the section.
    std::shared_ptr<BVTask> outsideTask(int64_t section)
    {
        auto task
            = BVObjectManager::taskWithId(BVObjectManager::tasksWithStatus(4).taskIdAtIndex(7));
        task->setStatus(2);
        task->setDue(section == 0 ? middleTask(0)->due() : QDateTime());
        return task;
    }

    std::shared_ptr<TestTasksModel> model;
    std::shared_ptr<TestController> controller;
    RecordingOverview view;
};

Tool& tool()
{
    static Tool t;
    return t;
}

void rows(benchmark::State& state, int64_t section)
{
    state.counters["rows"] = double(tool().model->taskListForSection(section)->count());
    tool().view.calls.clear();
}

void BM_Fill(benchmark::State& state)
{
    Tool& t = tool();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.model->reloadData());
    state.counters["rows"] = double(t.model->countAllObjects());
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_UpdateInPlace(benchmark::State& state)
{
    Tool& t = tool();
    auto task = t.middleTask(state.range(0));
    for (auto _ : state) {
        task->setName(task->name() + QLatin1Char('.'));
        t.model->didUpdateObject(*task);
    }
    rows(state, state.range(0));
}
BENCHMARK(BM_UpdateInPlace)->Arg(0)->Arg(1)->ArgName("section")->Unit(benchmark::kMicrosecond);

void BM_Move(benchmark::State& state)
{
    // The task goes to the section's top and back to its middle, one event at a time.
    Tool& t = tool();
    const int64_t section = state.range(0);
    auto task = t.middleTask(section);
    const auto first = t.model->taskAtIndexPath({section, 0});
    const QDateTime due = task->due();
    const int64_t sequence = task->sequence();
    bool top = false;
    for (auto _ : state) {
        top = !top;
        if (section == 0)
            task->setDue(top ? first->due().addSecs(-60) : due);
        else
            task->setSequence(top ? first->sequence() - 1 : sequence);
        t.model->didUpdateObject(*task);
    }
    rows(state, section);
}
BENCHMARK(BM_Move)->Arg(0)->Arg(1)->ArgName("section")->Unit(benchmark::kMicrosecond);

void BM_Insert(benchmark::State& state)
{
    Tool& t = tool();
    auto task = t.outsideTask(state.range(0));
    for (auto _ : state) {
        t.model->didInsertObject(*task);
        state.PauseTiming();
        t.model->didDeleteObject(*task);
        state.ResumeTiming();
    }
    rows(state, state.range(0));
}
BENCHMARK(BM_Insert)->Arg(0)->Arg(1)->ArgName("section")->Unit(benchmark::kMicrosecond);

void BM_Delete(benchmark::State& state)
{
    Tool& t = tool();
    auto task = t.outsideTask(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        t.model->didInsertObject(*task);
        state.ResumeTiming();
        t.model->didDeleteObject(*task);
    }
    rows(state, state.range(0));
}
BENCHMARK(BM_Delete)->Arg(0)->Arg(1)->ArgName("section")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksWithRatios(argc, argv, {});
}
