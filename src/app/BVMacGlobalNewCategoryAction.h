// BVMacGlobalNewCategoryAction: "NewCategory", the global action that opens the sheet for a new
// category.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalNewCategoryAction : public BVMacGlobalAction {
public:
    BVMacGlobalNewCategoryAction();

    // A tool with a task list is on screen: the sheet opens over it.
    bool validate() override;
    void actionInvoked(QObject* sender) override;
};
