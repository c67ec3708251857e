// BVFlaggedTasksOverviewController: the Flagged review: Today's sections for flagged tasks,
// without the Focus and All scopes.
#pragma once

#include "overview/BVTasksTodayOverviewController.h"

class BVFlaggedTasksOverviewController : public BVTasksTodayOverviewController {
public:
    BVFlaggedTasksOverviewController() { setConfigureShowAllScoping(false); }
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
};
