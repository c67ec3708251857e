// BVInboxTasksOverviewController: the Inbox tool, a one-status list with a project filter.
#pragma once

#include "overview/BVStatusTasksOverviewController.h"

class BVInTrayTasksOverviewModel;

class BVInboxTasksOverviewController : public BVStatusTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVInTrayTasksOverviewModel* inboxTasksModel() const;
};
