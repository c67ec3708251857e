// BVMacOrganizeOverviewDelegate: the board and its notes.
#include "screens/BVMacOrganizeOverviewDelegate.h"

#include "screens/BVMacOrganizeOverview.h"
#include "screens/BVMacOrganizeTaskOverviewCell.h"

// The identifier is ignored: any tool that asks gets the board. The screen's constructor is
// protected, so it is made through BVMacOverview, its friend.
BVMacOverview* BVMacOrganizeOverviewDelegate::createOverviewForToolWithIdentifier(
    const QString&, const QRectF& frame)
{
    return BVMacOverview::create<BVMacOrganizeOverview>(frame);
}

BVMacTaskOverviewCell* BVMacOrganizeOverviewDelegate::createTaskCell(const BVIndexPath& path)
{
    auto* cell = new BVMacOrganizeTaskOverviewCell(path, true, false);
    // A new note starts without the strip.
    cell->setSidebarEnabled(true);
    return cell;
}
