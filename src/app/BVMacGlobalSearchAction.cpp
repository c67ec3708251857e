/*
 * Passes the invocation to the callback given at construction, needing no active tool or
 * controller.
 */
#include "app/BVMacGlobalSearchAction.h"

BVMacGlobalSearchAction::BVMacGlobalSearchAction(std::function<void()> switchToSearch)
    : BVMacGlobalAction(QStringLiteral("Search"), 7, "Find", "FindInAllTasks", "icon-search",
                        "GlobalToolbarSearch"),
      switchToSearch_(std::move(switchToSearch))
{
}

void BVMacGlobalSearchAction::actionInvoked(QObject*)
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (switchToSearch_)
        switchToSearch_();
}
