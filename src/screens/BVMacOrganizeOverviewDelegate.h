// BVMacOrganizeOverviewDelegate: the look of the Organize tool: the board screen and sticky
// notes with the flag and category on their sidebar.
#pragma once

#include "screens/BVMacTasksOverviewDelegate.h"

class BVMacOrganizeOverviewDelegate : public BVMacTasksOverviewDelegate {
public:
    BVMacOverview* createOverviewForToolWithIdentifier(const QString& identifier,
                                                       const QRectF& frame) override;
    BVMacTaskOverviewCell* createTaskCell(const BVIndexPath& path) override;
};
