// BVAssignedOverviewController: its model.
#include "overview/BVAssignedOverviewController.h"

#include "overview/BVAssignedOverviewModel.h"

// Supplies the model for the list of tasks by assignee; the inherited controller does the rest.
std::shared_ptr<BVOverviewModel> BVAssignedOverviewController::createOverviewModel()
{
    return std::make_shared<BVAssignedOverviewModel>();
}
