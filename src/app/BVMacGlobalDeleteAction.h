// BVMacGlobalDeleteAction: "Delete", the global action that deletes the selected task rows, or,
// with none selected, the selected project or category (whose controller asks first).
#pragma once

#include "app/BVMacGlobalAction.h"

class BVMacGlobalDeleteAction : public BVMacGlobalAction {
public:
    BVMacGlobalDeleteAction();

    // The toolbar item: a task-list tool with a selected row (the inline-entry row counts: it
    // is thrown away), or with none, a deletable selected project or category. The menu form
    // keeps the always-enabled default.
    bool validateToolbarItem(QObject* item) override;
    void actionInvoked(QObject* sender) override;
};
