// BVPrioritiesOverviewModel: the Priorities review: one section per priority, Critical to
// Trivial, each with its open tasks, dated ones first.
#pragma once

#include "overview/BVTasksOverviewModel.h"

class BVPrioritiesOverviewModel : public BVTasksOverviewModel {
public:
    QString title() override;
    // A task of the section's priority.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // The priority's section for an open task; -1 otherwise.
    int64_t targetSectionForTask(const BVTask& task) override;

protected:
    bool reloadTaskLists() override;
};
