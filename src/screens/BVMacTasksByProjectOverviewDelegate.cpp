/*
 * Replaces only the row factory, which the inherited task and insert row methods both call.
 */
#include "screens/BVMacTasksByProjectOverviewDelegate.h"

#include "screens/BVMacProjectTaskOverviewCell.h"

BVMacTaskOverviewCell* BVMacTasksByProjectOverviewDelegate::createTaskCell(const BVIndexPath& path)
{
    return new BVMacProjectTaskOverviewCell(path, true, false);
}
