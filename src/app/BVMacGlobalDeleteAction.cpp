/*
 * Deletes by what is selected: task rows come first, and a project or category is considered only
 * when no task row is selected. The toolbar check and the action keep to that same order.
 */
#include "app/BVMacGlobalDeleteAction.h"

#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVOverview.h"
#include "overview/BVTasksByCategoryOverviewController.h"
#include "overview/BVTasksByProjectOverviewController.h"

namespace {

constexpr int32_t kDeleteStyle = 1;

} // namespace

BVMacGlobalDeleteAction::BVMacGlobalDeleteAction()
    : BVMacGlobalAction(QStringLiteral("Delete"), 5, "Delete", "DeleteTooltip", "icon-delete",
                        "GlobalToolbarDelete", 60)
{
}

bool BVMacGlobalDeleteAction::validateToolbarItem(QObject*)
{
    if (!activeTasksController())
        return false;
    if (selectedOverviewRow())
        return true;
    const std::optional<BVIndexPath> navigation = selectedNavigationRow();
    // The selection is handed over still optional, so the controller also answers for the case of
    // no selected row.
    if (BVTasksByCategoryOverviewController* categories = activeCategoryController())
        return categories->deletableCategoryAtIndexPath(navigation);
    if (BVTasksByProjectOverviewController* projects = activeProjectController())
        return projects->deletableProjectAtIndexPath(navigation);
    return false;
}

void BVMacGlobalDeleteAction::actionInvoked(QObject*)
{
    BVOverview* overview = activeOverview();
    if (!overview)
        return;
    if (selectedOverviewRow()) {
        if (activeTasksController())
            overview->performDeleteSelectedOverviewRows();
        // Returns even if no task-list controller was found, so a selected task row never lets the
        // delete fall through to the project or category.
        return;
    }
    const std::optional<BVIndexPath> navigation = selectedNavigationRow();
    // The menu form can get here with nothing selected, as only the toolbar item is validated.
    if (!navigation)
        return;
    if (BVTasksByProjectOverviewController* projects = activeProjectController())
        projects->navigationCommitEditingStyle(kDeleteStyle, *navigation);
    else if (BVTasksByCategoryOverviewController* categories = activeCategoryController())
        categories->navigationCommitEditingStyle(kDeleteStyle, *navigation);
}
