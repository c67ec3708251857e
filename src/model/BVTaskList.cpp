// BVTaskList: id storage, the placeholder row and lazy row loading.
#include "model/BVTaskList.h"

#include "model/BVObjectManager.h"
#include "model/BVObjectManagerState.h"
#include "model/BVTask.h"
#include "model/BVTaskListDelegate.h"

#include <algorithm>

namespace {

// Keeps a section's task ids in order and turns an id into a task only when its row is asked for.
// The editing methods check their indexes and then change the id vector alone, without loading
// tasks. Reading a row goes through taskAtIndex, which answers the id 0 with one kept placeholder
// and other ids from a batch loaded ahead or by a single load. That batch lives in the object
// manager's state, outside the list, so its entries count only while the cache epoch is unchanged.
constexpr int64_t kPrefetchBatch = 20;

} // namespace

void BVTaskList::addIdArray(const std::vector<int64_t>& ids)
{
    taskIds_.insert(taskIds_.end(), ids.begin(), ids.end());
}

bool BVTaskList::insertTaskId(int64_t taskId, int64_t index)
{
    if (index < 0 || index > count())
        return false;
    taskIds_.insert(taskIds_.begin() + index, taskId);
    return true;
}

void BVTaskList::replaceTaskIdAtIndex(int64_t index, int64_t taskId)
{
    if (!contains(index))
        return;
    // The kept task belongs to the row with id 0; dropping it makes a later placeholder row ask
    // the delegate afresh.
    if (taskIds_[size_t(index)] == 0)
        placeholderTask_.reset();
    taskIds_[size_t(index)] = taskId;
}

void BVTaskList::removeTaskIdAtIndex(int64_t index)
{
    if (!contains(index))
        return;
    if (taskIds_[size_t(index)] == 0)
        placeholderTask_.reset();
    taskIds_.erase(taskIds_.begin() + index);
}

void BVTaskList::moveTaskIdAtIndex(int64_t from, int64_t to)
{
    // Moving 0 to 2 in 5, 6, 7, 8 gives 6, 7, 5, 8. Both checks come before the erase, so the
    // insert cannot refuse the id and lose it.
    if (!contains(from) || !contains(to)) // `to` counts in the list without the moved id
        return;
    const int64_t id = taskIds_[size_t(from)];
    taskIds_.erase(taskIds_.begin() + from);
    insertTaskId(id, to);
}

void BVTaskList::moveTaskIdAtIndexToTargetList(int64_t index, BVTaskList& target,
                                               int64_t targetIndex)
{
    if (&target == this) {
        moveTaskIdAtIndex(index, targetIndex);
        return;
    }
    // The target index may equal the target's count, which appends.
    if (!contains(index) || targetIndex < 0 || targetIndex > target.count())
        return;
    const int64_t id = int32_t(taskIds_[size_t(index)]);
    taskIds_.erase(taskIds_.begin() + index);
    target.insertTaskId(id, targetIndex);
}

void BVTaskList::moveObjectIdAtIndexToTargetList(int64_t index, BVObjectList& target,
                                                 int64_t targetIndex)
{
    if (auto* list = dynamic_cast<BVTaskList*>(&target))
        moveTaskIdAtIndexToTargetList(index, *list, targetIndex);
}

int64_t BVTaskList::taskIdAtIndex(int64_t index) const
{
    return contains(index) ? int32_t(taskIds_[size_t(index)]) : 0;
}

int64_t BVTaskList::indexForTaskId(int64_t taskId) const
{
    // A linear scan: the first of duplicate ids wins, and 0 finds the placeholder row.
    for (int64_t i = 0; i < count(); ++i)
        if (taskIdAtIndex(i) == taskId)
            return i;
    return -1;
}

std::shared_ptr<BVTask> BVTaskList::taskAtIndex(int64_t index, bool prefetch)
{
    if (!contains(index))
        return nullptr;
    const int64_t id = taskIdAtIndex(index);
    if (id == 0) {
        // Without a delegate the answer is null, and the next call tries again.
        if (!placeholderTask_)
            if (const auto delegate = delegate_.lock())
                placeholderTask_ = delegate->createPlaceholderTaskForIndex(*this, index);
        return placeholderTask_;
    }
    if (prefetch) {
        // Starting over at the top after a full pass loads batches again; otherwise each row would
        // be loaded singly.
        if (index == 0 && nextPrefetchIndex_ >= count())
            prefetchStart_ = nextPrefetchIndex_ = 0;
        // A scrollbar drag or End asks for a row far from the rows loaded in order: load the
        // rows from there on, not every batch on the way (tens of thousands of rows).
        if (index < prefetchStart_) {
            // Going back, the batch ends at the row asked for, which suits scrolling up: row 480
            // loads 461 to 480.
            prefetchStart_ = nextPrefetchIndex_ = std::max<int64_t>(0, index - kPrefetchBatch + 1);
        } else if (index >= nextPrefetchIndex_ + kPrefetchBatch) {
            // With 20 next, row 39 still continues the run, while row 40 starts a new one.
            prefetchStart_ = nextPrefetchIndex_ = index;
        }
        while (nextPrefetchIndex_ <= index && nextPrefetchIndex_ < count()) {
            std::vector<int64_t> batch;
            while (nextPrefetchIndex_ < count() && int64_t(batch.size()) < kPrefetchBatch) {
                // Placeholder rows are passed over without using up the batch size.
                if (const int64_t next = taskIdAtIndex(nextPrefetchIndex_); next != 0)
                    batch.push_back(next);
                ++nextPrefetchIndex_;
            }
            // The rows of the batch are handed out from it, not loaded again one by one.
            const auto loaded = BVObjectManager::tasksWithIds(batch);
            auto& state = BVObjectManagerState::state();
            state.loadedAhead.clear();
            state.loadedAheadEpoch = state.cacheEpoch;
            for (size_t i = 0; i < loaded.size() && i < batch.size(); ++i)
                if (loaded[i])
                    state.loadedAhead[batch[i]] = loaded[i];
        }
        auto& state = BVObjectManagerState::state();
        if (!state.loadedAhead.empty()) {
            // A changed epoch means the cache moved on since the batch was loaded, so all of it is
            // dropped.
            if (state.loadedAheadEpoch != state.cacheEpoch) {
                state.loadedAhead.clear();
            } else if (const auto it = state.loadedAhead.find(id); it != state.loadedAhead.end()) {
                std::shared_ptr<BVTask> task = std::move(it->second);
                // Each loaded task is handed out once; asking again goes to the object manager.
                state.loadedAhead.erase(it);
                return task;
            }
        }
    }
    return BVObjectManager::taskWithId(id);
}

std::shared_ptr<EXPersistentObject> BVTaskList::objectAtIndex(int64_t index)
{
    return taskAtIndex(index);
}
