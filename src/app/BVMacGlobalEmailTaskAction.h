// BVMacGlobalEmailTaskAction: "EmailTask", the global action that mails the selected tasks: one
// alone, several under "Multiple Tasks", or with none selected in the Projects or Categories
// tool, every row the list shows under the project's or category's title.
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalEmailTaskAction : public BVMacGlobalAction {
public:
    BVMacGlobalEmailTaskAction();

    bool validate() override;
    void actionInvoked(QObject* sender) override;
};
