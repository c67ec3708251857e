// BVMacProjectTaskOverviewCell: the task row of one project's list: no project line, the notes
// line under the title.
#pragma once

#include "screens/BVMacTaskOverviewCell.h"

class BVMacProjectTaskOverviewCell : public BVMacTaskOverviewCell {
    Q_OBJECT

public:
    BVMacProjectTaskOverviewCell(const BVIndexPath& path, bool statusAccessoryShown,
                                 bool showArchivedProjects, bool viewSmallCategoryIcons = false)
        : BVMacTaskOverviewCell(path, statusAccessoryShown, showArchivedProjects,
                                viewSmallCategoryIcons)
    {
        BVMacProjectTaskOverviewCell::applyKindFlags();
    }

protected:
    void applyKindFlags() override
    {
        hideProjectChoiceView_ = true;
        hideDescriptionView_ = false;
    }
};
