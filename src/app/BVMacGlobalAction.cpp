/*
 * Gives the global actions their shared look and answers, at each call, what is active and
 * selected. Nothing about the active tool is stored: every lookup starts again from BVToolManager
 * and passes a missing link on as null or an empty optional, so subclasses need to test just the
 * final result. The typed controller lookups are casts of the one active controller, so null means
 * either no controller or one of another kind.
 */
#include "app/BVMacGlobalAction.h"

#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVOverview.h"
#include "overview/BVTasksByCategoryOverviewController.h"
#include "overview/BVTasksByProjectOverviewController.h"
#include "overview/BVTasksOverviewModel.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "values/BVImageManager.h"
#include "values/EXLocalizable.h"

BVMacGlobalAction::BVMacGlobalAction(const QString& identifier, int64_t index, const char* titleKey,
                                     const char* tooltipKey, const char* imageName,
                                     const char* imageIdentifier, double titleWidth)
    : BVAction(identifier, index)
{
    setTitle(EXLocalizable::localize(QLatin1String(titleKey)));
    setTooltip(EXLocalizable::localize(QLatin1String(tooltipKey)));
    if (BVImageManager* images = BVImageManager::instance()) {
        const QString image = QLatin1String(imageIdentifier);
        // Asking the registry first keeps a second action with the same image identifier from
        // loading the file again.
        if (!images->imageWithIdentifier(image))
            images->loadImageWithName(QLatin1String(imageName), image);
        setIcon(images->imageWithIdentifier(image));
    }
    // QuickEntry and Search pass no width, so it is 0 for them and this call is skipped.
    if (titleWidth > 0)
        setTitleWidth(titleWidth);
}

BVOverview* BVMacGlobalAction::activeOverview()
{
    const auto tool = BVToolManager::activeTool();
    return tool ? tool->overview() : nullptr;
}

BVOverviewController* BVMacGlobalAction::activeController()
{
    BVOverview* overview = activeOverview();
    return overview ? overview->controller() : nullptr;
}

BVBaseTasksOverviewController* BVMacGlobalAction::activeTasksController()
{
    return dynamic_cast<BVBaseTasksOverviewController*>(activeController());
}

BVTasksByProjectOverviewController* BVMacGlobalAction::activeProjectController()
{
    return dynamic_cast<BVTasksByProjectOverviewController*>(activeController());
}

BVTasksByCategoryOverviewController* BVMacGlobalAction::activeCategoryController()
{
    return dynamic_cast<BVTasksByCategoryOverviewController*>(activeController());
}

std::optional<BVIndexPath> BVMacGlobalAction::selectedOverviewRow()
{
    BVOverview* overview = activeOverview();
    return overview ? overview->selectedOverviewRow() : std::nullopt;
}

std::optional<BVIndexPath> BVMacGlobalAction::selectedNavigationRow()
{
    BVOverview* overview = activeOverview();
    return overview ? overview->selectedNavigationRow() : std::nullopt;
}

bool BVMacGlobalAction::isPlaceholderRow(const BVIndexPath& path)
{
    // Also false without a task-list controller or its model, so false alone does not prove that
    // the row is a task.
    BVBaseTasksOverviewController* controller = activeTasksController();
    return controller && controller->tasksModel()
        && controller->tasksModel()->taskAtIndexPathIsPlaceholder(path);
}
