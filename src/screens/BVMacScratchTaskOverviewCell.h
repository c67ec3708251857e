// BVMacScratchTaskOverviewCell: a note of the Scratchboard: the status icon, the text and its
// notes on the board's paper colours; no project, category, flag, dates, priority or assignee.
#pragma once

#include "screens/BVMacProjectTaskOverviewCell.h"

class BVMacScratchTaskOverviewCell : public BVMacProjectTaskOverviewCell {
    Q_OBJECT

public:
    // Archived projects are never offered here, whatever `showArchivedProjects` says.
    BVMacScratchTaskOverviewCell(const BVIndexPath& path, bool statusAccessoryShown,
                                 bool showArchivedProjects, bool viewSmallCategoryIcons = false);

    // (13, 10, 24, 24) whatever the width.
    QRectF rectForAccessoryViewWithCellWidth(double width) override;

protected:
    void applyKindFlags() override;
};
