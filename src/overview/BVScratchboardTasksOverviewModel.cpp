// BVScratchboardTasksOverviewModel: one section of Scratchboard notes.
#include "overview/BVScratchboardTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

// Fills a single section with the tasks of Scratchboard status. New tasks get that status and
// changed tasks are tested against it, so the loaded rows and later edits follow one rule.
QString BVScratchboardTasksOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Scratchboard"));
}

bool BVScratchboardTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    auto list = std::make_shared<BVTaskList>(
        BVObjectManager::tasksAscendingWithStatus(BVTask::StatusScratchboard));
    list->setSortOrder(BVTaskList::StatusChanged);
    addObjectList(list);
    return true;
}

std::shared_ptr<BVTask> BVScratchboardTasksOverviewModel::createTaskForIndexPath(
    const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    // The inherited call may answer null, which is passed on without a status.
    if (task)
        task->setStatus(BVTask::StatusScratchboard);
    return task;
}

int64_t BVScratchboardTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    // A note that takes another status gets -1, which is no section of this list.
    return task.status() == BVTask::StatusScratchboard ? 0 : -1;
}
