// BVTaskListDelegate: supplies the unsaved task that a task list shows for its placeholder row
// (the id 0), which is where a task is being entered in place.
#pragma once

#include <cstdint>
#include <memory>

class BVTask;
class BVTaskList;

class BVTaskListDelegate {
public:
    virtual ~BVTaskListDelegate() = default;
    // The task for the placeholder row at `index` of `list`; null when the list is not one of the
    // delegate's. The list keeps the task and never stores it.
    virtual std::shared_ptr<BVTask> createPlaceholderTaskForIndex(BVTaskList& list,
                                                                  int64_t index) = 0;
};
