// BVManualOrder: the former row indexes of a list in the order the person drags them into, kept
// between the begin and the commit of a move, and the drop of task rows and texts on an entry of
// a navigation list. Shared by the Projects and Categories tools.
#pragma once

#include "values/BVIndexPath.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BVOverview;
class BVTask;

namespace BVManualOrder {

// 0 to count-1, reusing the array.
void begin(std::vector<int64_t>& order, int64_t count);
// The entry at `from` moves to `to`; a `to` not below the count appends it. Out-of-range
// sources change nothing.
void move(std::vector<int64_t>& order, int64_t from, int64_t to);

// The tasks behind `paths` of `source` when it is `own` (the tool's own view) and it names at
// least one stored task; empty otherwise.
std::vector<std::shared_ptr<BVTask>> ownDraggedTasks(BVOverview* source, BVOverview* own,
                                                     const QList<BVIndexPath>& paths);
// Each task gets `assign` and is saved; a failed save is logged and the rest still go. Answers
// how many were saved.
int64_t saveEach(const std::vector<std::shared_ptr<BVTask>>& tasks,
                 const std::function<void(BVTask&)>& assign);
// The texts as new tasks (one a line), each given `assign` and added. Answers how many were
// added.
int64_t addTasksFromTexts(const QStringList& texts, const std::function<void(BVTask&)>& assign);

} // namespace BVManualOrder
