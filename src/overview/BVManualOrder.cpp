// BVManualOrder: reorder arrays and drops on navigation entries.
#include "overview/BVManualOrder.h"

#include "overview/BVBaseTasksOverviewController.h"
#include "overview/BVOverview.h"

#include "core/Log.h"
#include "model/BVObjectManager.h"
#include "model/BVPlainTextTaskImporter.h"
#include "model/BVTask.h"

#include <algorithm>
#include <numeric>

namespace BVManualOrder {

// Tracks the order of rows during a drag and applies dropped tasks or texts. begin fills the array
// with each row's own index, and each move then shifts one entry, so a position tells which former
// row now stands there. For drops, tasks are changed and stored one by one and the successes
// counted.
void begin(std::vector<int64_t>& order, int64_t count)
{
    order.resize(size_t(std::max<int64_t>(count, 0)));
    std::iota(order.begin(), order.end(), int64_t(0));
}

void move(std::vector<int64_t>& order, int64_t from, int64_t to)
{
    if (from < 0 || from >= int64_t(order.size()))
        return;
    const int64_t entry = order[size_t(from)];
    order.erase(order.begin() + from);
    // The target counts positions after the removal: in 0, 1, 2, 3, moving 0 to 2 gives 1, 2, 0,
    // 3. A negative target appends as well.
    if (to >= 0 && to < int64_t(order.size()))
        order.insert(order.begin() + to, entry);
    else
        order.push_back(entry);
}

std::vector<std::shared_ptr<BVTask>> ownDraggedTasks(BVOverview* source, BVOverview* own,
                                                     const QList<BVIndexPath>& paths)
{
    // Rows dragged from another tool's list mean nothing to this one.
    if (!source || source != own)
        return {};
    auto tasks = BVBaseTasksOverviewController::tasksForOverview(source, paths);
    std::vector<std::shared_ptr<BVTask>> stored;
    if (!tasks)
        return stored;
    // The inline-insert row has no stored task to move.
    for (const auto& task : *tasks)
        if (task && task->oid() != 0)
            stored.push_back(task);
    return stored;
}

int64_t saveEach(const std::vector<std::shared_ptr<BVTask>>& tasks,
                 const std::function<void(BVTask&)>& assign)
{
    int64_t saved = 0;
    for (const auto& task : tasks) {
        // Tasks are dereferenced unchecked, so the vector must hold no null; ownDraggedTasks
        // already leaves those out.
        assign(*task);
        if (BVObjectManager::saveTask(*task))
            ++saved;
    }
    return saved;
}

int64_t addTasksFromTexts(const QStringList& texts, const std::function<void(BVTask&)>& assign)
{
    int64_t added = 0;
    for (const auto& task : BVPlainTextTaskImporter::importTasksFromStrings(texts)) {
        assign(*task);
        if (BVObjectManager::addTask(*task))
            ++added;
    }
    return added;
}

} // namespace BVManualOrder
