// BVPrioritiesOverviewController: the Priorities review: open tasks by priority.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

class BVPrioritiesOverviewController : public BVBaseTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
};
