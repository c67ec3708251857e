// The Projects and Categories tools at 100,000 tasks in 200 projects and 20 categories, as a
// person meets them: switching to the tool (the navigation list fetched cold, the first entry's
// three lists, the first rows of both panes configured), selecting another entry, and dropping
// 20 task rows on another project.
#include "BenchRatio.h"
#include "TaskWorld.h"

#include "RecordingCells.h"
#include "RecordingOverview.h"

#include "overview/BVProjectTasksOverviewModel.h"
#include "overview/BVProjectsOverviewModel.h"
#include "overview/BVTasksByCategoryOverviewController.h"
#include "overview/BVTasksByProjectOverviewController.h"

#include "model/BVProjectList.h"
#include "model/BVTaskList.h"

#include <QCoreApplication>

namespace {

// Applies to each pane separately: up to 30 navigation rows and up to 30 task rows.
constexpr int64_t kVisibleRows = 30;

TaskWorld& world()
{
    // Built on the first call and shared by every benchmark here, so changes one of them saves are
    // seen by the next.
    static TaskWorld w("bench-navigation-tools.sql");
    return w;
}

// Plays the window around one controller: the recording view and cells take the place of widgets.
// Construction loads the tool once; after that appear() and disappear() may alternate, as when a
// person switches to and fro.
template<typename Controller>
struct Shown {
    Shown()
    {
        // The data must exist before the controller is made. Calling it here also keeps building
        // the world out of the timed loops.
        world();
        controller = std::make_shared<Controller>();
        view.setController(controller);
        controller->overviewDidLoad();
    }
    // The rows on screen of both panes.
    void configureVisibleRows()
    {
        for (int64_t row = 0;
             row < controller->numberOfRowsInNavigationSection(0) && row < kVisibleRows; ++row)
            controller->configureNavigationCell(&navigationCell, BVIndexPath(0, row));
        // One budget for all sections together. With sections of 12, 25 and 40 rows, the first
        // gives 12, the second 18 and the third none, though its row count is still asked for.
        int64_t configured = 0;
        for (int64_t section = 0; section < controller->numberOfSectionsInOverview(); ++section)
            for (int64_t row = 0; row < controller->numberOfRowsInOverviewSection(section)
                 && configured < kVisibleRows;
                 ++row, ++configured)
                controller->configureOverviewCell(&taskCell, BVIndexPath(section, row));
    }
    void appear()
    {
        controller->overviewWillAppear();
        controller->overviewDidAppear();
        configureVisibleRows();
    }
    void disappear()
    {
        controller->overviewWillDisappear();
        controller->overviewDidDisappear();
        // The view records its calls, so without this the list would grow with every iteration.
        view.calls.clear();
    }

    std::shared_ptr<Controller> controller;
    RecordingOverview view;
    RecordingNavigationCell navigationCell;
    RecordingTaskCell taskCell;
};

// Times appear() alone. Leaving the tool and emptying its caches happen with the timer paused,
// which makes the next appearance fetch its lists again.
template<typename Controller>
void measureSwitch(benchmark::State& state, void (*clearCaches)())
{
    Shown<Controller> tool;
    for (auto _ : state) {
        tool.appear();
        state.PauseTiming();
        tool.disappear();
        clearCaches();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(tool.controller->numberOfRowsInNavigationSection(0));
    state.counters["rows"] = double(tool.controller->overviewModel()->countAllObjects());
}

void BM_SwitchToProjects(benchmark::State& state)
{
    // Only the project caches are dropped between appearances; the categories benchmark below
    // drops only the category caches.
    measureSwitch<BVTasksByProjectOverviewController>(state, &BVObjectManager::clearProjectCaches);
}
BENCHMARK(BM_SwitchToProjects)->Unit(benchmark::kMillisecond);

void BM_SwitchToCategories(benchmark::State& state)
{
    measureSwitch<BVTasksByCategoryOverviewController>(state,
                                                       &BVObjectManager::clearCategoryCaches);
}
BENCHMARK(BM_SwitchToCategories)->Unit(benchmark::kMillisecond);

// Unlike the switch, this leaves the caches alone between rounds, so an entry that comes round
// again may be served from them.
template<typename Controller>
void measureSelect(benchmark::State& state)
{
    Shown<Controller> tool;
    tool.appear();
    int64_t row = 0;
    // With 30 entries or more the rows run 1, 2, ... 29, 0, 1; a shorter list wraps at its own
    // length. The list must not be empty, as its length is the divisor.
    for (auto _ : state) {
        // Another entry each time, as a person goes down the list.
        row = (row + 1) % std::min<int64_t>(tool.controller->numberOfRowsInNavigationSection(0),
                                            kVisibleRows);
        tool.controller->navigationDidSelectRowAtIndexPath(BVIndexPath(0, row));
        tool.configureVisibleRows();
        state.PauseTiming();
        tool.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(tool.controller->overviewModel()->countAllObjects());
}

void BM_SelectAnotherProject(benchmark::State& state)
{
    measureSelect<BVTasksByProjectOverviewController>(state);
}
BENCHMARK(BM_SelectAnotherProject)->Unit(benchmark::kMillisecond);

void BM_SelectAnotherCategory(benchmark::State& state)
{
    measureSelect<BVTasksByCategoryOverviewController>(state);
}
BENCHMARK(BM_SelectAnotherCategory)->Unit(benchmark::kMillisecond);

// Each round reads which tasks fill the first 20 rows, drops them on another project and puts them
// back. Only the drop is timed.
void BM_DropTwentyRowsOnAProject(benchmark::State& state)
{
    Shown<BVTasksByProjectOverviewController> tool;
    tool.appear();
    auto& projects = *tool.controller;
    // Row 1 is shown and row 2 is the target, so the drop changes the project of the tasks.
    projects.navigationDidSelectRowAtIndexPath(BVIndexPath(0, 1));
    // Kept for the way back: the tasks are returned to this project after each drop.
    const int64_t shownId = projects.projectTasksModel()->project()->oid();
    const BVIndexPath target(0, 2);
    const int64_t targetId = projects.projectsModel()->projectAtIndexPath(target)->oid();
    for (auto _ : state) {
        state.PauseTiming();
        QList<BVIndexPath> rows;
        for (int64_t row = 0; row < 20; ++row)
            rows << BVIndexPath(2, row);
        // The ids are taken before the drop, since afterwards the same index paths lead to other
        // tasks. Section 2 must hold at least 20 tasks.
        std::vector<int64_t> ids;
        for (const BVIndexPath& path : rows)
            ids.push_back(projects.projectTasksModel()->taskListForSection(2)->taskIdAtIndex(
                path.row()));
        state.ResumeTiming();
        projects.navigationDidDropSourceIndexPaths(rows, &tool.view, target);
        state.PauseTiming();
        // The rows go back for the next round.
        for (int64_t id : ids)
            if (auto task = BVObjectManager::taskWithId(id)) {
                // Only the project is set back, not the place within it. That is enough, because
                // the next round reads its ids afresh from whatever rows are then on top.
                task->setProjectRef(shownId);
                BVObjectManager::saveTask(*task);
            }
        // The tasks were saved behind the model's back, so it has to reload before the next round
        // reads rows from it.
        projects.projectTasksModel()->reloadData();
        tool.view.calls.clear();
        state.ResumeTiming();
    }
    state.counters["target"] = double(targetId);
}
BENCHMARK(BM_DropTwentyRowsOnAProject)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The empty list asks for no ratios: no benchmark here serves as a yardstick for another.
    return runBenchmarksWithRatios(argc, argv, {});
}
