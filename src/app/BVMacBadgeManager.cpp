#include "app/BVMacBadgeManager.h"

#include "app/BVBrivantaApplicationDelegate.h"
#include "app/BVMacSourceListController.h"
#include "app/BVMacStatusBarManager.h"
#include "model/BVObjectManager.h"
#include "overview/BVBrivantaOverviewController.h"
#include "overview/BVBrivantaTools.h"
#include "overview/BVOverviewModel.h"
#include "overview/BVTool.h"
#include "overview/BVToolManager.h"
#include "platform/Window.h"
#include "screens/BVMacOverview.h"
#include "toolkit/BVMacTableView.h"
#include "toolkit/BVMacTableViewCell.h"

BVMacBadgeManager::BVMacBadgeManager(std::function<void(int64_t)> setLauncherCount)
    : setLauncherCount_(std::move(setLauncherCount))
{
}

namespace {

// Reloads the Projects or Categories tool's navigation list, keeping its selected row and, when
// that row's cell had the keyboard, giving it back to the cell now at that row.
void reloadNavigationKeepingSelection()
{
    const QString active = BVToolManager::activeToolIdentifier();
    if (active != BVBrivantaTools::categoriesIdentifier()
        && active != BVBrivantaTools::projectsIdentifier())
        return;
    const auto tool = BVToolManager::activeTool();
    auto* overview = tool ? dynamic_cast<BVMacOverview*>(tool->overview()) : nullptr;
    auto* controller
        = overview ? dynamic_cast<BVBrivantaOverviewController*>(overview->controller()) : nullptr;
    if (!controller || !controller->navigationModel())
        return;
    BVMacTableView* table = overview->navigationTableView();
    const std::optional<BVIndexPath> selected = table->indexPathForSelectedRow();
    bool cellHadFocus = false;
    if (selected) {
        BVMacTableViewCell* cell = table->cellForRowAtIndexPath(*selected);
        platform::Window* window = table->window();
        cellHadFocus = cell && window && window->firstResponder() == cell;
    }
    controller->navigationModel()->reloadData();
    if (!selected)
        return;
    table->selectCellWithIndexPath(*selected);
    if (cellHadFocus)
        if (BVMacTableViewCell* cell = table->cellForRowAtIndexPath(*selected))
            if (platform::Window* window = cell->window())
                window->makeFirstResponder(cell);
}

} // namespace

void BVMacBadgeManager::updateAllBadgeValues()
{
    if (holdUpdate())
        return;
    BVMacSourceListController::setTodayCountDeferred(false);
    // The launcher and the sidebar show the same count.
    BVObjectManager::DueTodayCountedOnce countedOnce;
    BVMacStatusBarManager::updateStatusBar();
    if (setLauncherCount_)
        setLauncherCount_(BVObjectManager::dueTodayCount());
    BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared();
    BVMacTableView* sourceList = delegate ? delegate->sourceList() : nullptr;
    // The sidebar's rows stay as they are, their counts shown anew: made again at every change,
    // they cost a deletion of last turn's widgets in each change of a long run of them (a
    // thousand rows deleted at once), each such deletion slower as the run goes on.
    if (sourceList && !BVMacSourceListController::updateBadgesOfAllTools(sourceList)) {
        const std::optional<BVIndexPath> selected = sourceList->indexPathForSelectedRow();
        const QSet<BVIndexPath> shown = sourceList->indexPathsOfFilteredRows();
        sourceList->reloadData();
        if (selected)
            sourceList->selectCellWithIndexPath(*selected);
        sourceList->filterRowsWithIndexPaths(shown);
    }
    reloadNavigationKeepingSelection();
}

void BVMacBadgeManager::updateTodayBadgeValues()
{
    BVMacSourceListController::setTodayCountDeferred(false);
    BVObjectManager::DueTodayCountedOnce countedOnce;
    if (setLauncherCount_)
        setLauncherCount_(BVObjectManager::dueTodayCount());
    if (BVBrivantaApplicationDelegate* delegate = BVBrivantaApplicationDelegate::shared())
        BVMacSourceListController::updateBadgeOfTool(delegate->sourceList(),
                                                     BVBrivantaTools::todayIdentifier());
}
