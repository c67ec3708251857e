// BVStatusTasksOverviewModel: one section of the tasks of one status, optionally of one project
// (the project filter of the Inbox, Someday and Archive tools), newest status change first.
#pragma once

#include "overview/BVTasksOverviewModel.h"

class BVProject;

class BVStatusTasksOverviewModel : public BVTasksOverviewModel {
public:
    // The title key, followed by " - " and the project's name with a filter.
    QString title() override;
    // A task of the list's status (and of the filter's project: a task created in a filtered
    // list belongs to it).
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // Section 0 for a task of the list's status, and with a filter only of the filter's project:
    // a task moved to another project leaves a filtered list.
    int64_t targetSectionForTask(const BVTask& task) override;

    BVTaskList* statusTasks() const { return taskListForSection(0); }
    // Null: every project.
    const std::shared_ptr<BVProject>& project() const { return project_; }
    void setProject(std::shared_ptr<BVProject> project) { project_ = std::move(project); }

protected:
    // The status the list shows, and the key of its title.
    virtual int64_t listStatus() const = 0;
    virtual QString titleKey() const = 0;
    bool reloadTaskLists() override;

private:
    std::shared_ptr<BVProject> project_;
};
