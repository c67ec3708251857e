/*
 * Checks how a user's changes and a running sync share one database: what ordinary brokers commit
 * while the single syncing broker is open is held back and replayed with later stamps when that
 * broker closes. Sync requests reach the recording delegate in stages, first as posted events on
 * the main thread and then after a delay on a manual clock, so a test must drive both before it
 * counts requests. The fixture installs a delegate, a short delay and the automatic switch for
 * each test. Tests with a second thread use handshakes instead of sleeps, so the interleaving they
 * check is forced and not left to chance.
 */
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManagerDelegate.h"
#include "values/EXDeferredScheduler.h"

#include <QFileInfo>

#include "EventLoop.h"
#include "LogCapture.h"
#include "PinnedNow.h"
#include "StorageFixture.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Keeps requests apart from object events, so a test can count one without the other; the events
// share one list so that their order across the three kinds can be compared. Nothing here is
// locked, so the callbacks have to arrive on the thread that reads the fields.
class RecordingDelegate : public EXPersistenceManagerDelegate {
public:
    void persistenceDidInitiateSyncing() override { ++syncRequests; }
    void syncingBrokerDidDeleteObject(const std::shared_ptr<EXSyncedObject>& o) override
    {
        events.push_back("deleted " + QString::number(o->oid()));
    }
    void syncingBrokerDidUpdateObject(const std::shared_ptr<EXSyncedObject>& o) override
    {
        events.push_back("updated " + QString::number(o->oid()));
    }
    void syncingBrokerDidInsertObject(const std::shared_ptr<EXSyncedObject>& o) override
    {
        events.push_back("inserted " + QString::number(o->oid()));
    }
    int syncRequests = 0;
    QStringList events;
};

class SyncingBrokerTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        ASSERT_TRUE(EXPersistenceManager::createSchemaPart(
            EXDeletedSyncedObject::deletedSyncedObjectDescriptor()));
        delegate = std::make_shared<RecordingDelegate>();
        EXPersistenceManager::setDelegate(delegate);
        // 0.05 seconds is the 50 ms by which the tests step the manual clock. With another delay,
        // the 49 + 1 split in the burst test and the step in letDeferredRequestsRun have to change
        // as well.
        EXPersistenceManager::setDeferredSynchronizationDelay(0.05);
        EXPersistenceManager::setAutoSynchronizeRepository(true);
    }
    void TearDown() override
    {
        // Detached before the base class tears the storage down, so that nothing done while
        // closing is reported to this test's delegate.
        EXPersistenceManager::setDelegate(nullptr);
        StorageTest::TearDown();
    }
    // Reads the stamp from the stored row, not from an object in memory, so it shows what a replay
    // really wrote. The column name goes into the SQL text because SQLite binds values, not
    // identifiers; pass literals only. A failed query or a missing row gives -1, which fails a
    // comparison that expects a later stamp.
    double storedSeconds(const char* column, int64_t oid)
    {
        EXStatement statement(broker->connection());
        statement.prepareSQL(QStringLiteral("SELECT %1 FROM bv_item WHERE bv_oid = ?")
                                 .arg(QLatin1String(column)));
        statement.bindInteger(oid);
        return statement.execute() && statement.nextResult() ? statement.readDouble() : -1;
    }
    // Hands on what was posted to the main thread (a replay posts a request, which posts its
    // run), then moves the schedulers' clock past the deferral: a request made by now has come.
    void letDeferredRequestsRun()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        clock.advance(50);
    }

    // A fixture member, so it exists before SetUp and lives on when a test calls TearDown and
    // SetUp by hand to change databases.
    EXDeferredScheduler::ManualClock clock;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace

TEST_F(SyncingBrokerTest, OnlyOneSyncingBrokerAtATime)
{
    auto first = EXPersistenceManager::createSyncingBroker();
    // ASSERT, not EXPECT, because the lines below dereference the broker.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->syncing());
    EXPECT_FALSE(first->autoMaintainModified());
    EXPECT_TRUE(first->maintainTransactionLog());
    // While the first broker lives, a second request gets null at once and does not wait for it.
    EXPECT_EQ(EXPersistenceManager::createSyncingBroker(), nullptr);
    // Destroying the broker frees the slot; without this the next call would give null again.
    first.reset();
    EXPECT_NE(EXPersistenceManager::createSyncingBroker(), nullptr);
}

TEST_F(SyncingBrokerTest, WritesOutsideASyncScheduleOneDeferredRequest)
{
    // Creating the item is a change too, so the burst has three writes, and they must lead to one
    // request.
    auto item = persistItem("a");
    ASSERT_TRUE(broker->saveObject(*item));
    ASSERT_TRUE(broker->saveObject(*item));
    EXPECT_EQ(delegate->syncRequests, 0) << "deferred, not immediate";
    // Starts the delay: the schedule is itself a posted event, so until it is delivered the clock
    // has nothing to time.
    QCoreApplication::sendPostedEvents();
    clock.advance(49);
    EXPECT_EQ(delegate->syncRequests, 0) << "not before the delay";
    // 49 + 1 = 50 ms, exactly the delay set in SetUp.
    clock.advance(1);
    EXPECT_EQ(delegate->syncRequests, 1) << "one request after the last of a burst";

    EXPersistenceManager::setAutoSynchronizeRepository(false);
    ASSERT_TRUE(broker->saveObject(*item));
    letDeferredRequestsRun();
    EXPECT_EQ(delegate->syncRequests, 1) << "the switch is off";
}

TEST_F(SyncingBrokerTest, UserChangesDuringASyncAreReplayedWhenItCloses)
{
    auto edited = persistItem("edited");
    auto removed = persistItem("removed");
    // The master id makes the later deletion leave a record that can be found by 500 once the row
    // is gone.
    removed->setMasterId(500);
    ASSERT_TRUE(broker->saveObject(*removed));
    letDeferredRequestsRun();
    // The setup writes asked for a sync themselves. Their request is let through and the count
    // cleared, so that what is counted below comes from the sync and its replay.
    delegate->syncRequests = 0;

    auto syncing = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(syncing);
    // The two threads are kept in step by three signals: syncBegan tells the user that the sync
    // holds the transaction, the waiting count tells the worker that the user is queued behind it,
    // and userDone lets the worker end.
    std::atomic<bool> syncBegan{false};
    std::promise<void> userDone;
    std::shared_future<void> userDoneSeen = userDone.get_future().share();
    std::thread worker([&] {
        // The sync works on its own thread and connection beside the user.
        ASSERT_TRUE(syncing->beginTransaction());
        TestItem fromPeer;
        fromPeer.name = "from peer";
        fromPeer.setMasterId(900);
        EXPECT_TRUE(syncing->persistObject(fromPeer));
        // Set while the transaction is still open, so the user's begin below is bound to wait. Set
        // after the commit, it would leave the worker looking for a waiter that may never come.
        syncBegan = true;
        // Commits once the user's transaction is seen waiting for this one.
        while (EXPersistenceManager::waitingTransactionBeginsForTesting() == 0)
            std::this_thread::yield();
        EXPECT_TRUE(syncing->commitTransaction());
        // Keeps the sync's thread alive until the user's transactions are over, so they really run
        // beside it.
        userDoneSeen.wait();
    });
    while (!syncBegan.load())
        std::this_thread::yield();

    // The user's committed changes: one created, one updated, one deleted.
    ASSERT_TRUE(broker->beginTransaction());
    auto created = persistItem("created during sync");
    edited->name = "changed during sync";
    ASSERT_TRUE(broker->saveObject(*edited));
    ASSERT_TRUE(broker->deleteObject(*removed));
    ASSERT_TRUE(broker->commitTransaction());
    // And one that the user's transaction rolled back.
    ASSERT_TRUE(broker->beginTransaction());
    // Must leave no trace in the replay: the log below may show one created object, not two.
    auto discarded = persistItem("rolled back");
    broker->rollbackTransaction();
    // Has to come before the join, since the worker waits for it and the join would not return.
    userDone.set_value();
    worker.join();

    letDeferredRequestsRun();
    EXPECT_EQ(delegate->syncRequests, 0) << "changes during a sync schedule nothing at once";
    // The sync's inserted item is the one event. The user's three committed changes were made
    // through an ordinary broker and are not reported here.
    ASSERT_EQ(delegate->events.size(), 1);
    EXPECT_TRUE(delegate->events.front().startsWith("inserted ")) << "the sync's own insertion";

    const double createdBefore = storedSeconds("bv_created_locally", created->oid());
    const double editedBefore = storedSeconds("bv_modified_locally", edited->oid());
    // Moves the current time one second on, so the replay's stamps are strictly greater. Without
    // it, a replay within the clock's resolution could give equal values and fail the comparisons.
    const PinnedNow later(EXCalendar::now().addSecs(1));
    // Opened before the reset, because the replay writes its log lines while the broker closes.
    LogCapture log;
    syncing.reset(); // closes: the replay runs here
    EXPECT_TRUE(log.contains("AFTER COMMIT sync-changes"));
    EXPECT_EQ(log.lines().filter("Touching user-created object").size(), 1);
    EXPECT_EQ(log.lines().filter("Re-saving user-updated object").size(), 1);
    EXPECT_EQ(log.lines().filter("Touching user-deleted object").size(), 1);
    EXPECT_GT(storedSeconds("bv_created_locally", created->oid()), createdBefore);
    EXPECT_GT(storedSeconds("bv_modified_locally", edited->oid()), editedBefore);
    // The replay saves the user's values again and must not bring back the name from before the
    // sync.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item WHERE bv_name = 'changed during sync'"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_deleted_synced_object WHERE bv_master_id = 500 "
                     "AND bv_deleted > bv_created - 1"),
              1);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item WHERE bv_name = 'rolled back'"), 0);
    (void)discarded;

    letDeferredRequestsRun();
    // Three objects were replayed, yet one request follows, as for any burst.
    EXPECT_EQ(delegate->syncRequests, 1) << "a deferred sync follows the replay";

    // The next change is an ordinary one again.
    ASSERT_TRUE(broker->saveObject(*edited));
    letDeferredRequestsRun();
    // 1 + 1: closing the sync ended the holding back, so this save schedules its own request.
    EXPECT_EQ(delegate->syncRequests, 2);
}

TEST_F(SyncingBrokerTest, TheReplayRestampsDeletionRecordsMadeDuringTheSync)
{
    // The record is stamped when the user deletes; the replay must stamp it again, later than
    // the sync's window, or the deletion never reaches the peer.
    auto removed = persistItem("removed");
    // The stamp lambda below finds the deletion record by this id, as the item's own row no longer
    // exists then.
    removed->setMasterId(500);
    ASSERT_TRUE(broker->saveObject(*removed));
    auto syncing = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(syncing);
    // Deleted without an explicit transaction, so this also covers a change that the broker
    // commits on its own.
    ASSERT_TRUE(broker->deleteObject(*removed));
    const auto stamp = [&](const char* column) {
        EXStatement statement(broker->connection());
        statement.prepareSQL(QStringLiteral("SELECT %1 FROM bv_deleted_synced_object WHERE "
                                            "bv_master_id = 500")
                                 .arg(QLatin1String(column)));
        return statement.execute() && statement.nextResult() ? statement.readDouble() : -1;
    };
    const double modifiedBefore = stamp("bv_modified_locally");
    const double deletedBefore = stamp("bv_deleted");
    // Proves that the record exists. Were it missing, stamp would give -1 and the later comparison
    // could pass without any restamping.
    ASSERT_GT(modifiedBefore, 0);
    // The replay stamps later than the deletion did.
    const PinnedNow later(EXCalendar::now().addSecs(1));
    syncing.reset();
    EXPECT_GT(stamp("bv_modified_locally"), modifiedBefore);
    EXPECT_GT(stamp("bv_deleted"), deletedBefore);
}

TEST_F(SyncingBrokerTest, AFailedCommitDropsTheChangesItStaged)
{
    // Created before the sync opens, so it is not among the changes to replay; the one creation
    // expected at the end is "committed".
    auto item = persistItem("kept");
    auto syncing = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(syncing);
    {
        // The commit fails: the edit is rolled back.
        ASSERT_TRUE(broker->beginTransaction());
        // The object keeps this name in memory after the failed commit, so a replay that wrongly
        // saved it again would put "rolled back" into the table, where the count at the end would
        // find it.
        item->name = "rolled back";
        ASSERT_TRUE(broker->saveObject(*item));
        // Limited to this block, so that commits work again for the next transaction.
        const FailingCommits failing(broker->connection());
        EXPECT_FALSE(broker->commitTransaction());
    }
    // The broker's next commit must not record the edit that never happened.
    ASSERT_TRUE(broker->beginTransaction());
    persistItem("committed");
    ASSERT_TRUE(broker->commitTransaction());
    LogCapture log;
    syncing.reset();
    EXPECT_EQ(log.lines().filter("Re-saving user-updated object").size(), 0);
    EXPECT_EQ(log.lines().filter("Touching user-created object").size(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item WHERE bv_name = 'rolled back'"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item WHERE bv_name = 'kept'"), 1);
}

TEST_F(SyncingBrokerTest, AChangeCommittedAsTheSyncClosesIsReplayed)
{
    // The user's commit pauses right after it let go of the transaction lock; the sync closes
    // in that moment. The change must be in the replay all the same, or it never reaches the peer.
    auto syncing = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(syncing);
    std::mutex mutex;
    std::condition_variable changed;
    bool paused = false, resume = false;
    // Runs on the thread that commits. It lets syncing brokers pass because the main thread closes
    // the sync and is also the one that sets resume: paused here, it would wait for itself.
    EXPersistenceManager::setAfterCommitHookForTesting([&](const EXBroker& committing) {
        if (committing.syncing())
            return;
        std::unique_lock<std::mutex> lock(mutex);
        paused = true;
        changed.notify_all();
        // Waiting releases the mutex, which the main thread needs to see paused and to set resume.
        // The predicate covers a resume that was set before the wait began, as well as spurious
        // wake-ups.
        changed.wait(lock, [&] { return resume; });
    });
    int64_t oid = 0;
    std::thread user([&] {
        auto mine = newBroker();
        ASSERT_TRUE(mine->beginTransaction());
        TestItem item;
        item.name = "created as the sync closes";
        EXPECT_TRUE(mine->persistObject(item));
        // Written before the commit and so before paused is set under the mutex; the main thread
        // reads it after seeing paused, which makes the plain variable enough.
        oid = item.oid();
        EXPECT_TRUE(mine->commitTransaction());
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return paused; });
    }
    // The row is already committed when the hook pauses, so its first stamp can be read from this
    // connection.
    const double before = storedSeconds("bv_created_locally", oid);
    const PinnedNow later(EXCalendar::now().addSecs(1));
    LogCapture log;
    // Closes the sync while the user's thread still stands in the hook, which is the moment under
    // test.
    syncing.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        resume = true;
        changed.notify_all();
    }
    user.join();
    // Removed only after the join. The hook refers to locals of this test and would otherwise
    // outlive them and run in later tests.
    EXPersistenceManager::setAfterCommitHookForTesting(nullptr);
    EXPECT_EQ(log.lines().filter("Touching user-created object").size(), 1);
    EXPECT_GT(storedSeconds("bv_created_locally", oid), before);
}

TEST_F(SyncingBrokerTest, ASyncWithoutUserChangesReplaysNothing)
{
    auto syncing = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(syncing);
    // Watches the syncing broker's own session, so that a replay with nothing to do would show up
    // as an UPDATE or INSERT.
    SqlTrace trace(syncing->session());
    LogCapture log;
    // Closed by name and not by reset, so the broker object still exists while its trace is read.
    syncing->close();
    EXPECT_TRUE(log.contains("EXPM:brokerDidClose"));
    EXPECT_FALSE(log.contains("AFTER COMMIT sync-changes"));
    EXPECT_EQ(trace.count("UPDATE"), 0);
    EXPECT_EQ(trace.count("INSERT"), 0);
    letDeferredRequestsRun();
    EXPECT_EQ(delegate->syncRequests, 0);
}

TEST_F(SyncingBrokerTest, NothingQueuedForOneDatabaseReachesTheNext)
{
    // Left behind when a database closes: a deferred request whose timer runs, and the request
    // a replay queued for the main thread.
    persistItem("timer running");
    // Takes the first item's request past the posted stage, so that its delay is running when the
    // database closes.
    QCoreApplication::sendPostedEvents();
    auto syncing = EXPersistenceManager::createSyncingBroker();
    persistItem("replayed");
    // The replay posts its request, and nothing delivers it before the TearDown below.
    syncing.reset();
    // SetUp replaces the member, so the old delegate is kept to show that it is not called either.
    const auto first = delegate;
    // Stands for closing one database and opening the next. The framework calls TearDown again at
    // the end, which then belongs to the second SetUp.
    TearDown();
    SetUp();
    letDeferredRequestsRun();
    EXPECT_EQ(first->syncRequests, 0);
    EXPECT_EQ(delegate->syncRequests, 0);

    // A pause is state of the manager, not of the database, so it too has to be cleared when the
    // next one opens.
    EXPersistenceManager::pauseAutoSyncingScheduler();
    TearDown();
    SetUp();
    EXPECT_FALSE(EXPersistenceManager::autoSyncingSchedulerPaused());
}

TEST_F(SyncingBrokerTest, SyncingCommitsReportDeletionsUpdatesAndInsertionsInThatOrder)
{
    auto doomed = persistItem("doomed");
    auto changed = persistItem("changed");
    auto syncing = EXPersistenceManager::createSyncingBroker();
    ASSERT_TRUE(syncing->beginTransaction());
    TestItem added;
    // The changes are made as insert, update, delete, the reverse of the expected report, so the
    // order cannot simply come from the order of the calls.
    ASSERT_TRUE(syncing->persistObject(added));
    ASSERT_TRUE(syncing->saveObject(*changed));
    ASSERT_TRUE(syncing->deleteObject(*doomed));
    ASSERT_TRUE(syncing->commitTransaction());
    // The events arrive through the event loop after the commit has returned, so the list is not
    // complete yet at this point.
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate->events.size() == 3; }));
    EXPECT_EQ(delegate->events,
              (QStringList{"deleted " + QString::number(doomed->oid()),
                           "updated " + QString::number(changed->oid()),
                           "inserted " + QString::number(added.oid())}));
}

TEST_F(SyncingBrokerTest, PeriodicSyncingNeedsADelegateAndAsksRepeatedly)
{
    EXPersistenceManager::setAutoSyncingInterval(0.05);
    EXPersistenceManager::setDelegate(nullptr);
    EXPersistenceManager::startPeriodicAutoSyncing();
    // Without a delegate there is nobody to ask, so starting leaves the timer off.
    EXPECT_FALSE(EXPersistenceManager::periodicAutoSyncingStarted());

    EXPersistenceManager::setDelegate(delegate);
    EXPersistenceManager::setAutoSynchronizeRepository(false); // ticks ignore the switch
    EXPersistenceManager::startPeriodicAutoSyncing();
    EXPECT_TRUE(EXPersistenceManager::periodicAutoSyncingStarted());
    // The ticks come from a real timer; each queues a run on the schedulers' clock.
    EXPECT_TRUE(runEventLoopUntil(
        [&] {
            // Advanced on each poll, because a tick alone only queues a run. Two requests show
            // that it repeats; more may come, hence at least two and not exactly two.
            clock.advance(50);
            return delegate->syncRequests >= 2;
        },
        2000));
    EXPersistenceManager::stopPeriodicAutoSyncing();
    EXPECT_FALSE(EXPersistenceManager::periodicAutoSyncingStarted());
}

TEST_F(SyncingBrokerTest, PausedSchedulerHoldsTheRequestUntilResumed)
{
    EXPersistenceManager::pauseAutoSyncingScheduler();
    EXPECT_TRUE(EXPersistenceManager::autoSyncingSchedulerPaused());
    persistItem("while paused");
    letDeferredRequestsRun();
    EXPECT_EQ(delegate->syncRequests, 0);
    EXPersistenceManager::resumeAutoSyncingScheduler();
    // The request was held, not dropped. Its delay has already passed, so resuming delivers it
    // with no further step of the clock.
    EXPECT_EQ(delegate->syncRequests, 1);
    EXPersistenceManager::scheduleImmediateSynchronization();
    // An immediate request reaches the delegate within the call, with no posted event and no
    // delay.
    EXPECT_EQ(delegate->syncRequests, 2);
}

TEST_F(SyncingBrokerTest, SavingAnObjectWithoutAStoredRowFailsAndCountsAsNoChange)
{
    auto kept = persistItem("kept");
    auto deleted = persistItem("deleted meanwhile");
    // Copied before the deletion, so it still looks like a stored object while its row is gone.
    auto stale = std::dynamic_pointer_cast<TestItem>(deleted->copy());
    ASSERT_TRUE(broker->deleteObject(*deleted));
    TestItem neverStored;
    neverStored.name = "never stored";
    letDeferredRequestsRun();
    delegate->syncRequests = 0;

    const std::vector<std::pair<const char*, TestItem*>> missing = {
        {"never stored", &neverStored}, {"deleted meanwhile", stale.get()}};
    for (const auto& [label, item] : missing) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(broker->saveObject(*item));

        // Each round creates its own syncing broker, which dies at the end of the round and so
        // frees the slot for the next one.
        auto syncing = EXPersistenceManager::createSyncingBroker();
        ASSERT_TRUE(syncing && syncing->beginTransaction());
        EXPECT_FALSE(syncing->saveObject(*item));
        // A failed save must not be listed either, or the commit would report an update that did
        // not happen.
        EXPECT_TRUE(syncing->updatedObjectsDuringTransaction().empty());
        syncing->rollbackTransaction();
    }
    // Two items were stored and one deleted, which leaves "kept". A save that inserted missing
    // rows would give more.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 1) << "no row came back";
    letDeferredRequestsRun();
    EXPECT_EQ(delegate->syncRequests, 0) << "a failed save is no change to sync";

    // A save that rewrites a row with its own values still counts as saved.
    EXPECT_TRUE(broker->saveObject(*kept));
    EXPECT_TRUE(broker->saveObject(*kept));
}

// A sync run commits once per batch; a batch in a large database changes more pages than
// SQLite's default page cache holds. Written out before the commit, they cost another write
// and sync each time and are read back by the next batch. The syncing broker's connection keeps
// them until the commit; a background broker's (the default cache) shows that this transaction
// is large enough to be written out early.
TEST_F(SyncingBrokerTest, ABatchsChangedPagesReachTheFileOnlyAtItsCommit)
{
    ASSERT_TRUE(broker->connection());
    // Made with plain SQL, because the test is about pages and needs no stored class.
    ASSERT_EQ(sqlite3_exec(broker->connection(), "CREATE TABLE bv_bulk (bv_data BLOB)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const QString path = NXSessionFactory::instance()->databasePath();
    const QByteArray data(4000, 'x');
    struct Case {
        const char* broker;
        bool writtenBeforeCommit;
    };
    for (const Case& c : {Case{"background", true}, Case{"syncing", false}}) {
        SCOPED_TRACE(c.broker);
        auto writer = std::string(c.broker) == "syncing"
                          ? EXPersistenceManager::createSyncingBroker()
                          : EXPersistenceManager::createBackgroundBroker();
        ASSERT_TRUE(writer);
        // The pages go to the write-ahead log, emptied first.
        ASSERT_EQ(sqlite3_exec(broker->connection(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        const QString log = path + "-wal";
        // Taken after the truncating checkpoint, so any growth before the commit is pages written
        // out early.
        const qint64 before = QFileInfo(log).size();
        ASSERT_TRUE(writer->beginTransaction());
        EXStatement insert(writer->connection());
        ASSERT_TRUE(insert.prepareSQL(QStringLiteral("INSERT INTO bv_bulk (bv_data) VALUES (?)")));
        // About 8 MB: four times the default cache, a quarter of the syncing broker's.
        for (int row = 0; row < 2000; ++row) {
            // Lets the one prepared statement be bound and run again for each row.
            insert.reset();
            insert.bindBlob(data);
            ASSERT_TRUE(insert.execute());
        }
        EXPECT_EQ(QFileInfo(log).size() > before, c.writtenBeforeCommit);
        ASSERT_TRUE(writer->commitTransaction());
        // 2000 rows of 4000 bytes are 8,000,000 bytes. Both brokers must have written at least
        // that much once the commit is done, so the syncing case did not pass merely because
        // nothing was logged.
        EXPECT_GT(QFileInfo(log).size(), before + 2000 * 4000);
        // The statement belongs to the writer's connection and has to be finished before that
        // connection closes.
        insert.close();
        writer->close();
    }
}
