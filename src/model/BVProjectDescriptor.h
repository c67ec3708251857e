// BVProjectDescriptor: the project table `bv_project` (tag 2) and its upgrade steps from every
// older schema version to 14.
#pragma once

#include "model/BVBrivantaObjectDescriptor.h"

#include <QStringList>

class BVProjectDescriptor : public BVBrivantaObjectDescriptor {
public:
    static constexpr int64_t kTag = 2;

    BVProjectDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
    bool upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const override;

    // The index statements of the version-11 and version-14 steps, in order. The local creation
    // time's index is named "bv_projecty_created_locally_idx": upgraded files carry that name.
    static QStringList indexStatements();
};
