// BVAssignedOverviewController: the Assigned review: tasks by assignee.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

class BVAssignedOverviewController : public BVBaseTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
};
