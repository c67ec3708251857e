// NXOperationQueue: runs NXOperations once their dependencies have finished, at most a given
// number at a time, higher queue priorities first and otherwise in the order they were added;
// can be suspended and can cancel all it holds. Plain operations run on the global thread pool.
#pragma once

#include "httpclient/NXOperation.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class NXOperationQueue : public std::enable_shared_from_this<NXOperationQueue> {
public:
    // No limit on the number of operations running at once.
    static constexpr int DefaultMaxConcurrentOperationCount = -1;

    static std::shared_ptr<NXOperationQueue> create();
    // Operations already started run on; those not started are dropped.
    ~NXOperationQueue();
    NXOperationQueue(const NXOperationQueue&) = delete;
    NXOperationQueue& operator=(const NXOperationQueue&) = delete;

    // Holds the operation until it has finished. An operation already finished or already in a
    // queue is ignored.
    void addOperation(const std::shared_ptr<NXOperation>& operation);
    // The operations not yet finished, in the order they were added.
    std::vector<std::shared_ptr<NXOperation>> operations() const;
    size_t operationCount() const;

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    // A suspended queue starts nothing new; running operations go on.
    bool isSuspended() const;
    void setSuspended(bool suspended);
    // Cancels every operation the queue holds.
    void cancelAllOperations();
    // Blocks the caller until the queue holds no operation.
    void waitUntilAllOperationsAreFinished();

private:
    struct Entry {
        std::shared_ptr<NXOperation> operation;
        uint64_t order = 0;
        bool started = false;
        // Observers on the operation and on each of its dependencies, removed with the entry.
        std::vector<std::pair<std::shared_ptr<NXOperation>, uint64_t>> observers;
    };

    NXOperationQueue();
    // Drops finished operations and starts ready ones while there is room.
    void schedule();

    mutable std::mutex lock_;
    std::condition_variable emptied_;
    std::vector<Entry> entries_;
    uint64_t nextOrder_ = 0;
    int maxConcurrent_ = DefaultMaxConcurrentOperationCount;
    bool suspended_ = false;
};
