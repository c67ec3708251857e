// BVPrioritiesOverviewController: its model.
#include "overview/BVPrioritiesOverviewController.h"

#include "overview/BVPrioritiesOverviewModel.h"

// Supplies the model that gives the inherited task list controller its sections by priority.
std::shared_ptr<BVOverviewModel> BVPrioritiesOverviewController::createOverviewModel()
{
    return std::make_shared<BVPrioritiesOverviewModel>();
}
