// BVMacScratchTasksOverviewDelegate: the look of the Scratchboard: notes on paper colours.
#pragma once

#include "screens/BVMacTasksOverviewDelegate.h"

class BVMacScratchTasksOverviewDelegate : public BVMacTasksOverviewDelegate {
public:
    std::shared_ptr<BVColor> overviewBackgroundColor() override;
    std::shared_ptr<BVColor> overviewRowSeparatorColor() override;
    BVMacTaskOverviewCell* createTaskCell(const BVIndexPath& path) override;
};
