// BVStatusTasksOverviewModel: one status, optionally one project.
#include "overview/BVStatusTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

// Lists the tasks of listStatus(), narrowed to project_ when one is set. Loading, creating and
// placing a task apply the same two conditions, so a task created in a filtered list also belongs
// to it.
QString BVStatusTasksOverviewModel::title()
{
    const QString title = EXLocalizable::localize(titleKey());
    if (!project_)
        return title;
    // Both arguments go in by one arg() call, so a project name that contains "%1" is not itself
    // filled in.
    return QStringLiteral("%1 - %2").arg(title, EXLocalizable::localizeName(project_->name()));
}

bool BVStatusTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    auto list = std::make_shared<BVTaskList>(
        project_ ? BVObjectManager::tasksWithStatusProjectId(listStatus(), project_->oid())
                 : BVObjectManager::tasksWithStatus(listStatus()));
    list->setSortOrder(BVTaskList::StatusChangedDescending);
    addObjectList(list);
    return true;
}

std::shared_ptr<BVTask> BVStatusTasksOverviewModel::createTaskForIndexPath(const BVIndexPath& path)
{
    auto task = BVTasksOverviewModel::createTaskForIndexPath(path);
    if (!task)
        return nullptr;
    task->setStatus(listStatus());
    if (project_)
        task->setProjectRef(project_->oid());
    return task;
}

int64_t BVStatusTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    if (task.status() != listStatus())
        return -1;
    // With a filter on project 7, a task of project 9 gets -1 even if its status matches.
    return !project_ || task.projectRef() == project_->oid() ? 0 : -1;
}
