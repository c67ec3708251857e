// BVTodayTasksOverviewModel: the Today tool's tasks: due today (overdue included), due soon, and
// the undated next tasks. Focused, it shows the due tasks up to the end of the show-due window
// and of the next tasks the first of each active project plus the flagged ones; unfocused,
// every later due task and every next task of the active projects. Base of the Flagged model.
#pragma once

#include "overview/BVTasksOverviewModel.h"

#include <memory>

class BVDateFormatter;

class BVTodayTasksOverviewModel : public BVTasksOverviewModel {
public:
    enum Section : int64_t { DueToday = 0, DueFuture = 1, Next = 2 };

    BVTodayTasksOverviewModel();
    ~BVTodayTasksOverviewModel() override;

    QString title() override;
    // The due tasks by the new task's path: the due of the row above in the same list; at row 0
    // of the due-soon list, the last due-today task's. Invalid (none) anywhere else.
    QDateTime defaultDueForIndexPath(const BVIndexPath& path) override;
    // In the next-task section, the task one row above the path; null elsewhere and at row 0.
    std::shared_ptr<BVTask> previousNextTaskBeforeIndexPath(const BVIndexPath& path) override;
    // Actionable, with the row's default due.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // Open tasks only: undated to the next tasks, due by the end of today to section 0, later
    // to section 1 (focused: only inside the show-due window).
    int64_t targetSectionForTask(const BVTask& task) override;

    // Replaces the next-task section's list.
    void updateNextTasks(std::shared_ptr<BVTaskList> list);

    BVTaskList* dueTodayTasks() const { return taskListForSection(DueToday); }
    BVTaskList* dueFutureTasks() const { return taskListForSection(DueFuture); }
    BVTaskList* nextTasks() const { return taskListForSection(Next); }
    bool focused() const { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }

protected:
    bool reloadTaskLists() override;
    // The Today rule with the given focus.
    static int64_t targetSectionForTask(const BVTask& task, bool focused);
    // "Due today (<today in the full date style>)".
    QString dueTodayTitle() const;
    // Appends the three sections; false when one is missing.
    bool addSections(BVTaskList dueToday, BVTaskList dueFuture, BVTaskList next,
                     const QString& dueFutureTitle, const QString& nextTitle);

private:
    bool focused_ = true;
    std::unique_ptr<BVDateFormatter> dueDateFormatter_;
};
