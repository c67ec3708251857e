// BVCategoriesOverviewModel: the Categories tool's navigation pane: one section of every category
// in its manual order, each with its counts of next and due tasks.
#pragma once

#include "overview/BVOverviewModel.h"

#include <memory>

class BVCategory;
class BVCategoryList;

class BVCategoriesOverviewModel : public BVOverviewModel {
public:
    // Refills the section from the object manager and tells the delegate; always true.
    bool reloadData() override;
    // "Categories".
    QString title() override;
    bool objectIsKindOfValidClass(const EXPersistentObject& object) const override;
    // A category's row in the list order; nothing for any other object.
    std::optional<BVIndexPath> targetIndexPathForObject(const EXPersistentObject& object) override;
    using BVOverviewModel::targetIndexPathForObject;

    // Every category has its place in section 0.
    static int64_t targetSectionForCategory(const BVCategory&) { return 0; }
    // Null outside the list.
    BVCategoryList* categoryListForSection(int64_t section) const;
    std::shared_ptr<BVCategory> categoryAtIndexPath(const BVIndexPath& path) const;
    // 0 outside the list.
    int64_t nextTasksCountAtIndexPath(const BVIndexPath& path) const;
    int64_t dueTasksCountAtIndexPath(const BVIndexPath& path) const;
    // Null before the first reload.
    BVCategoryList* categoriesAndNextTasks() const { return categoryListForSection(0); }
};
