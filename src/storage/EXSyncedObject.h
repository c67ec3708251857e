// EXSyncedObject: a stored object that syncs: the master id (its id on the peer, 0 when never
// synced) and when this computer created and last changed it.
#pragma once

#include "storage/EXPersistentObject.h"

class EXSyncedObjectDescriptor;

class EXSyncedObject : public EXPersistentObject {
public:
    EXSyncedObject() = default;

    const EXPersistentObjectDescriptor& descriptor() const override;
    static const EXSyncedObjectDescriptor& syncedObjectDescriptor();

    std::shared_ptr<EXPersistentObject> createTransientCopy() const override;
    void copyValuesFromObject(const EXPersistentObject& other) override;
    void bindValuesToStatement(EXStatement& statement) const override;
    bool loadValuesFromResultRow(EXStatement& statement) override;
    EXSyncedObject* asSyncedObject() override { return this; }

    // Applies a received object's synced values to this one; empty in the base.
    virtual void copySyncedValuesFromObject(const EXSyncedObject& other);
    // Merges a peer's edit of the same object; empty in the base.
    virtual void mergeValuesWithObject(const EXSyncedObject& other);
    // True makes the object's changes schedule an automatic sync.
    virtual bool supportsAutoSyncing() const { return false; }

    int64_t masterId() const { return masterId_; }
    void setMasterId(int64_t masterId) { masterId_ = masterId; }
    const QDateTime& createdLocally() const { return createdLocally_; }
    void setCreatedLocally(const QDateTime& date) { createdLocally_ = date; }
    const QDateTime& modifiedLocally() const { return modifiedLocally_; }
    void setModifiedLocally(const QDateTime& date) { modifiedLocally_ = date; }

protected:
    EXSyncedObject(const EXSyncedObject&) = default;
    EXSyncedObject& operator=(const EXSyncedObject&) = default;

private:
    int64_t masterId_ = 0;
    QDateTime createdLocally_;
    QDateTime modifiedLocally_;
};
