// BVMacMoreTasksOverviewDelegate: the look of the Inbox, Someday, Priorities, Assigned and
// Search tools, which is the task lists' own.
#pragma once

#include "screens/BVMacTasksOverviewDelegate.h"

class BVMacMoreTasksOverviewDelegate : public BVMacTasksOverviewDelegate {
};
