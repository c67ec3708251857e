/*
 * Supplies the list with its colours and cells; the list background uses the same named colour as
 * the cells, so rows and empty space match.
 */
#include "screens/BVMacScratchTasksOverviewDelegate.h"

#include "screens/BVMacScratchTaskOverviewCell.h"

std::shared_ptr<BVColor> BVMacScratchTasksOverviewDelegate::overviewBackgroundColor()
{
    return namedColor("TasksScratchCellBackground");
}

std::shared_ptr<BVColor> BVMacScratchTasksOverviewDelegate::overviewRowSeparatorColor()
{
    return namedColor("TasksScratchRowSeparator");
}

BVMacTaskOverviewCell* BVMacScratchTasksOverviewDelegate::createTaskCell(const BVIndexPath& path)
{
    return new BVMacScratchTaskOverviewCell(path, true, false);
}
