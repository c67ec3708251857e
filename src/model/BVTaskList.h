// BVTaskList: the sorted list of task ids an overview section holds. Tasks are loaded when their
// row is asked for (optionally 20 at a time ahead); the id 0 is the placeholder row of a task
// being entered in place, whose task the delegate supplies. Every index is checked: outside the
// list reads answer 0, -1 or null and writes do nothing.
#pragma once

#include "model/BVObjectList.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BVTask;
class BVTaskListDelegate;

class BVTaskList : public BVObjectList {
public:
    // Sort orders that decide where a new or changed task belongs (targetIndexForTask).
    enum SortOrder : int32_t {
        ProjectSequence = 0,
        ProjectSequenceDescending = 1,
        StatusChanged = 2,
        StatusChangedDescending = 3,
        DueDate = 4,
        DueDateDescending = 5,
        DueDateUndatedLast = 6,
        DueDateUndatedLastDescending = 7,
    };

    BVTaskList() = default;
    explicit BVTaskList(std::vector<int64_t> ids) : taskIds_(std::move(ids)) {}

    const std::vector<int64_t>& taskIds() const { return taskIds_; }
    void addIdArray(const std::vector<int64_t>& ids);
    void addTaskList(const BVTaskList& other) { addIdArray(other.taskIds_); }
    void addTaskId(int64_t taskId) { taskIds_.push_back(taskId); }
    // Inserts at 0..count(); any other index changes nothing and answers false.
    bool insertTaskId(int64_t taskId, int64_t index);
    // Replacing or removing the placeholder row drops its task.
    void replaceTaskIdAtIndex(int64_t index, int64_t taskId);
    void removeTaskIdAtIndex(int64_t index);
    // `to` is a position in the list without the moved id (0..count()-1); a move with an index
    // outside the lists changes neither list.
    void moveTaskIdAtIndex(int64_t from, int64_t to);
    void moveTaskIdAtIndexToTargetList(int64_t index, BVTaskList& target, int64_t targetIndex);

    // 0 outside the list.
    int64_t taskIdAtIndex(int64_t index) const;
    int64_t indexForTaskId(int64_t taskId) const;
    std::shared_ptr<BVTask> taskAtIndex(int64_t index) { return taskAtIndex(index, false); }
    // With `prefetch`, bulk-loads ids ahead 20 at a time so that the following rows come from
    // the object cache. A jump past the next batch, or back before the rows loaded in order,
    // loads only the batch at the target.
    std::shared_ptr<BVTask> taskAtIndex(int64_t index, bool prefetch);
    // Where `task` belongs under sortOrder().
    int64_t targetIndexForTask(const BVTask& task);

    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    bool supportsReordering() const { return supportsReordering_; }
    void setSupportsReordering(bool flag) { supportsReordering_ = flag; }
    int32_t sortOrder() const { return sortOrder_; }
    void setSortOrder(int32_t order) { sortOrder_ = order; }
    const std::shared_ptr<BVTask>& placeholderTask() const { return placeholderTask_; }
    // Held weakly: a copy of the list may outlive the model that supplies its placeholder; the
    // delegate is then null.
    std::shared_ptr<BVTaskListDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<BVTaskListDelegate>& delegate) { delegate_ = delegate; }

    // BVObjectList
    void addObjectId(int64_t id) override { addTaskId(id); }
    bool insertObjectId(int64_t id, int64_t index) override { return insertTaskId(id, index); }
    void removeObjectIdAtIndex(int64_t index) override { removeTaskIdAtIndex(index); }
    void moveObjectIdAtIndex(int64_t from, int64_t to) override { moveTaskIdAtIndex(from, to); }
    void moveObjectIdAtIndexToTargetList(int64_t index, BVObjectList& target,
                                         int64_t targetIndex) override;
    int64_t count() const override { return int64_t(taskIds_.size()); }
    int64_t objectIdAtIndex(int64_t index) const override { return taskIdAtIndex(index); }
    std::shared_ptr<EXPersistentObject> objectAtIndex(int64_t index) override;
    int64_t indexForObjectId(int64_t id) const override { return indexForTaskId(id); }

private:
    bool contains(int64_t index) const { return index >= 0 && index < count(); }
    std::optional<int64_t> bisectTargetIndex(const BVTask& task);

    std::vector<int64_t> taskIds_;
    QString title_;
    bool supportsReordering_ = false;
    int64_t nextPrefetchIndex_ = 0;
    int64_t prefetchStart_ = 0; // first row of the run that ends at nextPrefetchIndex_
    int32_t sortOrder_ = ProjectSequence;
    std::shared_ptr<BVTask> placeholderTask_;
    std::weak_ptr<BVTaskListDelegate> delegate_;
};
