/*
 * Describes the category table to the persistence layer and brings older databases up to date. The
 * constructor adds three fields to those of the base descriptor, in the order that BVCategory
 * follows when it reads and binds by position. The upgrade method only builds a list of steps and
 * leaves running them to BVRunUpgradeSteps.
 */
#include "model/BVCategoryDescriptor.h"

#include "model/BVCategory.h"
#include "model/BVUpgradeStep.h"

BVCategoryDescriptor::BVCategoryDescriptor()
{
    setName(QStringLiteral("category"));
    setTag(kTag);
    addFieldWithName(QStringLiteral("type"), EXFieldTypeInteger);
    addFieldWithName(QStringLiteral("name"), EXFieldTypeString, true);
    addFieldWithName(QStringLiteral("indicator"), EXFieldTypeInteger);
}

std::shared_ptr<EXPersistentObject> BVCategoryDescriptor::createTransient() const
{
    return std::make_shared<BVCategory>();
}

QStringList BVCategoryDescriptor::indexStatements()
{
    QStringList statements;
    // The single arg() call fills both places of %1, so "name" gives index bv_category_name_idx on
    // column bv_name. IF NOT EXISTS lets the same list run in two upgrade steps without failing on
    // an index that is already there.
    for (const char* column :
         {"master_id", "created_locally", "modified_locally", "name", "sequence"})
        statements.append(
            QStringLiteral("CREATE INDEX IF NOT EXISTS bv_category_%1_idx ON bv_category (bv_%1)")
                .arg(QLatin1String(column)));
    return statements;
}

bool BVCategoryDescriptor::upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const
{
    const QString updated = QStringLiteral("INFO: Table 'bv_category' updated successfully.");
    auto opening = [](int target) {
        return QStringLiteral("INFO: Updating table 'bv_category' to schema version %1...")
            .arg(target);
    };
    // Each step starts with the version it upgrades from and logs the next one, 2 leading to 3.
    // Order matters: step 8 copies the dates added by step 2, and the indexes of step 10 cover
    // columns from both. The UPDATE statements are needed because an added column is NULL in
    // existing rows.
    const std::vector<BVUpgradeStep> steps = {
        {2,
         opening(3),
         {"ALTER TABLE bv_category ADD COLUMN bv_created double",
          "ALTER TABLE bv_category ADD COLUMN bv_modified double",
          "ALTER TABLE bv_category ADD COLUMN bv_master_id integer",
          "UPDATE bv_category SET bv_created = 0, bv_modified = 0, bv_master_id = 0"},
         nullptr,
         updated},
        {8,
         opening(9),
         {"ALTER TABLE bv_category ADD COLUMN bv_created_locally double",
          "ALTER TABLE bv_category ADD COLUMN bv_modified_locally double",
          "UPDATE bv_category SET bv_created_locally = bv_created, bv_modified_locally = "
          "bv_modified"},
         nullptr,
         updated},
        {10, opening(11), indexStatements(), nullptr, updated},
        {13, opening(14), indexStatements(), nullptr, updated},
    };
    return BVRunUpgradeSteps(broker, version, steps);
}
