// BVTasksOverviewModel: the overview model of every task list. Its sections are task lists; a
// changed task goes to the section the tool's rules pick, at the row of that list's sort order.
// It supplies the unsaved task of the inline-insert row (id 0) to its lists, and keeps that row
// with what was typed in it across a refresh of the same content.
#pragma once

#include "overview/BVOverviewModel.h"

#include "model/BVTaskListDelegate.h"

#include <QDateTime>
#include <QList>

class BVTask;
class BVTaskList;

class BVTasksOverviewModel : public BVOverviewModel, public BVTaskListDelegate {
public:
    BVTasksOverviewModel();
    ~BVTasksOverviewModel() override;

    // Refreshes the same content (a sync run, the hourly roll-over, preferences, the tool
    // appearing): sections are rebuilt by reloadTaskLists(); an open inline-insert row returns
    // to its section and row (clamped) with the same unsaved task, holding what the delegate
    // had the row copy into it (willReloadDataForModel). The delegate then hears
    // didReloadDataForModel, unless reloadTaskLists() failed.
    bool reloadData() final;
    // The same for a reload that changes what the tool shows (scope, filter, the selected
    // project, category or month): the inline-insert row is dropped.
    bool reloadDataDroppingPlaceholder();

    // Null outside the sections.
    BVTaskList* taskListForSection(int64_t section) const;
    std::shared_ptr<BVTask> taskAtIndexPath(const BVIndexPath& path, bool prefetch = false);
    // The tasks at the paths, in the given order, skipping paths that yield no task.
    std::vector<std::shared_ptr<BVTask>> tasksForIndexPaths(const QList<BVIndexPath>& paths);
    bool taskAtIndexPathIsPlaceholder(const BVIndexPath& path) const;
    // The row of id 0 in the first list that holds a placeholder task; nothing when none does.
    std::optional<BVIndexPath> indexPathOfPlaceholderTask() const;

    // The due date a task inserted at the path gets; invalid (none) here.
    virtual QDateTime defaultDueForIndexPath(const BVIndexPath&) { return QDateTime(); }
    // The next task standing before the path, for placing a new next task; null here.
    virtual std::shared_ptr<BVTask> previousNextTaskBeforeIndexPath(const BVIndexPath&)
    {
        return nullptr;
    }
    // Where a new row is appended: the end of the last section, or with the reverse direction
    // row 0 of section 0; nothing without sections in the normal direction. The section
    // argument is not used here; tools that place rows by section override.
    virtual std::optional<BVIndexPath> indexPathForAppendPositionInSection(int64_t section) const;
    // A new unsaved task (actionable); tools add their defaults.
    virtual std::shared_ptr<BVTask> createTaskForIndexPath(const BVIndexPath& path);
    // The section the task belongs in; -1 for none (always here).
    virtual int64_t targetSectionForTask(const BVTask&) { return -1; }
    // (row of the task in that section's sort order, section); nothing for section -1.
    std::optional<BVIndexPath> targetIndexPathForTask(const BVTask& task);

    std::optional<BVIndexPath> targetIndexPathForObject(const EXPersistentObject& object) override;
    using BVOverviewModel::targetIndexPathForObject;
    bool objectIsKindOfValidClass(const EXPersistentObject& object) const override;

    // BVTaskListDelegate: null for a list that is not one of the sections.
    std::shared_ptr<BVTask> createPlaceholderTaskForIndex(BVTaskList& list,
                                                          int64_t index) override;

    // New rows are appended at the top instead of the bottom.
    bool reverseInsertionDirection() const { return reverseInsertionDirection_; }

protected:
    // Fills the sections (removeAllObjectLists, addObjectList) without telling the delegate;
    // false when a section could not be filled. Nothing here.
    virtual bool reloadTaskLists() { return false; }
    void setReverseInsertionDirection(bool reverse) { reverseInsertionDirection_ = reverse; }

    void objectListDidJoin(BVObjectList& list) override;
    void objectListDidLeave(BVObjectList& list) override;

private:
    bool reload(bool keepPlaceholder);
    std::optional<int64_t> sectionOfList(const BVTaskList& list) const;

    bool reverseInsertionDirection_ = false;
    // The unsaved task a refresh hands back to the row it rebuilt (empty otherwise).
    std::shared_ptr<BVTask> keptPlaceholderTask_;
    // What the task lists hold, weakly, as their delegate: it forwards to this model and dies with
    // it, so a list copy that outlives the model finds no delegate rather than a dangling one.
    std::shared_ptr<BVTaskListDelegate> listDelegate_;
};
