// BVMacTasksByProjectOverviewDelegate: the look of the Projects tool: task rows of one project
// (the notes line in place of the project line).
#pragma once

#include "screens/BVMacTasksOverviewDelegate.h"

class BVMacTasksByProjectOverviewDelegate : public BVMacTasksOverviewDelegate {
public:
    BVMacTaskOverviewCell* createTaskCell(const BVIndexPath& path) override;
};
