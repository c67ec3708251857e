/*
 * Supplies the overview's rows with general task cells, both flags set to true.
 */
#include "screens/BVMacArchivedTasksOverviewDelegate.h"

#include "screens/BVMacGeneralTaskOverviewCell.h"

BVMacTaskOverviewCell* BVMacArchivedTasksOverviewDelegate::createTaskCell(const BVIndexPath& path)
{
    return new BVMacGeneralTaskOverviewCell(path, true, true);
}
