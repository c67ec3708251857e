// BVObjectManager: the broker slot, the caches and their clearing, built-in ids, single objects
// and counts.
#include "model/BVObjectManager.h"

#include "core/QtHandOff.h"
#include "model/BVCategory.h"
#include "model/BVObjectManagerState.h"
#include "model/BVProject.h"
#include "storage/EXBroker.h"
#include "values/EXLocalizable.h"


namespace BVObjectManagerState {

State& state()
{
    // Built on first use, which C++ makes thread-safe; later access to the fields takes no lock
    // here.
    static State instance;
    return instance;
}

// The reference is backed by the shared pointer in the slot, so don't hold it across
// setUserBroker, which may release that broker.
EXBroker& broker()
{
    if (const auto& installed = state().broker)
        return *installed;
    // Work queued before the database closed (at quit) can still run after it: it finds a broker
    // without a connection, whose reads find nothing and whose writes fail, instead of a null one.
    static EXBroker closed(nullptr);
    return closed;
}

} // namespace BVObjectManagerState

using namespace BVObjectManagerState;

namespace {

// A negative cache means not counted yet, so a real count of 0 is kept and not queried again.
// `cache` refers to a field of the shared state, which is how the result outlives the call.
int64_t cachedCount(int64_t& cache, int64_t status)
{
    if (cache < 0) {
        // A count prepared ahead is preferred; the database is queried only when there is none for
        // this status.
        const std::optional<int64_t> ahead = takeCountAhead(status);
        cache = ahead ? *ahead : BVTask::countWithStatus(broker(), status);
    }
    return cache;
}

} // namespace

void BVObjectManager::setUserBroker(std::shared_ptr<EXBroker> broker)
{
    // The start's readings belong to the database going (at the latest when the application ends).
    endListReadings();
    state().broker = std::move(broker);
    // The new epoch makes tasks kept through the previous broker stale: currentTasksAhead drops
    // them at the next request.
    ++state().cacheEpoch;
}

std::shared_ptr<EXBroker> BVObjectManager::userBroker()
{
    return state().broker;
}

// Caches belong to the main thread: a clear asked for elsewhere runs there.
void BVObjectManager::clearTaskCaches()
{
    platform::runOnMainThread([] {
        State& s = state();
        // -1 marks each count as unknown; 0 would pass for a real count in cachedCount.
        s.inboxCount = s.scratchCount = s.somedayCount = s.trashCount = -1;
        // These two lists combine projects or categories with their next tasks, so a task change
        // makes them stale too.
        s.projectsAndNextTasks.reset();
        s.categoriesAndNextTasks.reset();
        s.statusListsReadAhead.clear();
        s.allNextReadAhead.reset();
        s.dueListsReadAhead.clear();
        s.tasksAhead.clear();
        dropReadsAhead();
        // Advancing the epoch outdates whatever was stamped with the earlier value, such as the
        // tasks kept for rows.
        ++s.cacheEpoch;
    });
}

void BVObjectManager::clearProjectCaches()
{
    platform::runOnMainThread([] {
        State& s = state();
        s.projectTagPrefixes.reset();
        s.projectChoiceSet.reset();
        s.allProjectsChoiceSet.reset();
        s.projectFilterChoiceSet.reset();
        s.allProjectsFilterChoiceList.reset();
        s.projectsAndNextTasks.reset();
        dropReadsAhead();
        ++s.cacheEpoch;
        // 0 means not looked up, so the next projectMiscellaneousId searches again.
        s.miscellaneousId = 0;
    });
}

void BVObjectManager::clearCategoryCaches()
{
    platform::runOnMainThread([] {
        State& s = state();
        s.categoryTagPrefixes.reset();
        s.categoriesAndNextTasks.reset();
        dropReadsAhead();
        ++s.cacheEpoch;
        s.categoryChoiceSet.reset();
        s.waitingForId = s.toDosId = 0;
    });
}

void BVObjectManager::clearAllCaches()
{
    // Each call advances the epoch itself, so one full clear moves it by three.
    clearCategoryCaches();
    clearProjectCaches();
    clearTaskCaches();
}

void BVObjectManager::resetForTesting()
{
    // The epoch must outlive the reset: a fresh State would restart the counter, and a value
    // stamped earlier could match again. With 7 before, it is 8 afterwards.
    const uint64_t epoch = state().cacheEpoch;
    dropReadsAhead();
    state() = State();
    state().cacheEpoch = epoch + 1;
}

int64_t BVObjectManager::categoryWaitingForId()
{
    // Only a found id is remembered; after a failed lookup the field stays 0 and the next call
    // tries again. The two built-in ids below work the same way.
    if (state().waitingForId == 0)
        state().waitingForId = BVCategory::lookUpWaitingForIdWithBroker(broker());
    return state().waitingForId;
}

int64_t BVObjectManager::categoryToDosId()
{
    if (state().toDosId == 0)
        state().toDosId = BVCategory::lookUpToDosIdWithBroker(broker());
    return state().toDosId;
}

int64_t BVObjectManager::projectMiscellaneousId()
{
    if (state().miscellaneousId == 0)
        state().miscellaneousId = BVProject::lookUpMiscellaneousIdWithBroker(broker());
    return state().miscellaneousId;
}

// ---- Single objects ----------------------------------------------------------------------------

namespace {

// The tasks kept for rows, once no change came since they were kept; else none (dropped).
std::unordered_map<int64_t, std::shared_ptr<BVTask>>& currentTasksAhead()
{
    State& s = state();
    // The stamp is left alone here; only keepTasksForRows renews it, so a stale map is simply
    // emptied again on later calls.
    if (s.tasksAheadEpoch != s.cacheEpoch)
        s.tasksAhead.clear();
    return s.tasksAhead;
}

std::shared_ptr<BVTask> takeTaskAhead(std::unordered_map<int64_t, std::shared_ptr<BVTask>>& ahead,
                                      int64_t oid)
{
    const auto it = ahead.find(oid);
    if (it == ahead.end())
        return nullptr;
    // The entry leaves the map with its task, so a second request for the same id loads a separate
    // object instead of sharing this one.
    std::shared_ptr<BVTask> task = std::move(it->second);
    ahead.erase(it);
    return task;
}

} // namespace

std::shared_ptr<BVTask> BVObjectManager::taskWithId(int64_t oid)
{
    if (auto task = takeTaskAhead(currentTasksAhead(), oid))
        return task;
    return BVTask::loadTask(broker(), oid);
}

std::vector<std::shared_ptr<BVTask>> BVObjectManager::tasksWithIds(
    const std::vector<int64_t>& oids)
{
    // Kept tasks fill their slots first and the rest are loaded in one batch. For ids 5, 8, 9 with
    // only 8 kept, slot 1 is filled at once, 5 and 9 are loaded, and they then go into slots 0 and
    // 2. An id listed twice takes the kept task once and loads the other.
    auto& ahead = currentTasksAhead();
    if (ahead.empty())
        return BVTask::loadTasks(broker(), oids).value_or(std::vector<std::shared_ptr<BVTask>>());
    std::vector<std::shared_ptr<BVTask>> tasks(oids.size());
    std::vector<int64_t> missing;
    for (size_t i = 0; i < oids.size(); ++i)
        if (!(tasks[i] = takeTaskAhead(ahead, oids[i])))
            missing.push_back(oids[i]);
    if (missing.empty())
        return tasks;
    const auto loaded = BVTask::loadTasks(broker(), missing);
    // The merge below advances `next` once per empty slot, so a shorter result would run past its
    // end. A failed load gives an empty list, not a partial one, and the kept tasks already taken
    // are not put back.
    if (!loaded || loaded->size() != missing.size())
        return {};
    // Matching by position relies on loadTasks answering in the order of `missing`.
    auto next = loaded->begin();
    for (auto& task : tasks)
        if (!task)
            task = *next++;
    return tasks;
}

void BVObjectManager::keepTasksForRows(std::vector<std::shared_ptr<BVTask>> tasks)
{
    State& s = state();
    s.tasksAhead.clear();
    // Stamped with the current epoch, so the next cache clear invalidates the whole set at once.
    s.tasksAheadEpoch = s.cacheEpoch;
    // std::move is only a cast here: the pointer is emptied by the assignment, after oid() has
    // supplied the key. Null entries are skipped, and of two tasks with one id the later stays.
    for (auto& task : tasks)
        if (task)
            s.tasksAhead[task->oid()] = std::move(task);
}

std::shared_ptr<BVProject> BVObjectManager::projectWithId(int64_t oid)
{
    return BVProject::loadProject(broker(), oid);
}

std::shared_ptr<BVCategory> BVObjectManager::categoryWithId(int64_t oid)
{
    return BVCategory::loadCategory(broker(), oid);
}

bool BVObjectManager::isNameOfProjectUnique(const BVProject& project)
{
    return project.nameIsUniqueWithBroker(broker());
}

bool BVObjectManager::isNameOfCategoryUnique(const BVCategory& category)
{
    return category.nameIsUniqueWithBroker(broker());
}

std::shared_ptr<BVTask> BVObjectManager::newTask()
{
    auto task = std::make_shared<BVTask>();
    // Both references come from the cached built-in ids and are 0 while those objects can't be
    // found.
    task->setProjectRef(projectMiscellaneousId());
    task->setCategoryRef(categoryToDosId());
    return task;
}

std::shared_ptr<BVProject> BVObjectManager::newProject()
{
    auto project = std::make_shared<BVProject>();
    project->setCategoryRef(categoryToDosId());
    return project;
}

std::shared_ptr<BVProject> BVObjectManager::newChecklist()
{
    auto checklist = newProject();
    checklist->setStatus(BVProject::StatusChecklist);
    return checklist;
}

std::shared_ptr<BVCategory> BVObjectManager::newCategory()
{
    return std::make_shared<BVCategory>();
}

QString BVObjectManager::displayTitle(const QString& name)
{
    return EXLocalizable::localizeName(name);
}

// ---- Counts ------------------------------------------------------------------------------------

int64_t BVObjectManager::inboxItemCount()
{
    return cachedCount(state().inboxCount, BVTask::StatusInbox);
}

int64_t BVObjectManager::scratchItemCount()
{
    return cachedCount(state().scratchCount, BVTask::StatusScratchboard);
}

int64_t BVObjectManager::somedayItemCount()
{
    return cachedCount(state().somedayCount, BVTask::StatusSomeday);
}

int64_t BVObjectManager::trashItemCount()
{
    return cachedCount(state().trashCount, BVTask::StatusTrash);
}

int64_t BVObjectManager::countOpenTasks()
{
    // Open means actionable or in progress; the two are counted by separate queries and the sum
    // isn't cached.
    return BVTask::countWithStatus(broker(), BVTask::StatusActionable)
        + BVTask::countWithStatus(broker(), BVTask::StatusInProgress);
}

int64_t BVObjectManager::countTasksForChecklistId(int64_t checklistId)
{
    return BVTask::countWithStatusInProject(broker(), BVTask::StatusChecklistItem, checklistId);
}

int64_t BVObjectManager::countAllTasks()
{
    return BVTask::countAllWithBroker(broker());
}

int64_t BVObjectManager::countAllProjects()
{
    return BVProject::countAllWithBroker(broker());
}

int64_t BVObjectManager::countAllCategories()
{
    return BVCategory::countAllWithBroker(broker());
}
