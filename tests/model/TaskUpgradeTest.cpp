#include "LogCapture.h"
#include "TaskFixture.h"

namespace {

// The task table as version 1 stored it: the current columns but those the upgrades add.
const char* kVersion1Table =
    "CREATE TABLE bv_task ( bv_oid integer PRIMARY KEY AUTOINCREMENT, bv_sequence integer, "
    "bv_name varchar, bv_priority integer, bv_status integer, bv_status_changed double, "
    "bv_due double, bv_project_ref integer, bv_category_ref integer, bv_assigned_to_name "
    "varchar, bv_assigned_to_ref integer, bv_notes varchar )";

// Columns each step adds, to build a table as a later version stored it.
const std::vector<std::pair<int, QStringList>> kAddedColumns = {
    {2, {"bv_outline_level integer", "bv_repeat integer"}},
    {3, {"bv_created double", "bv_modified double", "bv_master_id integer"}},
    {4, {"bv_flagged integer"}},
    {9, {"bv_created_locally double", "bv_modified_locally double",
         "bv_repeat_frequency integer", "bv_repeat_interval integer",
         "bv_repeat_occurrences integer", "bv_reminder double"}},
};

class TaskUpgradeTest : public TaskTest {
protected:
    bool createTables() const override { return false; }

    // A task table as schema version `version` stored it, with one task per status.
    void buildTableAtVersion(int version)
    {
        exec(kVersion1Table);
        for (const auto& [since, columns] : kAddedColumns)
            if (version >= since)
                for (const QString& column : columns)
                    exec("ALTER TABLE bv_task ADD COLUMN " + column);
        for (int status : {-1, 0, 1, 2, 5, 6, 9})
            exec(QStringLiteral("INSERT INTO bv_task (bv_sequence, bv_name, bv_priority, "
                                "bv_status, bv_project_ref, bv_notes) VALUES (3, 'task %1', 2, "
                                "%1, 1, 'kept notes')")
                     .arg(status));
    }
    QStringList stepsRun(const LogCapture& log)
    {
        return log.lines().filter("INFO: Updating table 'bv_task' to schema version ");
    }
};

QString step(int version)
{
    return QStringLiteral("INFO: Updating table 'bv_task' to schema version %1...").arg(version);
}

} // namespace

TEST_F(TaskUpgradeTest, StepsRunFromTheStoredVersionOn)
{
    const struct {
        int stored;
        QStringList steps;
    } cases[] = {
        {4, {step(5), step(9), step(11), step(14)}},
        {11, {step(14)}},
        {13, {step(14)}},
        {14, {}},
    };
    for (const auto& c : cases) {
        exec("DROP TABLE IF EXISTS bv_task");
        exec("DROP TABLE IF EXISTS bv_task_fts");
        buildTableAtVersion(c.stored);
        LogCapture log;
        EXPECT_TRUE(BVTask::taskDescriptor().upgradeSchemaPartFromVersion(*broker, c.stored));
        EXPECT_EQ(stepsRun(log), c.steps) << "from " << c.stored;
    }
}

TEST_F(TaskUpgradeTest, FromVersionOneEveryColumnArrivesAndEveryRowIsKept)
{
    buildTableAtVersion(1);
    LogCapture log;
    ASSERT_TRUE(BVTask::taskDescriptor().upgradeSchemaPartFromVersion(*broker, 1));
    EXPECT_EQ(stepsRun(log).size(), 7);
    EXPECT_EQ(log.count("INFO: Table 'bv_task' updated successfully."), 7);
    EXPECT_TRUE(log.contains("INFO: Successfully built 'bv_task_fts' full text index."));

    QStringList expected;
    for (const auto& field : BVTask::taskDescriptor().fields())
        expected.append("bv_" + field.name());
    QStringList columns = EXPersistenceManager::columnNamesOfTable("bv_task");
    columns.sort();
    expected.sort();
    EXPECT_EQ(columns, expected);
    // The same indexes a new database gets.
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                     "'bv_task'"),
              9 + int64_t(BVTaskDescriptor::compositeIndexList().size()));
    // A partial index keeps its condition, without which no query would use it.
    for (const auto& index : BVTaskDescriptor::compositeIndexList())
        EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'bv_task_" + index.name
                         + "_idx' AND (sql LIKE '% WHERE %') = "
                         + (index.where.isEmpty() ? "0" : "1")),
                  1)
            << qPrintable(index.name);

    // Every row is there and loads; only main-sequence statuses kept their positions.
    auto ids = BVTask::listAllWithBroker(*broker);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 7u);
    for (int64_t id : *ids) {
        auto task = BVTask::loadTask(*broker, id);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->notes(), "kept notes");
        EXPECT_EQ(task->sequence(), task->partOfMainSequence() ? 3 : 0) << task->status();
        EXPECT_FALSE(task->flagged());
    }
    // The rebuilt full-text index finds the old rows.
    EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts WHERE bv_task_fts MATCH 'kept'"), 7);
}

TEST_F(TaskUpgradeTest, StepsCanRunAgainOnATableAlreadyPastThem)
{
    // A table rebuilt under the current definition while its stored version stayed old.
    ASSERT_TRUE(EXPersistenceManager::createSchemaPart(BVTask::taskDescriptor()));
    exec("INSERT INTO bv_task (bv_name, bv_status, bv_sequence, bv_reminder, bv_flagged, "
         "bv_created, bv_created_locally) VALUES ('x', 2, 4, 1500000000, 1, 1000, 2000)");
    // Rows a rebuild left without the later columns' values get them filled.
    exec("INSERT INTO bv_task (bv_name, bv_status, bv_sequence, bv_created) VALUES ('y', 2, 5, "
         "1000)");
    ASSERT_TRUE(BVTask::taskDescriptor().upgradeSchemaPartFromVersion(*broker, 1));
    EXPECT_EQ(scalar("SELECT bv_sequence FROM bv_task WHERE bv_name = 'x'"), 4);
    EXPECT_EQ(scalar("SELECT bv_reminder FROM bv_task WHERE bv_name = 'x'"), 1500000000);
    EXPECT_EQ(scalar("SELECT bv_flagged FROM bv_task WHERE bv_name = 'x'"), 1);
    EXPECT_EQ(scalar("SELECT bv_created_locally FROM bv_task WHERE bv_name = 'x'"), 2000);
    EXPECT_EQ(scalar("SELECT bv_created_locally FROM bv_task WHERE bv_name = 'y'"), 1000);
    EXPECT_EQ(scalar("SELECT bv_flagged IS NOT NULL FROM bv_task WHERE bv_name = 'y'"), 1);
}
