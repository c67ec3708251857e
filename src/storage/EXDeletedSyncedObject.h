// EXDeletedSyncedObject: the record a deleted synced object leaves behind so that sync can tell
// peers about the deletion: the object's master id (inherited), its class tag, when it was
// deleted and its local id.
#pragma once

#include "storage/EXSyncedObject.h"
#include "storage/EXSyncedObjectDescriptor.h"

#include <optional>
#include <vector>

class EXDeletedSyncedObjectDescriptor : public EXSyncedObjectDescriptor {
public:
    static constexpr int64_t kTag = 1024;
    EXDeletedSyncedObjectDescriptor();
    std::shared_ptr<EXPersistentObject> createTransient() const override;
};

class EXDeletedSyncedObject : public EXSyncedObject {
public:
    EXDeletedSyncedObject() = default;

    const EXPersistentObjectDescriptor& descriptor() const override;
    static const EXDeletedSyncedObjectDescriptor& deletedSyncedObjectDescriptor();

    std::shared_ptr<EXPersistentObject> createTransientCopy() const override;
    void copyValuesFromObject(const EXPersistentObject& other) override;
    void bindValuesToStatement(EXStatement& statement) const override;
    bool loadValuesFromResultRow(EXStatement& statement) override;

    // Record ids, oldest deletion first; nullopt on failure.
    static std::optional<std::vector<int64_t>> listAllIdsInDeletedOrderWithBroker(
        EXBroker& broker);
    // Master ids of the class `tag` deleted after `after` (an invalid date lists all).
    static std::optional<std::vector<int64_t>> listMasterIdsDeletedForDescriptorTag(
        EXBroker& broker, int64_t tag, const QDateTime& after);
    static bool deleteAllWithBroker(EXBroker& broker);

    int64_t descriptorTag() const { return descriptorTag_; }
    void setDescriptorTag(int64_t tag) { descriptorTag_ = tag; }
    const QDateTime& deleted() const { return deleted_; }
    void setDeleted(const QDateTime& date) { deleted_ = date; }
    int64_t deletedId() const { return deletedId_; }
    void setDeletedId(int64_t oid) { deletedId_ = oid; }

private:
    int64_t descriptorTag_ = 0;
    QDateTime deleted_;
    int64_t deletedId_ = 0;
};
