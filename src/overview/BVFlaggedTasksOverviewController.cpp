// BVFlaggedTasksOverviewController: its model.
#include "overview/BVFlaggedTasksOverviewController.h"

#include "overview/BVFlaggedTasksOverviewModel.h"

// Plugs the flagged-task model into the inherited Today controller, which does the rest.
std::shared_ptr<BVOverviewModel> BVFlaggedTasksOverviewController::createOverviewModel()
{
    return std::make_shared<BVFlaggedTasksOverviewModel>();
}
