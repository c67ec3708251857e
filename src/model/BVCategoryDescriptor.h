// BVCategoryDescriptor: the category table `bv_category` (tag 1) and its upgrade steps from every
// older schema version to 14.
#pragma once

#include "model/BVBrivantaObjectDescriptor.h"

#include <QStringList>

class BVCategoryDescriptor : public BVBrivantaObjectDescriptor {
public:
    static constexpr int64_t kTag = 1;

    BVCategoryDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
    bool upgradeSchemaPartFromVersion(EXBroker& broker, int64_t version) const override;

    // The index statements of the version-11 and version-14 steps, in order.
    static QStringList indexStatements();
};
