// EXPersistenceManagerDelegate: how the persistence engine asks the application to start a sync
// run, and tells it which objects a sync inserted, updated or deleted.
#pragma once

#include <memory>

class EXSyncedObject;

class EXPersistenceManagerDelegate {
public:
    virtual ~EXPersistenceManagerDelegate() = default;

    // Start a sync run now. On the main thread from the deferred scheduler, or on the caller's
    // thread from an immediate request.
    virtual void persistenceDidInitiateSyncing() = 0;
    // After each commit of the syncing broker, on the main thread, with copies of the objects:
    // deletions first, then updates, then insertions.
    virtual void syncingBrokerDidDeleteObject(const std::shared_ptr<EXSyncedObject>&) {}
    virtual void syncingBrokerDidUpdateObject(const std::shared_ptr<EXSyncedObject>&) {}
    virtual void syncingBrokerDidInsertObject(const std::shared_ptr<EXSyncedObject>&) {}
};
