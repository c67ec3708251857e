// BVAssignedOverviewModel: the Assigned review: one section per assignee, titled with the name,
// and a last section for names not yet grouped ("NewlyAssigned").
#pragma once

#include "overview/BVTasksOverviewModel.h"

class BVAssignedOverviewModel : public BVTasksOverviewModel {
public:
    QString title() override;
    // In an assignee's section: that assignee, in the WaitingFor category.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // The section titled with the task's assignee, else the last; -1 without an assignee. The
    // status plays no part.
    int64_t targetSectionForTask(const BVTask& task) override;

protected:
    bool reloadTaskLists() override;
};
