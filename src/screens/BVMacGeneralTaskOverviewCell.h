// BVMacGeneralTaskOverviewCell: the task row of most lists: the project line shows under the
// title.
#pragma once

#include "screens/BVMacTaskOverviewCell.h"

class BVMacGeneralTaskOverviewCell : public BVMacTaskOverviewCell {
    Q_OBJECT

public:
    BVMacGeneralTaskOverviewCell(const BVIndexPath& path, bool statusAccessoryShown,
                                 bool showArchivedProjects, bool viewSmallCategoryIcons = false)
        : BVMacTaskOverviewCell(path, statusAccessoryShown, showArchivedProjects,
                                viewSmallCategoryIcons)
    {
        applyKindFlags();
    }

protected:
    void applyKindFlags() override { hideProjectChoiceView_ = false; }
};
