// BVCategoryTasksOverviewModel: the open tasks of the category chosen in the Categories tool, in
// Today's three sections (due today, due later, next tasks in the order of the query).
#pragma once

#include "overview/BVTodayTasksOverviewModel.h"

class BVCategory;

class BVCategoryTasksOverviewModel : public BVTodayTasksOverviewModel {
public:
    // Unfocused: every later due task and every next task of the category.
    BVCategoryTasksOverviewModel();

    // Null until one is chosen; the sections then hold the tasks of no category (none).
    const std::shared_ptr<BVCategory>& category() const { return category_; }
    void setCategory(std::shared_ptr<BVCategory> category) { category_ = std::move(category); }

    // The category's name; null without a category.
    QString title() override;
    // Today's new task, in the category.
    std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path) override;
    // -1 for a task of another category, else Today's section.
    int64_t targetSectionForTask(const BVTask& task) override;

protected:
    bool reloadTaskLists() override;

private:
    std::shared_ptr<BVCategory> category_;
};
