/*
 * Runs the storage broker against a real SQLite table: persisting, saving, loading, deleting,
 * full-text search, caching, the transaction log and inserts that make an object its own master.
 * Persisting writes the new id and missing dates back into the object passed in, saving rewrites
 * its row, and loading builds a separate object from the row. Many results are read back with
 * plain SQL, so a wrong row cannot hide behind a correct object. Settings such as the transaction
 * log or the upkeep of times have to be made before the operation they should affect.
 */
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXStorageError.h"
#include "storage/EXSyncedDevice.h"

#include "LogCapture.h"
#include "RowInterrupter.h"
#include "StorageFixture.h"

#include <functional>

TEST_F(StorageTest, EveryFieldTypeRoundTripsThroughPersistAndLoad)
{
    TestItem item;
    // The values are picked to expose lossy storage: letters outside ASCII, a negative number, a
    // time with half a second, and 0.125, which a double holds exactly and which can therefore be
    // compared without tolerance.
    item.name = QString::fromUtf8("Grüße");
    item.flag = true;
    item.count = -17;
    item.ratio = 0.125;
    item.due = QDateTime::fromMSecsSinceEpoch(1394366400500, Qt::UTC);
    item.projectRef = 99;
    // The length is given because the data contains a zero byte; without it the array would end
    // after the first byte.
    item.data = QByteArray("\x01\x00\x02", 3);
    item.tags = QStringList{"home", "work"};
    item.day = EXDateOnly(2014, 3, 9);
    item.notes = "notes";
    item.setMasterId(1234);
    ASSERT_TRUE(broker->persistObject(item));
    EXPECT_EQ(item.oid(), 1);
    EXPECT_TRUE(item.created().isValid());
    EXPECT_TRUE(item.createdLocally().isValid());

    auto loaded = std::dynamic_pointer_cast<TestItem>(
        broker->loadObjectForDescriptor(TestItem::itemDescriptor(), item.oid()));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->oid(), item.oid());
    EXPECT_EQ(loaded->created(), item.created());
    EXPECT_EQ(loaded->modified(), item.modified());
    EXPECT_EQ(loaded->masterId(), 1234);
    EXPECT_EQ(loaded->createdLocally(), item.createdLocally());
    EXPECT_EQ(loaded->name, item.name);
    EXPECT_TRUE(loaded->flag);
    EXPECT_EQ(loaded->count, -17);
    EXPECT_EQ(loaded->ratio, 0.125);
    EXPECT_EQ(loaded->due, item.due);
    EXPECT_EQ(loaded->projectRef, 99);
    EXPECT_EQ(loaded->data, item.data);
    EXPECT_EQ(loaded->tags, item.tags);
    EXPECT_EQ(loaded->day, item.day);
    EXPECT_EQ(loaded->notes, "notes");

    loaded->name = "renamed";
    ASSERT_TRUE(broker->saveObject(*loaded));
    auto saved = std::dynamic_pointer_cast<TestItem>(
        broker->loadObjectForDescriptor(TestItem::itemDescriptor(), item.oid()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "renamed");
    // Not strictly later: both writes may fall within the same tick of the clock.
    EXPECT_GE(saved->modified(), item.modified());
}

TEST_F(StorageTest, MissingObjectsAndRefusalsAreLogged)
{
    LogCapture log;
    EXPECT_EQ(broker->loadObjectForDescriptor(TestItem::itemDescriptor(), 77), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Could not load object with id 77 - no such object"));
    EXPECT_TRUE(EXStorageError::is(broker->lastError(), EXStorageError::NotFound));
    TestItem refused;
    // The refusal comes before anything is written, so the table is still empty at the end of the
    // test.
    refused.refusePersist = true;
    EXPECT_FALSE(broker->persistObject(refused));
    EXPECT_TRUE(log.contains("ERROR: Object refused persistence in willBeMadePersistent"));
    EXPECT_TRUE(EXStorageError::is(broker->lastError(), EXStorageError::Refused));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 0);
}

TEST_F(StorageTest, BrokerThatDoesNotMaintainTimesKeepsGivenOnes)
{
    broker->setAutoMaintainModified(false);
    // A time well in the past, so any stamping with the current time would show in the
    // comparisons.
    const QDateTime given = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    TestItem dated;
    dated.setCreated(given);
    dated.setModified(given);
    ASSERT_TRUE(broker->persistObject(dated));
    EXPECT_EQ(dated.created(), given);
    EXPECT_EQ(dated.modified(), given);
    TestItem undated;
    ASSERT_TRUE(broker->persistObject(undated));
    EXPECT_TRUE(undated.created().isValid()) << "absent dates are filled";
    ASSERT_TRUE(broker->saveObject(dated));
    EXPECT_EQ(dated.modified(), given);
}

TEST_F(StorageTest, SavingKeepsTheStoredMasterIdWhenTheObjectLacksIt)
{
    // The statement below changes the row only, behind the object's back. Saving an object with
    // master id 0 must then not overwrite the stored 42; it brings the 42 back into the object
    // instead.
    auto item = persistItem("synced");
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        "UPDATE bv_item SET bv_master_id = 42"));
    item->setMasterId(0);
    ASSERT_TRUE(broker->saveObject(*item));
    EXPECT_EQ(item->masterId(), 42);
    EXPECT_EQ(scalar("SELECT bv_master_id FROM bv_item"), 42);
}

TEST_F(StorageTest, SavingTheMasterIdAloneStoresWhatAFullSaveWould)
{
    // Twins, one saved in full and one with its master id alone, on a broker that keeps given
    // times (as the syncing broker does): their rows and full-text rows agree.
    broker->setAutoMaintainModified(false);
    auto full = persistItem(QString::fromUtf8("Café"), 3);
    auto alone = persistItem(QString::fromUtf8("Café"), 3);
    full->setMasterId(70);
    alone->setMasterId(80);
    ASSERT_TRUE(broker->saveObject(*full));
    ASSERT_TRUE(broker->saveMasterId(*alone));
    const auto load = [&](int64_t oid) {
        return std::dynamic_pointer_cast<TestItem>(
            broker->loadObjectForDescriptor(TestItem::itemDescriptor(), oid));
    };
    const auto a = load(full->oid());
    const auto b = load(alone->oid());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->masterId(), 80);
    EXPECT_EQ(b->name, a->name);
    EXPECT_EQ(b->count, a->count);
    EXPECT_EQ(b->modified(), alone->modified()) << "given times stay";
    EXPECT_EQ(b->modifiedLocally(), alone->modifiedLocally());
    EXPECT_GE(b->modifiedLocally(), b->createdLocally()) << "stamped as a save stamps";
    // Both twins are still found, so neither way of saving lost a full-text row or its text.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item_fts WHERE bv_item_fts MATCH 'cafe'"), 2);

    // An object that was never stored, or whose row is gone, is not saved.
    TestItem unsaved;
    unsaved.setMasterId(5);
    EXPECT_FALSE(broker->saveMasterId(unsaved));
    EXPECT_TRUE(EXStorageError::is(broker->lastError(), EXStorageError::NotFound));
    ASSERT_TRUE(broker->deleteObject(*alone, false));
    EXPECT_FALSE(broker->saveMasterId(*alone));
    EXPECT_TRUE(EXStorageError::is(broker->lastError(), EXStorageError::NotFound));
}

TEST_F(StorageTest, FullTextRowsFollowPersistSaveAndDelete)
{
    // Returns the ids in ascending order, as the full-text docid equals the object's id. A failed
    // statement gives an empty list, and a failed prepare is also reported as a test failure.
    auto matches = [&](const QString& word) {
        EXStatement statement(broker->connection());
        EXPECT_TRUE(statement.prepareSQL("SELECT docid FROM bv_item_fts WHERE bv_item_fts "
                                         "MATCH ? ORDER BY docid"));
        statement.bindString(word);
        std::vector<int64_t> ids;
        if (statement.execute())
            while (statement.nextResult())
                ids.push_back(statement.readInteger());
        return ids;
    };
    auto cafe = persistItem(QString::fromUtf8("Café au lait"));
    auto other = persistItem("Groceries");
    other->notes = "buy coffee and CAFE beans";
    // The words are in the notes, which were empty when the row was persisted, so finding them
    // proves that a save rewrites the full-text row too.
    ASSERT_TRUE(broker->saveObject(*other));
    // unicode61 folds case and removes diacritics.
    EXPECT_EQ(matches("cafe"), (std::vector<int64_t>{cafe->oid(), other->oid()}));
    EXPECT_EQ(matches("coffee"), (std::vector<int64_t>{other->oid()}));
    ASSERT_TRUE(broker->deleteObject(*cafe));
    EXPECT_EQ(matches("cafe"), (std::vector<int64_t>{other->oid()}));
}

TEST_F(StorageTest, BatchLoadsAnswerInRequestedOrderWithGaps)
{
    // One transaction around the 300 inserts spares a commit for every row.
    ASSERT_TRUE(broker->beginTransaction());
    for (int i = 1; i <= 300; ++i)
        persistItem(QStringLiteral("n%1").arg(i), i);
    ASSERT_TRUE(broker->commitTransaction());

    // The answer has one slot per requested id, in the order of the request and not of the rows,
    // so callers must test each slot for null. Here slots 0 and 1 are empty and slots 2 and 3 hold
    // the objects 2 and 5.
    auto some = broker->loadObjectsForDescriptor(TestItem::itemDescriptor(), {5, 999, 2, 5});
    ASSERT_TRUE(some);
    ASSERT_EQ(some->size(), 4u);
    EXPECT_EQ((*some)[0], nullptr) << "an id listed twice keeps its last position";
    EXPECT_EQ((*some)[1], nullptr) << "no row";
    EXPECT_EQ((*some)[2]->oid(), 2);
    EXPECT_EQ((*some)[3]->oid(), 5);

    std::vector<int64_t> ids;
    // Descending, so rows that simply come back in ascending id order cannot pass as correctly
    // sorted.
    for (int i = 250; i >= 1; --i)
        ids.push_back(i);
    // Started after the first load, so the count of statements covers this load alone.
    SqlTrace trace(broker->session());
    auto many = broker->loadObjectsForDescriptor(TestItem::itemDescriptor(), ids);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->size(), 250u);
    for (size_t i = 0; i < many->size(); ++i)
        ASSERT_EQ((*many)[i]->oid(), ids[i]);
    EXPECT_EQ(trace.count(" IN (?"), 3) << "100, 100 and 50 ids";

    LogCapture log;
    // One more than a single statement may take. The bulk loader refuses such a list outright;
    // splitting it is the job of loadObjectsForDescriptor, as the 250 ids above show.
    std::vector<int64_t> tooMany(101, 1);
    EXPECT_FALSE(EXPersistenceManager::bulkLoadObjectsForDescriptor(
        *broker, TestItem::itemDescriptor(), tooMany));
    EXPECT_TRUE(log.contains("ERROR: Trying to bulk-load more than 100 objects"));
}

TEST_F(StorageTest, ReadersOfSeveralRowsFailWhenTheRowsBreakOff)
{
    for (int i = 1; i <= 3; ++i)
        persistItem(QStringLiteral("n%1").arg(i), i);
    const auto& items = TestItem::itemDescriptor();
    // Kept outside the case that uses it, so both runs of the batch copy work with the same
    // statement object.
    EXStatement select(broker->connection());
    struct Case {
        const char* name;
        const char* sql; // a part of the reader's statement
        std::function<bool()> succeeds;
    };
    const Case cases[] = {
        {"bulk load", " IN (?",
         [&] { return broker->loadObjectsForDescriptor(items, {1, 2, 3}).has_value(); }},
        {"column names", "pragma_table_info",
         [&] { return !EXPersistenceManager::columnNamesOfTable("bv_item").isEmpty(); }},
        {"batch copy", " LIMIT ?",
         [&] {
             return EXPersistenceManager::selectRowsFromSchemaPart(items, QString(), 0, 100,
                                                                   &select)
                 .has_value();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader has to succeed undisturbed first; otherwise the failure below would prove
        // nothing about the interruption.
        EXPECT_TRUE(c.succeeds());
        RowInterrupter interrupt(broker->session(), c.sql, 1);
        // Rows read before the break must not pass for the full answer: a short list would look
        // like missing objects, missing columns or the end of a copy.
        EXPECT_FALSE(c.succeeds());
        // Shows that the fragment really matched a statement of the reader and that the failure
        // came from the interruption.
        EXPECT_TRUE(interrupt.fired());
    }
}

TEST_F(StorageTest, ObjectCacheServesCopiesAndForgetsSavedObjects)
{
    EXPersistenceManager::setCacheSize(10);
    auto item = persistItem("cached");
    // The first load fills the cache. The trace starts only after it, so a single statement
    // recorded there would mean that the second load went to the database.
    auto first = broker->loadObjectForDescriptor(TestItem::itemDescriptor(), item->oid());
    ASSERT_TRUE(first);
    SqlTrace trace(broker->session());
    auto second = broker->loadObjectForDescriptor(TestItem::itemDescriptor(), item->oid());
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(trace.statements().isEmpty()) << "served from the cache";
    // The save has to drop or replace the cached copy, or the third load would still answer
    // "cached".
    item->name = "changed";
    ASSERT_TRUE(broker->saveObject(*item));
    auto third = std::dynamic_pointer_cast<TestItem>(
        broker->loadObjectForDescriptor(TestItem::itemDescriptor(), item->oid()));
    EXPECT_EQ(third->name, "changed");
    EXPECT_EQ(EXPersistenceManager::cacheSize(), 10);
    // The size is set on the manager and not on the broker, so it is put back to 0 here.
    EXPersistenceManager::setCacheSize(0);
    EXPECT_EQ(EXPersistenceManager::cacheSize(), 0);
}

TEST_F(StorageTest, TransactionLogRecordsEachWriteOnce)
{
    // Switched on before the transaction begins, so the insert is recorded as well.
    broker->setMaintainTransactionLog(true);
    ASSERT_TRUE(broker->beginTransaction());
    auto item = persistItem("logged");
    ASSERT_TRUE(broker->saveObject(*item));
    ASSERT_TRUE(broker->deleteObject(*item));
    // One object is inserted, updated and deleted, and it stands once in each of the three lists:
    // the later delete does not cancel the earlier entries.
    EXPECT_EQ(broker->insertedObjectsDuringTransaction().size(), 1u);
    EXPECT_EQ(broker->updatedObjectsDuringTransaction().size(), 1u);
    EXPECT_EQ(broker->deletedObjectsDuringTransaction().size(), 1u);
    ASSERT_TRUE(broker->commitTransaction());
    EXPECT_TRUE(broker->deletedObjectsDuringTransaction().empty());
}

TEST_F(StorageTest, AnObjectPersistedAsItsOwnMasterTakesTheIdSQLiteWouldGiveIt)
{
    // Each case leaves the table in a state, then one object goes in as its own master. Its id
    // must be the one a plain insert would have got: never a deleted row's (a peer may still
    // hold that id, or a deletion record name it), and past any row stored with an explicit id.
    using Step = std::function<void()>;
    struct Case {
        const char* name;
        Step before;
        int64_t expected;
    };
    const auto items = [this](int n) -> Step {
        return [this, n] {
            for (int i = 0; i < n; ++i)
                persistItem(QStringLiteral("item %1").arg(i));
        };
    };
    // An ASSERT that fails in here leaves only this lambda; the test goes on and is reported as
    // failed.
    const auto sql = [](const char* statement) -> Step {
        return [statement] {
            ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(statement));
        };
    };
    const auto both = [](Step a, Step b) -> Step {
        return [a, b] {
            a();
            b();
        };
    };
    // An AUTOINCREMENT table continues from the larger of its biggest id and the value kept in
    // sqlite_sequence. With row 3 deleted the sequence still says 3, giving 4. The explicit row 9
    // gives 10. With the sequence entry gone, the rows themselves still reach 3, giving 4 again.
    const Case cases[] = {
        {"an empty table", [] {}, 1},
        {"three rows", items(3), 4},
        {"three rows, the last deleted", both(items(3), sql("DELETE FROM bv_item WHERE bv_oid = 3")),
         4},
        {"three rows, all deleted", both(items(3), sql("DELETE FROM bv_item")), 4},
        {"a row stored with an id past the others",
         both(items(2), sql("INSERT INTO bv_item (bv_oid, bv_name) VALUES (9, 'explicit')")), 10},
        {"rows kept while the table's sequence was reset",
         both(items(3), sql("DELETE FROM sqlite_sequence WHERE name = 'bv_item'")), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three deletes are needed: emptying the table leaves its sequence value in place, and
        // plain SQL does not touch the full-text rows, whose old entry for 'cafe' would be found
        // by the next case.
        ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("DELETE FROM bv_item"));
        ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement("DELETE FROM bv_item_fts"));
        ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
            "DELETE FROM sqlite_sequence WHERE name = 'bv_item'"));
        c.before();
        // Switched on only after the preparing steps, so their inserts do not count towards the
        // one expected below.
        broker->setMaintainTransactionLog(true);
        ASSERT_TRUE(broker->beginTransaction());
        TestItem item;
        item.name = QString::fromUtf8("Café");
        ASSERT_TRUE(broker->persistObjectAsOwnMaster(item));
        EXPECT_EQ(broker->insertedObjectsDuringTransaction().size(), 1u);
        // The master id equals an id that SQLite would normally give out during the insert. An
        // empty update list shows that the id was chosen beforehand and not filled in by a second
        // write.
        EXPECT_TRUE(broker->updatedObjectsDuringTransaction().empty()) << "written once";
        ASSERT_TRUE(broker->commitTransaction());
        broker->setMaintainTransactionLog(false);
        EXPECT_EQ(item.oid(), c.expected);
        EXPECT_EQ(item.masterId(), c.expected);
        EXPECT_EQ(scalar(QStringLiteral("SELECT bv_master_id FROM bv_item WHERE bv_oid = %1")
                             .arg(c.expected)),
                  c.expected);
        EXPECT_EQ(scalar(QStringLiteral("SELECT docid FROM bv_item_fts WHERE bv_item_fts MATCH "
                                        "'cafe'")),
                  c.expected);
        // SQLite's own choice goes on from there.
        EXPECT_EQ(persistItem("next")->oid(), c.expected + 1);
    }
}

TEST_F(StorageTest, AFailedInsertAsItsOwnMasterLeavesTheObjectAsItWas)
{
    // The chosen id is taken (a trigger stores a row under it first): the insert fails, and the
    // object keeps no id and its former master id.
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        "CREATE TRIGGER squat BEFORE INSERT ON bv_item WHEN NEW.bv_name = 'taken' BEGIN "
        "INSERT INTO bv_item (bv_oid, bv_name) VALUES (NEW.bv_oid, 'squatter'); END"));
    // The trigger's own row is named 'squatter', so it does not set off the trigger again. It
    // takes the id the broker chose, and the insert itself then breaks the primary key.
    TestItem item;
    item.name = "taken";
    item.setMasterId(77);
    EXPECT_FALSE(broker->persistObjectAsOwnMaster(item));
    // A caller can try again with this object: id 0 still marks it as not stored, and 77 was not
    // replaced by the id that failed.
    EXPECT_EQ(item.oid(), 0);
    EXPECT_EQ(item.masterId(), 77);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item WHERE bv_name = 'taken'"), 0);
}

TEST_F(StorageTest, InsertsAsTheirOwnMastersFollowEveryInsertOfTheTransactionAndNoneAfterIt)
{
    // Within a transaction the broker knows the table's next id from its own last insert; after
    // the transaction another connection may have inserted and deleted rows, and what the broker
    // knew then would hand out a deleted row's id.
    auto other = newBroker();
    // Both helpers answer 0 when the insert fails. Ids start at 1, so a failure cannot match an
    // expected id.
    const auto ownMaster = [](EXBroker& b) {
        TestItem item;
        item.name = "own";
        return b.persistObjectAsOwnMaster(item) ? item.oid() : 0;
    };
    const auto plain = [](EXBroker& b) {
        TestItem item;
        item.name = "plain";
        return b.persistObject(item) ? item.oid() : 0;
    };
    ASSERT_TRUE(broker->beginTransaction());
    EXPECT_EQ(ownMaster(*broker), 1);
    // The plain insert takes 2, so the broker must note its own ordinary inserts too; otherwise
    // the next own-master insert would try 2 again.
    EXPECT_EQ(plain(*broker), 2);
    EXPECT_EQ(ownMaster(*broker), 3) << "after a plain insert";
    EXPECT_EQ(ownMaster(*broker), 4);
    ASSERT_TRUE(broker->commitTransaction());

    ASSERT_TRUE(other->beginTransaction());
    const int64_t gone = plain(*other);
    ASSERT_EQ(gone, 5);
    // Plain SQL removes row 5, so the biggest id is 4 again while the sequence stays at 5. A
    // broker that still counted from its own last insert, 4, would choose 5, and so would one that
    // looked at the rows alone. The right answer is 6.
    ASSERT_TRUE(other->createStatement()->prepareAndExecute("DELETE FROM bv_item WHERE bv_oid = 5"));
    ASSERT_TRUE(other->commitTransaction());

    ASSERT_TRUE(broker->beginTransaction());
    EXPECT_EQ(ownMaster(*broker), 6) << "not the other connection's deleted row";
    ASSERT_TRUE(broker->commitTransaction());
    // A rolled-back transaction's ids were never given: SQLite gives them again, and so do we.
    ASSERT_TRUE(broker->beginTransaction());
    EXPECT_EQ(ownMaster(*broker), 7);
    // The rollback also takes back SQLite's sequence value, so 7 is free again. The broker has to
    // forget its own count here, or the next insert would get 8.
    broker->rollbackTransaction();
    EXPECT_EQ(ownMaster(*broker), 7);
    // The rows kept are 1, 3, 4, 6 and the second 7; the first 7 went with the rollback.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item WHERE bv_master_id = bv_oid AND bv_name = 'own'"),
              5);
}
