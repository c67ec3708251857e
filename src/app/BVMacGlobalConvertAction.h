// BVMacGlobalConvertAction: "Convert", the global action that asks to turn the selected task into
// a project.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalConvertAction : public BVMacGlobalAction {
public:
    BVMacGlobalConvertAction();

    // A task-list tool with a selected row that is not the inline-entry row.
    bool validate() override;
    // The conversion's confirmation sheet.
    void actionInvoked(QObject* sender) override;
};
