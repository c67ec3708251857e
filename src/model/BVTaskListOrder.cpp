// BVTaskList: where a new or changed task belongs under each of the eight sort orders.
#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr double kDistantFuture = 64092211200.0;

// The keys a task sorts by, read once per task.
struct Keys {
    double projectSequence = 0, sequence = 0, statusChanged = 0, due = 0, priority = 0, oid = 0;
};

double seconds(const QDateTime& date, double missing)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : missing;
}

class KeyReader {
public:
    explicit KeyReader(int32_t order)
        : undatedLast_(order >= 6), projectKeys_(order / 2 == 0 || order / 2 == 3)
    {
    }

    Keys read(const BVTask& task)
    {
        Keys keys;
        // Only the orders that compare projects load them: one load per row otherwise, on
        // every update of a long list sorted by date.
        if (projectKeys_)
            keys.projectSequence = double(projectSequence(task.projectRef()));
        keys.sequence = double(task.sequence());
        keys.statusChanged = seconds(task.statusChanged(), 0);
        keys.due = seconds(task.due(), undatedLast_ ? kDistantFuture : 0);
        keys.priority = double(task.priority());
        keys.oid = double(task.oid());
        return keys;
    }

private:
    int64_t projectSequence(int64_t projectId)
    {
        auto found = projectSequences_.find(projectId);
        if (found == projectSequences_.end()) {
            const auto project = BVObjectManager::projectWithId(projectId);
            found = projectSequences_.emplace(projectId, project ? project->sequence() : 0).first;
        }
        return found->second;
    }
    bool undatedLast_;
    bool projectKeys_;
    std::unordered_map<int64_t, int64_t> projectSequences_;
};

// Whether n sorts before r under the order (ascending; descending orders scan from the bottom).
bool before(int32_t order, const Keys& n, const Keys& r)
{
    switch (order / 2) {
    case 0:
        return n.projectSequence < r.projectSequence
            || (n.projectSequence == r.projectSequence && n.sequence < r.sequence);
    case 1:
        return n.statusChanged < r.statusChanged;
    case 2:
        return n.due < r.due || (n.due == r.due && n.priority < r.priority)
            || (n.due == r.due && n.priority == r.priority && n.oid < r.oid);
    default:
        return n.due < r.due || (n.due == r.due && n.priority < r.priority)
            || (n.due == r.due && n.priority == r.priority
                && (n.projectSequence < r.projectSequence
                    || (n.projectSequence == r.projectSequence && n.sequence < r.sequence)));
    }
}

// Lists this long are searched by halving rather than row by row: a row costs a task load.
constexpr int64_t kBisectFrom = 32;

} // namespace

// The rows are in the list's sort order, so the answer of the scan below is where the order
// turns: found by halving, loading a handful of rows. The task's own row (an update) is left out
// of the search, since it may stand out of order; it never decides the scan's answer either.
// Answers nothing where the scan alone knows the answer: a placeholder row, or a row that cannot
// be loaded.
std::optional<int64_t> BVTaskList::bisectTargetIndex(const BVTask& task)
{
    if (std::find(taskIds_.begin(), taskIds_.end(), 0) != taskIds_.end())
        return std::nullopt;
    KeyReader reader(sortOrder_);
    const Keys n = reader.read(task);
    const bool descending = sortOrder_ % 2 == 1;
    const int64_t own = task.oid() != 0 ? indexForTaskId(task.oid()) : -1;
    const int64_t rows = own >= 0 ? count() - 1 : count();
    auto real = [own](int64_t i) { return own >= 0 && i >= own ? i + 1 : i; };
    // First row of the searched rows where the order turns.
    int64_t low = 0, high = rows;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        const auto row = taskAtIndex(real(middle));
        if (!row || row->oid() == 0)
            return std::nullopt;
        const bool turned = before(sortOrder_, n, reader.read(*row)) != descending;
        if (turned)
            high = middle;
        else
            low = middle + 1;
    }
    // Ascending: the first row that sorts after the task. Descending: behind the last row that
    // sorts after it.
    if (descending)
        return low == 0 ? 0 : real(low - 1) + 1;
    return low == rows ? count() : real(low);
}

int64_t BVTaskList::targetIndexForTask(const BVTask& task)
{
    if (sortOrder_ < 0 || sortOrder_ > 7)
        return 0;
    if (count() >= kBisectFrom)
        if (const auto index = bisectTargetIndex(task))
            return *index;
    KeyReader reader(sortOrder_);
    const Keys n = reader.read(task);
    if (sortOrder_ % 2 == 1) {
        for (int64_t i = count() - 1; i >= 0; --i) {
            const auto row = taskAtIndex(i);
            if (row && before(sortOrder_, n, reader.read(*row)))
                return i + 1;
        }
        return 0;
    }
    // Order 0 counts real rows only: rows without a stored task (the placeholder) are skipped.
    int64_t skipped = 0;
    for (int64_t i = 0; i < count(); ++i) {
        const auto row = taskAtIndex(i);
        if (sortOrder_ == ProjectSequence && (!row || row->oid() == 0)) {
            ++skipped;
            continue;
        }
        if (row && before(sortOrder_, n, reader.read(*row)))
            return i - skipped;
    }
    return count() - skipped;
}
