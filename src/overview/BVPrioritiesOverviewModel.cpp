// BVPrioritiesOverviewModel: five sections by priority.
#include "overview/BVPrioritiesOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVPriorityManager.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

// Shows open tasks in sections whose number is also the priority they hold. Reloading builds the
// lists in that order, and new or changed tasks are then placed by the same equality, without a
// lookup.
QString BVPrioritiesOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Priorities"));
}

bool BVPrioritiesOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    // Ascending order on an emptied model is what makes section 2 hold priority 2.
    for (int64_t priority = 0; priority < BVPriorityManager::kPriorityCount; ++priority) {
        auto list = std::make_shared<BVTaskList>(BVObjectManager::allTasksWithPriority(priority));
        list->setTitle(BVPriorityManager::stringFromPriority(priority));
        list->setSortOrder(BVTaskList::DueDateUndatedLast);
        addObjectList(list);
    }
    return true;
}

std::shared_ptr<BVTask> BVPrioritiesOverviewModel::createTaskForIndexPath(const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    if (task && path.section() >= 0 && path.section() < BVPriorityManager::kPriorityCount)
        task->setPriority(path.section());
    return task;
}

int64_t BVPrioritiesOverviewModel::targetSectionForTask(const BVTask& task)
{
    // An actionable task of priority 2 goes to section 2; any other status, or a priority out of
    // range, gives -1.
    const bool open
        = task.status() == BVTask::StatusActionable || task.status() == BVTask::StatusInProgress;
    return open && task.priority() >= 0 && task.priority() < BVPriorityManager::kPriorityCount
        ? task.priority()
        : -1;
}
