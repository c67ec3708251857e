// BVScratchTasksOverviewController: the Scratchboard tool. Its status button turns a note that
// would become actionable back into a note.
#pragma once

#include "overview/BVBaseTasksOverviewController.h"

class BVScratchTasksOverviewController : public BVBaseTasksOverviewController {
public:
    std::shared_ptr<BVOverviewModel> createOverviewModel() override;
    void overviewDidLoad() override;
};
