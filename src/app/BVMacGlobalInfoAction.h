// BVMacGlobalInfoAction: "Info", the global action behind Show Information: the selected task's
// form in the info panel.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalInfoAction : public BVMacGlobalAction {
public:
    BVMacGlobalInfoAction();

    // A task-list tool with a selected row that is not the inline-entry row.
    bool validate() override;
    // That row's task in the info panel.
    void actionInvoked(QObject* sender) override;
};
