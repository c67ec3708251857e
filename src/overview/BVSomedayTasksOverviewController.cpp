// BVSomedayTasksOverviewController: its model.
#include "overview/BVSomedayTasksOverviewController.h"

#include "overview/BVSomedayTasksOverviewModel.h"

// Gives the one-status list controller its Someday model and hands that model back under its own
// type.
std::shared_ptr<BVOverviewModel> BVSomedayTasksOverviewController::createOverviewModel()
{
    return std::make_shared<BVSomedayTasksOverviewModel>();
}

BVSomedayTasksOverviewModel* BVSomedayTasksOverviewController::somedayTasksModel() const
{
    // Null when the current model is missing or of another type.
    return dynamic_cast<BVSomedayTasksOverviewModel*>(overviewModel().get());
}
