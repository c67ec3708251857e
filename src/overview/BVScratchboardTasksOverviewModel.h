// BVScratchboardTasksOverviewModel: the Scratchboard's notes (status -1), oldest first.
#pragma once

#include "overview/BVTasksOverviewModel.h"

class BVScratchboardTasksOverviewModel : public BVTasksOverviewModel {
public:
    QString title() override;
    // A Scratchboard note.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    int64_t targetSectionForTask(const BVTask& task) override;
    BVTaskList* scratchboardTasks() const { return taskListForSection(0); }

protected:
    bool reloadTaskLists() override;
};
