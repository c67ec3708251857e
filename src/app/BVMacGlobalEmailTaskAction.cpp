/*
 * Mails the selected task rows, or the rows shown in a project's or category's list when none is
 * selected. The controller does the mailing; the overview supplies the sets of rows.
 */
#include "app/BVMacGlobalEmailTaskAction.h"

#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVOverview.h"
#include "overview/BVTasksByCategoryOverviewController.h"
#include "overview/BVTasksByProjectOverviewController.h"

BVMacGlobalEmailTaskAction::BVMacGlobalEmailTaskAction()
    : BVMacGlobalAction(QStringLiteral("EmailTask"), 6, "Email", "EmailTasksTooltip",
                        "icon-email-task", "GlobalToolbarEmailTask", 72)
{
}

bool BVMacGlobalEmailTaskAction::validate()
{
    if (!activeTasksController())
        return false;
    const bool byList = activeProjectController() || activeCategoryController();
    // In these two tools a selected navigation row is enough by itself; elsewhere a task row other
    // than the inline entry is needed.
    if (byList && selectedNavigationRow())
        return true;
    const std::optional<BVIndexPath> row = selectedOverviewRow();
    return row && !isPlaceholderRow(*row);
}

void BVMacGlobalEmailTaskAction::actionInvoked(QObject*)
{
    BVBaseTasksOverviewController* controller = activeTasksController();
    BVOverview* overview = activeOverview();
    if (!controller || !overview)
        return;
    if (const std::optional<BVIndexPath> row = selectedOverviewRow()) {
        const QSet<BVIndexPath> rows = overview->allSelectedOverviewRows();
        // One selected row takes the single-task call; three selected rows go together in one call
        // under the common title.
        if (rows.size() == 1)
            controller->emailTaskDetailsForRow(*row);
        else
            controller->emailTaskDetailsForRows(rows, QStringLiteral("Multiple Tasks"));
        return;
    }
    // In other tools nothing is mailed without a selected task row.
    if (activeProjectController() || activeCategoryController())
        controller->emailTaskDetailsForRows(overview->indexPathsOfFilteredOverviewRows(),
                                            controller->overviewTitle());
}
