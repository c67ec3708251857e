// BVAssignedOverviewModel: sections by assignee.
#include "overview/BVAssignedOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

// Builds one task list per assignee plus a final catch-all list, and relies on that layout to
// place tasks. reloadTaskLists has to add the catch-all list last, because both
// createTaskForIndexPath and targetSectionForTask treat the final section as the one without a
// single assignee.
QString BVAssignedOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Assigned"));
}

bool BVAssignedOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    for (BVTaskList& group : BVObjectManager::taskListsByAssigned()) {
        auto list = std::make_shared<BVTaskList>(std::move(group));
        list->setSortOrder(BVTaskList::DueDateUndatedLast);
        addObjectList(list);
    }
    auto newlyAssigned = std::make_shared<BVTaskList>();
    newlyAssigned->setTitle(EXLocalizable::localize(QStringLiteral("NewlyAssigned")));
    newlyAssigned->setSortOrder(BVTaskList::DueDateUndatedLast);
    addObjectList(newlyAssigned);
    return true;
}

std::shared_ptr<BVTask> BVAssignedOverviewModel::createTaskForIndexPath(const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    const BVTaskList* list = taskListForSection(path.section());
    // The last section stands for no one assignee, so a task created there keeps just what the
    // inherited method gave it.
    if (task && list && path.section() < countSections() - 1) {
        task->setAssignedToName(list->title());
        task->setCategoryRef(BVObjectManager::categoryWaitingForId());
    }
    return task;
}

int64_t BVAssignedOverviewModel::targetSectionForTask(const BVTask& task)
{
    if (task.assignedToName().isEmpty())
        return -1;
    // With sections Ann, Bob and the catch-all, last is 2: a task of Bob gives 1, one of Cleo
    // gives 2.
    const int64_t last = countSections() - 1;
    if (countSections() < 2)
        return last;
    for (int64_t section = 0; section < last; ++section)
        if (taskListForSection(section)->title() == task.assignedToName())
            return section;
    return last;
}
