/*
 * Checks the repository row, the wipe of application data and the stepwise schema upgrade against
 * a real database. The first fixture works on tables that are already created, while the upgrade
 * fixture starts without them and builds an older schema for each test. Objects are written and
 * read through the shared broker, and plain SQL then confirms what is in the tables. Captured log
 * lines show which upgrade steps ran and in what order, so changing a log text also changes what
 * these tests expect.
 */
#include "EntityFixture.h"
#include "LegacySchema.h"
#include "LogCapture.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

class RepositoryTest : public EntityTest {
protected:
    // Drops every table, so that a test can build another database in the same file.
    void dropAll()
    {
        // The full-text table goes first because dropping it also removes the tables SQLite keeps
        // behind it, which would otherwise turn up in the list below. Names starting with sqlite_
        // are left out, since SQLite refuses to drop its internal tables.
        exec("DROP TABLE IF EXISTS bv_task_fts");
        for (const QString& table : column("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite_%'"))
            exec("DROP TABLE " + table);
    }
};

class RepositoryUpgradeTest : public RepositoryTest {
protected:
    // Leaves the database without tables, so that legacy::buildAtVersion() can create them in
    // their older form.
    bool createTables() const override { return false; }
};

} // namespace

TEST_F(RepositoryTest, TheRowKeepsItsVersionAndHintFlags)
{
    // The list comparison covers the order of the columns as well as their names.
    EXPECT_EQ(column("SELECT name FROM pragma_table_info('bv_repository')"),
              QStringList({"bv_oid", "bv_created", "bv_modified", "bv_schema_version",
                           "bv_hint_add_task", "bv_hint_add_category", "bv_hint_add_project",
                           "bv_hint_next_task"}));
    EXPECT_EQ(BVRepository::repositoryDescriptor().tag(), 0);
    EXPECT_EQ(BVRepository::applicationSchemaVersion(), 14);

    // An empty table has no row and no version.
    EXPECT_FALSE(BVRepository::lookUpWithBroker(*broker));
    // Version 0 stands for "no repository row", so callers get a number even from an empty
    // database.
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(*broker), 0);

    BVRepository repository;
    EXPECT_EQ(repository.schemaVersion(), 14);
    EXPECT_FALSE(repository.hintAddTask() || repository.hintAddCategory()
                 || repository.hintAddProject() || repository.hintNextTask());
    // 9 differs from the 14 a new object starts with, so reading 9 later proves that the value
    // came from the row. Likewise only two of the four flags are set, which would reveal swapped
    // columns.
    repository.setSchemaVersion(9);
    repository.setHintAddCategory(true);
    repository.setHintNextTask(true);
    ASSERT_TRUE(broker->persistObject(repository));

    auto loaded = BVRepository::lookUpWithBroker(*broker);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->oid(), repository.oid());
    EXPECT_EQ(loaded->schemaVersion(), 9);
    EXPECT_FALSE(loaded->hintAddTask());
    EXPECT_TRUE(loaded->hintAddCategory());
    EXPECT_FALSE(loaded->hintAddProject());
    EXPECT_TRUE(loaded->hintNextTask());
    EXPECT_TRUE(loaded->created().isValid());
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(*broker), 9);
    auto copy = std::dynamic_pointer_cast<BVRepository>(loaded->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->schemaVersion(), 9);
    EXPECT_TRUE(copy->hintNextTask());

    // Changing the loaded object and saving it updates the existing row, and the version query
    // sees the new value.
    loaded->setSchemaVersion(14);
    ASSERT_TRUE(broker->saveObject(*loaded));
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(*broker), 14);

    // A missing table is answered like an empty one: no object and version 0.
    exec("DROP TABLE bv_repository");
    EXPECT_FALSE(BVRepository::lookUpWithBroker(*broker));
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(*broker), 0);
}

// Fills all three tables and the index, wipes them, and then checks both what is gone and what has
// to stay.
TEST_F(RepositoryTest, TheWipeEmptiesTasksProjectsCategoriesAndTheFullTextIndex)
{
    BVRepository repository;
    ASSERT_TRUE(broker->persistObject(repository));
    auto calls = addCategory("Calls");
    auto garden = addProject("Garden");
    for (int i = 0; i < 70; ++i)
        addTask(QStringLiteral("confidential plan %1").arg(i), garden->oid(), calls->oid());
    garden->setMasterId(12); // a synced project: deleting it the usual way leaves a record
    ASSERT_TRUE(broker->saveObject(*garden));
    EXSyncedDevice device;
    device.setName("Laptop");
    ASSERT_TRUE(broker->persistObject(device));
    // Makes sure the index was filled, as the zero counts after the wipe would prove nothing
    // otherwise.
    ASSERT_EQ(scalar("SELECT count(*) FROM bv_task_fts WHERE bv_task_fts MATCH 'confidential'"),
              70);

    LogCapture log;
    ASSERT_TRUE(BVRepository::clearApplicationDataWithBroker(*broker));
    EXPECT_EQ(log.lines(), QStringList({"INFO: Clearing application data from repository...",
                                        "INFO: Application data cleared successfully."}));
    for (const char* table : {"bv_task", "bv_project", "bv_category"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)), 0) << table;
    // Nothing of the tasks' text is left in the index or its stored copy.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts WHERE bv_task_fts MATCH 'confidential'"),
              0);
    // SQLite stores the full-text index in these tables. Counting them directly finds leftover
    // index data that a query on the full-text table itself would not show.
    for (const char* shadow : {"bv_task_fts_content", "bv_task_fts_segments",
                               "bv_task_fts_segdir", "bv_task_fts_docsize"})
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(shadow)), 0) << shadow;
    // The repository row and the sync tables stay; the rows went without deletion records.
    EXPECT_EQ(BVRepository::schemaVersionWithBroker(*broker), 14);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_synced_device"), 1);
    // The project had master id 12, so an ordinary deletion would have left a record here.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_deleted_synced_object"), 0);

    // New objects can be stored and indexed again.
    auto project = addProject("Garden");
    addTask("fresh start", project->oid());
    // Finding the new task shows that the emptied index is still kept up to date.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts WHERE bv_task_fts MATCH 'fresh'"), 1);
}

TEST_F(RepositoryTest, AFailedWipeKeepsWhatItHasNotReachedAndAMissingIndexIsNoFailure)
{
    auto calls = addCategory("Calls");
    auto garden = addProject("Garden");
    addTask("dig", garden->oid(), calls->oid());
    // With its table renamed, emptying the projects fails, while tasks and categories could still
    // be emptied.
    exec("ALTER TABLE bv_project RENAME TO bv_project_away");
    {
        LogCapture log;
        EXPECT_FALSE(BVRepository::clearApplicationDataWithBroker(*broker));
        EXPECT_FALSE(log.contains("INFO: Application data cleared successfully."));
    }
    // The tasks and their index are emptied before the projects, the categories after them. The
    // wipe stops at the failure and does not bring the tasks back, which leaves the one category.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_category"), 1);

    // Without full-text indexing there is no full-text table to empty.
    exec("ALTER TABLE bv_project_away RENAME TO bv_project");
    // Unlike a missing project table, a missing full-text table does not make the wipe fail.
    exec("DROP TABLE bv_task_fts");
    EXPECT_TRUE(BVRepository::clearApplicationDataWithBroker(*broker));
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_project"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_category"), 0);
}

// A step runs when its version is above the stored one: from 9 the steps for 10, 11 and 14 remain,
// from 14 none.
TEST_F(RepositoryUpgradeTest, StepsRunFromTheStoredVersionOn)
{
    const QString step3 = "INFO: Updating table 'bv_repository' to schema version 3...";
    const QString step7 = "INFO: Upgrading schema to version 7...";
    const QString step8 = "INFO: Updating table 'bv_synced_device' to schema version 8...";
    auto deleted = [](int version) {
        return QStringLiteral(
                   "INFO: Updating table 'bv_deleted_synced_object' to schema version %1...")
            .arg(version);
    };
    const struct {
        int stored;
        QStringList steps;
    } cases[] = {
        {2, {step3, step7, step8, deleted(10), deleted(11), deleted(14)}},
        {6, {step7, step8, deleted(10), deleted(11), deleted(14)}},
        {9, {deleted(10), deleted(11), deleted(14)}},
        {13, {deleted(14)}},
        {14, {}},
        {20, {}},
    };
    for (const auto& c : cases) {
        dropAll();
        // The oldest schemas are built as they were, but for 20 the tables are built at 14 and
        // only the number passed to the upgrade is higher.
        ASSERT_TRUE(legacy::buildAtVersion(*broker, std::min(c.stored, 14)));
        LogCapture log;
        EXPECT_TRUE(
            BVRepository::repositoryDescriptor().upgradeSchemaPartFromVersion(*broker, c.stored));
        const QStringList lines = log.lines();
        // value(0) gives an empty string for an empty log, so the comparison fails instead of
        // reading past the end.
        EXPECT_EQ(lines.value(0),
                  QStringLiteral("INFO: Checking repository for pending upgrades for schema "
                                 "version %1")
                      .arg(c.stored));
        // Keeps only the lines that announce a step. Success messages and table creations are not
        // part of the expected lists.
        const QStringList steps = lines.filter(QRegularExpression("^INFO: (Updating table|Upgrading schema)"));
        EXPECT_EQ(steps, c.steps) << "from " << c.stored;
        if (c.stored >= 14) {
            // Only the opening check is logged when nothing is pending.
            EXPECT_EQ(lines.size(), 1);
        }
    }
}

TEST_F(RepositoryUpgradeTest, FromVersionTwoTheSyncTablesAreCreatedAndTheSchemaRebuilt)
{
    ASSERT_TRUE(legacy::buildAtVersion(*broker, 2));
    LogCapture log;
    ASSERT_TRUE(BVRepository::repositoryDescriptor().upgradeSchemaPartFromVersion(*broker, 2));
    const QStringList expected = {
        "INFO: Updating table 'bv_repository' to schema version 3...",
        "INFO: Table 'bv_repository' updated successfully.",
        "INFO: Creating table 'bv_synced_device'...",
        "INFO: Table 'bv_synced_device' created successfully.",
        "INFO: Creating table 'bv_deleted_synced_object'...",
        "INFO: Table 'bv_deleted_synced_object' created successfully.",
        "INFO: Upgrading schema to version 7...",
        "INFO: Renewing database schema...",
        "INFO: Database schema renewed successfully.",
        "INFO: Schema successfully upgraded to version 7.",
    };
    // Keeps the expected lines in the order they were logged and ignores others, such as those of
    // later steps. A line that is missing, repeated or out of order makes the lists differ.
    QStringList lines;
    for (const QString& line : log.lines())
        if (expected.contains(line))
            lines.append(line);
    EXPECT_EQ(lines, expected);
    for (const char* table : {"bv_synced_device", "bv_deleted_synced_object"}) {
        QStringList expectedColumns;
        // Descriptors are registered without the table prefix: cutting three characters turns
        // bv_synced_device into synced_device.
        const auto* descriptor = EXPersistenceManager::objectDescriptorForName(
            QString::fromLatin1(table).mid(3));
        ASSERT_TRUE(descriptor) << table;
        for (const auto& field : descriptor->fields())
            expectedColumns.append("bv_" + field.name());
        // The upgraded tables must have the columns of the current descriptor in the same order.
        EXPECT_EQ(column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)),
                  expectedColumns);
    }
    auto repository = BVRepository::lookUpWithBroker(*broker);
    ASSERT_TRUE(repository);
    // The upgrade changes the tables but leaves the version number in the row, which still reads
    // 2.
    EXPECT_EQ(repository->schemaVersion(), 2);
    EXPECT_TRUE(repository->hintAddTask());
    EXPECT_EQ(scalar("SELECT bv_created FROM bv_repository"), 0);
}

// The steps for 10, 11 and 14 all work on the dropped table. The first one fails, so the upgrade
// answers false and step 11 is not even announced.
TEST_F(RepositoryUpgradeTest, AFailingStepStopsTheUpgrade)
{
    ASSERT_TRUE(legacy::buildAtVersion(*broker, 9));
    exec("DROP TABLE bv_deleted_synced_object");
    LogCapture log;
    EXPECT_FALSE(BVRepository::repositoryDescriptor().upgradeSchemaPartFromVersion(*broker, 9));
    EXPECT_FALSE(log.contains("INFO: Table 'bv_deleted_synced_object' updated successfully."));
    EXPECT_TRUE(log.lines().filter("schema version 11").isEmpty());
}
