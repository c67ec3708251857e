// EXSyncedObjectDescriptor: the descriptor base of every class that syncs; adds the peer's id and
// the local creation and change times (all indexed) after the base fields.
#pragma once

#include "storage/EXPersistentObjectDescriptor.h"

class EXSyncedObjectDescriptor : public EXPersistentObjectDescriptor {
public:
    EXSyncedObjectDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
    bool isSynced() const override { return true; }
};
