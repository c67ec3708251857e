// BVSomedayTasksOverviewController: the Someday tool, a one-status list with a project filter.
#pragma once

#include "overview/BVStatusTasksOverviewController.h"

class BVSomedayTasksOverviewModel;

class BVSomedayTasksOverviewController : public BVStatusTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    // Null before the view loads.
    BVSomedayTasksOverviewModel* somedayTasksModel() const;
};
