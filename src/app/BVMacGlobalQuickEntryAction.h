// BVMacGlobalQuickEntryAction: "QuickEntry", the global action that opens the quick-entry sheet for
// a new task.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalQuickEntryAction : public BVMacGlobalAction {
public:
    BVMacGlobalQuickEntryAction();

    // A tool with a task list is on screen: the sheet opens over it.
    bool validate() override;
    void actionInvoked(QObject* sender) override;
};
