/*
 * Shows the details of one selection: the task row if there is one, otherwise the navigation row.
 * For a navigation row, the type of the active controller decides which details call is made.
 */
#include "app/BVMacGlobalInfoAction.h"

#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVTasksByCategoryOverviewController.h"
#include "overview/BVTasksByProjectOverviewController.h"

BVMacGlobalInfoAction::BVMacGlobalInfoAction()
    : BVMacGlobalAction(QStringLiteral("Info"), 3, "Info", "InfoTooltip", "icon-info",
                        "GlobalToolbarInfo", 60)
{
}

bool BVMacGlobalInfoAction::validate()
{
    BVBaseTasksOverviewController* controller = activeTasksController();
    if (!controller)
        return false;
    // A task row settles the answer: on the inline-entry row the action is off even while a
    // project is selected.
    if (const std::optional<BVIndexPath> row = selectedOverviewRow())
        return !isPlaceholderRow(*row);
    return controller->hasNavigation() && selectedNavigationRow().has_value();
}

void BVMacGlobalInfoAction::actionInvoked(QObject*)
{
    if (const std::optional<BVIndexPath> row = selectedOverviewRow()) {
        if (BVBaseTasksOverviewController* controller = activeTasksController())
            controller->showTaskDetailsForRow(*row);
        // Stops here so that the project's or category's form does not open in place of the
        // task's.
        return;
    }
    const std::optional<BVIndexPath> navigation = selectedNavigationRow();
    if (!navigation)
        return;
    if (BVTasksByProjectOverviewController* projects = activeProjectController())
        projects->showProjectDetailsForRow(*navigation);
    else if (BVTasksByCategoryOverviewController* categories = activeCategoryController())
        categories->showCategoryDetailsForRow(*navigation);
}
