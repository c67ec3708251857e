// BVMacGlobalNewProjectAction: "NewProject", the global action that opens the sheet for a new
// project.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalNewProjectAction : public BVMacGlobalAction {
public:
    BVMacGlobalNewProjectAction();

    // A tool with a task list is on screen: the sheet opens over it.
    bool validate() override;
    void actionInvoked(QObject* sender) override;
};
