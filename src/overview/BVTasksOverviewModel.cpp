// BVTasksOverviewModel: task sections, placement of changed tasks and the placeholder row.
#include "overview/BVTasksOverviewModel.h"

#include "overview/BVOverviewModelDelegate.h"

#include "model/BVObjectManager.h"
#include "model/BVTask.h"
#include "model/BVTaskList.h"

namespace {

// Keeps the open inline-insert row alive while the task sections under it are rebuilt, and answers
// where tasks sit or belong. A list that needs the unsaved task for id 0 asks its delegate, a
// small forwarder that passes the question to the model. During a refresh the model first parks
// the old unsaved task in keptPlaceholderTask_, then makes the new list ask for it, so the same
// task comes back instead of a fresh one. Lists get the forwarder when they join the model and
// lose it when they leave.
class ForwardingTaskListDelegate final : public BVTaskListDelegate {
public:
    explicit ForwardingTaskListDelegate(BVTaskListDelegate& target) : target_(target) {}
    std::shared_ptr<BVTask> createPlaceholderTaskForIndex(BVTaskList& list, int64_t index) override
    {
        return target_.createPlaceholderTaskForIndex(list, index);
    }

private:
    BVTaskListDelegate& target_;
};

} // namespace

BVTasksOverviewModel::BVTasksOverviewModel()
    : listDelegate_(std::make_shared<ForwardingTaskListDelegate>(*this))
{
}

BVTasksOverviewModel::~BVTasksOverviewModel()
{
    // Has to happen in this destructor: once the base destructor runs, a virtual call no longer
    // reaches this class's objectListDidLeave.
    for (const auto& list : objectLists())
        objectListDidLeave(*list);
}

bool BVTasksOverviewModel::reloadData()
{
    return reload(true);
}

bool BVTasksOverviewModel::reloadDataDroppingPlaceholder()
{
    return reload(false);
}

bool BVTasksOverviewModel::reload(bool keepPlaceholder)
{
    // The open inline-insert row: the first id 0, whether or not its task was made yet.
    std::optional<BVIndexPath> placeholderPath;
    // This shared pointer keeps the unsaved task alive while reloadTaskLists() discards the list
    // that held it.
    std::shared_ptr<BVTask> placeholderTask;
    if (keepPlaceholder) {
        placeholderPath = indexPathForObjectWithId(0);
        if (placeholderPath) {
            // Must come before the lists are rebuilt, while the old row and its task still exist
            // to receive the typed text.
            if (delegate())
                delegate()->willReloadDataForModel(*this);
            placeholderTask = taskListForSection(placeholderPath->section())->placeholderTask();
        }
    }
    const bool filled = reloadTaskLists();
    // Looks for id 0 again so that a rebuilt list which already has such a row does not get a
    // second one.
    if (placeholderPath && countSections() > 0 && !indexPathForObjectWithId(0)) {
        const int64_t section = std::min(placeholderPath->section(), countSections() - 1);
        BVTaskList* list = taskListForSection(section);
        if (list) {
            // A row equal to count() is allowed and appends. For example, a row open at 5 in a
            // section that now holds 3 tasks returns at row 3.
            const int64_t row = std::min(placeholderPath->row(), list->count());
            // Set before taskAtIndex() below, which makes the list ask
            // createPlaceholderTaskForIndex(), and cleared right after, so that a later
            // inline-insert row gets a new task. It stays null if the old row had no task yet.
            keptPlaceholderTask_ = placeholderTask;
            list->insertTaskId(0, row);
            if (keptPlaceholderTask_)
                list->taskAtIndex(row); // binds the kept task to the row
            keptPlaceholderTask_.reset();
        }
    }
    if (filled && delegate())
        delegate()->didReloadDataForModel(*this);
    return filled;
}

BVTaskList* BVTasksOverviewModel::taskListForSection(int64_t section) const
{
    // The cast also gives null for a section whose list is not a task list.
    return dynamic_cast<BVTaskList*>(objectListForSection(section));
}

std::shared_ptr<BVTask> BVTasksOverviewModel::taskAtIndexPath(const BVIndexPath& path,
                                                              bool prefetch)
{
    BVTaskList* list = taskListForSection(path.section());
    return list ? list->taskAtIndex(path.row(), prefetch) : nullptr;
}

std::vector<std::shared_ptr<BVTask>> BVTasksOverviewModel::tasksForIndexPaths(
    const QList<BVIndexPath>& paths)
{
    std::vector<std::shared_ptr<BVTask>> tasks;
    // Skipped paths leave no gap, so positions in the result need not match positions in the
    // argument.
    for (const BVIndexPath& path : paths)
        if (auto task = taskAtIndexPath(path))
            tasks.push_back(std::move(task));
    return tasks;
}

bool BVTasksOverviewModel::taskAtIndexPathIsPlaceholder(const BVIndexPath& path) const
{
    const BVTaskList* list = taskListForSection(path.section());
    return list && path.row() >= 0 && path.row() < list->count()
        && list->taskIdAtIndex(path.row()) == 0;
}

std::optional<BVIndexPath> BVTasksOverviewModel::indexPathOfPlaceholderTask() const
{
    for (int64_t section = 0; section < countSections(); ++section) {
        const BVTaskList* list = taskListForSection(section);
        // Unlike the search in reload(), this passes over a row of id 0 whose task has not been
        // made yet.
        if (!list || !list->placeholderTask())
            continue;
        const int64_t row = list->indexForTaskId(0);
        if (row < 0)
            return std::nullopt;
        return BVIndexPath(section, row);
    }
    return std::nullopt;
}

std::optional<BVIndexPath> BVTasksOverviewModel::indexPathForAppendPositionInSection(
    int64_t) const
{
    // Tested before the section count, so the reverse direction answers (0, 0) even with no
    // sections.
    if (reverseInsertionDirection_)
        return BVIndexPath(0, 0);
    if (countSections() == 0)
        return std::nullopt;
    const int64_t last = countSections() - 1;
    // One past the last row: a last section with 4 tasks gives row 4.
    return BVIndexPath(last, objectListForSection(last)->count());
}

std::shared_ptr<BVTask> BVTasksOverviewModel::createTaskForIndexPath(const BVIndexPath&)
{
    auto task = BVObjectManager::newTask();
    if (task)
        task->setStatus(2);
    return task;
}

std::optional<BVIndexPath> BVTasksOverviewModel::targetIndexPathForTask(const BVTask& task)
{
    const int64_t section = targetSectionForTask(task);
    BVTaskList* list = taskListForSection(section);
    if (section < 0 || !list)
        return std::nullopt;
    return BVIndexPath(section, list->targetIndexForTask(task));
}

std::optional<BVIndexPath> BVTasksOverviewModel::targetIndexPathForObject(
    const EXPersistentObject& object)
{
    const auto* task = dynamic_cast<const BVTask*>(&object);
    return task ? targetIndexPathForTask(*task) : std::nullopt;
}

bool BVTasksOverviewModel::objectIsKindOfValidClass(const EXPersistentObject& object) const
{
    return dynamic_cast<const BVTask*>(&object) != nullptr;
}

std::shared_ptr<BVTask> BVTasksOverviewModel::createPlaceholderTaskForIndex(BVTaskList& list,
                                                                            int64_t index)
{
    const auto section = sectionOfList(list);
    if (!section)
        return nullptr;
    // Comes before createTaskForIndexPath(), so a task carried through a refresh keeps its
    // contents and gets no new defaults.
    if (keptPlaceholderTask_)
        return keptPlaceholderTask_;
    return createTaskForIndexPath(BVIndexPath(*section, index));
}

void BVTasksOverviewModel::objectListDidJoin(BVObjectList& list)
{
    if (auto* taskList = dynamic_cast<BVTaskList*>(&list))
        taskList->setDelegate(listDelegate_);
}

void BVTasksOverviewModel::objectListDidLeave(BVObjectList& list)
{
    auto* taskList = dynamic_cast<BVTaskList*>(&list);
    // A list that has since been given another delegate keeps it; just this model's own forwarder
    // is removed.
    if (taskList && taskList->delegate() == listDelegate_)
        taskList->setDelegate(nullptr);
}

std::optional<int64_t> BVTasksOverviewModel::sectionOfList(const BVTaskList& list) const
{
    // Compares addresses, so a copy of a section's list does not count as a section.
    for (int64_t section = 0; section < countSections(); ++section)
        if (objectListForSection(section) == &list)
            return section;
    return std::nullopt;
}
