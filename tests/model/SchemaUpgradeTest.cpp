// The whole upgrade chain as the schema manager drives it: every registered descriptor's steps in
// registration order, from databases built as each older version stored them.
#include "EntityFixture.h"
#include "LegacySchema.h"
#include "LogCapture.h"

namespace {

// The parameter is the schema version the database is built at. Each test runs the upgrade steps
// directly, without the schema manager, on the broker of the base fixture.
class SchemaUpgradeTest : public EntityTest, public ::testing::WithParamInterface<int> {
protected:
    // The legacy builder creates the tables in their old form, so the base fixture must not make
    // the current ones first.
    bool createTables() const override { return false; }

    void expectCurrentColumns()
    {
        for (int i = 0; i < EXPersistenceManager::countObjectDescriptors(); ++i) {
            const auto* descriptor = EXPersistenceManager::objectDescriptorAtIndex(i);
            QStringList expected;
            for (const auto& field : descriptor->fields())
                expected.append("bv_" + field.name());
            QStringList columns = EXPersistenceManager::columnNamesOfTable(
                descriptor->tableName());
            // Sorted because only the set of columns counts: a column added by an upgrade stands
            // at the end of its table, wherever its field is in the descriptor. Comparing whole
            // lists finds leftover columns as well as missing ones.
            expected.sort();
            columns.sort();
            EXPECT_EQ(columns, expected) << qPrintable(descriptor->tableName());
        }
    }

    // Every row of the legacy world is there, loads, and kept its values.
    void expectWorldKept(int version)
    {
        // The legacy data has sync records from version 3 on. Below that the two sync tables must
        // exist after the upgrade but be empty, hence the counts of 0 further down.
        const bool synced = version >= 3;
        auto seconds = [](int64_t s) {
            return QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
        };

        auto repository = BVRepository::lookUpWithBroker(*broker);
        ASSERT_TRUE(repository);
        EXPECT_EQ(repository->schemaVersion(), version); // rewritten by the schema manager
        EXPECT_TRUE(repository->hintAddTask());
        EXPECT_FALSE(repository->hintAddCategory());
        EXPECT_FALSE(repository->hintAddProject());
        EXPECT_TRUE(repository->hintNextTask());
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_repository"), 1);

        EXPECT_EQ(BVCategory::countAllWithBroker(*broker), 2);
        auto calls = BVCategory::loadCategoryWithName(*broker, "Calls");
        ASSERT_TRUE(calls);
        EXPECT_EQ(calls->oid(), 2);
        EXPECT_EQ(calls->type(), BVCategory::TypeUser);
        EXPECT_EQ(calls->indicator(), 2);
        EXPECT_EQ(calls->sequence(), 2);
        EXPECT_EQ(calls->masterId(), 0);
        // Created times arrived at version 3 (0 before, which reads as none); the local
        // creation time is filled from it.
        EXPECT_EQ(calls->created(), synced ? seconds(1002) : QDateTime());
        EXPECT_EQ(calls->createdLocally(), calls->created());
        EXPECT_EQ(calls->modifiedLocally(), calls->modified());
        EXPECT_EQ(BVCategory::lookUpToDosIdWithBroker(*broker), 1);

        EXPECT_EQ(BVProject::countAllWithBroker(*broker), 2);
        EXPECT_EQ(BVProject::lookUpMiscellaneousIdWithBroker(*broker), 1);
        auto garden = BVProject::loadProjectWithName(*broker, "Garden");
        ASSERT_TRUE(garden);
        EXPECT_EQ(garden->oid(), 2);
        EXPECT_EQ(garden->notes(), "Soil first");
        EXPECT_EQ(garden->categoryRef(), 2);
        EXPECT_EQ(garden->priority(), 1);
        EXPECT_EQ(garden->statusChanged(), seconds(3000));
        // Tags exist from version 6. For older databases an empty tag passes as well as a null
        // one, since QString compares the two as equal.
        EXPECT_EQ(garden->tag(), version >= 6 ? QString("gdn") : QString());
        EXPECT_EQ(garden->createdLocally(), garden->created());

        const auto taskIds = BVTask::listAllWithBroker(*broker);
        ASSERT_TRUE(taskIds);
        ASSERT_EQ(taskIds->size(), 4u);
        QStringList names;
        for (int64_t id : *taskIds) {
            auto task = BVTask::loadTask(*broker, id);
            ASSERT_TRUE(task);
            names.append(task->name());
            EXPECT_EQ(task->notes(), "garden work");
            EXPECT_EQ(task->projectRef(), 2);
            EXPECT_FALSE(task->flagged());
            EXPECT_EQ(task->createdLocally(), task->created());
            // A task of the main sequence gets its own id as its sequence, so task 3 has sequence
            // 3; a task outside it has 0.
            EXPECT_EQ(task->sequence(), task->partOfMainSequence() ? task->oid() : 0);
        }
        EXPECT_EQ(names, QStringList({"ask neighbour", "dig beds", "buy seeds", "plan rows"}));
        // The word is in the notes of all four tasks ("garden work"), so 4 means that every kept
        // task is in the search index once.
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_task_fts WHERE bv_task_fts MATCH 'garden'"), 4);

        EXPECT_EQ(scalar("SELECT count(*) FROM bv_synced_device"), synced ? 1 : 0);
        EXPECT_EQ(scalar("SELECT count(*) FROM bv_deleted_synced_object"), synced ? 1 : 0);
        if (synced) {
            auto device = EXSyncedDevice::loadSyncedDevice(*broker, 1);
            ASSERT_TRUE(device);
            EXPECT_EQ(device->name(), "Laptop");
            EXPECT_EQ(device->mode(), 2);
            EXPECT_EQ(device->authorizationCode(), 1234);
            EXPECT_EQ(device->syncingMode(), 0);
            EXPECT_EQ(device->synced(), seconds(4000));
            // Alias names exist from version 8, so a device from versions 3 to 7 has no value at
            // all, which is not the same as an empty list.
            EXPECT_EQ(device->aliasNames(), version >= 8
                                                ? std::optional(QStringList({"Old laptop"}))
                                                : std::nullopt);
            const auto deleted = EXDeletedSyncedObject::listMasterIdsDeletedForDescriptorTag(
                *broker, BVTask::taskDescriptor().tag(), QDateTime());
            EXPECT_EQ(deleted, std::optional(std::vector<int64_t>({42})));
            EXPECT_EQ(scalar("SELECT bv_created_locally FROM bv_deleted_synced_object"), 1001);
        }

        // The names have to match those in the database letter for letter,
        // bv_projecty_created_locally_idx included.
        for (const char* index :
             {"bv_task_due_idx", "bv_task_category_ref_idx", "bv_project_name_idx",
              "bv_projecty_created_locally_idx", "bv_category_sequence_idx",
              "bv_deleted_synced_object_deleted_idx", "bv_deleted_synced_object_master_id_idx"})
            EXPECT_TRUE(indexExists(index)) << index;
    }
};

} // namespace

TEST_P(SchemaUpgradeTest, AnOlderDatabaseReachesTheCurrentSchemaWithEveryRow)
{
    const int version = GetParam();
    ASSERT_TRUE(legacy::buildAtVersion(*broker, version));
    ASSERT_EQ(BVRepository::schemaVersionWithBroker(*broker), version);
    {
        LogCapture log;
        ASSERT_TRUE(EXPersistenceManager::upgradeSchemaFromVersion(version));
        EXPECT_TRUE(log.lines().filter("ERROR").isEmpty()) << qPrintable(log.lines().join('\n'));
    }
    expectCurrentColumns();
    // The version row is expected unchanged, because running the steps does not write the new
    // number.
    expectWorldKept(version);

    // The whole chain again, as after a version that could not be read: every step finds its
    // table already past it and changes nothing.
    ASSERT_TRUE(EXPersistenceManager::upgradeSchemaFromVersion(0));
    expectCurrentColumns();
    expectWorldKept(version);

    // New objects take ids after the kept ones.
    auto project = addProject("New");
    // The kept rows are 2 projects, 4 tasks and 2 categories, so the next ids are 3, 5 and 3. An
    // upgrade that rebuilt a table and lost its numbering, or left extra rows behind, would show
    // here.
    EXPECT_EQ(project->oid(), 3);
    EXPECT_EQ(project->sequence(), 3);
    EXPECT_EQ(addTask("new task", project->oid())->oid(), 5);
    EXPECT_EQ(addCategory("New")->oid(), 3);
}

// The end of the range is excluded, so this runs versions 0 to 14. Version 14 is the current one
// and shows that an up-to-date database passes through unharmed. A new schema version needs the
// end raised by one.
INSTANTIATE_TEST_SUITE_P(FromEveryVersion, SchemaUpgradeTest, ::testing::Range(0, 15),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Gives names such as "Version8", so a failure tells the starting
                             // version. Google Test accepts only letters, digits and underscores
                             // here, and each name must be unique.
                             return "Version" + std::to_string(info.param);
                         });
