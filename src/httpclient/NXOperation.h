// NXOperation: a unit of work that an NXOperationQueue runs once its dependencies have finished.
// A plain operation runs main() on a worker of the queue; a concurrent one is started and then
// reports by itself when it has finished (stateDidChange()).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class NXOperation : public std::enable_shared_from_this<NXOperation> {
public:
    enum QueuePriority : int {
        VeryLow = -8,
        Low = -4,
        Normal = 0,
        High = 4,
        VeryHigh = 8,
    };
    // Called after the operation's executing, finished or cancelled state changed; on the thread
    // that changed it.
    using StateObserver = std::function<void()>;

    NXOperation();
    virtual ~NXOperation();
    NXOperation(const NXOperation&) = delete;
    NXOperation& operator=(const NXOperation&) = delete;

    // Runs the operation: for a plain one main() on the calling thread unless it was cancelled,
    // then finished. A concurrent operation overrides it and returns at once.
    virtual void start();
    // The work of a plain operation.
    virtual void main() {}
    virtual bool isConcurrent() const { return false; }
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isCancelled() const;
    // Marks the operation cancelled; a pending one then starts at once and finishes.
    virtual void cancel();

    // True when every dependency has finished.
    bool isReady() const;
    // The operation waits for `operation` to finish before it starts. Held until then.
    void addDependency(const std::shared_ptr<NXOperation>& operation);
    void removeDependency(const std::shared_ptr<NXOperation>& operation);
    std::vector<std::shared_ptr<NXOperation>> dependencies() const;

    int queuePriority() const;
    void setQueuePriority(int priority);

    // Blocks the caller until isFinished() answers true.
    void waitUntilFinished();

    // Registers an observer of the state; answers a token for removeStateObserver().
    uint64_t addStateObserver(StateObserver observer);
    void removeStateObserver(uint64_t token);

protected:
    // Subclasses call it after they changed what isExecuting, isFinished or isCancelled answer.
    void stateDidChange();

private:
    mutable std::mutex lock_;
    std::condition_variable stateChanged_;
    std::vector<std::shared_ptr<NXOperation>> dependencies_;
    std::vector<std::pair<uint64_t, StateObserver>> observers_;
    uint64_t nextObserverToken_ = 1;
    uint64_t generation_ = 0;
    int queuePriority_ = Normal;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
};
