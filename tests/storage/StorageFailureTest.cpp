// What a caller can tell apart when storage answers null or false: the broker's last error says
// whether the row is not there or the database failed, and how.
#include "StorageFixture.h"

#include "storage/EXStorageError.h"

#include <functional>

namespace {

// One way for an operation to fail, with the error it must leave on the broker. The failing
// operation has to be the last one on `on`, because a later success would clear the error.
struct FailureCase {
    const char* what;
    // Provokes the failure on a fresh broker (`other` is a broker on a second connection);
    // answers whether the operation reported failure.
    std::function<bool(EXBroker& on, EXBroker& other)> provoke;
    // The storage-level code, which callers can act on without knowing SQLite's own codes.
    EXStorageError::Code expected;
    // Compared as a substring. Null also demands that there is no underlying error at all.
    const char* sqliteText; // in the underlying SQLite message; null when there is none
};

} // namespace

class StorageFailureTest : public StorageTest {
protected:
    // The statement is gone when this returns, so it suits SQL whose rows nobody needs to read.
    bool run(EXBroker& on, const QString& sql) { return on.createStatement()->prepareAndExecute(sql); }
};

TEST_F(StorageFailureTest, EachFailureCarriesItsReason)
{
    // Where a case needs preparation, it uses plain SQL or a second object first and puts the
    // operation under test last.
    const FailureCase cases[] = {
        {"load of an id no row has",
         [](EXBroker& b, EXBroker&) {
             return !b.loadObjectForDescriptor(TestItem::itemDescriptor(), 77);
         },
         EXStorageError::NotFound, nullptr},
        {"save of an object deleted meanwhile",
         [](EXBroker& b, EXBroker&) {
             TestItem item;
             item.name = "gone";
             // A failed preparation answers false, which the loop below takes as "did not fail"
             // and reports.
             if (!b.persistObject(item))
                 return false;
             // Plain SQL removes the row without the item knowing, so the item still counts as
             // stored and saving it becomes an update that finds no row.
             b.createStatement()->prepareAndExecute("DELETE FROM bv_item");
             item.name = "renamed";
             return !b.saveObject(item);
         },
         EXStorageError::NotFound, nullptr},
        {"load from a table that is gone",
         [](EXBroker& b, EXBroker&) {
             // Read errors must not look like a missing row: the id is as unknown here as in the
             // first case, yet the code is ReadFailed and not NotFound.
             b.createStatement()->prepareAndExecute("DROP TABLE bv_item");
             return !b.loadObjectForDescriptor(TestItem::itemDescriptor(), 1);
         },
         EXStorageError::ReadFailed, "no such table: bv_item"},
        {"insert into a database open for reading only",
         [](EXBroker& b, EXBroker&) {
             // The setting belongs to this connection and makes SQLite refuse writes on it, with
             // no need for a read-only file.
             b.createStatement()->prepareAndExecute("PRAGMA query_only = 1");
             TestItem item;
             item.name = "refused by the database";
             return !b.persistObject(item);
         },
         EXStorageError::WriteFailed, "attempt to write a readonly database"},
        {"insert that breaks a unique index",
         [](EXBroker& b, EXBroker&) {
             b.createStatement()->prepareAndExecute(
                 "CREATE UNIQUE INDEX one_name ON bv_item (bv_name)");
             TestItem first, second;
             first.name = second.name = "twice";
             // Both halves count: the first insert has to succeed, or the second would not fail
             // because of the duplicate name.
             return b.persistObject(first) && !b.persistObject(second);
         },
         EXStorageError::Constraint, "UNIQUE constraint failed: bv_item.bv_name"},
        {"begin while another connection holds the database",
         [](EXBroker& b, EXBroker& other) {
             // A deferred BEGIN takes no lock and would succeed here, so this case also shows that
             // beginTransaction() asks for its lock at once.
             sqlite3_exec(other.connection(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
             // Kept in a variable so that the other connection's transaction ends before the case
             // returns.
             const bool failed = !b.beginTransaction();
             sqlite3_exec(other.connection(), "COMMIT", nullptr, nullptr, nullptr);
             return failed;
         },
         EXStorageError::Busy, "database is locked"},
        {"an object that refuses to be stored",
         [](EXBroker& b, EXBroker&) {
             TestItem refused;
             // The object itself turns the insert down, so SQLite has no part in it and there is
             // no underlying error.
             refused.refusePersist = true;
             return !b.persistObject(refused);
         },
         EXStorageError::Refused, nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases drop the table, add an index or change connection settings, so each starts
        // from a rebuilt fixture. The framework has already run SetUp() once, which is why
        // TearDown() comes first; its own final TearDown() matches the last SetUp() here.
        TearDown();
        SetUp();
        auto fresh = newBroker();
        auto other = newBroker();
        ASSERT_TRUE(c.provoke(*fresh, *other)) << "the operation reports failure";
        // Read before anything else runs on this broker, since the next operation may replace the
        // error.
        const platform::Error& error = fresh->lastError();
        EXPECT_EQ(error.domain(), EXStorageError::domain);
        EXPECT_EQ(error.code(), c.expected);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        // The SQLite message travels as the underlying error under its own domain, separate from
        // the storage code.
        if (c.sqliteText) {
            ASSERT_TRUE(error.underlyingError());
            EXPECT_EQ(error.underlyingError()->domain(), EXStorageError::sqliteDomain);
            EXPECT_TRUE(error.underlyingError()->localizedDescription().contains(c.sqliteText))
                << qPrintable(error.underlyingError()->localizedDescription());
        } else {
            EXPECT_FALSE(error.underlyingError());
        }
    }
}

// Clearing is checked after a write and after a read, each following a NotFound, so a caller may
// look at the last error right after an operation without meeting a stale one.
TEST_F(StorageFailureTest, ASucceedingOperationClearsTheLastError)
{
    EXPECT_FALSE(broker->loadObjectForDescriptor(TestItem::itemDescriptor(), 77));
    ASSERT_TRUE(EXStorageError::is(broker->lastError(), EXStorageError::NotFound));
    auto item = persistItem("here");
    EXPECT_TRUE(broker->lastError().isNull());
    // Sets the error again, so that the load below has something to clear.
    EXPECT_FALSE(broker->loadObjectForDescriptor(TestItem::itemDescriptor(), 77));
    EXPECT_TRUE(broker->loadObjectForDescriptor(TestItem::itemDescriptor(), item->oid()));
    EXPECT_TRUE(broker->lastError().isNull());
}

// The same codes are available on a bare statement, without a broker operation around it.
TEST_F(StorageFailureTest, AStatementTellsAConstraintFromABrokenQuery)
{
    ASSERT_TRUE(run(*broker, "CREATE TABLE u (x INTEGER UNIQUE)"));
    ASSERT_TRUE(run(*broker, "INSERT INTO u VALUES (1)"));
    EXStatement insert(broker->connection());
    ASSERT_TRUE(insert.prepareSQL("INSERT INTO u VALUES (?)"));
    insert.bindInteger(1);
    EXPECT_FALSE(insert.executeInsert());
    EXPECT_TRUE(EXStorageError::is(insert.lastError(), EXStorageError::Constraint));

    EXStatement query(broker->connection());
    // Both failing statements name a missing table, which SQLite reports alike at prepare time.
    // The read or write code therefore has to come from the kind of SQL.
    EXPECT_FALSE(query.prepareSQL("SELECT * FROM nowhere"));
    EXPECT_TRUE(EXStorageError::is(query.lastError(), EXStorageError::ReadFailed));
    EXPECT_FALSE(query.prepareSQL("UPDATE nowhere SET x = 1"));
    EXPECT_TRUE(EXStorageError::is(query.lastError(), EXStorageError::WriteFailed));
    // One statement object can be prepared again after a failure, and a success removes the
    // earlier error.
    EXPECT_TRUE(query.prepareSQL("SELECT count(*) FROM u"));
    EXPECT_TRUE(query.lastError().isNull());
}
