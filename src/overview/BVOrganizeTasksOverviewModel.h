// BVOrganizeTasksOverviewModel: the Organize board's five columns of open tasks: Inbox, due
// today (overdue included), due tomorrow, due later, and the undated next tasks; optionally of
// one project.
#pragma once

#include "overview/BVTasksOverviewModel.h"

#include <memory>

class BVProject;

class BVOrganizeTasksOverviewModel : public BVTasksOverviewModel {
public:
    enum Section : int64_t { Inbox = 0, Today = 1, Tomorrow = 2, Due = 3, Next = 4 };

    // "Organize", and " - " with the project's name under a filter.
    QString title() override;
    // Today, tomorrow and the day after tomorrow (08:00) for a new task in the Today, Tomorrow
    // and Due columns; below the first row the due date of the task in the row above. Invalid
    // (none) in Inbox and Next.
    QDateTime defaultDueForIndexPath(const BVIndexPath& path) override;
    // -1 means the last column. In Next without a filter: after the last next task of the
    // Miscellaneous project, else before the first project that sorts after Miscellaneous,
    // else at the end. Every other column appends at its end.
    std::optional<BVIndexPath> indexPathForAppendPositionInSection(int64_t section) const override;
    // Of the filter's project; with the column's default due; an Inbox task in column 0.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // Inbox, Actionable and In progress tasks only (of the filter's project): Inbox to 0,
    // undated to 4, due after tomorrow to 3, tomorrow to 2, today or overdue to 1.
    int64_t targetSectionForTask(const BVTask& task) override;

    BVTaskList* inTrayTasks() const { return taskListForSection(Inbox); }
    BVTaskList* dueTodayTasks() const { return taskListForSection(Today); }
    BVTaskList* dueTomorrowTasks() const { return taskListForSection(Tomorrow); }
    BVTaskList* dueTasksAfterTomorrow() const { return taskListForSection(Due); }
    BVTaskList* nextTasks() const { return taskListForSection(Next); }

    // Null: every project.
    const std::shared_ptr<BVProject>& project() const { return project_; }
    void setProject(std::shared_ptr<BVProject> project) { project_ = std::move(project); }

protected:
    bool reloadTaskLists() override;

private:
    std::shared_ptr<BVProject> project_;
};
