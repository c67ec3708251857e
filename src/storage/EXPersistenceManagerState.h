// The process-wide state of EXPersistenceManager, shared by its source files only.
#pragma once

#include "storage/EXBroker.h"
#include "storage/EXLRUCache.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class EXPersistentObject;
class EXPersistentObjectDescriptor;

namespace EXPersistenceManagerState {

struct Schema {
    std::mutex mutex; // guards prefix and schema broker, which other threads read
    QString prefix = QStringLiteral("et_");
    std::shared_ptr<EXBroker> schemaBroker;
    bool fullTextIndexing = false;
    std::vector<const EXPersistentObjectDescriptor*> descriptors;
    QHash<QString, const EXPersistentObjectDescriptor*> descriptorsByName;
};

struct Transactions {
    std::mutex mutex;
    std::condition_variable condition;
    int open = 0;                  // 0 or 1
    const EXBroker* owner = nullptr; // the broker whose SQL transaction is open
    int waiting = 0;               // begins blocked until the open transaction ends
};

struct Cache {
    std::mutex mutex;
    std::shared_ptr<EXLRUCache> cache; // null when the size is 0
    int64_t size = 0;
};

Schema& schema();
Transactions& transactions();
Cache& cache();
// The object cache or null; callers keep the reference for the whole operation.
std::shared_ptr<EXLRUCache> currentCache();
// Drops the object's cached copy, if any, before it is written.
void forgetCachedObject(const EXPersistentObject& object);
// Puts delegate, switches, scheduler and recorded changes back to their first state, and makes
// main-thread work queued before the call do nothing (tests that open database after database).
void resetSync();

} // namespace EXPersistenceManagerState
