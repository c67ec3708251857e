// BVScratchTasksOverviewController: the Scratchboard model and its status rule.
#include "overview/BVScratchTasksOverviewController.h"

#include "overview/BVScratchboardTasksOverviewModel.h"

// Gives the inherited task list a Scratchboard model and shows scratch items in it.
std::shared_ptr<BVOverviewModel> BVScratchTasksOverviewController::createOverviewModel()
{
    return std::make_shared<BVScratchboardTasksOverviewModel>();
}

void BVScratchTasksOverviewController::overviewDidLoad()
{
    // Set first, so the setting holds while the inherited load runs.
    setShowScratchItems(true);
    BVBaseTasksOverviewController::overviewDidLoad();
}
