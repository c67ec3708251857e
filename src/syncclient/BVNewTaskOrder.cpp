// BVNewTaskOrder: order rows of new tasks made ahead of their master ids.
#include "syncclient/BVNewTaskOrder.h"

#include "model/BVTask.h"

#include <unordered_map>
#include <vector>

std::optional<BVNewTaskOrder> BVNewTaskOrder::make(EXBroker& broker, const Tasks& tasks,
                                                   BVTaskDescriptor::MainOrderMemo& memo)
{
    const BVTaskDescriptor& descriptor = BVTask::taskDescriptor();
    // Holds one entry per task with a sequence above 0, so a project may appear several times.
    std::vector<int64_t> projects;
    for (const auto& task : tasks) {
        if (task->sequence() > 0)
            projects.push_back(task->projectRef());
    }
    if (!descriptor.readMainOrders(broker, projects, memo))
        return std::nullopt;
    // One such task whose project order the memo does not keep refuses the whole batch, before any
    // row is worked out.
    for (const auto& task : tasks) {
        if (task->sequence() > 0 && !descriptor.mainOrderKept(broker, task->projectRef(), memo))
            return std::nullopt;
    }
    BVNewTaskOrder order;
    order.before_.reserve(tasks.size());
    // The task of the batch whose id was stored last for each local id: a task's own id is
    // stored before its place is looked up.
    std::unordered_map<int64_t, size_t> slotOf;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const BVTask& task = *tasks[i];
        slotOf[task.oid()] = i;
        Before before;
        // Suppose local ids 11 and 12 are sent in that order. If 12 comes right after 11, it gets
        // slot 0, to be filled in later. If 11 comes right after 12 instead, 12 is not in slotOf
        // yet, so the memo's master id for it is used. Without a predecessor, masterId stays 0.
        if (const auto previous
            = descriptor.previousOidInMainOrder(task.sequence(), task.projectRef(), memo)) {
            const auto stored = slotOf.find(*previous);
            if (stored != slotOf.end())
                before.slot = stored->second;
            else
                before.masterId = memo.masterIdOf(*previous);
        }
        order.before_.push_back(before);
    }
    return order;
}

bool BVNewTaskOrder::answersEach(const IdList& masterIds, size_t count)
{
    // The sizes must match because rows() indexes masterIds by batch position without checking.
    if (masterIds.size() != count)
        return false;
    for (const int64_t id : masterIds) {
        if (id <= 0)
            return false;
    }
    return true;
}

EXResultSet BVNewTaskOrder::rows(const IdList& masterIds) const
{
    EXResultSet rows;
    for (size_t i = 0; i < before_.size(); ++i) {
        const Before& before = before_[i];
        EXResultRow row(2);
        row.setObject(qint64(masterIds[i]), 0);
        // A slot is resolved only now: with master ids 501 and 502, a second task placed after the
        // first gives the row (502, 501).
        row.setObject(qint64(before.slot ? masterIds[*before.slot] : before.masterId), 1);
        rows.addRow(row);
    }
    return rows;
}
