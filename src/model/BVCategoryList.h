// BVCategoryList: the rows of a category list, one record each (category id, number of next
// tasks, number of due tasks). Categories load when a row is asked for: at the first ask those of
// every row together, each handed out once, later ones alone. Indexes are checked:
// outside the list reads answer 0, -1 or null and writes do nothing.
#pragma once

#include "model/BVObjectList.h"
#include "model/BVOidRecord.h"

#include <vector>

class BVCategory;

class BVCategoryList : public BVObjectList {
public:
    BVCategoryList() = default;
    explicit BVCategoryList(std::vector<BVOidRecord> records) : records_(std::move(records)) {}

    void addCategoryId(int64_t categoryId, int64_t nextTaskCount, int64_t dueTaskCount);
    // Inserts at 0..count(); any other index changes nothing and answers false.
    bool insertCategoryId(int64_t categoryId, int64_t nextTaskCount, int64_t dueTaskCount,
                          int64_t index);
    void removeCategoryIdAtIndex(int64_t index);
    void moveCategoryIdAtIndex(int64_t from, int64_t to);
    int64_t categoryIdAtIndex(int64_t index) const;
    std::shared_ptr<BVCategory> categoryAtIndex(int64_t index) const;
    int64_t nextTasksCountAtIndex(int64_t index) const;
    int64_t dueTasksCountAtIndex(int64_t index) const;
    int64_t indexForCategoryId(int64_t categoryId) const;
    // The first row whose category sorts after `category` (equal positions go after).
    int64_t targetIndexForCategory(const BVCategory& category) const;
    const std::vector<BVOidRecord>& records() const { return records_; }

    void addObjectId(int64_t id) override { addCategoryId(id, 0, 0); }
    bool insertObjectId(int64_t id, int64_t index) override
    {
        return insertCategoryId(id, 0, 0, index);
    }
    void removeObjectIdAtIndex(int64_t index) override { removeCategoryIdAtIndex(index); }
    void moveObjectIdAtIndex(int64_t from, int64_t to) override
    {
        moveCategoryIdAtIndex(from, to);
    }
    int64_t count() const override { return int64_t(records_.size()); }
    int64_t objectIdAtIndex(int64_t index) const override { return categoryIdAtIndex(index); }
    std::shared_ptr<EXPersistentObject> objectAtIndex(int64_t index) override;
    int64_t indexForObjectId(int64_t id) const override { return indexForCategoryId(id); }

private:
    bool contains(int64_t index) const { return index >= 0 && index < count(); }
    std::vector<BVOidRecord> records_;
    mutable bool loadedAhead_ = false;
};
