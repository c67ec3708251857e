// BVSearchTasksOverviewModel: the hidden Search tool's results: the tasks of the whole repository
// that match the search text in the fields of the search category.
#pragma once

#include "overview/BVTasksOverviewModel.h"

#include "model/BVTaskList.h"

#include <memory>
#include <optional>

class QTimer;

class BVSearchTasksOverviewModel : public BVTasksOverviewModel {
public:
    BVSearchTasksOverviewModel();
    ~BVSearchTasksOverviewModel() override;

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

    // A search that matches many tasks loads the first rows of a screen at once and the rest
    // (and so the count) once the text has not changed for a moment, so that each key of the
    // search costs little; the rows shown first are the first rows of the whole results. The
    // rest is read on a thread of its own, so that the window answers meanwhile, and shown by a
    // reload when it comes, unless the text or the tasks changed in between.
    bool searchResultsComplete() const { return resultsComplete_; }
    // Loads the rest of the results now, by a reload; nothing when they are complete.
    void completeSearchResults();
    // Rows loaded at once (at least a screenful).
    static constexpr int64_t kFirstResultRows = 100;
    // How long the text stays unchanged before the rest is loaded.
    static constexpr int kCompletionDelayMs = 250;

protected:
    bool reloadTaskLists() override;

private:
    void completeSearchResultsInBackground();

    QString searchString_;
    int32_t searchCategory_ = 0;
    bool resultsComplete_ = true;
    bool loadingAllResults_ = false;
    std::unique_ptr<QTimer> completion_;
    // Moves on at every reload: rows read in the background for an earlier one are dropped.
    uint64_t reloads_ = 0;
    std::optional<BVTaskList> allResults_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
