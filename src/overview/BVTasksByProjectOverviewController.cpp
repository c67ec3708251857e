// BVTasksByProjectOverviewController: choosing a project and showing its rows.
#include "overview/BVTasksByProjectOverviewController.h"

#include "overview/BVOverview.h"
#include "overview/BVOverviewNavigationCell.h"
#include "overview/BVProjectTasksOverviewModel.h"
#include "overview/BVProjectsOverviewModel.h"

#include "model/BVBadgeManager.h"
#include "model/BVCategory.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "platform/Log.h"
#include "values/BVLocalizable.h"

namespace {
// The indicator code of the Miscellaneous project.
constexpr int64_t kMiscellaneousIndicator = 101;
} // namespace

BVTasksByProjectOverviewController::BVTasksByProjectOverviewController()
{
    setConfigureShowAllScoping(false);
    setShowAllDue(true);
    setShowAll(true);
}

std::shared_ptr<BVOverviewModel> BVTasksByProjectOverviewController::createNavigationModel()
{
    return std::make_shared<BVProjectsOverviewModel>();
}

std::shared_ptr<BVOverviewModel> BVTasksByProjectOverviewController::createOverviewModel()
{
    return std::make_shared<BVProjectTasksOverviewModel>();
}

BVProjectsOverviewModel* BVTasksByProjectOverviewController::projectsModel() const
{
    return dynamic_cast<BVProjectsOverviewModel*>(navigationModel().get());
}

BVProjectTasksOverviewModel* BVTasksByProjectOverviewController::projectTasksModel() const
{
    return dynamic_cast<BVProjectTasksOverviewModel*>(overviewModel().get());
}

void BVTasksByProjectOverviewController::overviewDidLoad()
{
    BVTasksTodayOverviewController::overviewDidLoad();
    setShowDueWeekday(false);
    setShowNotes(true);
}

void BVTasksByProjectOverviewController::overviewDidAppear()
{
    BVTasksTodayOverviewController::overviewDidAppear();
    BVProjectsOverviewModel* projects = projectsModel();
    BVProjectList* list = projects ? projects->projectsAndNextTasks() : nullptr;
    if (!list || list->count() == 0) {
        setEditable(false);
        return;
    }
    setEditable(true);
    BVOverview* view = overview();
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    if (!view || !tasks || !tasks->project() || view->selectedNavigationRow())
        return;
    const int64_t index = list->indexForProjectId(tasks->project()->oid());
    if (index >= 0)
        view->selectNavigationRowAtIndex(index);
}

void BVTasksByProjectOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    if (&model == navigationModel().get()) {
        BVProjectList* list = projectsModel()->projectsAndNextTasks();
        if (tasks && !tasks->project() && list && list->count() > 0)
            tasks->setProject(list->projectAtIndex(0));
    } else if (tasks && &model == tasks) {
        setOverviewProjectTitleAndStatus(tasks->project());
    }
    BVTasksTodayOverviewController::didReloadDataForModel(model);
}

void BVTasksByProjectOverviewController::configureNavigationCell(BVOverviewCell* cell,
                                                                 const BVIndexPath& path)
{
    auto* row = dynamic_cast<BVOverviewNavigationCell*>(cell);
    BVProjectsOverviewModel* projects = projectsModel();
    BVProjectList* list = projects ? projects->projectListForSection(path.section()) : nullptr;
    const auto project = list ? list->projectAtIndex(path.row()) : nullptr;
    if (!row || !project)
        return;
    row->setTitle(BVLocalizable::localizeName(project->name()));
    const auto next = list->nextTaskAtIndex(path.row());
    row->setDescription(next ? next->name() : QString());
    row->setBadgeText(QString());
    std::shared_ptr<BVImage> indicator;
    if (project->indicator() == kMiscellaneousIndicator) {
        indicator = BVIndicatorManager::iconIndicatorProjectMiscellaneous();
    } else if (const auto category = BVObjectManager::categoryWithId(project->categoryRef())) {
        indicator
            = BVImageMapEntry(BVIndicatorManager::iconProjectOverlayMap(), category->indicator());
    } else {
        indicator = BVIndicatorManager::iconIndicatorProject();
    }
    row->setIndicatorImage(indicator);
}

void BVTasksByProjectOverviewController::navigationDidSelectRowAtIndexPath(const BVIndexPath& path)
{
    BVProjectsOverviewModel* projects = projectsModel();
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    const auto project = projects ? projects->projectAtIndexPath(path) : nullptr;
    if (!tasks || !project)
        return;
    tasks->setProject(project);
    tasks->reloadDataDroppingPlaceholder();
}

bool BVTasksByProjectOverviewController::isReorderableSection(int64_t section) const
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    const BVTaskList* list = tasks ? tasks->taskListForSection(section) : nullptr;
    return list && list->supportsReordering();
}

bool BVTasksByProjectOverviewController::overviewCanEditRowAtIndexPath(const BVIndexPath& path)
{
    return isReorderableSection(path.section());
}

bool BVTasksByProjectOverviewController::overviewCanMoveRowAtIndexPath(const BVIndexPath& path)
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    return isReorderableSection(path.section()) && !tasks->taskAtIndexPathIsPlaceholder(path);
}

BVIndexPath BVTasksByProjectOverviewController::overviewTargetIndexPathForMoveFromRowAtIndexPath(
    const BVIndexPath& from, const BVIndexPath& proposed)
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    platform::log(QStringLiteral("DEBUG: Next task target for %1-%2 proposed %3-%4")
                      .arg(from.section())
                      .arg(from.row())
                      .arg(proposed.section())
                      .arg(proposed.row()));
    if (proposed.section() != from.section() || !isReorderableSection(proposed.section()))
        return from;
    // The insert row stays where it is; the place after the last row is a place like any other.
    const BVTaskList* list = tasks->taskListForSection(proposed.section());
    if (proposed.row() < list->count() && list->taskIdAtIndex(proposed.row()) == 0)
        return from;
    return proposed;
}

void BVTasksByProjectOverviewController::overviewBeginMovingRows()
{
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    const BVTaskList* next = tasks ? tasks->nextTasks() : nullptr;
    std::vector<int64_t>& order = reorderedNextTaskIndexes();
    order.clear();
    movingNextTasks_ = next != nullptr;
    for (int64_t i = 0; next && i < next->count(); ++i)
        order.push_back(i);
    platform::log(QStringLiteral("DEBUG: Begin moving next tasks (%1)").arg(order.size()));
}

void BVTasksByProjectOverviewController::overviewMoveRowAtIndexPath(const BVIndexPath& from,
                                                                    const BVIndexPath& to)
{
    std::vector<int64_t>& order = reorderedNextTaskIndexes();
    platform::log(QStringLiteral("DEBUG: Move next task %1 to %2").arg(from.row()).arg(to.row()));
    if (!movingNextTasks_ || from.row() < 0 || from.row() >= int64_t(order.size()))
        return;
    const int64_t entry = order[size_t(from.row())];
    order.erase(order.begin() + from.row());
    if (to.row() >= 0 && to.row() < int64_t(order.size()))
        order.insert(order.begin() + to.row(), entry);
    else
        order.push_back(entry);
}

void BVTasksByProjectOverviewController::overviewCommitMovingRows()
{
    std::vector<int64_t>& order = reorderedNextTaskIndexes();
    BVProjectTasksOverviewModel* tasks = projectTasksModel();
    BVTaskList* next = tasks ? tasks->nextTasks() : nullptr;
    platform::log(QStringLiteral("DEBUG: Commit moving next tasks"));
    if (!movingNextTasks_ || !next) {
        order.clear();
        movingNextTasks_ = false;
        return;
    }
    std::vector<int64_t> ids;
    for (int64_t former : order) {
        ids.push_back(next->taskIdAtIndex(former));
        if (ids.back() == 0)
            continue;
        if (const auto task = next->taskAtIndex(former)) {
            task->setSequence(0);
            BVObjectManager::saveTask(*task);
        }
    }
    auto list = std::make_shared<BVTaskList>(std::move(ids));
    list->setTitle(next->title());
    list->setSupportsReordering(next->supportsReordering());
    list->setSortOrder(next->sortOrder());
    list->setDelegate(next->delegate());
    const bool nextTaskChanged = !order.empty() && order.front() != 0;
    tasks->updateNextTasks(std::move(list));
    if (nextTaskChanged)
        if (const auto badges = BVBadgeManager::instance())
            badges->updateAllBadgeValues();
    order.clear();
    movingNextTasks_ = false;
}
