// BVTask: fields, placement rules, merge, loaders and the full-text rebuild.
#include "model/BVTask.h"

#include "model/BVObjectManager.h"
#include "model/BVProject.h"
#include "storage/EXBroker.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXStatement.h"
#include "values/EXCalendar.h"
#include "values/EXDateFactory.h"

namespace {

// The rebuild at the end counts up to this and restarts, so 130 tasks are committed as 64, 64 and
// 2.
constexpr int kFullTextBatch = 64;

} // namespace

const BVTaskDescriptor& BVTask::taskDescriptor()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for every task.
    static const BVTaskDescriptor descriptor;
    return descriptor;
}

const EXPersistentObjectDescriptor& BVTask::descriptor() const
{
    return taskDescriptor();
}

std::shared_ptr<EXPersistentObject> BVTask::createTransientCopy() const
{
    return std::make_shared<BVTask>();
}

// The three copy overrides below all end here, so a field added to the class but left out here is
// lost by plain copies, sync copies and merges alike.
void BVTask::copyTaskFields(const BVTask& other)
{
    // Status and project are stored directly: a copy neither stamps nor resets anything.
    name_ = other.name_;
    outlineLevel_ = other.outlineLevel_;
    priority_ = other.priority_;
    status_ = other.status_;
    statusChanged_ = other.statusChanged_;
    due_ = other.due_;
    repeat_ = other.repeat_;
    repeatFrequency_ = other.repeatFrequency_;
    repeatInterval_ = other.repeatInterval_;
    repeatOccurrences_ = other.repeatOccurrences_;
    reminder_ = other.reminder_;
    projectRef_ = other.projectRef_;
    categoryRef_ = other.categoryRef_;
    assignedToName_ = other.assignedToName_;
    assignedToRef_ = other.assignedToRef_;
    notes_ = other.notes_;
    flagged_ = other.flagged_;
}

void BVTask::copyValuesFromObject(const EXPersistentObject& other)
{
    BVBrivantaObject::copyValuesFromObject(other);
    // An object of another type gives its base values only; the task fields then stay as they
    // were.
    if (const auto* task = dynamic_cast<const BVTask*>(&other))
        copyTaskFields(*task);
}

void BVTask::copySyncedValuesFromObject(const EXSyncedObject& other)
{
    BVBrivantaObject::copySyncedValuesFromObject(other);
    if (const auto* task = dynamic_cast<const BVTask*>(&other))
        copyTaskFields(*task);
}

void BVTask::adoptMergedValuesFromObject(const BVBrivantaObject& other)
{
    BVBrivantaObject::adoptMergedValuesFromObject(other);
    if (const auto* task = dynamic_cast<const BVTask*>(&other))
        copyTaskFields(*task);
}

bool BVTask::loadValuesFromResultRow(EXStatement& s)
{
    // The reads name no column, so their order is what ties each value to its field.
    // bindValuesToStatement follows the same order, base values first, and the two must change
    // together. A false from the base is passed on only after the task fields are read.
    const bool loaded = BVBrivantaObject::loadValuesFromResultRow(s);
    name_ = s.readString();
    outlineLevel_ = s.readInteger();
    priority_ = s.readInteger();
    status_ = s.readInteger();
    statusChanged_ = s.readTimestamp();
    due_ = s.readTimestamp();
    repeat_ = s.readInteger();
    repeatFrequency_ = s.readInteger();
    repeatInterval_ = s.readInteger();
    repeatOccurrences_ = s.readInteger();
    reminder_ = s.readTimestamp();
    projectRef_ = s.readInteger();
    categoryRef_ = s.readInteger();
    assignedToName_ = s.readString();
    assignedToRef_ = s.readInteger();
    notes_ = s.readString();
    flagged_ = s.readBoolean();
    return loaded;
}

void BVTask::bindValuesToStatement(EXStatement& s) const
{
    BVBrivantaObject::bindValuesToStatement(s);
    s.bindString(name_);
    s.bindInteger(outlineLevel_);
    s.bindInteger(priority_);
    s.bindInteger(status_);
    s.bindTimestamp(statusChanged_);
    s.bindTimestamp(due_);
    s.bindInteger(repeat_);
    s.bindInteger(repeatFrequency_);
    s.bindInteger(repeatInterval_);
    s.bindInteger(repeatOccurrences_);
    s.bindTimestamp(reminder_);
    s.bindInteger(projectRef_);
    s.bindInteger(categoryRef_);
    s.bindString(assignedToName_);
    s.bindInteger(assignedToRef_);
    s.bindString(notes_);
    s.bindBoolean(flagged_);
}

void BVTask::bindFullTextIndexedValuesToStatement(EXStatement& s) const
{
    // The binds go by position too: base values, then name, assignee and notes.
    BVBrivantaObject::bindFullTextIndexedValuesToStatement(s);
    s.bindString(name_);
    s.bindString(assignedToName_);
    s.bindString(notes_);
}

std::shared_ptr<BVProject> BVTask::project() const
{
    return projectRef_ != 0 ? BVObjectManager::projectWithId(projectRef_) : nullptr;
}

bool BVTask::isOverdue(const EXCalendar& calendar) const
{
    // The comparison is with the start of today, so a task due yesterday at 23:59 is overdue while
    // one due today at 00:00 is not.
    return due_.isValid() && (status_ == StatusActionable || status_ == StatusInProgress)
        && due_.toMSecsSinceEpoch() < EXDateFactory::startOfToday(calendar).toMSecsSinceEpoch();
}

void BVTask::keepReminderOnDueDay(const EXCalendar& calendar)
{
    // With a due date of 12 May, a reminder on 10 May at 09:00 becomes 12 May at 09:00.
    if (!due_.isValid())
        reminder_ = QDateTime();
    else if (reminder_.isValid())
        reminder_ = EXDateFactory::mergeDate(due_, reminder_, calendar);
}

bool BVTask::sequenceOfStatus(int64_t status) const
{
    // Going from 2 to 4 stays in the main sequence, 2 to 6 leaves it, and 9 to 9 passes because
    // the status is unchanged.
    return status == status_ || (status >= 2 && status <= 5 && partOfMainSequence());
}

void BVTask::setStatus(int64_t status)
{
    // Must run before status_ is overwritten, since the test compares the new status with the old
    // one. From 3 to 4 the position survives; from 1 to 2 it becomes 0, which lets
    // maintainSequenceWithBroker append the task to its new group.
    if (!sequenceOfStatus(status))
        setSequence(0);
    status_ = status;
    statusChanged_ = EXCalendar::now();
}

void BVTask::setProjectRef(int64_t projectRef)
{
    // Compared before the assignment for the same reason. Setting the same project again keeps the
    // position.
    if (projectRef != projectRef_)
        setSequence(0);
    projectRef_ = projectRef;
}

bool BVTask::maintainSequenceWithBroker(EXBroker& broker)
{
    if (due_.isValid()) {
        setSequence(0);
        return true;
    }
    // Only a position of 0 is filled in, so one chosen by placeBehind survives the save that
    // follows. A largest position of 7 gives 8, and an empty group gives 1.
    if (sequence() == 0 && partOfSequence()) {
        const int64_t max = maxSequenceWithProject(broker, projectRef_, status_);
        // The caller's transaction decides what happens to the failed write.
        if (max < 0)
            return false;
        setSequence(max + 1);
    }
    return true;
}

bool BVTask::willBeMadePersistentWithBroker(EXBroker& broker)
{
    return maintainSequenceWithBroker(broker);
}

bool BVTask::willBeSavedWithBroker(EXBroker& broker)
{
    return maintainSequenceWithBroker(broker);
}

// Moves stored rows but sets this task's own position in memory only; each caller persists or
// saves the task afterwards.
bool BVTask::placeBehind(EXBroker& broker, int64_t predecessorId, int64_t givenId,
                         PlacementMemo* memo)
{
    if (due_.isValid() || !partOfMainSequence()) {
        setSequence(0);
        return true;
    }
    // givenId tells a request for first place from a positive id whose row was not found. The
    // latter carries on below and opens a gap at position 1.
    if (givenId <= 0) {
        setSequence(1);
        return true;
    }
    // A predecessor that no longer exists places the task first in its own group. Only its
    // position and status count: read from its row, not loaded whole (a sync places every task
    // it receives this way).
    std::optional<std::pair<int64_t, int64_t>> predecessor;
    if (predecessorId >= 1 && memo) {
        const auto known = memo->sequenceAndStatusOfOid_.find(predecessorId);
        if (known != memo->sequenceAndStatusOfOid_.end())
            predecessor = known->second;
    }
    // The row is read only when there is no memo or the memo does not know the predecessor.
    if (predecessorId >= 1 && !predecessor)
        predecessor = storedSequenceAndStatus(broker, predecessorId);
    // Behind a predecessor at position 4 the task takes 5.
    const int64_t position = predecessor ? predecessor->first + 1 : 1;
    const int64_t groupStatus = predecessor ? predecessor->second : status_;
    if (!memo) {
        // Without a memo the largest position is unknown, so the gap is requested each time.
        if (!insertGap(broker, 1, projectRef_, groupStatus, position))
            return false;
        setSequence(position);
        return true;
    }
    // A gap past the group's last position moves nothing.
    const auto key = std::make_pair(projectRef_, groupKey(groupStatus));
    auto last = memo->groupMaximum_.find(key);
    if (last == memo->groupMaximum_.end()) {
        // Read once per project and group, then kept in the memo. A negative answer is a failed
        // read and must not be stored as a maximum.
        const int64_t stored = maxSequenceWithProject(broker, projectRef_, groupStatus);
        if (stored < 0)
            return false;
        last = memo->groupMaximum_.emplace(key, stored).first;
    }
    // With a largest position of 5, a task placed behind position 5 takes 6 and nothing moves.
    // Behind position 3 it takes 4, and the rows at 4 and 5 must move up first.
    if (last->second >= position) {
        // Rows move: what the memo knows of their places is stale.
        memo->forget();
        // forget() has emptied the map that `last` points into, so `last` must not be used from
        // here on.
        if (!shiftGroup(broker, 1, projectRef_, groupStatus, position))
            return false;
    }
    setSequence(position);
    return true;
}

bool BVTask::makePersistentAfterTaskWithId(EXBroker& broker, int64_t taskId)
{
    // An id of 0 still goes through placeBehind and puts the task first; only a negative one
    // bypasses it.
    if (taskId >= 0 && !placeBehind(broker, taskId, taskId))
        return false;
    return broker.persistObject(*this);
}

bool BVTask::moveBehindTaskWithId(EXBroker& broker, int64_t taskId)
{
    if (!placeBehind(broker, taskId, taskId))
        return false;
    return broker.saveObject(*this);
}

bool BVTask::makePersistentAfterTaskWithMasterId(EXBroker& broker, int64_t masterId)
{
    // True when the outcome needs no predecessor, which saves looking up the master id.
    // placeBehind still gets masterId, so an unknown one is not mistaken for a request for first
    // place.
    const bool placed = due_.isValid() || !partOfMainSequence() || masterId <= 0;
    if (!placeBehind(broker, placed ? 0 : taskDescriptor().getIdForMasterId(broker, masterId),
                     masterId))
        return false;
    return broker.persistObject(*this);
}

bool BVTask::makePersistentAfterTaskWithMasterId(EXBroker& broker, int64_t masterId,
                                                 PlacementMemo& memo)
{
    const bool placed = due_.isValid() || !partOfMainSequence() || masterId <= 0;
    int64_t predecessorId = 0;
    if (!placed) {
        // Tasks placed earlier in the run are found here without a query.
        const auto known = memo.oidOfMasterId_.find(masterId);
        predecessorId = known != memo.oidOfMasterId_.end()
            ? known->second
            : taskDescriptor().getIdForMasterId(broker, masterId);
    }
    if (!placeBehind(broker, predecessorId, masterId, &memo) || !broker.persistObject(*this))
        return false;
    // The row as stored: the first row of a master id is the one a look-up finds.
    memo.oidOfMasterId_.emplace(this->masterId(), oid());
    // Recorded after persisting, because the save may still change the position. Assignment
    // replaces an older entry, unlike the emplace above.
    memo.sequenceAndStatusOfOid_[oid()] = {sequence(), status_};
    // Only a maximum already known is raised. Storing this position for an unread group could
    // understate its maximum, and a later placement would then skip a shift it needs.
    const auto last = memo.groupMaximum_.find({projectRef_, groupKey(status_)});
    if (last != memo.groupMaximum_.end())
        last->second = std::max(last->second, sequence());
    return true;
}

void BVTask::PlacementMemo::forget()
{
    // dataVersion_ is kept; only what was learnt of rows is dropped.
    oidOfMasterId_.clear();
    sequenceAndStatusOfOid_.clear();
    groupMaximum_.clear();
}

std::shared_ptr<BVTask> BVTask::loadTask(EXBroker& broker, int64_t oid)
{
    return std::dynamic_pointer_cast<BVTask>(
        broker.loadObjectForDescriptor(taskDescriptor(), oid));
}

std::optional<std::vector<std::shared_ptr<BVTask>>> BVTask::loadTasks(EXBroker& broker,
                                                                      const IdList& oids)
{
    auto objects = broker.loadObjectsForDescriptor(taskDescriptor(), oids);
    if (!objects)
        return std::nullopt;
    std::vector<std::shared_ptr<BVTask>> tasks;
    tasks.reserve(objects->size());
    // An object that is not a task leaves a null entry, so the result has as many entries as the
    // broker returned.
    for (const auto& object : *objects)
        tasks.push_back(std::dynamic_pointer_cast<BVTask>(object));
    return tasks;
}

std::shared_ptr<BVTask> BVTask::loadTaskWithMasterId(EXBroker& broker, int64_t masterId)
{
    const int64_t oid = taskDescriptor().getIdForMasterId(broker, masterId);
    return oid > 0 ? loadTask(broker, oid) : nullptr;
}

// Batches already committed stay when a later one fails: an error at the 100th task returns false
// with the first 64 indexed.
bool BVTask::buildTasksFullTextIndexWithBroker(EXBroker& broker)
{
    const auto ids = listAllWithBroker(broker);
    if (!ids)
        return false;
    if (!broker.beginTransaction()) {
        broker.rollbackTransaction();
        return false;
    }
    int sinceCommit = 0;
    for (int64_t oid : *ids) {
        auto task = loadTask(broker, oid);
        if (!task || !broker.addObjectToFullTextIndex(*task)) {
            broker.rollbackTransaction();
            return false;
        }
        // A new transaction is opened right after each commit, so the next task always finds one
        // open.
        if (++sinceCommit == kFullTextBatch) {
            sinceCommit = 0;
            if (!broker.commitTransaction())
                return false;
            if (!broker.beginTransaction()) {
                broker.rollbackTransaction();
                return false;
            }
        }
    }
    // With no tasks, or an exact multiple of the batch size such as 128, the open transaction
    // holds no work, so rolling it back loses nothing.
    if (sinceCommit == 0) {
        broker.rollbackTransaction();
        return true;
    }
    return broker.commitTransaction();
}
