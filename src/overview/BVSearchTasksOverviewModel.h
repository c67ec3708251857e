// BVSearchTasksOverviewModel: the hidden Search tool's results: the tasks of the whole repository
// that match the search text in the fields of the search category.
#pragma once

#include "overview/BVTasksOverviewModel.h"

class BVSearchTasksOverviewModel : public BVTasksOverviewModel {
public:
    QString title() override;
    // A changed task stays in or joins the results.
    int64_t targetSectionForTask(const BVTask&) override { return 0; }

    BVTaskList* searchResultTasks() const { return taskListForSection(0); }
    // Null or empty: no results, and no query.
    const QString& searchString() const { return searchString_; }
    void setSearchString(const QString& text) { searchString_ = text; }
    // 0 all fields, 1 subject, 2 notes, 3 assigned-to name.
    int32_t searchCategory() const { return searchCategory_; }
    void setSearchCategory(int32_t category) { searchCategory_ = category; }

protected:
    bool reloadTaskLists() override;

private:
    QString searchString_;
    int32_t searchCategory_ = 0;
};
