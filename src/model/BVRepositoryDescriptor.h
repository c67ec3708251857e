// BVRepositoryDescriptor: the table `bv_repository` (tag 0) of the single repository row, and the
// upgrade steps not tied to one entity table: the repository's own, the creation and later
// changes of the sync bookkeeping tables, and the whole-schema rebuild of version 7.
#pragma once

#include "storage/EXPersistentObjectDescriptor.h"

#include <QStringList>

class BVRepositoryDescriptor : public EXPersistentObjectDescriptor {
public:
    BVRepositoryDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
    // Runs on the schema broker (the sync tables and the rebuild go through the engine's schema
    // operations). Every step is safe on tables already at or beyond it, so an upgrade from any
    // older version, or one repeated after an interruption, ends at version 14 with every row.
    bool upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const override;

    // The index statements of the deletion records' version-11 and version-14 steps, in order.
    static QStringList deletedSyncedObjectIndexStatements();
};
