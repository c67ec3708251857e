/*
 * Adds the three sync columns to a stored object. The descriptor declares them, and binding and
 * loading follow the same order: master id, created, modified. Each override lets the base handle
 * its own values first.
 */
#include "storage/EXSyncedObject.h"

#include "storage/EXStatement.h"
#include "storage/EXSyncedObjectDescriptor.h"

EXSyncedObjectDescriptor::EXSyncedObjectDescriptor()
{
    setName(QStringLiteral("synced_object"));
    addFieldWithName(QStringLiteral("master_id"), EXFieldTypeInteger, true);
    addFieldWithName(QStringLiteral("created_locally"), EXFieldTypeTimestamp, true);
    addFieldWithName(QStringLiteral("modified_locally"), EXFieldTypeTimestamp, true);
}

std::shared_ptr<EXPersistentObject> EXSyncedObjectDescriptor::createTransient() const
{
    return std::make_shared<EXSyncedObject>();
}

const EXPersistentObjectDescriptor& EXSyncedObject::descriptor() const
{
    return syncedObjectDescriptor();
}

const EXSyncedObjectDescriptor& EXSyncedObject::syncedObjectDescriptor()
{
    static const EXSyncedObjectDescriptor descriptor;
    return descriptor;
}

std::shared_ptr<EXPersistentObject> EXSyncedObject::createTransientCopy() const
{
    // Blank, without this object's values; copyValuesFromObject() transfers them.
    return std::make_shared<EXSyncedObject>();
}

void EXSyncedObject::copyValuesFromObject(const EXPersistentObject& other)
{
    EXPersistentObject::copyValuesFromObject(other);
    // When the other object does not sync, these three fields stay as they are.
    if (const auto* synced = other.asSyncedObject()) {
        masterId_ = synced->masterId_;
        createdLocally_ = synced->createdLocally_;
        modifiedLocally_ = synced->modifiedLocally_;
    }
}

void EXSyncedObject::bindValuesToStatement(EXStatement& statement) const
{
    EXPersistentObject::bindValuesToStatement(statement);
    // Positions follow from the order of calls, so a swap here needs the same swap in
    // loadValuesFromResultRow().
    statement.bindInteger(masterId_);
    statement.bindTimestamp(createdLocally_);
    statement.bindTimestamp(modifiedLocally_);
}

bool EXSyncedObject::loadValuesFromResultRow(EXStatement& statement)
{
    const bool loaded = EXPersistentObject::loadValuesFromResultRow(statement);
    // Read whatever the base answered, so that a subclass reading after this starts at its own
    // first column.
    masterId_ = statement.readInteger();
    createdLocally_ = statement.readTimestamp();
    modifiedLocally_ = statement.readTimestamp();
    return loaded;
}

// Does nothing, so a subclass that does not override it ignores received values.
void EXSyncedObject::copySyncedValuesFromObject(const EXSyncedObject&) {}

void EXSyncedObject::mergeValuesWithObject(const EXSyncedObject&) {}
