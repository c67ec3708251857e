// BVOverviewTaskCell: the task row of a task list as its controller drives it: shows a task,
// copies what the user typed into a task, and says whether its row may be committed as new.
#pragma once

#include "overview/BVOverviewCell.h"

#include <memory>

class BVTask;

class BVOverviewTaskCell : public BVOverviewCell {
public:
    // Shows the task's values; null shows an empty row.
    virtual void configureWithTask(const std::shared_ptr<BVTask>& task) = 0;
    // Writes the row's edited values into `task`; true when that changed anything.
    virtual bool inlineEditTask(BVTask& task) = 0;
    // Whether the placeholder row holds enough (a name) to be added.
    virtual bool canInlineInsert() const = 0;
    // Whether the row shows the time of the task's last status change.
    virtual void setShowStatusChanged(bool show) = 0;
};
