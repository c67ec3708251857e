// EXPersistenceManager: deletion records, the syncing broker with the replay of the user's
// changes, and automatic sync scheduling.
//
// Locks: the syncing-broker lock guards the one syncing broker and its replay; the record lock
// guards the recording switch and the recorded lists. The replay holds the syncing-broker lock
// while it waits for the process-wide transaction, so no thread takes the syncing-broker lock
// while holding a transaction, and the record lock is never held while waiting for anything. A
// commit records its staged changes under the record lock while it still holds the transaction
// lock (never the other way round), so a replay cannot run between a commit and its recording.
#include "storage/EXPersistenceManager.h"

#include "core/Log.h"
#include "core/QtHandOff.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManagerDelegate.h"
#include "storage/EXPersistenceManagerState.h"
#include "storage/EXPersistentObjectDescriptor.h"
#include "storage/EXStatement.h"
#include "storage/NXSessionFactory.h"
#include "values/EXCalendar.h"
#include "values/EXDeferredScheduler.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

// The kind travels as a plain int from the public operations through recordChange, then either
// straight to appendRecorded or by way of the broker's staged changes. appendRecorded treats any
// value other than inserted or updated as a deletion, so a new kind needs its own case there.
enum ChangeKind { ChangeInserted, ChangeUpdated, ChangeDeleted };

// Three mutexes split this state so that switching a setting does not have to wait for a replay,
// which can hold syncingMutex for as long as it waits for a transaction. Where two of them are
// needed, syncingMutex is taken before recordMutex; keep that order.
struct SyncState {
    std::mutex mutex; // delegate, switch, interval, periodic timer
    std::shared_ptr<EXPersistenceManagerDelegate> delegate;
    bool autoSynchronize = false;
    // In seconds; it is read when the periodic timer starts, so a new value leaves a running timer
    // as it is.
    double interval = 300.0;
    // A QPointer turns null by itself when the timer is destroyed, so the tests of this field
    // cannot see a dangling timer.
    QPointer<QTimer> periodicTimer;
    // Replaced on a reset: runs still queued on the old one find no action to run.
    std::unique_ptr<EXDeferredScheduler> scheduler = newScheduler();
    // Counts resets; main-thread work posted under an earlier count is dropped.
    std::atomic<uint64_t> epoch{0};

    // Held by brokerDidClose for the whole replay, so createSyncingBroker blocks until the
    // previous sync has been fully wound up.
    std::mutex syncingMutex;
    const EXBroker* syncingBroker = nullptr; // identity only; the caller owns it

    std::mutex recordMutex;
    // True from createSyncingBroker until brokerDidClose takes the lists; meanwhile user changes
    // are collected instead of scheduling a sync.
    bool recording = false;
    // Copies of the changed objects, in the order they were recorded. One object can appear in
    // several lists, or several times in one.
    EXObjectList persisted, updated, deleted;

    static std::unique_ptr<EXDeferredScheduler> newScheduler()
    {
        auto scheduler = std::make_unique<EXDeferredScheduler>();
        scheduler->setDelay(10.0);
        return scheduler;
    }
};

SyncState& syncState()
{
    // A function-local static is built on first use, and C++ guarantees that concurrent first
    // calls construct it once.
    static SyncState state;
    return state;
}

// Milliseconds become fractional seconds, so 1500 ms gives 1.5. An invalid date gives 0.0, which
// lets the log lines print objects whose date was never set.
double seconds(const QDateTime& date)
{
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

// The application's clock (tests may pin it).
double secondsNow()
{
    return seconds(EXCalendar::now());
}

// The reset count is read when the work is posted and compared when it runs. Work posted at count
// 3 does nothing if resetSync has raised the count to 4 in between.
template <typename Work>
void postToMainThread(Work&& work)
{
    const uint64_t epoch = syncState().epoch.load();
    platform::postToMainThread([epoch, work = std::forward<Work>(work)] {
        if (syncState().epoch.load() == epoch)
            work();
    });
}

// Appends a committed user change to the recorded lists; the record lock is held.
void appendRecorded(int kind, const std::shared_ptr<EXPersistentObject>& object)
{
    auto& state = syncState();
    const long oid = long(object->oid());
    switch (kind) {
    case ChangeInserted:
        platform::logf("DEBUG: Recording user-persisted object %ld during sync at %f", oid,
                       secondsNow());
        state.persisted.push_back(object);
        break;
    case ChangeUpdated:
        platform::logf("DEBUG: Recording user-updated object %ld during sync", oid);
        state.updated.push_back(object);
        break;
    default:
        platform::logf("DEBUG: Recording user-deleted object %ld during sync", oid);
        state.deleted.push_back(object);
        break;
    }
}

// False for an object that has no synced part, so callers need not test for that first.
bool supportsAutoSyncing(const EXPersistentObject& object)
{
    const auto* synced = object.asSyncedObject();
    return synced && synced->supportsAutoSyncing();
}

} // namespace

// The three locks are taken one after another, never nested, so this cannot deadlock with code
// that nests them. A syncing broker still open at this point is forgotten: when it closes later,
// brokerDidClose finds no match and replays nothing.
void EXPersistenceManagerState::resetSync()
{
    auto& state = syncState();
    // Raised before the rest is cleared, so main-thread work queued earlier is already invalid
    // while the state below is being reset.
    ++state.epoch;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.delegate.reset();
        state.autoSynchronize = false;
        state.interval = 300.0;
        if (state.periodicTimer)
            state.periodicTimer->deleteLater();
        state.periodicTimer = nullptr;
        // The action is removed before the scheduler is replaced, which also releases the delegate
        // reference captured in it. The new scheduler starts without an action and with the 10
        // second delay.
        state.scheduler->setAction(nullptr);
        state.scheduler = SyncState::newScheduler();
    }
    {
        std::lock_guard<std::mutex> lock(state.syncingMutex);
        state.syncingBroker = nullptr;
    }
    std::lock_guard<std::mutex> lock(state.recordMutex);
    state.recording = false;
    state.persisted.clear();
    state.updated.clear();
    state.deleted.clear();
}

// ---- Deletion records --------------------------------------------------------------------------

bool EXPersistenceManager::isDeletionRecord(const EXPersistentObject& object)
{
    return dynamic_cast<const EXDeletedSyncedObject*>(&object) != nullptr;
}

// Writes the row that remembers a deleted object by its master id and descriptor tag. If either is
// 0 there is nothing to identify the object by, so no row is written and the result is still true:
// having nothing to record counts as success. The raw persist keeps the record itself out of
// recordChange.
bool EXPersistenceManager::persistDeletedForSyncedObject(EXBroker& broker,
                                                         const EXPersistentObject& object)
{
    const auto* synced = object.asSyncedObject();
    if (!synced || synced->masterId() == 0 || object.descriptor().tag() == 0)
        return true;
    EXDeletedSyncedObject record;
    record.setMasterId(synced->masterId());
    record.setDescriptorTag(object.descriptor().tag());
    record.setDeleted(EXCalendar::now());
    record.setDeletedId(object.oid());
    return rawPersistObject(broker, record) > 0;
}

// ---- Public object operations with sync bookkeeping ----------------------------------------

bool EXPersistenceManager::persistObject(EXBroker& broker, EXPersistentObject& object,
                                         bool asOwnMaster)
{
    // The raw call returns a number, and only a value above 0 means the object was stored. A
    // failed write is not recorded, so a later replay does not touch an object that was never
    // inserted.
    if (rawPersistObject(broker, object, asOwnMaster) <= 0)
        return false;
    recordChange(broker, object, ChangeInserted);
    return true;
}

bool EXPersistenceManager::saveObject(EXBroker& broker, EXPersistentObject& object)
{
    if (!rawSaveObject(broker, object))
        return false;
    recordChange(broker, object, ChangeUpdated);
    return true;
}

// Counts as an update for the bookkeeping, so a replay re-saves the whole object and not just its
// master id.
bool EXPersistenceManager::saveMasterId(EXBroker& broker, EXPersistentObject& object)
{
    if (!saveMasterIdOfObject(broker, object))
        return false;
    recordChange(broker, object, ChangeUpdated);
    return true;
}

bool EXPersistenceManager::deleteObject(EXBroker& broker, EXPersistentObject& object,
                                        bool supportSyncing)
{
    if (!rawDeleteObject(broker, object, supportSyncing))
        return false;
    recordChange(broker, object, ChangeDeleted);
    return true;
}

// Decides what a successful user write means for syncing. While a sync is running the change is
// kept for the replay; otherwise it may schedule a deferred sync. Call it after the write has
// succeeded, since it does not check.
void EXPersistenceManager::recordChange(EXBroker& broker, EXPersistentObject& object, int kind)
{
    // Writes of the syncing broker are skipped. Recording them would replay the sync's own work as
    // if the user had done it and ask for yet another sync.
    if (!object.asSyncedObject() || broker.syncing())
        return;
    auto& state = syncState();
    {
        // The switch is tested and the change stored under one hold of the lock. Otherwise
        // brokerDidClose could take the lists between the two steps and the change would land in a
        // list nobody replays.
        std::lock_guard<std::mutex> lock(state.recordMutex);
        // A copy is stored because the lists outlive this call, while the object belongs to the
        // caller, who may change or destroy it before the replay.
        if (state.recording) {
            // Inside a transaction the change only counts once it commits.
            if (broker.transactionCount() > 0)
                broker.stagedChanges().push_back({kind, object.copy()});
            else
                appendRecorded(kind, object.copy());
            return;
        }
    }
    // Reached with the record lock released, because scheduling takes the settings lock.
    if (supportsAutoSyncing(object))
        scheduleDeferredSynchronization();
}

// Moves the changes staged by a transaction into the recorded lists and returns whether a deferred
// sync should be scheduled. The result is handed back rather than acted on here, so that no
// scheduling happens under the record lock.
bool EXPersistenceManager::recordStagedChanges(EXBroker& broker)
{
    if (broker.syncing())
        return false;
    auto staged = std::move(broker.stagedChanges());
    // A moved-from container need not be empty in general; clearing it makes sure the next
    // transaction starts with no staged changes.
    broker.stagedChanges().clear();
    bool schedule = false;
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.recordMutex);
    // Changes were staged while recording was on, but it may have ended since. Such a change no
    // longer goes into a list and instead asks for a sync if its object supports automatic
    // syncing; one such object is enough to make the result true.
    for (const auto& change : staged) {
        if (state.recording)
            appendRecorded(change.kind, change.object);
        else
            schedule = schedule || supportsAutoSyncing(*change.object);
    }
    return schedule;
}

// A commit of the syncing broker is reported to the delegate and never schedules a sync, whatever
// scheduleSync says; a commit of any other broker schedules one if asked.
void EXPersistenceManager::didCommitTransactionForBroker(EXBroker& broker, bool scheduleSync)
{
    if (broker.syncing()) {
        auto delegate = EXPersistenceManager::delegate();
        if (!delegate)
            return;
        // The new pointer shares ownership with the original object but points at its synced part,
        // so the object stays alive until the delegate has been told about it.
        auto synced = [](const EXObjectList& objects) {
            std::vector<std::shared_ptr<EXSyncedObject>> result;
            for (const auto& object : objects)
                if (object && object->asSyncedObject())
                    result.push_back(std::shared_ptr<EXSyncedObject>(object,
                                                                     object->asSyncedObject()));
            return result;
        };
        // The three lists are built now, on the committing thread, and travel with the work, so
        // the main thread does not read the broker. The captured delegate stays alive too, even if
        // setDelegate replaces it before the work runs. It hears of deletions first, then updates,
        // then insertions.
        postToMainThread([delegate, deleted = synced(broker.deletedObjectsDuringTransaction()),
                          updated = synced(broker.updatedObjectsDuringTransaction()),
                          inserted = synced(broker.insertedObjectsDuringTransaction())] {
            for (const auto& object : deleted)
                delegate->syncingBrokerDidDeleteObject(object);
            for (const auto& object : updated)
                delegate->syncingBrokerDidUpdateObject(object);
            for (const auto& object : inserted)
                delegate->syncingBrokerDidInsertObject(object);
        });
        return;
    }
    if (scheduleSync)
        scheduleDeferredSynchronization();
}

// The staged changes never reached the database, so replaying them would bring back what the
// rollback undid.
void EXPersistenceManager::didRollbackTransactionForBroker(EXBroker& broker)
{
    broker.stagedChanges().clear();
}

// ---- Brokers -----------------------------------------------------------------------------------

std::shared_ptr<EXBroker> EXPersistenceManager::createBroker()
{
    auto* factory = NXSessionFactory::instance();
    if (!factory || !factory->mainSession())
        return nullptr;
    return std::make_shared<EXBroker>(factory->mainSession());
}

std::shared_ptr<EXBroker> EXPersistenceManager::createBackgroundBroker()
{
    auto* factory = NXSessionFactory::instance();
    auto session = factory ? factory->createSession() : nullptr;
    if (!session)
        return nullptr;
    return std::make_shared<EXBroker>(session, false);
}

// Admits one syncing broker at a time and returns null while another is registered or when no
// session can be made. A caller that gets a broker must see to it that brokerDidClose runs for it,
// or recording goes on and later calls keep returning null.
std::shared_ptr<EXBroker> EXPersistenceManager::createSyncingBroker()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.syncingMutex);
    if (state.syncingBroker)
        return nullptr;
    auto* factory = NXSessionFactory::instance();
    auto session = factory ? factory->createBulkWriteSession() : nullptr;
    if (!session)
        return nullptr;
    auto broker = std::make_shared<EXBroker>(session, true);
    state.syncingBroker = broker.get();
    // Recording starts before the caller receives the broker, so user changes made from the first
    // moment of the sync are caught. The lists are emptied under the same lock, so nothing
    // recorded after the switch is thrown away.
    std::lock_guard<std::mutex> recordLock(state.recordMutex);
    state.recording = true;
    state.persisted.clear();
    state.updated.clear();
    state.deleted.clear();
    return broker;
}

// Ends a sync: it stops recording, replays the user's changes through the closing broker in one
// transaction, and frees the slot for the next syncing broker. For any other broker it only logs.
void EXPersistenceManager::brokerDidClose(EXBroker& broker)
{
    platform::log(QStringLiteral("EXPM:brokerDidClose"));
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.syncingMutex);
    if (&broker != state.syncingBroker)
        return;
    broker.setAutoMaintainModified(true);
    // Once the replay holds the process-wide transaction no user transaction is open, so every
    // user change that will ever commit during this sync is in the lists taken below.
    const bool began = beginTransactionForBroker(broker);
    EXObjectList persisted, updated, deleted;
    {
        // Recording stops and the lists are taken in one step, so a change is either in these
        // lists or follows the normal scheduling path. This happens even if the transaction could
        // not begin, so recording does not stay on after the sync.
        std::lock_guard<std::mutex> recordLock(state.recordMutex);
        state.recording = false;
        persisted.swap(state.persisted);
        updated.swap(state.updated);
        deleted.swap(state.deleted);
    }
    const bool replay = !persisted.empty() || !updated.empty() || !deleted.empty();
    if (began) {
        for (const auto& object : persisted) {
            const double now = secondsNow();
            platform::logf("DEBUG:    Touching user-created object %ld during sync at %f",
                           long(object->oid()), now);
            // The synced part is used without a null test here and after the commit because
            // recordChange lets only synced objects into the lists.
            platform::logf("DEBUG:       Before createdLocally = %f",
                           seconds(object->asSyncedObject()->createdLocally()));
            // The row already exists, so it gets new timestamps rather than a second insert. They
            // carry the time of the replay, not that of the user's original action.
            touchObjectCreated(broker, *object);
        }
        for (const auto& object : updated) {
            platform::logf("DEBUG:    Re-saving user-updated object %ld during sync",
                           long(object->oid()));
            // The raw save is used because saveObject would go through recordChange. It writes the
            // copy taken when the user saved, so if an object was saved twice, the later copy is
            // written last.
            rawSaveObject(broker, *object);
        }
        for (const auto& object : deleted) {
            platform::logf("DEBUG:    Touching user-deleted object %ld during sync",
                           long(object->oid()));
            // The object's own row is gone, so what gets new times is its deletion record.
            touchDeletedForSyncedObject(broker, *object);
        }
        if (replay) {
            commitTransactionForBroker(broker);
            platform::log(QStringLiteral("AFTER COMMIT sync-changes"));
            // These loads serve the log alone; they show the creation time that is stored after
            // the commit.
            for (const auto& object : persisted)
                if (auto stored = loadObjectForDescriptor(broker, object->descriptor(),
                                                          object->oid()))
                    platform::logf("DEBUG:       Afterwards createdLocally = %f",
                                   seconds(stored->asSyncedObject()->createdLocally()));
        } else {
            // With nothing recorded, the transaction served to wait for open user transactions and
            // has no changes to commit.
            rollbackTransactionForBroker(broker);
        }
    } else if (replay) {
        platform::log(QStringLiteral("ERROR: Could not replay user changes made during sync"));
    }
    broker.setAutoMaintainModified(false);
    // Cleared last, after the replay has ended, because this pointer is what makes
    // createSyncingBroker refuse a second broker.
    state.syncingBroker = nullptr;
    // The replay does not pass through recordChange, so the follow-up sync is requested here. It
    // is also requested when the replay could not begin.
    if (replay)
        postToMainThread([] { scheduleDeferredSynchronization(); });
}

// Sets all four times to one value, in the object and in its row, so the two agree. The cached
// copy is dropped first, as it would still show the old times.
bool EXPersistenceManager::touchObjectCreated(EXBroker& broker, EXPersistentObject& object)
{
    EXPersistenceManagerState::forgetCachedObject(object);
    const QDateTime now = EXCalendar::now();
    object.setCreated(now);
    object.setModified(now);
    if (auto* synced = object.asSyncedObject()) {
        synced->setCreatedLocally(now);
        synced->setModifiedLocally(now);
    }
    const auto& descriptor = object.descriptor();
    // With the prefix et_ the text reads UPDATE, the table name, then SET et_created = ?,
    // et_modified = ?, et_created_locally = ?, et_modified_locally = ? WHERE et_oid = ?. The last
    // column is added outside the loop because it takes no trailing comma.
    auto statement = cachedStatement(broker, descriptor, KeyTouchCreated, [&] {
        const QString p = schemaPrefix();
        QString sql = QStringLiteral("UPDATE ") + descriptor.tableName() + QStringLiteral(" SET ");
        for (const char* name : {"created", "modified", "created_locally"})
            sql += QStringLiteral("%1%2 = ?, ").arg(p, QLatin1String(name));
        sql += QStringLiteral("%1%2 = ?").arg(p, QStringLiteral("modified_locally"));
        sql += QStringLiteral(" WHERE ") + p + QStringLiteral("oid = ?");
        platform::logf("SQL: %s", qUtf8Printable(sql));
        return sql;
    });
    if (!statement)
        return false;
    // Values are bound in the order of the placeholders: four times, then the oid. A column added
    // to the SQL needs this count raised with it.
    for (int i = 0; i < 4; ++i)
        statement->bindTimestamp(now);
    statement->bindInteger(object.oid());
    const bool executed = statement->execute();
    // The statement is cached and used again, so it is reset whether or not execution succeeded;
    // the result is saved beforehand.
    statement->reset();
    return executed;
}

// Gives the deletion record of an object new times. The guard matches the one in
// persistDeletedForSyncedObject: where that method wrote no record, there is none to touch, and
// the result is true.
bool EXPersistenceManager::touchDeletedForSyncedObject(EXBroker& broker,
                                                       const EXPersistentObject& object)
{
    const auto* synced = object.asSyncedObject();
    if (!synced || synced->masterId() == 0 || object.descriptor().tag() == 0)
        return true;
    const auto& descriptor = EXDeletedSyncedObject::deletedSyncedObjectDescriptor();
    // The row is found by master id, because the object's own oid is not the oid of its deletion
    // record. Five columns take the time, the four common ones and the deletion time, followed by
    // the master id.
    auto statement = cachedStatement(broker, descriptor, KeyTouchDeleted, [&] {
        const QString p = schemaPrefix();
        QString sql = QStringLiteral("UPDATE ") + p + QStringLiteral("deleted_synced_object")
            + QStringLiteral(" SET ");
        for (const char* name : {"created", "modified", "created_locally", "modified_locally"})
            sql += QStringLiteral("%1%2 = ?, ").arg(p, QLatin1String(name));
        sql += QStringLiteral("%1%2 = ?").arg(p, QStringLiteral("deleted"));
        sql += QStringLiteral(" WHERE ") + p + QStringLiteral("master_id = ?");
        platform::logf("SQL: %s", qUtf8Printable(sql));
        return sql;
    });
    if (!statement)
        return false;
    const QDateTime now = EXCalendar::now();
    for (int i = 0; i < 5; ++i)
        statement->bindTimestamp(now);
    statement->bindInteger(synced->masterId());
    const bool executed = statement->execute();
    statement->reset();
    return executed;
}

// ---- Automatic sync ----------------------------------------------------------------------------

void EXPersistenceManager::setDelegate(std::shared_ptr<EXPersistenceManagerDelegate> delegate)
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.delegate = delegate;
    // The action captures the shared pointer, so the scheduler keeps the delegate alive as well
    // until another delegate, null or a reset replaces the action.
    if (delegate)
        state.scheduler->setAction(
            [delegate](const QVariant&) { delegate->persistenceDidInitiateSyncing(); });
    else
        state.scheduler->setAction(nullptr);
}

std::shared_ptr<EXPersistenceManagerDelegate> EXPersistenceManager::delegate()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.delegate;
}

// Governs scheduleDeferredSynchronization. Switching it off does not cancel a run that is already
// pending; cancelDeferredSynchronization does that.
void EXPersistenceManager::setAutoSynchronizeRepository(bool flag)
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.autoSynchronize = flag;
}

bool EXPersistenceManager::autoSynchronizeRepository()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.autoSynchronize;
}

void EXPersistenceManager::setAutoSyncingInterval(double seconds)
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.interval = seconds;
}

double EXPersistenceManager::autoSyncingInterval()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.interval;
}

void EXPersistenceManager::setDeferredSynchronizationDelay(double seconds)
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.scheduler->setDelay(seconds);
}

double EXPersistenceManager::deferredSynchronizationDelay()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.scheduler->delay();
}

// Replaces any running timer, so calling it twice does not leave two of them ticking. Without a
// delegate the old timer is still stopped and no new one starts.
void EXPersistenceManager::startPeriodicAutoSyncing()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.periodicTimer)
        state.periodicTimer->deleteLater();
    state.periodicTimer = nullptr;
    if (!state.delegate)
        return;
    // A QTimer belongs to the thread that creates it and needs that thread's event loop to fire,
    // so other threads should use startPeriodicAutoSyncingOnMainThread.
    auto* timer = new QTimer();
    // The tick only queues a run; it neither cancels a pending one nor looks at the switch.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [] { syncState().scheduler->scheduleDeferredAction(); });
    // QTimer counts in milliseconds: the default interval of 300.0 seconds becomes 300000.
    timer->start(int(state.interval * 1000.0));
    state.periodicTimer = timer;
}

void EXPersistenceManager::startPeriodicAutoSyncingOnMainThread()
{
    postToMainThread([] { startPeriodicAutoSyncing(); });
}

void EXPersistenceManager::stopPeriodicAutoSyncing()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // deleteLater leaves the deletion to the event loop of the timer's own thread, so this also
    // works from inside a tick or from another thread.
    if (state.periodicTimer)
        state.periodicTimer->deleteLater();
    state.periodicTimer = nullptr;
}

bool EXPersistenceManager::periodicAutoSyncingStarted()
{
    auto& state = syncState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.periodicTimer != nullptr;
}

void EXPersistenceManager::pauseAutoSyncingScheduler()
{
    syncState().scheduler->pauseExecution();
}

void EXPersistenceManager::resumeAutoSyncingScheduler()
{
    syncState().scheduler->resumeExecution();
}

void EXPersistenceManager::resumeAutoSyncingSchedulerOnMainThread()
{
    postToMainThread([] { resumeAutoSyncingScheduler(); });
}

bool EXPersistenceManager::autoSyncingSchedulerPaused()
{
    return syncState().scheduler->paused();
}

void EXPersistenceManager::scheduleDeferredSynchronization()
{
    if (!autoSynchronizeRepository())
        return;
    platform::log(QStringLiteral("INFO: Scheduling deferred synchronization"));
    // Cancelling first restarts the delay. With 10 seconds, changes at 0, 4 and 8 seconds lead to
    // one run at about 18 seconds instead of three.
    syncState().scheduler->cancelDeferredAction();
    syncState().scheduler->scheduleDeferredAction();
}

void EXPersistenceManager::cancelDeferredSynchronization()
{
    syncState().scheduler->cancelDeferredAction();
}

// Calls the delegate at once on the calling thread, whatever the automatic switch says. The
// pending run is cancelled first, as this call takes its place.
void EXPersistenceManager::scheduleImmediateSynchronization()
{
    syncState().scheduler->cancelDeferredAction();
    // The delegate is fetched under the settings lock but called after its release, so it may call
    // the setters here without deadlocking.
    if (auto delegate = EXPersistenceManager::delegate())
        delegate->persistenceDidInitiateSyncing();
}
