/*
 * Declares the columns of the repository table and lists the schema changes that bring an older
 * database forward. BVRepository reads and binds its values in the constructor's field order. The
 * upgrade method builds its step list at each call and leaves running it to BVRunUpgradeSteps; a
 * step carries a version, log texts, SQL statements and optionally a function for work done
 * through the persistence manager. The schema manager's upgradeSchema holds the transaction and
 * rolls it back on failure, so a failure here has to be returned, not just logged.
 */
#include "model/BVRepositoryDescriptor.h"

#include "core/Log.h"
#include "model/BVRepository.h"
#include "model/BVUpgradeStep.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistenceManager.h"
#include "storage/EXSyncedDevice.h"

namespace {

// Creates a sync table unless an earlier run of the step (or a rebuild) already made it.
bool createSyncTable(const EXPersistentObjectDescriptor& descriptor)
{
    const QString table = descriptor.tableName();
    platform::logf("INFO: Creating table '%s'...", qUtf8Printable(table));
    if (!EXPersistenceManager::createSchemaPartIfMissing(descriptor))
        return false;
    platform::logf("INFO: Table '%s' created successfully.", qUtf8Printable(table));
    return true;
}

} // namespace

BVRepositoryDescriptor::BVRepositoryDescriptor()
{
    setName(QStringLiteral("repository"));
    // Names are given without the prefix: schema_version is bv_schema_version in SQL. A field
    // added here also needs its place in loadValuesFromResultRow and bindValuesToStatement and,
    // for existing databases, an upgrade step.
    addFieldWithName(QStringLiteral("schema_version"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("hint_add_task"), EXFieldTypeBoolean);
    addFieldWithName(QStringLiteral("hint_add_category"), EXFieldTypeBoolean);
    addFieldWithName(QStringLiteral("hint_add_project"), EXFieldTypeBoolean);
    addFieldWithName(QStringLiteral("hint_next_task"), EXFieldTypeBoolean);
}

std::shared_ptr<EXPersistentObject> BVRepositoryDescriptor::createTransient() const
{
    return std::make_shared<BVRepository>();
}

QStringList BVRepositoryDescriptor::deletedSyncedObjectIndexStatements()
{
    QStringList statements;
    // arg() fills both places of %1: master_id gives the index
    // bv_deleted_synced_object_master_id_idx on column bv_master_id. IF NOT EXISTS lets steps 10
    // and 13 share the list without an error on indexes already there.
    for (const char* column : {"master_id", "created_locally", "modified_locally", "deleted"})
        statements.append(QStringLiteral("CREATE INDEX IF NOT EXISTS "
                                         "bv_deleted_synced_object_%1_idx ON "
                                         "bv_deleted_synced_object (bv_%1)")
                              .arg(QLatin1String(column)));
    return statements;
}

bool BVRepositoryDescriptor::upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const
{
    // The cast fits the %d; a 64-bit argument would not match it.
    platform::logf("INFO: Checking repository for pending upgrades for schema version %d",
                   int(version));
    const QString deletedUpdated =
        QStringLiteral("INFO: Table 'bv_deleted_synced_object' updated successfully.");
    // A step's number is one below the version its message names: 2 leads to 3, 13 to 14. Order
    // matters: step 9 adds the two columns ending in _locally, which the indexes of step 10 need.
    // SQLite leaves a column added without a default NULL in existing rows, hence the UPDATE after
    // the ALTER statements: a deletion record with bv_created 100 gets bv_created_locally 100.
    const std::vector<BVUpgradeStep> steps = {
        {2,
         QStringLiteral("INFO: Updating table 'bv_repository' to schema version 3..."),
         {"ALTER TABLE bv_repository ADD COLUMN bv_created double",
          "ALTER TABLE bv_repository ADD COLUMN bv_modified double",
          "UPDATE bv_repository SET bv_created = 0, bv_modified = 0"},
         [](EXBroker&) {
             platform::log(QStringLiteral("INFO: Table 'bv_repository' updated successfully."));
             // When the device table fails, the deletion table is not attempted and the function
             // returns false.
             return createSyncTable(EXSyncedDevice::syncedDeviceDescriptor())
                 && createSyncTable(EXDeletedSyncedObject::deletedSyncedObjectDescriptor());
         },
         QString()},
        {6,
         QStringLiteral("INFO: Upgrading schema to version 7..."),
         {},
         // The rebuild copies only the columns a table already has, so the tables whose own
         // steps run after this one keep their rows and get their later columns empty, which
         // those steps then fill.
         [](EXBroker&) { return EXPersistenceManager::renewSchema(); },
         QStringLiteral("INFO: Schema successfully upgraded to version 7.")},
        {7,
         QStringLiteral("INFO: Updating table 'bv_synced_device' to schema version 8..."),
         {"ALTER TABLE bv_synced_device ADD COLUMN bv_alias_names varchar",
          "ALTER TABLE bv_synced_device ADD COLUMN bv_syncing_mode integer",
          "UPDATE bv_synced_device SET bv_syncing_mode = 0"},
         nullptr,
         QStringLiteral("INFO: Table 'bv_synced_device' updated successfully.")},
        {9,
         QStringLiteral("INFO: Updating table 'bv_deleted_synced_object' to schema version 10..."),
         {"ALTER TABLE bv_deleted_synced_object ADD COLUMN bv_created_locally double",
          "ALTER TABLE bv_deleted_synced_object ADD COLUMN bv_modified_locally double",
          "UPDATE bv_deleted_synced_object SET bv_created_locally = bv_created, "
          "bv_modified_locally = bv_modified"},
         nullptr,
         deletedUpdated},
        {10,
         QStringLiteral("INFO: Updating table 'bv_deleted_synced_object' to schema version 11..."),
         deletedSyncedObjectIndexStatements(),
         nullptr,
         deletedUpdated},
        {13,
         QStringLiteral("INFO: Updating table 'bv_deleted_synced_object' to schema version 14..."),
         deletedSyncedObjectIndexStatements(),
         nullptr,
         deletedUpdated},
    };
    return BVRunUpgradeSteps(broker, version, steps);
}
