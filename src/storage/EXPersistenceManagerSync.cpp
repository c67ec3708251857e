// EXPersistenceManager: deletion records, the syncing broker with the replay of the user's
// changes, and automatic sync scheduling.
#include "storage/EXPersistenceManager.h"

#include "platform/Log.h"
#include "storage/EXDeletedSyncedObject.h"
#include "storage/EXPersistentObjectDescriptor.h"

bool EXPersistenceManager::isDeletionRecord(const EXPersistentObject& object)
{
    return dynamic_cast<const EXDeletedSyncedObject*>(&object) != nullptr;
}

bool EXPersistenceManager::persistDeletedForSyncedObject(EXBroker& broker,
                                                         const EXPersistentObject& object)
{
    const auto* synced = object.asSyncedObject();
    if (!synced || synced->masterId() == 0 || object.descriptor().tag() == 0)
        return true;
    EXDeletedSyncedObject record;
    record.setMasterId(synced->masterId());
    record.setDescriptorTag(object.descriptor().tag());
    record.setDeleted(QDateTime::currentDateTimeUtc());
    record.setDeletedId(object.oid());
    return rawPersistObject(broker, record) > 0;
}

bool EXPersistenceManager::persistObject(EXBroker& broker, EXPersistentObject& object)
{
    return rawPersistObject(broker, object) > 0;
}

bool EXPersistenceManager::saveObject(EXBroker& broker, EXPersistentObject& object)
{
    return rawSaveObject(broker, object);
}

bool EXPersistenceManager::deleteObject(EXBroker& broker, EXPersistentObject& object,
                                        bool supportSyncing)
{
    return rawDeleteObject(broker, object, supportSyncing);
}

void EXPersistenceManager::didCommitTransactionForBroker(EXBroker&) {}

void EXPersistenceManager::brokerDidClose(EXBroker&) {}
