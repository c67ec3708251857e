// BVProjectTasksOverviewModel: the open tasks of the project chosen in the Projects tool, in
// Today's three sections (due today, due later, next tasks in the project's own order).
#pragma once

#include "overview/BVTodayTasksOverviewModel.h"

class BVProject;

class BVProjectTasksOverviewModel : public BVTodayTasksOverviewModel {
public:
    // Unfocused: every later due task and every next task of the project.
    BVProjectTasksOverviewModel();

    // Null until one is chosen; the sections are then empty.
    const std::shared_ptr<BVProject>& project() const { return project_; }
    void setProject(std::shared_ptr<BVProject> project) { project_ = std::move(project); }

    // The project's name; null without a project.
    QString title() override;
    // Today's new task, in the project with its category and priority.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // -1 for a task of another project, else Today's section.
    int64_t targetSectionForTask(const BVTask& task) override;

protected:
    bool reloadTaskLists() override;

private:
    std::shared_ptr<BVProject> project_;
};
