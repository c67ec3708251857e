// The task-list tools at 100,000 tasks, as a person meets them: switching to each list tool
// (the roll-over check, the model's reload and the first 30 rows configured), a change reaching
// Today's largest section, a row typed in place and committed (at the top of a 1,000-row Inbox,
// in the middle of a 1,000-row project's next tasks), and one keystroke of the search inside a
// 5,000-row list. The board tools: switching to Organize, stepping the Calendar a month, and
// one drag onto Organize's Due column or onto another day, with its save and row updates.
#include "BenchRatio.h"
#include "TaskWorld.h"

#include "RecordingCells.h"
#include "RecordingOverview.h"
#include "TestTasksModel.h"

#include "overview/BVArchiveTasksOverviewController.h"
#include "overview/BVAssignedOverviewController.h"
#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVCalendarOverviewController.h"
#include "overview/BVCalendarTasksOverviewModel.h"
#include "overview/BVFlaggedTasksOverviewController.h"
#include "overview/BVInboxTasksOverviewController.h"
#include "overview/BVOrganizeOverviewController.h"
#include "overview/BVOrganizeTasksOverviewModel.h"
#include "overview/BVPrioritiesOverviewController.h"
#include "overview/BVScratchTasksOverviewController.h"
#include "overview/BVSearchTasksOverviewController.h"
#include "overview/BVSearchTasksOverviewModel.h"
#include "overview/BVSomedayTasksOverviewController.h"
#include "overview/BVTasksTodayOverviewController.h"
#include "overview/BVTodayTasksOverviewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <ctime>

namespace {

constexpr int kListRows = 1000;
constexpr int kSearchRows = 5000;

// A project with 1,000 next tasks, made once beside the common world.
struct World {
    World() : tasks("bench-tools.sql")
    {
        EXBroker& broker = *tasks.broker;
        broker.beginTransaction();
        BVProject project;
        project.setName(QStringLiteral("Long project"));
        broker.persistObject(project);
        for (int i = 0; i < kListRows; ++i) {
            BVTask task;
            task.setName(QStringLiteral("Step %1").arg(i));
            task.setStatus(BVTask::StatusActionable);
            task.setProjectRef(project.oid());
            task.setCategoryRef(2);
            broker.persistObject(task);
        }
        broker.commitTransaction();
        longProjectId = project.oid();
    }
    TaskWorld tasks;
    int64_t longProjectId = 0;
};

World& world()
{
    static World w;
    return w;
}

class ListController : public BVBaseTasksOverviewController {
public:
    explicit ListController(std::shared_ptr<BVOverviewModel> model) : model_(std::move(model)) {}
    std::shared_ptr<BVOverviewModel> createOverviewModel() override { return model_; }

private:
    std::shared_ptr<BVOverviewModel> model_;
};

// One section of the first `rows` ids of `ids`, sorted by `order`, shown through a recording view.
struct Tool {
    Tool(const BVTaskList& ids, int64_t rows, int32_t order,
         std::function<void(BVTask&, const BVIndexPath&)> defaults)
    {
        const std::vector<int64_t> head(ids.taskIds().begin(),
                                        ids.taskIds().begin()
                                            + std::min<int64_t>(rows, ids.count()));
        model = std::make_shared<TestTasksModel>(
            [head, order] {
                auto list = std::make_shared<BVTaskList>(head);
                list->setSortOrder(order);
                return std::vector<std::shared_ptr<BVTaskList>> {list};
            },
            [](const BVTask&) -> int64_t { return 0; });
        model->newTaskDefaults = std::move(defaults);
        controller = std::make_shared<ListController>(model);
        view.setController(controller);
        controller->overviewDidLoad();
        controller->overviewWillAppear();
        view.cells.insert(BVIndexPath(0, 0), &cell);
    }
    // Types a task into a new row at `row` and commits it; answers the new task's id.
    int64_t insertAt(int64_t row)
    {
        const BVIndexPath path(0, row);
        view.cells.clear();
        cell.path = path;
        view.cells.insert(path, &cell);
        controller->overviewInsertPlaceholderRowAtIndexPath(path);
        controller->overviewCommitEditingStyle(BVEditingStyleInsert, path);
        return model->taskListForSection(0)->taskIdAtIndex(row);
    }
    // Takes the task away again (store and row) outside the measurement.
    void remove(int64_t row, int64_t taskId)
    {
        if (auto task = BVObjectManager::taskWithId(taskId))
            BVObjectManager::deleteTask(*task);
        model->taskListForSection(0)->removeTaskIdAtIndex(row);
    }

    std::shared_ptr<TestTasksModel> model;
    std::shared_ptr<ListController> controller;
    RecordingTaskCell cell;
    RecordingOverview view;
};

void measureInsert(benchmark::State& state, Tool& tool, int64_t row)
{
    tool.cell.typedName = QStringLiteral("typed in place");
    for (auto _ : state) {
        const int64_t id = tool.insertAt(row);
        state.PauseTiming();
        tool.remove(row, id);
        tool.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(tool.model->taskListForSection(0)->count());
}

void BM_InlineInsertAtTheTopOfTheInbox(benchmark::State& state)
{
    world();
    Tool inbox(BVObjectManager::tasksWithStatus(BVTask::StatusInbox), kListRows,
               BVTaskList::StatusChangedDescending,
               [](BVTask& task, const BVIndexPath&) { task.setStatus(BVTask::StatusInbox); });
    measureInsert(state, inbox, 0);
}
BENCHMARK(BM_InlineInsertAtTheTopOfTheInbox)->Unit(benchmark::kMillisecond);

void BM_InlineInsertInTheMiddleOfAProject(benchmark::State& state)
{
    const int64_t projectId = world().longProjectId;
    Tool project(BVObjectManager::nextTasksWithProjectId(projectId), kListRows,
                 BVTaskList::ProjectSequence,
                 [projectId](BVTask& task, const BVIndexPath&) { task.setProjectRef(projectId); });
    measureInsert(state, project, kListRows / 2);
}
BENCHMARK(BM_InlineInsertInTheMiddleOfAProject)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state)
{
    world();
    Tool completed(BVObjectManager::tasksWithStatus(BVTask::StatusCompleted), kSearchRows,
                   BVTaskList::StatusChangedDescending, nullptr);
    int i = 0;
    for (auto _ : state) {
        // A different word each time, as typing changes it.
        completed.controller->overviewDidSearchForString(QStringLiteral("task %1").arg(++i % 97));
        state.PauseTiming();
        completed.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(completed.model->countAllObjects());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

// ---- Switching to a tool ---------------------------------------------------------------------

constexpr int64_t kVisibleRows = 30;

// A tool's controller shown through a recording view, loaded once as the first switch does.
template<typename Controller>
struct Shown {
    explicit Shown(std::function<void(Controller&)> setup)
    {
        world();
        controller = std::make_shared<Controller>();
        if (setup)
            setup(*controller);
        view.setController(controller);
        controller->overviewDidLoad();
    }
    // What a switch to the tool runs: appear (roll-over check, reload) and the rows on screen.
    void appear()
    {
        controller->overviewWillAppear();
        controller->overviewDidAppear();
        configureVisibleRows();
    }
    void configureVisibleRows()
    {
        int64_t configured = 0;
        for (int64_t section = 0; section < controller->numberOfSectionsInOverview(); ++section)
            for (int64_t row = 0; row < controller->numberOfRowsInOverviewSection(section)
                 && configured < kVisibleRows;
                 ++row, ++configured)
                controller->configureOverviewCell(&cell, BVIndexPath(section, row));
    }
    void disappear()
    {
        controller->overviewWillDisappear();
        controller->overviewDidDisappear();
        view.calls.clear();
    }

    std::shared_ptr<Controller> controller;
    RecordingOverview view;
    RecordingTaskCell cell;
};

template<typename Controller>
void measureSwitch(benchmark::State& state, std::function<void(Controller&)> setup = nullptr)
{
    Shown<Controller> tool(std::move(setup));
    for (auto _ : state) {
        tool.appear();
        state.PauseTiming();
        tool.disappear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(tool.controller->overviewModel()->countAllObjects());
}

#define SWITCH_BENCHMARK(name, Controller, setup)                                            \
    void BM_SwitchTo##name(benchmark::State& state)                                          \
    {                                                                                        \
        measureSwitch<Controller>(state, setup);                                             \
    }                                                                                        \
    BENCHMARK(BM_SwitchTo##name)->Unit(benchmark::kMillisecond)

SWITCH_BENCHMARK(TodayFocus, BVTasksTodayOverviewController, nullptr);
SWITCH_BENCHMARK(TodayAll, BVTasksTodayOverviewController,
                 [](BVTasksTodayOverviewController& c) { c.setShowAll(true); });
SWITCH_BENCHMARK(Inbox, BVInboxTasksOverviewController, nullptr);
SWITCH_BENCHMARK(Scratchboard, BVScratchTasksOverviewController, nullptr);
SWITCH_BENCHMARK(Priorities, BVPrioritiesOverviewController, nullptr);
SWITCH_BENCHMARK(Assigned, BVAssignedOverviewController, nullptr);
SWITCH_BENCHMARK(Flagged, BVFlaggedTasksOverviewController, nullptr);
SWITCH_BENCHMARK(Someday, BVSomedayTasksOverviewController, nullptr);
SWITCH_BENCHMARK(Search, BVSearchTasksOverviewController, nullptr);
SWITCH_BENCHMARK(Archive, BVArchiveTasksOverviewController, nullptr);
SWITCH_BENCHMARK(Organize, BVOrganizeOverviewController, nullptr);

// A key of a search in the Search tool while the prefix matches every task ("t", "ta", "task"):
// the results loaded and the rows on screen configured. The rest of the results waits until
// typing pauses (measured by BM_SearchToolCompletesResults).
const QString& broadPrefix(int64_t index)
{
    static const QString prefixes[] = {QStringLiteral("t"), QStringLiteral("ta"),
                                       QStringLiteral("task")};
    return prefixes[index];
}

void BM_SearchToolKeyOnBroadPrefix(benchmark::State& state)
{
    Shown<BVSearchTasksOverviewController> search(nullptr);
    search.appear();
    for (auto _ : state) {
        search.controller->overviewDidSearchForString(broadPrefix(state.range(0)));
        search.configureVisibleRows();
        state.PauseTiming();
        search.view.calls.clear();
        state.ResumeTiming();
    }
    state.SetLabel(broadPrefix(state.range(0)).toStdString());
    state.counters["rows"] = double(search.controller->overviewModel()->countAllObjects());
}
BENCHMARK(BM_SearchToolKeyOnBroadPrefix)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Once typing pauses: the rest of those results loaded, the rows on screen configured again.
void BM_SearchToolCompletesResults(benchmark::State& state)
{
    Shown<BVSearchTasksOverviewController> search(nullptr);
    search.appear();
    auto* model = search.controller->searchTasksModel();
    for (auto _ : state) {
        state.PauseTiming();
        search.controller->overviewDidSearchForString(broadPrefix(state.range(0)));
        search.view.calls.clear();
        state.ResumeTiming();
        model->completeSearchResults();
        search.configureVisibleRows();
    }
    state.SetLabel(broadPrefix(state.range(0)).toStdString());
    state.counters["rows"] = double(model->countAllObjects());
}
BENCHMARK(BM_SearchToolCompletesResults)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same as the window meets it: the rest read on its own thread once typing pauses, then shown.
// Timed by the main thread's CPU time from the key to the rows on screen configured again (the
// wait for the pause and for the reading thread is idle time, in which the window answers).
void BM_SearchToolCompletesResultsInBackground(benchmark::State& state)
{
    Shown<BVSearchTasksOverviewController> search(nullptr);
    search.appear();
    auto* model = search.controller->searchTasksModel();
    const auto mainThreadCpu = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    for (auto _ : state) {
        search.controller->overviewDidSearchForString(QString());
        search.controller->overviewDidSearchForString(broadPrefix(state.range(0)));
        search.view.calls.clear();
        const double start = mainThreadCpu();
        QElapsedTimer waited;
        waited.start();
        while (!model->searchResultsComplete() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        search.configureVisibleRows();
        state.SetIterationTime(mainThreadCpu() - start);
    }
    state.SetLabel(broadPrefix(state.range(0)).toStdString());
    state.counters["rows"] = double(model->countAllObjects());
}
BENCHMARK(BM_SearchToolCompletesResultsInBackground)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A drag of the scrollbar thumb in Archive (40,000 completed tasks) after the first screen:
// the rows then on screen configured, as the table asks for them. Argument: where the thumb
// lands, in hundredths of the list.
void BM_ScrollbarJumpInArchive(benchmark::State& state)
{
    Shown<BVArchiveTasksOverviewController> tool(nullptr);
    tool.appear();
    auto* controller = tool.controller.get();
    int64_t section = 0;
    for (int64_t s = 0; s < controller->numberOfSectionsInOverview(); ++s)
        if (controller->numberOfRowsInOverviewSection(s)
            > controller->numberOfRowsInOverviewSection(section))
            section = s;
    const int64_t rows = controller->numberOfRowsInOverviewSection(section);
    const int64_t first = std::min(rows - kVisibleRows, rows * state.range(0) / 100);
    for (auto _ : state) {
        for (int64_t row = first; row < first + kVisibleRows; ++row)
            controller->configureOverviewCell(&tool.cell, BVIndexPath(section, row));
        state.PauseTiming();
        // Back to the top, as a fresh start of the drag.
        tool.disappear();
        tool.appear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ScrollbarJumpInArchive)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// One drag of one row, as the board reports it.
void dragRow(BVBaseTasksOverviewController& controller, const BVIndexPath& from,
             const BVIndexPath& to)
{
    controller.overviewBeginMovingRows();
    controller.overviewMoveRowAtIndexPath(from, to);
    controller.overviewCommitMovingRows();
}

void BM_CalendarStepsAMonth(benchmark::State& state)
{
    Shown<BVCalendarOverviewController> calendar(nullptr);
    calendar.appear();
    bool forward = true;
    for (auto _ : state) {
        // Back and forth, so that every step shows a month full of the world's dated tasks.
        if (forward)
            calendar.controller->calendarOverviewDidSelectNextButton();
        else
            calendar.controller->calendarOverviewDidSelectPreviousButton();
        forward = !forward;
        calendar.configureVisibleRows();
        state.PauseTiming();
        calendar.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(calendar.controller->overviewModel()->countAllObjects());
}
BENCHMARK(BM_CalendarStepsAMonth)->Unit(benchmark::kMillisecond);

void BM_OrganizeDropIntoDue(benchmark::State& state)
{
    Shown<BVOrganizeOverviewController> organize(nullptr);
    organize.appear();
    BVOrganizeTasksOverviewModel* model = organize.controller->organizeTasksModel();
    for (auto _ : state) {
        const int64_t taskId = model->inTrayTasks()->taskIdAtIndex(0);
        dragRow(*organize.controller, BVIndexPath(0, 0), BVIndexPath(3, 0));
        state.PauseTiming();
        // Back to the Inbox for the next round.
        if (const auto at = model->indexPathForObjectWithId(taskId))
            dragRow(*organize.controller, *at, BVIndexPath(0, 0));
        if (auto task = BVObjectManager::taskWithId(taskId)) {
            task->setDue(QDateTime());
            BVObjectManager::saveTask(*task);
        }
        organize.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(model->countAllObjects());
}
BENCHMARK(BM_OrganizeDropIntoDue)->Unit(benchmark::kMillisecond);

void BM_CalendarDropOntoADay(benchmark::State& state)
{
    Shown<BVCalendarOverviewController> calendar(nullptr);
    calendar.appear();
    BVCalendarTasksOverviewModel* model = calendar.controller->calendarTasksModel();
    int64_t from = 0;
    while (from < model->countSections() && model->taskListForSection(from)->count() == 0)
        ++from;
    const int64_t to = from == 10 ? 11 : 10;
    for (auto _ : state) {
        const int64_t taskId = model->taskListForSection(from)->taskIdAtIndex(0);
        dragRow(*calendar.controller, BVIndexPath(from, 0), BVIndexPath(to, 0));
        state.PauseTiming();
        if (const auto at = model->indexPathForObjectWithId(taskId))
            dragRow(*calendar.controller, *at, BVIndexPath(from, 0));
        calendar.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(model->countAllObjects());
}
BENCHMARK(BM_CalendarDropOntoADay)->Unit(benchmark::kMillisecond);

void BM_ChangeInTodaysLargestSection(benchmark::State& state)
{
    // All: the next tasks of every active project, the largest list of any tool.
    Shown<BVTasksTodayOverviewController> today(
        [](BVTasksTodayOverviewController& c) { c.setShowAll(true); });
    today.appear();
    BVTodayTasksOverviewModel* model = today.controller->todayTasksModel();
    int64_t largest = 0;
    for (int64_t section = 1; section < model->countSections(); ++section)
        if (model->taskListForSection(section)->count()
            > model->taskListForSection(largest)->count())
            largest = section;
    BVTaskList* list = model->taskListForSection(largest);
    auto task = list->taskAtIndex(list->count() / 2);
    for (auto _ : state) {
        task->setName(task->name() + QLatin1Char('.'));
        model->didUpdateObject(*task);
    }
    state.counters["rows"] = double(list->count());
    state.counters["section"] = double(largest);
}
BENCHMARK(BM_ChangeInTodaysLargestSection)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return runBenchmarksWithRatios(argc, argv, {});
}
