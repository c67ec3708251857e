// BVInboxTasksOverviewController: its model.
#include "overview/BVInboxTasksOverviewController.h"

#include "overview/BVInTrayTasksOverviewModel.h"

// Supplies the Inbox model and hands it back under its concrete type.
std::shared_ptr<BVOverviewModel> BVInboxTasksOverviewController::createOverviewModel()
{
    return std::make_shared<BVInTrayTasksOverviewModel>();
}

BVInTrayTasksOverviewModel* BVInboxTasksOverviewController::inboxTasksModel() const
{
    // The cast answers null for a model of another type too.
    return dynamic_cast<BVInTrayTasksOverviewModel*>(overviewModel().get());
}
