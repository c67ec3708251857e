// BVMacGlobalSearchAction: "Search", the global action that leaves for the Search tool, from any
// tool.
#pragma once

#include "app/BVMacGlobalAction.h"

#include <functional>

class BVMacGlobalSearchAction : public BVMacGlobalAction {
public:
    // `switchToSearch` brings the Search tool on screen (the application delegate's).
    explicit BVMacGlobalSearchAction(std::function<void()> switchToSearch);

    // Always: searching needs no selection.
    bool validate() override { return true; }
    void actionInvoked(QObject* sender) override;

private:
    std::function<void()> switchToSearch_;
};
