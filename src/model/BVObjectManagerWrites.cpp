// BVObjectManager: adds, saves, deletes, moves and conversions, each in a transaction of the user
// broker that rolls back on failure and clears the caches the change makes stale.
#include "core/Log.h"
#include "model/BVCategory.h"
#include "model/BVObjectManager.h"
#include "model/BVObjectManagerState.h"
#include "model/BVProject.h"
#include "storage/EXBroker.h"

using namespace BVObjectManagerState;

namespace {

// Runs `steps` in one transaction of the user broker. A failed step logs `error` (when given)
// and rolls back; true only when the steps and the commit succeeded.
template<typename Steps>
bool inTransaction(const char* error, Steps&& steps)
{
    EXBroker& b = broker();
    // When the transaction cannot begin, `steps` does not run and there is nothing to roll back,
    // so the answer is a plain false without a log line.
    if (!b.beginTransaction())
        return false;
    // The steps receive the broker that holds the transaction, so their reads and writes all
    // belong to it. Their false is what triggers the rollback, so a step that fails must pass its
    // failure on.
    if (!steps(b)) {
        if (error)
            platform::log(QString::fromLatin1(error));
        b.rollbackTransaction();
        return false;
    }
    return b.commitTransaction();
}

// inTransaction, then, when it succeeded, `clear` (the caches the change makes stale).
template<typename Steps, typename Clear>
bool writeAndClear(const char* error, Steps&& steps, Clear&& clear)
{
    // The caches are cleared after the commit, not inside the steps: a list read again before the
    // commit could otherwise fill them with what the rollback may still undo. After a failure they
    // stay as they are.
    const bool written = inTransaction(error, std::forward<Steps>(steps));
    if (written)
        clear();
    return written;
}

// Deleting a project deletes its tasks as well, so project writes drop both kinds of cache.
void clearProjectAndTaskCaches()
{
    BVObjectManager::clearProjectCaches();
    BVObjectManager::clearTaskCaches();
}

// Enough for adding and saving a category. deleteCategory also rewrites projects and therefore
// clears three kinds of cache itself.
void clearCategoryAndTaskCaches()
{
    BVObjectManager::clearCategoryCaches();
    BVObjectManager::clearTaskCaches();
}

// Loads each task of `ids` and applies `change` to it; false at the first failure.
template<typename Change>
bool forEachTask(EXBroker& b, const std::optional<BVTask::IdList>& ids, Change&& change)
{
    // No list means that it could not be read, which counts as a failure. An empty list is
    // different: nothing is changed and the answer is true, so emptying an empty trash succeeds.
    if (!ids)
        return false;
    for (int64_t oid : *ids) {
        // A task that cannot be loaded ends the walk like a failed change. With ids 4, 5 and 6 and
        // no task 5, task 4 is already changed and 6 is not reached, so callers must run this
        // inside a transaction that rolls back on false.
        auto task = BVTask::loadTask(b, int32_t(oid));
        if (!task || !change(*task))
            return false;
    }
    return true;
}

// Makes room for `count` undated tasks directly behind `anchor` in its group and answers the
// first position they take; 0 (append) when the anchor has no position of its own.
std::optional<int64_t> openGapBehind(EXBroker& b, const BVTask* given, int64_t count)
{
    // The stored anchor decides: the object in hand may predate moves made since it was loaded.
    std::shared_ptr<BVTask> stored
        = given && given->oid() > 0 ? BVTask::loadTask(b, given->oid()) : nullptr;
    // The object in hand is used only when it has no id yet or its stored row could not be loaded.
    const BVTask* anchor = stored ? stored.get() : given;
    // A count of 0, when the tasks to insert are all dated, also answers 0 and shifts nothing.
    if (!anchor || anchor->sequence() <= 0 || count <= 0)
        return 0;
    // With the anchor at 5 and a count of 3, the gap starts at 6 and the new tasks take 6, 7 and
    // 8. The gap is opened in the anchor's project and status, whatever those of the new tasks
    // are.
    const int64_t first = anchor->sequence() + 1;
    // No value tells the caller of a failure; 0 could not, since it already means append.
    if (!BVTask::insertGap(b, count, anchor->projectRef(), anchor->status(), first))
        return std::nullopt;
    return first;
}

// Persists `tasks` in one transaction, the undated ones directly behind `anchor` in the given
// order, with room made for them; then clears the task caches.
bool insertBehind(const std::vector<BVTask*>& tasks, const BVTask* anchor)
{
    // Only undated tasks take a place in the manual order, so only they count towards the size of
    // the gap.
    int64_t undated = 0;
    for (BVTask* task : tasks) {
        BVObjectManager::maintainTaskProjectAndCategory(*task);
        if (!task->due().isValid())
            ++undated;
    }
    EXBroker& b = broker();
    if (!b.beginTransaction())
        return false;
    const auto first = openGapBehind(b, anchor, undated);
    // This tests whether there is a value, not what it is: a first position of 0 goes on as an
    // append.
    if (!first) {
        b.rollbackTransaction();
        return false;
    }
    int64_t next = *first;
    for (BVTask* task : tasks) {
        // Dated tasks keep the sequence they have and use up no place. With a first position of 6,
        // an undated, a dated and another undated task get 6, no change, and 7. With 0, every
        // undated task gets 0, as the counter must not run on into positions for which no gap was
        // opened.
        if (!task->due().isValid()) {
            task->setSequence(next);
            if (next > 0)
                ++next;
        }
        // One failed task undoes the whole batch together with the gap, so neither part of the
        // tasks nor a hole in the order remains.
        if (!b.persistObject(*task)) {
            platform::log(QStringLiteral("ERROR: Could not persist task"));
            b.rollbackTransaction();
            return false;
        }
    }
    if (!b.commitTransaction())
        return false;
    BVObjectManager::clearTaskCaches();
    return true;
}

} // namespace

// A reference of 0 means none is set; other values are left alone. The defaults are written into
// the caller's object, and this has to run before the object is stored, as addTask, saveTask and
// insertBehind do.
void BVObjectManager::maintainTaskProjectAndCategory(BVTask& task)
{
    if (task.categoryRef() == 0)
        task.setCategoryRef(categoryToDosId());
    if (task.projectRef() == 0)
        task.setProjectRef(projectMiscellaneousId());
}

// ---- Tasks -------------------------------------------------------------------------------------

bool BVObjectManager::addTask(BVTask& task)
{
    maintainTaskProjectAndCategory(task);
    return writeAndClear(
        "ERROR: Could not persist task", [&](EXBroker& b) { return b.persistObject(task); },
        clearTaskCaches);
}

bool BVObjectManager::saveTask(BVTask& task)
{
    maintainTaskProjectAndCategory(task);
    return writeAndClear(
        "ERROR: Could not save task", [&](EXBroker& b) { return b.saveObject(task); },
        clearTaskCaches);
}

bool BVObjectManager::deleteTask(BVTask& task)
{
    return writeAndClear(
        "ERROR: Could not delete task", [&](EXBroker& b) { return b.deleteObject(task); },
        clearTaskCaches);
}

// Trashing works in two stages: the first call only changes the status and saves, while a call on
// a task already in the trash deletes it for good.
bool BVObjectManager::trashTask(BVTask& task)
{
    if (task.status() == BVTask::StatusTrash)
        return deleteTask(task);
    task.setStatus(BVTask::StatusTrash);
    const bool saved = saveTask(task);
    // saveTask clears the caches only when it succeeds. After a failure the object in hand already
    // carries the trash status, so the caches are dropped here in that case too.
    clearTaskCaches();
    return saved;
}

// All the tasks move or none does. The ids are read in full before the first status changes, so
// the changes cannot disturb the walk. Unlike trashTask, this deletes nothing, even when `status`
// is the trash itself.
bool BVObjectManager::trashAllTasksWithStatus(int64_t status)
{
    return writeAndClear(
        nullptr,
        [&](EXBroker& b) {
            return forEachTask(b, BVTask::listAscendingWithStatus(b, status), [&](BVTask& task) {
                task.setStatus(BVTask::StatusTrash);
                return b.saveObject(task);
            });
        },
        clearTaskCaches);
}

// One transaction covers the whole trash: a single task that cannot be loaded or deleted keeps all
// the others there too.
bool BVObjectManager::deleteAllTrashedTasks()
{
    return writeAndClear(
        nullptr,
        [&](EXBroker& b) {
            return forEachTask(b, BVTask::listAscendingWithStatus(b, BVTask::StatusTrash),
                [&](BVTask& task) { return b.deleteObject(task); });
        },
        clearTaskCaches);
}

bool BVObjectManager::insertTaskAfterTask(BVTask& task, const BVTask* anchor)
{
    return insertBehind({&task}, anchor);
}

bool BVObjectManager::insertTasksAfterTask(const std::vector<std::shared_ptr<BVTask>>& tasks,
                                           const BVTask* anchor)
{
    // The plain pointers are borrowed for the call while `tasks` keeps the objects alive.
    // insertBehind writes defaults and positions into those same objects.
    std::vector<BVTask*> plain;
    for (const auto& task : tasks)
        plain.push_back(task.get());
    return insertBehind(plain, anchor);
}

bool BVObjectManager::moveTaskToSequence(BVTask& task, int64_t sequence)
{
    EXBroker& b = broker();
    if (!b.beginTransaction())
        return false;
    // Position 0 and below belong to dated and unplaced tasks: such a move appends instead.
    // Within its order a task only shifts the tasks it passes; otherwise a gap opens for it.
    int64_t position = sequence > 0 ? sequence : 0;
    if (sequence > 0) {
        // No value means the shift failed, 0 that nothing was shifted and a gap has to be opened
        // at `sequence`, and a positive number is the position the task is to take.
        const std::optional<int64_t> shifted = BVTask::shiftForMove(b, task, sequence);
        if (!shifted
            || (*shifted == 0
                && !BVTask::insertGap(b, 1, task.projectRef(), task.status(), sequence))) {
            b.rollbackTransaction();
            return false;
        }
        // The position answered replaces the one asked for, since the two can differ once the
        // passed tasks have shifted.
        if (*shifted > 0)
            position = *shifted;
    }
    // A task placed by hand loses its due date, because positions above 0 belong to undated tasks.
    // This follows the shift, which has to see the task with the date and position it had before
    // the move.
    task.setDue(QDateTime());
    task.setSequence(position);
    // The shifted neighbours and the moved task share the transaction, so a failed save puts the
    // neighbours back as well.
    if (!b.saveObject(task)) {
        platform::log(QStringLiteral("ERROR: Could not move task"));
        b.rollbackTransaction();
        return false;
    }
    if (!b.commitTransaction())
        return false;
    clearTaskCaches();
    return true;
}

// ---- Projects and checklists -------------------------------------------------------------------

bool BVObjectManager::addProject(BVProject& project)
{
    // Only a new project is given the default category; saveProject stores the reference as it
    // stands.
    if (project.categoryRef() == 0)
        project.setCategoryRef(categoryToDosId());
    return writeAndClear(
        "ERROR: Could not persist project", [&](EXBroker& b) { return b.persistObject(project); },
        clearProjectAndTaskCaches);
}

bool BVObjectManager::saveProject(BVProject& project)
{
    return writeAndClear(
        "ERROR: Could not save project", [&](EXBroker& b) { return b.saveObject(project); },
        clearProjectAndTaskCaches);
}

bool BVObjectManager::deleteProject(BVProject& project)
{
    return writeAndClear(
        nullptr,
        [&](EXBroker& b) {
            // The tasks go first and are deleted outright rather than moved to the trash. If one
            // fails, the rollback brings back those already deleted and the project stays.
            if (!forEachTask(b, BVTask::listAllWithProject(b, project.oid()),
                    [&](BVTask& task) { return b.deleteObject(task); })) {
                platform::log(
                    QStringLiteral("ERROR: Could not delete all tasks on delete project"));
                return false;
            }
            if (!b.deleteObject(project)) {
                platform::log(QStringLiteral("ERROR: Could not delete project"));
                return false;
            }
            return true;
        },
        clearProjectAndTaskCaches);
}

bool BVObjectManager::unarchiveProject(BVProject& project)
{
    project.setStatus(BVProject::StatusActive);
    // BVOrderedPlacement::maintainSequence treats 0 as having no position and gives such an object
    // the highest position plus one, for example 8 after 7. The place held before is not kept.
    project.setSequence(0);
    return saveProject(project);
}

bool BVObjectManager::projectHasOpenTasks(const BVProject& project)
{
    // The second count is read only when the first finds nothing.
    return BVTask::countWithStatusInProject(broker(), BVTask::StatusActionable, project.oid()) > 0
        || BVTask::countWithStatusInProject(broker(), BVTask::StatusInProgress, project.oid()) > 0;
}

bool BVObjectManager::archiveOpenTasksOfProject(const BVProject& project, int64_t projectStatus)
{
    // Only these two project statuses have a matching task status; for any other the answer is
    // false and nothing is written.
    if (projectStatus != BVProject::StatusCompleted && projectStatus != BVProject::StatusCancelled)
        return false;
    const int64_t taskStatus = projectStatus == BVProject::StatusCompleted
        ? BVTask::StatusCompleted
        : BVTask::StatusCancelled;
    return inTransaction(nullptr, [&](EXBroker& b) {
        auto archive = [&](BVTask& task) {
            task.setStatus(taskStatus);
            return b.saveObject(task);
        };
        // Both lists are handled in one transaction, so a failure in the second also undoes the
        // changes made to the first.
        return forEachTask(b, BVTask::listWithStatusInProject(b, 2, project.oid()), archive)
            && forEachTask(b, BVTask::listWithStatusInProject(b, 3, project.oid()), archive);
    });
}

std::shared_ptr<BVProject> BVObjectManager::convertTaskToProject(BVTask& task)
{
    auto project = newProject();
    project->setName(task.name());
    project->setPriority(task.priority());
    project->setDue(task.due());
    project->setCategoryRef(task.categoryRef());
    project->setNotes(task.notes());
    // The project is stored before the task is deleted: when the add fails, the task is still
    // there and the caller gets null.
    if (!addProject(*project))
        return nullptr;
    clearProjectCaches();
    deleteTask(task);
    return project;
}

bool BVObjectManager::addChecklistCopyingTasks(
    BVProject* checklist, const std::vector<std::shared_ptr<BVTask>>& tasks)
{
    if (!checklist)
        return false;
    checklist->setStatus(BVProject::StatusChecklist);
    // The checklist has to be stored before its items are made, because they refer to it by the id
    // it has then.
    if (!addProject(*checklist))
        return false;
    for (const auto& task : tasks) {
        auto copy = std::static_pointer_cast<BVTask>(task->copy());
        // Without the id and master of the task it came from, the copy is an object of its own;
        // the task passed in is not changed.
        copy->setOid(0);
        copy->setMasterId(0);
        copy->setStatus(BVTask::StatusChecklistItem);
        copy->setProjectRef(checklist->oid());
        if (!addTask(*copy))
            return false;
    }
    return true;
}

std::optional<std::vector<std::shared_ptr<BVTask>>>
BVObjectManager::insertTasksFromChecklistUsingPrototypeTask(
    const BVProject& checklist, const BVTask& prototype, const BVTask* anchor)
{
    // The items come in their order within the checklist, and insertBehind keeps that order, so
    // the first undated copy lands directly behind the anchor.
    const BVTaskList items
        = tasksBySequenceWithStatusProjectId(BVTask::StatusChecklistItem, checklist.oid());
    const int64_t toDos = categoryToDosId();
    std::vector<std::shared_ptr<BVTask>> copies;
    for (int64_t i = 0; i < items.count(); ++i) {
        const auto item = taskWithId(items.taskIdAtIndex(i));
        // An item that can no longer be loaded is left out rather than failing the whole
        // insertion.
        if (!item)
            continue;
        auto copy = std::static_pointer_cast<BVTask>(item->copy());
        copy->setOid(0);
        copy->setMasterId(0);
        copy->setProjectRef(prototype.projectRef());
        copy->setStatus(prototype.status());
        if (copy->categoryRef() == toDos)
            copy->setCategoryRef(prototype.categoryRef());
        copies.push_back(copy);
    }
    // The copies are stored together or not at all. No value means failure, while a checklist
    // without items answers an empty list.
    if (!insertTasksAfterTask(copies, anchor))
        return std::nullopt;
    return copies;
}

// ---- Categories --------------------------------------------------------------------------------

bool BVObjectManager::addCategory(BVCategory& category)
{
    return writeAndClear(
        "ERROR: Could not persist category", [&](EXBroker& b) { return b.persistObject(category); },
        clearCategoryAndTaskCaches);
}

bool BVObjectManager::saveCategory(BVCategory& category)
{
    return writeAndClear(
        "ERROR: Could not save category", [&](EXBroker& b) { return b.saveObject(category); },
        clearCategoryAndTaskCaches);
}

bool BVObjectManager::deleteCategory(BVCategory& category)
{
    // The built-in categories receive what other categories leave behind: deleting one, or
    // deleting any category while ToDos is unknown, would leave projects and tasks pointing at
    // nothing.
    const int64_t toDos = categoryToDosId();
    if (category.type() == 0 || category.type() == 1 || category.oid() == toDos) {
        platform::log(QStringLiteral("ERROR: Refusing to delete built-in category"));
        return false;
    }
    // Without a valid id there is nowhere to move the projects and tasks, so this is checked
    // before anything is written.
    if (toDos <= 0) {
        platform::log(QStringLiteral("ERROR: Could not delete category without a ToDos category"));
        return false;
    }
    const bool deleted = inTransaction(nullptr, [&](EXBroker& b) {
        const auto projects = BVProject::listWithCategory(b, category.oid());
        bool moved = projects.has_value();
        for (int64_t oid : projects.value_or(std::vector<int64_t>())) {
            // A project left behind would point at the deleted category.
            auto project = BVProject::loadProject(b, int32_t(oid));
            if (project)
                project->setCategoryRef(toDos);
            if (!project || !b.saveObject(*project)) {
                moved = false;
                break;
            }
        }
        if (!moved) {
            platform::log(QStringLiteral("ERROR: Could not move all projects on delete category"));
            return false;
        }
        // Tasks refer to a category on their own, apart from their project, so they are moved in a
        // separate pass.
        if (!forEachTask(b, BVTask::listWithCategory(b, category.oid()), [&](BVTask& task) {
                task.setCategoryRef(toDos);
                return b.saveObject(task);
            })) {
            platform::log(QStringLiteral("ERROR: Could not move all tasks on delete category"));
            return false;
        }
        if (!b.deleteObject(category)) {
            platform::log(QStringLiteral("ERROR: Could not delete category"));
            return false;
        }
        return true;
    });
    // Projects and tasks were rewritten along with the category, so all three kinds of cache are
    // stale.
    if (deleted) {
        clearCategoryCaches();
        clearProjectCaches();
        clearTaskCaches();
    }
    return deleted;
}
