/*
 * Checks how a broker's transactions map to SQLite's: nesting is only counted, one transaction at
 * a time is open in the process, and a failed begin or commit must leave neither the broker nor
 * the connection half open. Most checks compare two views of the same state, the broker's or
 * manager's own bookkeeping and SQLite's autocommit flag, which is off exactly while a transaction
 * is open on that connection. The last test adds read scopes, which hold a read transaction across
 * several queries and have to give way to a write.
 */
#include "LogCapture.h"
#include "StorageFixture.h"

#include "storage/EXReadScope.h"
#include "storage/EXStorageError.h"

#include <atomic>
#include <functional>
#include <thread>

TEST_F(StorageTest, NestedTransactionsReachSqlOnlyAtTheOutermostLevel)
{
    LogCapture log;
    SqlTrace trace(broker->session());
    ASSERT_TRUE(broker->beginTransaction());
    ASSERT_TRUE(broker->beginTransaction());
    // Two levels are counted, though a single BEGIN has reached SQLite.
    EXPECT_EQ(broker->transactionCount(), 2);
    persistItem("inner");
    // Takes the count from 2 to 1 and sends no COMMIT.
    EXPECT_TRUE(broker->commitTransaction());
    EXPECT_FALSE(sqlite3_get_autocommit(broker->connection())) << "still inside the outer one";
    EXPECT_TRUE(broker->commitTransaction());
    EXPECT_TRUE(sqlite3_get_autocommit(broker->connection()));
    EXPECT_EQ(trace.countExact("BEGIN IMMEDIATE"), 1);
    EXPECT_EQ(trace.countExact("COMMIT"), 1);
    EXPECT_EQ(log.count("INFO: Beginning simulated nested transaction."), 1);
    EXPECT_EQ(log.count("INFO: Committing simulated nested transaction."), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 1);
}

TEST_F(StorageTest, InnerRollbackUndoesNothingAndTheOutermostDecides)
{
    LogCapture log;
    ASSERT_TRUE(broker->beginTransaction());
    persistItem("outer");
    ASSERT_TRUE(broker->beginTransaction());
    persistItem("inner");
    // Only lowers the count from 2 to 1. SQLite's one transaction holds both rows, so "inner" is
    // still there for the outer commit to store.
    broker->rollbackTransaction();
    EXPECT_TRUE(log.contains("INFO: Rolling back simulated nested transaction."));
    EXPECT_TRUE(broker->commitTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 2);

    ASSERT_TRUE(broker->beginTransaction());
    persistItem("gone");
    // 2 stored rows + 1 pending: the broker's own connection sees its uncommitted row.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 3);
    broker->rollbackTransaction();
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 2) << "rollback restores the rows";
}

TEST_F(StorageTest, UnbalancedCommitsAndRollbacksAreHarmless)
{
    LogCapture log;
    ASSERT_TRUE(broker->beginTransaction());
    broker->rollbackTransaction();
    // The count must stop at 0. Below zero, the next begin would no longer count as the outermost
    // one.
    broker->rollbackTransaction(); // one too many
    EXPECT_FALSE(broker->commitTransaction());
    EXPECT_EQ(broker->transactionCount(), 0);
    EXPECT_FALSE(EXPersistenceManager::transactionOpen());
    EXPECT_TRUE(log.contains("WARNING: Rollback without an open transaction ignored."));
    EXPECT_TRUE(log.contains("WARNING: Commit without an open transaction ignored."));

    // Another broker can still take the process-wide transaction at once.
    auto other = newBroker();
    // Would not get through if the stray calls had left the process-wide transaction taken.
    ASSERT_TRUE(other->beginTransaction());
    EXPECT_TRUE(other->commitTransaction());
    // And the first broker's stray commit cannot close the other's transaction.
    ASSERT_TRUE(other->beginTransaction());
    // Goes to the manager directly, past the broker's own count, to check that it compares the
    // caller with the broker that holds the transaction.
    EXPECT_FALSE(EXPersistenceManager::commitTransactionForBroker(*broker));
    EXPECT_TRUE(EXPersistenceManager::transactionOpen());
    EXPECT_TRUE(other->commitTransaction());
}

TEST_F(StorageTest, FailedBeginLeavesNothingOpen)
{
    auto holder = newBroker();
    // Begun with plain SQL, so the manager knows nothing of it and the conflict arises in SQLite.
    // Had the holder used beginTransaction, the broker would wait for its turn and never get the
    // busy error.
    ASSERT_EQ(sqlite3_exec(holder->connection(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
              SQLITE_OK);
    LogCapture log;
    EXPECT_FALSE(broker->beginTransaction());
    EXPECT_TRUE(EXStorageError::is(broker->lastError(), EXStorageError::Busy));
    EXPECT_EQ(broker->transactionCount(), 0);
    EXPECT_FALSE(EXPersistenceManager::transactionOpen());
    sqlite3_exec(holder->connection(), "COMMIT", nullptr, nullptr, nullptr);
    // The same broker can begin as soon as the lock is gone, so the failure left nothing behind
    // that needs clearing.
    EXPECT_TRUE(broker->beginTransaction());
    EXPECT_TRUE(broker->commitTransaction());
}

TEST_F(StorageTest, FailedCommitRollsBackAndReturnsToAutocommit)
{
    persistItem("existing");
    LogCapture log;
    ASSERT_TRUE(broker->beginTransaction());
    persistItem("doomed");
    {
        // Ends with the block, so the commits at the end of the test work again.
        const FailingCommits failing(broker->connection());
        EXPECT_FALSE(broker->commitTransaction());
    }
    EXPECT_TRUE(log.contains("ERROR: Could not execute statement: constraint failed"));
    EXPECT_FALSE(broker->lastError().isNull());
    // SQLite can leave a transaction open when its COMMIT fails, so this shows that the broker
    // rolled it back itself.
    EXPECT_TRUE(sqlite3_get_autocommit(broker->connection()));
    EXPECT_FALSE(EXPersistenceManager::transactionOpen());
    // Only "existing" is left; "doomed" went with the rollback.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 1);
    EXPECT_TRUE(broker->beginTransaction()) << "the broker is usable again";
    EXPECT_TRUE(broker->commitTransaction());
}

TEST_F(StorageTest, BrokersOnTwoThreadsTakeTurns)
{
    std::atomic<int> step{0};
    std::vector<QString> events;
    // Both threads append to the list. After the joins it is read without the lock.
    std::mutex eventsMutex;
    auto note = [&](const QString& event) {
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back(event);
    };

    std::thread first([&] {
        auto mine = newBroker();
        ASSERT_TRUE(mine->beginTransaction());
        note("first began");
        // Lets the second thread start only when the first surely holds the transaction.
        step = 1;
        // Writes only once the second broker is seen waiting for this transaction.
        while (EXPersistenceManager::waitingTransactionBeginsForTesting() == 0)
            std::this_thread::yield();
        TestItem item;
        item.name = "from first";
        EXPECT_TRUE(mine->persistObject(item));
        // Noted before the commit, because once the commit lets go, the second thread may note its
        // begin first and the order would be left to chance.
        note("first committing");
        EXPECT_TRUE(mine->commitTransaction());
    });
    std::thread second([&] {
        while (step.load() == 0)
            std::this_thread::yield();
        auto mine = newBroker();
        // Blocks here until the first thread commits; that wait is what the first thread looks for
        // before it writes.
        ASSERT_TRUE(mine->beginTransaction());
        note("second began");
        EXStatement count(mine->connection());
        ASSERT_TRUE(count.prepareAndExecute("SELECT count(*) FROM bv_item"));
        ASSERT_TRUE(count.nextResult());
        EXPECT_EQ(count.readInteger(), 1) << "sees the first broker's committed row";
        count.close();
        EXPECT_TRUE(mine->commitTransaction());
    });
    first.join();
    second.join();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "first began");
    EXPECT_EQ(events[1], "first committing");
    EXPECT_EQ(events[2], "second began");
}

TEST_F(StorageTest, StatementsOfUntaggedClassesAreNeverCached)
{
    auto statement = broker->createStatement();
    // The base class's descriptor has no tag, so the call stores nothing and the lookup gives
    // null.
    broker->cacheStatement(statement, EXPersistentObject::persistentObjectDescriptor(), 1);
    EXPECT_EQ(broker->cachedStatementForDescriptor(EXPersistentObject::persistentObjectDescriptor(),
                                                   1),
              nullptr);
    broker->cacheStatement(statement, TestItem::itemDescriptor(), 40);
    EXPECT_EQ(broker->cachedStatementForDescriptor(TestItem::itemDescriptor(), 40), statement);
    // The number is part of the key: a statement cached under 40 is not found under 41.
    EXPECT_EQ(broker->cachedStatementForDescriptor(TestItem::itemDescriptor(), 41), nullptr);
}

TEST_F(StorageTest, AReadScopeHoldsOneReadTransactionUntilItEndsOrAWriteComes)
{
    // A second connection, needed to see whether the scope blocks writers elsewhere.
    auto other = newBroker();
    auto otherWrites = [&other](const char* name) {
        TestItem item;
        item.name = QString::fromLatin1(name);
        return other->persistObject(item);
    };
    {
        SqlTrace trace(broker->session());
        EXReadScope scope(*broker);
        // Joins the read transaction of the outer scope; a BEGIN of its own would fail inside it.
        EXReadScope nested(*broker);
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 0);
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 0);
        EXPECT_FALSE(sqlite3_get_autocommit(broker->connection())) << "the reads share one";
        EXPECT_TRUE(EXReadScope::isOpenOn(broker->connection()));
        // Open state belongs to a connection, not to the process.
        EXPECT_FALSE(EXReadScope::isOpenOn(other->connection()));
        EXPECT_EQ(trace.countExact("BEGIN"), 1) << "one for both scopes";
    }
    EXPECT_TRUE(sqlite3_get_autocommit(broker->connection())) << "ended with its last scope";
    EXPECT_TRUE(otherWrites("after the scope"));

    // A write on the scope's connection ends the read transaction first: it commits at once, on
    // its own, and other connections can write again while the scope still lives.
    struct Case {
        const char* name;
        std::function<bool()> write;
    };
    // Three ways to write: a single stored object, an explicit transaction and a bare statement.
    // Each has to end the read transaction, whichever layer it enters through.
    const Case cases[] = {
        {"persist", [&] { return persistItem("persisted") != nullptr; }},
        {"transaction",
         [&] {
             if (!broker->beginTransaction())
                 return false;
             persistItem("in a transaction");
             return broker->commitTransaction();
         }},
        {"statement", [&] { return db.exec("UPDATE bv_item SET bv_count = bv_count + 1"); }},
    };
    for (const Case& c : cases) {
        // Taken anew in each round, since the writes of the earlier rounds add rows.
        const int64_t before = scalar("SELECT count(*) FROM bv_item");
        EXReadScope scope(*broker);
        // This read makes the scope hold a read transaction, so the write that follows has
        // something to end.
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), before) << c.name;
        ASSERT_TRUE(c.write()) << c.name;
        EXPECT_FALSE(EXReadScope::isOpenOn(broker->connection())) << c.name;
        EXPECT_TRUE(sqlite3_get_autocommit(broker->connection())) << c.name << ": committed";
        EXPECT_TRUE(otherWrites(c.name)) << c.name << ": not blocked by the scope";
        auto statement = other->createStatement();
        ASSERT_TRUE(statement->prepareAndExecute(QStringLiteral("SELECT count(*) FROM bv_item")));
        ASSERT_TRUE(statement->nextResult());
        // Equal counts show that the scope's connection no longer reads the snapshot from before
        // the other broker's write.
        EXPECT_EQ(statement->readInteger(), scalar("SELECT count(*) FROM bv_item")) << c.name;
    }

    // Inside a transaction a scope does nothing: the transaction stays the broker's to end.
    ASSERT_TRUE(broker->beginTransaction());
    {
        EXReadScope scope(*broker);
        EXPECT_FALSE(EXReadScope::isOpenOn(broker->connection()));
        persistItem("inside");
    }
    // The scope has ended and the transaction is still open, so the commit below is the one that
    // stores "inside".
    EXPECT_FALSE(sqlite3_get_autocommit(broker->connection()));
    EXPECT_TRUE(broker->commitTransaction());
}
