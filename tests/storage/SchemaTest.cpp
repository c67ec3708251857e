/*
 * Checks how descriptors become tables, indexes and full-text tables, and how an existing schema
 * is copied, renamed, extended and renewed. The SQL itself is compared through the captured log,
 * its effect through sqlite_master and queries. A renewal moves data between tables that differ
 * only in a suffix, with "_new" for the table being built and "_old" for the one moved away, and
 * some tests set up such states by hand. A test has to create its item table before filling it,
 * since the fixture is told not to.
 */
#include "storage/EXSyncedDevice.h"

#include "LogCapture.h"
#include "StorageFixture.h"

namespace {

class SchemaTest : public StorageTest {
protected:
    // The tests need a database without bv_item: some create it themselves, others first put an
    // older or half-renewed table in its place.
    bool createItemTable() const override { return false; }

    // Tables with their columns and indexes with their tables (the stored CREATE text of a
    // renamed table differs in quoting only, so it is left out).
    QStringList schemaDump()
    {
        QStringList rows;
        EXStatement statement(broker->connection());
        // Sorted, because a renewal creates the tables anew and may leave them in another order in
        // sqlite_master; the lists could then differ although the schema is the same.
        EXPECT_TRUE(statement.prepareAndExecute(
            "SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name"));
        while (statement.nextResult()) {
            // Each read moves on to the next column, so the three reads must keep the order of the
            // SELECT: type, name, tbl_name.
            const QString type = statement.readString(), name = statement.readString();
            const QString table = statement.readString();
            QString row = type + " " + name + " on " + table;
            if (type == "table")
                row += ": " + EXPersistenceManager::columnNamesOfTable(name).join(",");
            rows.append(row);
        }
        return rows;
    }

    // In a fresh table the items get the ids 1 to count, which the tests on copying and renewal
    // rely on. A failed ASSERT returns from this helper only.
    void fillItems(int count)
    {
        ASSERT_TRUE(broker->beginTransaction());
        for (int i = 0; i < count; ++i) {
            TestItem item;
            item.name = QStringLiteral("item %1").arg(i);
            item.count = i;
            item.tags = QStringList{"t", QString::number(i)};
            // The day stays between 1 and 28 for any count: i = 27 gives 28, and i = 28 starts
            // again at 1.
            item.day = EXDateOnly(2014, 3, 1 + i % 28);
            ASSERT_TRUE(broker->persistObject(item));
        }
        ASSERT_TRUE(broker->commitTransaction());
    }
};

} // namespace

TEST_F(SchemaTest, GeneratesTheTableIndexAndFullTextStatements)
{
    LogCapture log;
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(EXSyncedDevice::syncedDeviceDescriptor()));
    EXPECT_TRUE(log.contains(
        "SQL: CREATE TABLE bv_synced_device ( bv_oid integer PRIMARY KEY AUTOINCREMENT, "
        "bv_created double, bv_modified double, bv_name varchar, bv_alias_names varchar, "
        "bv_type integer, bv_mode integer, bv_authorization_code integer, bv_trusted_token "
        "varchar, bv_syncing_mode integer, bv_synced double )"));

    // Without this, lines left from the device table could satisfy the checks that follow.
    log.clear();
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(TestItem::itemDescriptor()));
    EXPECT_TRUE(log.contains(
        "SQL: CREATE INDEX IF NOT EXISTS bv_item_count_idx ON bv_item (bv_count)"));
    EXPECT_TRUE(log.contains(
        "SQL: CREATE INDEX IF NOT EXISTS bv_item_master_id_idx ON bv_item (bv_master_id)"));
    EXPECT_TRUE(log.contains("SQL: CREATE VIRTUAL TABLE IF NOT EXISTS bv_item_fts USING fts4( "
                             "bv_item_fts_name, bv_item_fts_notes, tokenize=unicode61 )"));
    // docid comes first in the list, so the object's id has to be bound before the texts.
    EXPECT_EQ(EXPersistenceManager::sqlInsertIntoFullTextIndexedFieldsOfDescriptor(
                  TestItem::itemDescriptor()),
              " ( docid, bv_item_fts_name, bv_item_fts_notes ) VALUES ( ?, ?, ? )");
    EXPECT_EQ(EXPersistenceManager::sqlUpdateFullTextIndexedFieldsOfDescriptor(
                  TestItem::itemDescriptor()),
              " SET bv_item_fts_name = ?, bv_item_fts_notes = ?");
    // With false the id column is left out and SQLite chooses the id: five columns, five
    // placeholders.
    EXPECT_EQ(EXPersistenceManager::sqlInsertIntoFieldsOfDescriptor(
                  EXSyncedObject::syncedObjectDescriptor(), false),
              " ( bv_created, bv_modified, bv_master_id, bv_created_locally, bv_modified_locally"
              " ) VALUES ( ?, ?, ?, ?, ? )");
    // A null table name means the descriptor's own table. In the next call "t" takes its place,
    // and the empty condition and null order leave out their whole clauses instead of producing an
    // empty WHERE.
    EXPECT_EQ(EXPersistenceManager::sqlQueryForDescriptor(TestItem::itemDescriptor(), "bv_oid",
                                                          QString(), "bv_count > ?", "bv_count"),
              "SELECT bv_oid FROM bv_item WHERE bv_count > ? ORDER BY bv_count");
    EXPECT_EQ(EXPersistenceManager::sqlQueryForDescriptor(TestItem::itemDescriptor(), "1",
                                                          "t", "", QString()),
              "SELECT 1 FROM t");
}

TEST_F(SchemaTest, FullTextOffCreatesNoVirtualTable)
{
    // Has to be off before the table is created. Persisting must then skip the full-text row as
    // well, or the insert would fail on a table that does not exist.
    EXPersistenceManager::setFullTextIndexingEnabled(false);
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(TestItem::itemDescriptor()));
    EXPECT_FALSE(EXPersistenceManager::tableExists("bv_item_fts"));
    auto item = persistItem("no index");
    EXPECT_GT(item->oid(), 0);
}

TEST_F(SchemaTest, UnknownFieldTypeFailsTheWholePartWithNothingExecuted)
{
    // Its only added field has type 10, for which no column type is known, so no CREATE statement
    // can be built.
    struct BadDescriptor : EXPersistentObjectDescriptor {
        BadDescriptor()
        {
            setName("bad");
            addFieldWithName("weird", 10);
        }
    } bad;
    LogCapture log;
    EXPECT_FALSE(EXPersistenceManager::createSchemaPart(bad));
    // An empty log means that not even a first statement was sent: the SQL is put together
    // completely before any of it runs, so a bad field leaves no half-made part behind.
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(EXPersistenceManager::tableExists("bv_bad"));
}

TEST_F(SchemaTest, RenameNeedsTwoDifferentSuffixes)
{
    const auto& d = TestItem::itemDescriptor();
    // Two null suffixes name the same table, just like two equal ones, and are refused. An empty
    // suffix on one side only is fine and stands for the plain table name, as the rename from "_x"
    // shows.
    EXPECT_FALSE(EXPersistenceManager::renameSchemaPart(d, QString(), QString()));
    EXPECT_FALSE(EXPersistenceManager::renameSchemaPart(d, "_x", "_x"));
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d, "_x"));
    EXPECT_TRUE(EXPersistenceManager::renameSchemaPart(d, "_x", QString()));
    EXPECT_TRUE(EXPersistenceManager::tableExists("bv_item"));
}

TEST_F(SchemaTest, CopiesInBatchesOfOneHundredKeepingIds)
{
    const auto& d = TestItem::itemDescriptor();
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d));
    fillItems(250);
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d, "_copy"));
    SqlTrace trace(broker->session());
    LogCapture log;
    ASSERT_TRUE(EXPersistenceManager::copySchemaPartData(d, QString(), "_copy"));
    // Copying stops at an empty batch and not at a short one, so the 50 rows of the third read are
    // followed by a fourth.
    EXPECT_EQ(trace.count("SELECT bv_oid, bv_created"), 4) << "100, 100, 50 and an empty batch";
    EXPECT_TRUE(log.contains("   Copying data of schema part item..."));
    EXPECT_TRUE(log.contains("   Data of schema part item successfully copied."));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item_copy"), 250);
    // Joined on the id, so a row copied under a new id would not pair with the right tags and day.
    // NULL never equals NULL in SQL, so a lost value would lower the count too.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item_copy c JOIN bv_item i ON c.bv_oid = i.bv_oid "
                     "AND c.bv_tags = i.bv_tags AND c.bv_day = i.bv_day"),
              250);
}

TEST_F(SchemaTest, RenewalKeepsDataAndIndexesAndCanRunAgain)
{
    const auto& d = TestItem::itemDescriptor();
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d));
    // More than one batch of 100, so the renewal has to go round its copy loop more than once with
    // rows.
    fillItems(120);
    const QStringList before = schemaDump();
    LogCapture log;
    ASSERT_TRUE(EXPersistenceManager::renewSchema());
    EXPECT_TRUE(log.contains("INFO: Database schema renewed successfully."));
    EXPECT_EQ(schemaDump(), before);
    // A second run would trip over anything the first one left behind, such as a table with a
    // suffix or an index under the wrong name.
    ASSERT_TRUE(EXPersistenceManager::renewSchema());
    EXPECT_EQ(schemaDump(), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 120);
    // 120 rows with 120 as the largest id mean that the ids 1 to 120 came through unchanged.
    EXPECT_EQ(scalar("SELECT max(bv_oid) FROM bv_item"), 120);
}

TEST_F(SchemaTest, RenewalCopiesOnlySharedColumnsOfAnOlderTable)
{
    // An older table without the later columns.
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        "CREATE TABLE bv_item ( bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_name varchar, "
        "bv_obsolete integer )"));
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        "INSERT INTO bv_item (bv_oid, bv_name, bv_obsolete) VALUES (7, 'kept', 1)"));
    ASSERT_TRUE(EXPersistenceManager::renewSchema());
    auto item = std::dynamic_pointer_cast<TestItem>(
        broker->loadObjectForDescriptor(TestItem::itemDescriptor(), 7));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name, "kept");
    // The older table has no such column, so there is nothing to copy, and the missing value loads
    // as 0.
    EXPECT_EQ(item->count, 0);
    EXPECT_FALSE(EXPersistenceManager::columnNamesOfTable("bv_item").contains("bv_obsolete"));
}

TEST_F(SchemaTest, RenewalRecoversFromAnInterruptedRun)
{
    const auto& d = TestItem::itemDescriptor();
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d));
    fillItems(3);
    // Interrupted after moving the table away, before the new one took its place.
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(d, "_new"));
    // From here the three rows exist only in bv_item_old, while bv_item_new is empty and bv_item
    // is gone.
    ASSERT_TRUE(EXPersistenceManager::renameSchemaPart(d, QString(), "_old"));
    ASSERT_FALSE(EXPersistenceManager::tableExists("bv_item"));
    // The renewal must take its data from the table moved away. Starting over with an empty
    // bv_item, or putting the empty new table in place, would lose the rows.
    ASSERT_TRUE(EXPersistenceManager::renewSchema());
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_item"), 3);
    EXPECT_FALSE(EXPersistenceManager::tableExists("bv_item_old"));
    EXPECT_FALSE(EXPersistenceManager::tableExists("bv_item_new"));
}

TEST_F(SchemaTest, AddingAColumnTwiceIsSkipped)
{
    ASSERT_TRUE(EXPersistenceManager::executeSchemaStatement(
        "CREATE TABLE bv_old ( bv_oid integer PRIMARY KEY AUTOINCREMENT )"));
    LogCapture log;
    EXPECT_TRUE(EXPersistenceManager::addColumn("bv_old", "bv_repeat", "integer"));
    // SQLite refuses a second column of the same name, so the existing columns must be looked up
    // first. The call still reports success, as the column is there, but only one ALTER is logged.
    EXPECT_TRUE(EXPersistenceManager::addColumn("bv_old", "bv_repeat", "integer"));
    EXPECT_EQ(log.count("SQL: ALTER TABLE bv_old ADD COLUMN bv_repeat integer"), 1);
    EXPECT_EQ(EXPersistenceManager::columnNamesOfTable("bv_old"),
              (QStringList{"bv_oid", "bv_repeat"}));
    EXPECT_TRUE(EXPersistenceManager::createSchemaPartIfMissing(TestItem::itemDescriptor()));
    // The table exists by now, and that counts as success too, so this can be called on every
    // start.
    EXPECT_TRUE(EXPersistenceManager::createSchemaPartIfMissing(TestItem::itemDescriptor()));
}

TEST_F(SchemaTest, WholeSchemaOperationsWalkTheRegistry)
{
    EXPersistenceManager::addObjectDescriptor(EXSyncedDevice::syncedDeviceDescriptor());
    // The item descriptor is registered already and the device makes two, so the valid indexes are
    // 0 and 1, and 2 gives null. Lookup by name returns the registered descriptor itself, not a
    // copy, as the comparison of addresses shows.
    EXPECT_EQ(EXPersistenceManager::countObjectDescriptors(), 2);
    EXPECT_EQ(EXPersistenceManager::objectDescriptorForName("synced_device"),
              &EXSyncedDevice::syncedDeviceDescriptor());
    EXPECT_EQ(EXPersistenceManager::objectDescriptorAtIndex(2), nullptr);
    ASSERT_TRUE(EXPersistenceManager::createSchema());
    EXPECT_TRUE(EXPersistenceManager::tableExists("bv_synced_device"));
    EXPECT_TRUE(EXPersistenceManager::upgradeSchemaFromVersion(3));
    // Dropping covers the registered descriptors and needs their tables: the first call removes
    // them, the second finds none and reports failure.
    ASSERT_TRUE(EXPersistenceManager::dropSchema());
    EXPECT_FALSE(EXPersistenceManager::tableExists("bv_item"));
    EXPECT_FALSE(EXPersistenceManager::dropSchema()) << "nothing left to drop";
}
