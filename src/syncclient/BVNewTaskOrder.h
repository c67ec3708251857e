// BVNewTaskOrder: the order rows of a batch of new tasks sent to the server (each task's new
// master id and that of the task just before its place), worked out before the server hands out
// the master ids, so that the rows can go out the moment the ids are in.
#pragma once

#include "model/BVTaskDescriptor.h"
#include "storage/EXResultSet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BVTask;
class EXBroker;

class BVNewTaskOrder {
public:
    using IdList = std::vector<int64_t>;
    using Tasks = std::vector<std::shared_ptr<BVTask>>;

    // The rows of `tasks`, as they would be looked up right after each one's master id is
    // stored, in order, the later ones not yet: every place is answered by `memo` (nullopt when
    // a place needs a look-up the memo does not answer, which would need those ids stored
    // first). Nothing else may write tasks until the rows are taken.
    static std::optional<BVNewTaskOrder> make(EXBroker& broker, const Tasks& tasks,
                                              BVTaskDescriptor::MainOrderMemo& memo);

    // Whether an answer of the server gives every one of `count` objects an id: one id above 0
    // per object. A batch answered otherwise is not placed.
    static bool answersEach(const IdList& masterIds, size_t count);
    size_t size() const { return before_.size(); }
    // The rows once the server answered `masterIds` for the tasks (answersEach holds).
    EXResultSet rows(const IdList& masterIds) const;

private:
    // The master id of the task before a place: that of a task of the batch, stored before
    // this one (its index), or one known already.
    struct Before {
        std::optional<size_t> slot;
        int64_t masterId = 0;
    };
    std::vector<Before> before_;
};
