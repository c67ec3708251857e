/*
 * Ties the table bv_project to the class that holds its rows. The constructor declares the table's
 * name, tag and project columns, createTransient() supplies the empty object for a row, and
 * upgradeSchemaPartFromVersion() lists the SQL that brings older tables up to the same columns and
 * indexes. A new field therefore needs both a line in the constructor and an upgrade step for
 * existing files.
 */
#include "model/BVProjectDescriptor.h"

#include "model/BVProject.h"
#include "model/BVUpgradeStep.h"

BVProjectDescriptor::BVProjectDescriptor()
{
    setName(QStringLiteral("project"));
    setTag(kTag);
    addFieldWithName(QStringLiteral("type"), EXFieldTypeInteger);
    // The three fields passed true (name, status_changed, category_ref) are also the ones declared
    // here that indexStatements() indexes.
    addFieldWithName(QStringLiteral("name"), EXFieldTypeString, true);
    addFieldWithName(QStringLiteral("indicator"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("status"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("status_changed"), EXFieldTypeTimestamp, true);
    addFieldWithName(QStringLiteral("category_ref"), EXFieldTypeObjectId, true);
    addFieldWithName(QStringLiteral("notes"), EXFieldTypeString);
    addFieldWithName(QStringLiteral("priority"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("tag"), EXFieldTypeString);
    addFieldWithName(QStringLiteral("due"), EXFieldTypeTimestamp);
}

std::shared_ptr<EXPersistentObject> BVProjectDescriptor::createTransient() const
{
    return std::make_shared<BVProject>();
}

// Two upgrade steps run this same list, so a file passing through both meets each name twice; IF
// NOT EXISTS turns the second round into a no-op. Renaming an index would leave the old one in
// place and add another beside it.
QStringList BVProjectDescriptor::indexStatements()
{
    return {
        "CREATE INDEX IF NOT EXISTS bv_project_master_id_idx ON bv_project (bv_master_id)",
        "CREATE INDEX IF NOT EXISTS bv_projecty_created_locally_idx ON bv_project "
        "(bv_created_locally)",
        "CREATE INDEX IF NOT EXISTS bv_project_modified_locally_idx ON bv_project "
        "(bv_modified_locally)",
        "CREATE INDEX IF NOT EXISTS bv_project_name_idx ON bv_project (bv_name)",
        "CREATE INDEX IF NOT EXISTS bv_project_sequence_idx ON bv_project (bv_sequence)",
        "CREATE INDEX IF NOT EXISTS bv_project_status_changed_idx ON bv_project "
        "(bv_status_changed)",
        "CREATE INDEX IF NOT EXISTS bv_project_category_ref_idx ON bv_project (bv_category_ref)",
    };
}

bool BVProjectDescriptor::upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const
{
    const QString updated = QStringLiteral("INFO: Table 'bv_project' updated successfully.");
    auto opening = [](int target) {
        return QStringLiteral("INFO: Updating table 'bv_project' to schema version %1...")
            .arg(target);
    };
    // A step's number is one below the version its message names: step 2 announces 3. Order
    // matters: step 8 copies bv_created and bv_modified, which step 2 adds, and step 10 indexes
    // columns from steps 2 and 8. ADD COLUMN without a default leaves NULL in old rows, hence the
    // UPDATEs; bv_tag and bv_due stay NULL.
    const std::vector<BVUpgradeStep> steps = {
        {2,
         opening(3),
         {"ALTER TABLE bv_project ADD COLUMN bv_created double",
          "ALTER TABLE bv_project ADD COLUMN bv_modified double",
          "ALTER TABLE bv_project ADD COLUMN bv_master_id integer",
          "UPDATE bv_project SET bv_created = 0, bv_modified = 0, bv_master_id = 0"},
         nullptr,
         updated},
        {5,
         opening(6),
         {"ALTER TABLE bv_project ADD COLUMN bv_tag varchar",
          "ALTER TABLE bv_project ADD COLUMN bv_due double"},
         nullptr,
         updated},
        {8,
         opening(9),
         {"ALTER TABLE bv_project ADD COLUMN bv_created_locally double",
          "ALTER TABLE bv_project ADD COLUMN bv_modified_locally double",
          "UPDATE bv_project SET bv_created_locally = bv_created, bv_modified_locally = "
          "bv_modified"},
         nullptr,
         updated},
        {10, opening(11), indexStatements(), nullptr, updated},
        {13, opening(14), indexStatements(), nullptr, updated},
    };
    return BVRunUpgradeSteps(broker, version, steps);
}
