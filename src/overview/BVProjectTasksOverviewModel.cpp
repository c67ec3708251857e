// BVProjectTasksOverviewModel: one project's sections.
#include "overview/BVProjectTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/BVLocalizable.h"
#include "values/EXLocalizable.h"

// Narrows the inherited three-section task list to one project. Reloading queries that project's
// tasks, new tasks take over its values, and changed tasks of other projects are turned away
// before the inherited placement runs. Setting a project does not refill the lists by itself; a
// reload has to follow.
BVProjectTasksOverviewModel::BVProjectTasksOverviewModel()
{
    setFocused(false);
}

QString BVProjectTasksOverviewModel::title()
{
    return project_ ? BVLocalizable::localizeName(project_->name()) : QString();
}

bool BVProjectTasksOverviewModel::reloadTaskLists()
{
    // Without a project the three queries are skipped and empty lists are passed in their place.
    const int64_t projectId = project_ ? project_->oid() : 0;
    const bool added = addSections(
        project_ ? BVObjectManager::dueTodayTasksWithProjectId(projectId) : BVTaskList(),
        project_ ? BVObjectManager::dueNextTasksWithProjectId(projectId) : BVTaskList(),
        project_ ? BVObjectManager::nextTasksWithProjectId(projectId) : BVTaskList(),
        EXLocalizable::localize(QStringLiteral("DueNext")),
        EXLocalizable::localize(QStringLiteral("NextTasks")));
    // The project's next tasks keep the order the person gives them.
    if (BVTaskList* next = nextTasks())
        next->setSupportsReordering(true);
    return added;
}

std::shared_ptr<BVTask> BVProjectTasksOverviewModel::createTaskForIndexPath(const BVIndexPath& path)
{
    auto task = BVTodayTasksOverviewModel::createTaskForIndexPath(path);
    if (task && project_) {
        // Applied after the inherited set-up, so the project's category and priority replace
        // whatever that chose.
        task->setProjectRef(project_->oid());
        task->setCategoryRef(project_->categoryRef());
        task->setPriority(project_->priority());
    }
    return task;
}

int64_t BVProjectTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    // The project test comes first, since the inherited placement is asked only about tasks that
    // belong here.
    if (!project_ || task.projectRef() != project_->oid())
        return -1;
    return BVTodayTasksOverviewModel::targetSectionForTask(task);
}
