// BVProjectList and BVCategoryList: record storage with checked indexes and lazy loading.
#include "model/BVCategory.h"
#include "model/BVCategoryList.h"
#include "model/BVObjectManager.h"
#include "model/BVObjectManagerState.h"
#include "model/BVProject.h"
#include "model/BVProjectList.h"
#include "storage/EXBroker.h"

namespace {

// Builds a record with as many columns as values, in the order given: {5, 12} puts 5 in column 0
// and 12 in column 1. The getters below read by these column numbers, so the order of the values
// in the add and insert methods must stay as it is.
BVOidRecord record(std::initializer_list<int64_t> values)
{
    BVOidRecord result(int64_t(values.size()));
    int64_t column = 0;
    for (int64_t value : values)
        result.setOid(value, column++);
    return result;
}

// Inserts at 0..count; any other index changes nothing and answers false.
template <typename Records>
bool insertAt(Records& records, const BVOidRecord& value, int64_t index)
{
    // An index equal to the size is allowed and appends.
    if (index < 0 || index > int64_t(records.size()))
        return false;
    records.insert(records.begin() + index, value);
    return true;
}

// `to` is a position in the list without the moved row (0..count-1).
template <typename Records>
void moveAt(Records& records, int64_t from, int64_t to)
{
    // Moving row 0 of A, B, C, D to 2 gives B, C, A, D. After the erase the list has count - 1
    // rows, so the largest accepted target, count - 1, appends, and insertAt() cannot refuse.
    const int64_t count = int64_t(records.size());
    if (from < 0 || from >= count || to < 0 || to >= count)
        return;
    // Must be a copy: a reference into the vector would no longer refer to this row after the
    // erase.
    const BVOidRecord moved = records[size_t(from)];
    records.erase(records.begin() + from);
    insertAt(records, moved, to);
}

// Finds the first match if an id occurs twice, and answers -1 when there is none.
template <typename Records>
int64_t indexOf(const Records& records, int64_t oid)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].getOidForColumn(0) == oid)
            return int64_t(i);
    return -1;
}

// The first row whose object's position is greater than `sequence`; the count when none.
template <typename Load>
int64_t firstAfter(int64_t count, int64_t sequence, Load&& load)
{
    // Assumes rows sorted by position. For positions 10, 20, 20, 30 and a sequence of 20 the
    // answer is 3, behind the equal ones. Rows whose object cannot be loaded are skipped, and
    // loading stops at the first hit.
    for (int64_t i = 0; i < count; ++i) {
        const auto object = load(i);
        if (object && object->sequence() > sequence)
            return i;
    }
    return count;
}

} // namespace

// ---- BVProjectList -----------------------------------------------------------------------------

void BVProjectList::addProjectId(int64_t projectId, int64_t nextTaskId)
{
    records_.push_back(record({projectId, nextTaskId}));
}

bool BVProjectList::insertProjectId(int64_t projectId, int64_t nextTaskId, int64_t index)
{
    return insertAt(records_, record({projectId, nextTaskId}), index);
}

void BVProjectList::removeProjectIdAtIndex(int64_t index)
{
    if (contains(index))
        records_.erase(records_.begin() + index);
}

void BVProjectList::moveProjectIdAtIndex(int64_t from, int64_t to)
{
    moveAt(records_, from, to);
}

int64_t BVProjectList::projectIdAtIndex(int64_t index) const
{
    // 0 doubles as "no such row", which lets projectAtIndex() turn a bad index into null without a
    // check of its own.
    return contains(index) ? records_[size_t(index)].getOidForColumn(0) : 0;
}

std::shared_ptr<BVProject> BVProjectList::projectAtIndex(int64_t index) const
{
    const int64_t oid = projectIdAtIndex(index);
    return oid != 0 ? BVObjectManager::projectWithId(oid) : nullptr;
}

std::shared_ptr<BVTask> BVProjectList::nextTaskAtIndex(int64_t index) const
{
    // A bad index and a project without a next task both end up as 0 and so as null; callers
    // cannot tell them apart here.
    const int64_t oid = contains(index) ? records_[size_t(index)].getOidForColumn(1) : 0;
    return oid != 0 ? BVObjectManager::taskWithId(oid) : nullptr;
}

int64_t BVProjectList::indexForProjectId(int64_t projectId) const
{
    return indexOf(records_, projectId);
}

int64_t BVProjectList::targetIndexForProject(const BVProject& project) const
{
    // Asks for the projects row by row until one sorts later, so the cost grows with the length of
    // the list.
    return firstAfter(count(), project.sequence(), [&](int64_t i) { return projectAtIndex(i); });
}

std::shared_ptr<EXPersistentObject> BVProjectList::objectAtIndex(int64_t index)
{
    return projectAtIndex(index);
}

// ---- BVCategoryList ----------------------------------------------------------------------------

void BVCategoryList::addCategoryId(int64_t categoryId, int64_t nextTaskCount,
                                   int64_t dueTaskCount)
{
    // A row added after categoryAtIndex() has done its loading ahead is not part of that batch;
    // its category is fetched singly.
    records_.push_back(record({categoryId, nextTaskCount, dueTaskCount}));
}

bool BVCategoryList::insertCategoryId(int64_t categoryId, int64_t nextTaskCount,
                                      int64_t dueTaskCount, int64_t index)
{
    return insertAt(records_, record({categoryId, nextTaskCount, dueTaskCount}), index);
}

void BVCategoryList::removeCategoryIdAtIndex(int64_t index)
{
    if (contains(index))
        records_.erase(records_.begin() + index);
}

void BVCategoryList::moveCategoryIdAtIndex(int64_t from, int64_t to)
{
    moveAt(records_, from, to);
}

int64_t BVCategoryList::categoryIdAtIndex(int64_t index) const
{
    return contains(index) ? records_[size_t(index)].getOidForColumn(0) : 0;
}

std::shared_ptr<BVCategory> BVCategoryList::categoryAtIndex(int64_t index) const
{
    const int64_t oid = categoryIdAtIndex(index);
    if (oid == 0)
        return nullptr;
    auto& state = BVObjectManagerState::state();
    // The rows of a category list are few and shown together: loaded in a few statements rather
    // than one each.
    if (!loadedAhead_ && state.broker) {
        // Set before the load, so a failed load is not repeated for each row; the rows then fall
        // through to categoryWithId(). Without a broker the flag stays false and a later call
        // tries again.
        loadedAhead_ = true;
        std::vector<int64_t> ids;
        for (const BVOidRecord& record : records_)
            if (const int64_t id = record.getOidForColumn(0); id != 0)
                ids.push_back(id);
        // The map belongs to the shared state, not to this list: filling it discards what another
        // list loaded ahead and has not handed out, and that list then loads those rows singly.
        state.categoriesLoadedAhead.clear();
        state.categoriesLoadedAheadEpoch = state.cacheEpoch;
        const auto loaded
            = state.broker->loadObjectsForDescriptor(BVCategory::categoryDescriptor(), ids);
        // Results are paired with ids by position, so a result of another length is ignored as a
        // whole. An entry that is null or no category is left out and fetched singly later.
        for (size_t i = 0; loaded && loaded->size() == ids.size() && i < ids.size(); ++i)
            if (auto category = std::dynamic_pointer_cast<BVCategory>((*loaded)[i]))
                state.categoriesLoadedAhead[ids[i]] = std::move(category);
    }
    // Once the cache epoch has moved on since the batch was loaded, its objects may be outdated;
    // they are all dropped and this row is fetched afresh below.
    if (state.categoriesLoadedAheadEpoch != state.cacheEpoch) {
        state.categoriesLoadedAhead.clear();
    } else if (const auto it = state.categoriesLoadedAhead.find(oid);
               it != state.categoriesLoadedAhead.end()) {
        // Each to one caller only: a caller may change its object.
        std::shared_ptr<BVCategory> category = std::move(it->second);
        // The pointer was moved out, so a remaining entry would answer null on the next request;
        // with it gone, that request reaches categoryWithId().
        state.categoriesLoadedAhead.erase(it);
        return category;
    }
    return BVObjectManager::categoryWithId(oid);
}

int64_t BVCategoryList::nextTasksCountAtIndex(int64_t index) const
{
    return contains(index) ? records_[size_t(index)].getOidForColumn(1) : 0;
}

int64_t BVCategoryList::dueTasksCountAtIndex(int64_t index) const
{
    return contains(index) ? records_[size_t(index)].getOidForColumn(2) : 0;
}

int64_t BVCategoryList::indexForCategoryId(int64_t categoryId) const
{
    return indexOf(records_, categoryId);
}

int64_t BVCategoryList::targetIndexForCategory(const BVCategory& category) const
{
    // The scan goes through categoryAtIndex() and so uses up the objects loaded ahead for the rows
    // it passes; reading those rows afterwards fetches them one at a time.
    return firstAfter(count(), category.sequence(), [&](int64_t i) { return categoryAtIndex(i); });
}

std::shared_ptr<EXPersistentObject> BVCategoryList::objectAtIndex(int64_t index)
{
    return categoryAtIndex(index);
}
