// BVFlaggedTasksOverviewModel: the flagged tasks in Today's sections.
#include "overview/BVFlaggedTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "values/EXLocalizable.h"

// Fills the inherited Today sections from three queries for flagged tasks, and keeps new and
// changed tasks in line with that filter.
QString BVFlaggedTasksOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Flagged"));
}

bool BVFlaggedTasksOverviewModel::reloadTaskLists()
{
    return addSections(BVObjectManager::flaggedDueTodayTasks(),
                       BVObjectManager::flaggedDueNextTasks(), BVObjectManager::flaggedNextTasks(),
                       EXLocalizable::localize(QStringLiteral("AllDueTasks")),
                       EXLocalizable::localize(QStringLiteral("AllNextTasks")));
}

std::shared_ptr<BVTask> BVFlaggedTasksOverviewModel::createTaskForIndexPath(
    const BVIndexPath& path)
{
    auto task = BVTodayTasksOverviewModel::createTaskForIndexPath(path);
    // Without the flag, a task entered here would be missing from the queries at the next reload.
    // A null from the base is passed on.
    if (task)
        task->setFlagged(true);
    return task;
}

int64_t BVFlaggedTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    // Clearing the flag of a listed task therefore leaves it without a section.
    return task.flagged() ? BVTodayTasksOverviewModel::targetSectionForTask(task, false) : -1;
}
