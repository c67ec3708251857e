// BVCategoriesOverviewModel: the categories list and where a changed category goes.
#include "overview/BVCategoriesOverviewModel.h"

#include "overview/BVOverviewModelDelegate.h"

#include "model/BVCategory.h"
#include "model/BVCategoryList.h"
#include "model/BVObjectManager.h"
#include "values/EXLocalizable.h"

// Shows the categories as one list in section 0, filled from the object manager. A reload drops
// the old list, adds the new one and only then tells the delegate, so the delegate already sees
// the new rows. The lookups by index path all find their list through categoryListForSection and
// answer null or 0 when there is none.
bool BVCategoriesOverviewModel::reloadData()
{
    removeAllObjectLists();
    addObjectList(std::make_shared<BVCategoryList>(BVObjectManager::categoriesAndNextTasks()));
    if (delegate())
        delegate()->didReloadDataForModel(*this);
    return true;
}

QString BVCategoriesOverviewModel::title()
{
    return EXLocalizable::localize(QStringLiteral("Categories"));
}

bool BVCategoriesOverviewModel::objectIsKindOfValidClass(const EXPersistentObject& object) const
{
    // The dynamic cast also accepts classes derived from BVCategory.
    return dynamic_cast<const BVCategory*>(&object) != nullptr;
}

std::optional<BVIndexPath>
BVCategoriesOverviewModel::targetIndexPathForObject(const EXPersistentObject& object)
{
    const auto* category = dynamic_cast<const BVCategory*>(&object);
    BVCategoryList* list = categoryListForSection(0);
    // Both are needed for a row: another kind of object has no place here, and before the first
    // reload there is no list to ask.
    if (!category || !list)
        return std::nullopt;
    return BVIndexPath(targetSectionForCategory(*category),
                       list->targetIndexForCategory(*category));
}

BVCategoryList* BVCategoriesOverviewModel::categoryListForSection(int64_t section) const
{
    // The cast gives null for a list of another type as well as for a null list, so callers need
    // just one check.
    return dynamic_cast<BVCategoryList*>(objectListForSection(section));
}

std::shared_ptr<BVCategory>
BVCategoriesOverviewModel::categoryAtIndexPath(const BVIndexPath& path) const
{
    BVCategoryList* list = categoryListForSection(path.section());
    return list ? list->categoryAtIndex(path.row()) : nullptr;
}

int64_t BVCategoriesOverviewModel::nextTasksCountAtIndexPath(const BVIndexPath& path) const
{
    BVCategoryList* list = categoryListForSection(path.section());
    return list ? list->nextTasksCountAtIndex(path.row()) : 0;
}

int64_t BVCategoriesOverviewModel::dueTasksCountAtIndexPath(const BVIndexPath& path) const
{
    BVCategoryList* list = categoryListForSection(path.section());
    return list ? list->dueTasksCountAtIndex(path.row()) : 0;
}
