// BVMacGlobalInfoAction: "Info", the global action behind Show Information: the selected task's
// form in the info panel, or, with no task selected, the selected project's or category's.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalInfoAction : public BVMacGlobalAction {
public:
    BVMacGlobalInfoAction();

    // A task-list tool with a selected row that is not the inline-entry row, or with no row
    // selected, a selected navigation row.
    bool validate() override;
    // That row's form in the info panel.
    void actionInvoked(QObject* sender) override;
};
