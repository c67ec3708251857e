// BVTasksByProjectOverviewController: choosing a project and showing its rows.
#include "overview/BVTasksByProjectOverviewController.h"

#include "overview/BVOverview.h"
#include "overview/BVOverviewNavigationCell.h"
#include "overview/BVProjectTasksOverviewModel.h"
#include "overview/BVProjectsOverviewModel.h"

#include "model/BVCategory.h"
#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "model/BVTask.h"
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
