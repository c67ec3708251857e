// BVSearchTasksOverviewModel: one section of search results.
#include "overview/BVSearchTasksOverviewModel.h"

#include "model/BVObjectManager.h"
#include "model/BVTaskList.h"
#include "values/EXLocalizable.h"

QString BVSearchTasksOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Search"));
}

bool BVSearchTasksOverviewModel::reloadTaskLists()
{
    removeAllObjectLists();
    auto list = std::make_shared<BVTaskList>(
        searchString_.isEmpty()
            ? BVTaskList()
            : BVObjectManager::allTasksMatching(searchString_, searchCategory_));
    list->setSortOrder(BVTaskList::DueDateUndatedLast);
    addObjectList(list);
    return true;
}
