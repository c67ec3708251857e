// BVStatusTasksOverviewController: the project filter of a one-status list.
#include "overview/BVStatusTasksOverviewController.h"

#include "overview/BVOverview.h"
#include "overview/BVStatusTasksOverviewModel.h"

#include "model/BVIndicatorManager.h"
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "values/EXChoiceList.h"

// Keeps the title and project filter in step with a one-status list. Choosing a filter item sets
// the model's project and reloads; the reload then comes back through didReloadDataForModel(),
// which shows the new title and the current project choices.
BVStatusTasksOverviewModel* BVStatusTasksOverviewController::statusTasksModel() const
{
    return dynamic_cast<BVStatusTasksOverviewModel*>(overviewModel().get());
}

std::shared_ptr<EXChoiceList> BVStatusTasksOverviewController::projectFilterChoiceList() const
{
    return BVObjectManager::projectFilterChoiceSet();
}

void BVStatusTasksOverviewController::didReloadDataForModel(BVOverviewModel& model)
{
    BVBaseTasksOverviewController::didReloadDataForModel(model);
    // A reload of a model other than the current one must not change the title, and without a view
    // there is nothing to set.
    if (&model != overviewModel().get() || !overview())
        return;
    overview()->setOverviewTitle(model.title());
    overview()->setOverviewFilterChoiceList(projectFilterChoiceList());
    overview()->setOverviewFilterIconMap(BVIndicatorManager::smallIconProjectOverlayMap());
}

void BVStatusTasksOverviewController::overviewDidSelectFilterItemAtIndexPath(
    const BVIndexPath& path)
{
    BVStatusTasksOverviewModel* model = statusTasksModel();
    const auto list = projectFilterChoiceList();
    if (!model || !list)
        return;
    // The project is set before the reload, which uses it to choose the query.
    model->setProject(projectOfFilterItem(*list, path));
    model->reloadDataDroppingPlaceholder();
}
