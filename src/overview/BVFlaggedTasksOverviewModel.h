// BVFlaggedTasksOverviewModel: the Flagged review: flagged open tasks due today, due later and
// undated, as the Today tool's sections.
#pragma once

#include "overview/BVTodayTasksOverviewModel.h"

class BVFlaggedTasksOverviewModel : public BVTodayTasksOverviewModel {
public:
    BVFlaggedTasksOverviewModel() { setFocused(false); }

    QString title() override;
    // Flagged.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // Flagged tasks by the unfocused Today rule, whatever the focus: the lists hold every later
    // due task, so a task re-dated beyond the show-due window stays. Others -1.
    int64_t targetSectionForTask(const BVTask& task) override;

protected:
    bool reloadTaskLists() override;
};
