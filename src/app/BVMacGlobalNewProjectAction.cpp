/*
 * Opens the new-project sheet by way of the active task-list controller, and is enabled only while
 * there is one.
 */
#include "app/BVMacGlobalNewProjectAction.h"

#include "overview/BVBaseTasksOverviewController.h"

BVMacGlobalNewProjectAction::BVMacGlobalNewProjectAction()
    : BVMacGlobalAction(QStringLiteral("NewProject"), 1, "NewProject", "NewProjectTooltip",
                        "icon-newproject", "GlobalToolbarNewProject", 80)
{
}

bool BVMacGlobalNewProjectAction::validate()
{
    return activeTasksController() != nullptr;
}

void BVMacGlobalNewProjectAction::actionInvoked(QObject*)
{
    // The lookup is repeated here, so a call without validate is harmless outside a task list.
    if (BVBaseTasksOverviewController* controller = activeTasksController())
        controller->openNewProjectSheet();
}
