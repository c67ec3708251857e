// BVCategoryTasksOverviewModel: one category's sections.
#include "overview/BVCategoryTasksOverviewModel.h"

#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"
#include "values/BVLocalizable.h"
#include "values/EXLocalizable.h"

// Narrows the Today model to the tasks of one category. A reload queries the three groups by the
// category's oid and hands them to addSections, new tasks get the category's oid as their
// reference, and a task with another reference gets no section. Sections and other task defaults
// come from the base class.
BVCategoryTasksOverviewModel::BVCategoryTasksOverviewModel()
{
    setFocused(false);
}

QString BVCategoryTasksOverviewModel::title()
{
    return category_ ? BVLocalizable::localizeName(category_->name()) : QString();
}

bool BVCategoryTasksOverviewModel::reloadTaskLists()
{
    // setCategory only stores the pointer, so the sections follow a newly chosen category when
    // this runs again.
    const int64_t categoryId = category_ ? category_->oid() : 0;
    // The next tasks keep the query's order: a category has no order of its own.
    return addSections(BVObjectManager::dueTodayTasksWithCategoryId(categoryId),
                       BVObjectManager::dueNextTasksWithCategoryId(categoryId),
                       BVObjectManager::nextTasksWithCategoryId(categoryId),
                       EXLocalizable::localize(QStringLiteral("DueNext")),
                       EXLocalizable::localize(QStringLiteral("NextTasks")));
}

std::shared_ptr<BVTask>
BVCategoryTasksOverviewModel::createTaskForIndexPath(const BVIndexPath& path)
{
    auto task = BVTodayTasksOverviewModel::createTaskForIndexPath(path);
    // The base class may give no task, and without a category the task stays as the base made it.
    if (task && category_)
        task->setCategoryRef(category_->oid());
    return task;
}

int64_t BVCategoryTasksOverviewModel::targetSectionForTask(const BVTask& task)
{
    // With a category of oid 7, a task whose reference is 3 gets -1 and one whose reference is 7
    // goes on to the base class. Without a category each task gets -1.
    if (!category_ || task.categoryRef() != category_->oid())
        return -1;
    return BVTodayTasksOverviewModel::targetSectionForTask(task);
}
