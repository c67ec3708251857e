/*
 * Opens the quick-entry sheet on the active task-list controller; without such a controller it is
 * disabled and does nothing.
 */
#include "app/BVMacGlobalQuickEntryAction.h"

#include "overview/BVBaseTasksOverviewController.h"

BVMacGlobalQuickEntryAction::BVMacGlobalQuickEntryAction()
    : BVMacGlobalAction(QStringLiteral("QuickEntry"), 0, "QuickEntry", "QuickEntryTooltip",
                        "icon-quickentry", "GlobalToolbarQuickEntry")
{
}

bool BVMacGlobalQuickEntryAction::validate()
{
    return activeTasksController() != nullptr;
}

void BVMacGlobalQuickEntryAction::actionInvoked(QObject*)
{
    // Does not rely on an earlier validate, since the active tool can differ between the two.
    if (BVBaseTasksOverviewController* controller = activeTasksController())
        controller->openQuickEntrySheet();
}
