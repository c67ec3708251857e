/*
 * Opens the new-category sheet through the active tool's task-list controller, whose presence is
 * the one condition for the action.
 */
#include "app/BVMacGlobalNewCategoryAction.h"

#include "overview/BVBaseTasksOverviewController.h"

BVMacGlobalNewCategoryAction::BVMacGlobalNewCategoryAction()
    : BVMacGlobalAction(QStringLiteral("NewCategory"), 2, "NewCategory", "NewCategoryTooltip",
                        "icon-newcategory", "GlobalToolbarNewCategory", 80)
{
}

bool BVMacGlobalNewCategoryAction::validate()
{
    return activeTasksController() != nullptr;
}

void BVMacGlobalNewCategoryAction::actionInvoked(QObject*)
{
    // Looked up anew, so nothing happens if no task list is active by now.
    if (BVBaseTasksOverviewController* controller = activeTasksController())
        controller->openNewCategorySheet();
}
