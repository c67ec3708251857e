#include "app/BVMacGlobalInfoAction.h"

#include "overview/BVBaseTasksOverviewController.h"

BVMacGlobalInfoAction::BVMacGlobalInfoAction()
    : BVMacGlobalAction(QStringLiteral("Info"), 3, "Info", "InfoTooltip", "icon-info",
                        "GlobalToolbarInfo", 60)
{
}

bool BVMacGlobalInfoAction::validate()
{
    const std::optional<BVIndexPath> row = selectedOverviewRow();
    return activeTasksController() && row && !isPlaceholderRow(*row);
}

void BVMacGlobalInfoAction::actionInvoked(QObject*)
{
    const std::optional<BVIndexPath> row = selectedOverviewRow();
    if (BVBaseTasksOverviewController* controller = activeTasksController(); controller && row)
        controller->showTaskDetailsForRow(*row);
}
