// BVMacArchivedTasksOverviewDelegate: the look of the Archive: its rows' project menus also
// offer archived projects.
#pragma once

#include "screens/BVMacTasksOverviewDelegate.h"

class BVMacArchivedTasksOverviewDelegate : public BVMacTasksOverviewDelegate {
public:
    BVMacTaskOverviewCell* createTaskCell(const BVIndexPath& path) override;
};
