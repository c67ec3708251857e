/*
 * Keeps operations in a list guarded by one mutex and starts them as they become ready. Accepting
 * an operation, changing the limit or the suspension, and a state change reported by a held
 * operation or an observed dependency lead to schedule(). That method reads the states, takes out
 * what has finished and marks what to start under the lock, then calls the operations after
 * releasing it. The list keeps the order of adding, which schedule() relies on to settle equal
 * priorities.
 */
#include "httpclient/NXOperationQueue.h"

#include <QThreadPool>

#include <algorithm>

std::shared_ptr<NXOperationQueue> NXOperationQueue::create()
{
    // The constructor is private, so std::make_shared could not reach it. The queue must be owned
    // by a shared_ptr, because addOperation() hands out weak_from_this().
    return std::shared_ptr<NXOperationQueue>(new NXOperationQueue);
}

NXOperationQueue::NXOperationQueue() = default;

NXOperationQueue::~NXOperationQueue()
{
    // Observers are removed from a local list, without the lock held. The last owner is gone by
    // now, so an observer still firing cannot lock its weak pointer and does nothing.
    std::vector<Entry> entries;
    {
        std::lock_guard guard(lock_);
        entries.swap(entries_);
    }
    for (Entry& entry : entries) {
        for (auto& [operation, token] : entry.observers)
            operation->removeStateObserver(token);
    }
}

void NXOperationQueue::addOperation(const std::shared_ptr<NXOperation>& operation)
{
    if (!operation || operation->isFinished())
        return;
    {
        std::lock_guard guard(lock_);
        // Adding a held operation again would give it two entries, and so two starts.
        for (const Entry& entry : entries_) {
            if (entry.operation == operation)
                return;
        }
        Entry entry;
        entry.operation = operation;
        entry.order = nextOrder_++;
        // The operation stores this callback while the queue holds the operation. A shared pointer
        // here would close a cycle and keep both alive.
        std::weak_ptr<NXOperationQueue> weakQueue = weak_from_this();
        auto reschedule = [weakQueue] {
            if (std::shared_ptr<NXOperationQueue> queue = weakQueue.lock())
                queue->schedule();
        };
        entry.observers.emplace_back(operation, operation->addStateObserver(reschedule));
        // The dependencies are observed as they stand at this moment; the entry keeps them alive
        // until its observers are removed.
        for (const std::shared_ptr<NXOperation>& dependency : operation->dependencies())
            entry.observers.emplace_back(dependency, dependency->addStateObserver(reschedule));
        entries_.push_back(std::move(entry));
    }
    // schedule() locks the same non-recursive mutex, so the scope above must have ended.
    schedule();
}

std::vector<std::shared_ptr<NXOperation>> NXOperationQueue::operations() const
{
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<NXOperation>> result;
    for (const Entry& entry : entries_)
        result.push_back(entry.operation);
    return result;
}

size_t NXOperationQueue::operationCount() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

int NXOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(lock_);
    return maxConcurrent_;
}

void NXOperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard guard(lock_);
        maxConcurrent_ = count;
    }
    schedule();
}

bool NXOperationQueue::isSuspended() const
{
    std::lock_guard guard(lock_);
    return suspended_;
}

void NXOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard guard(lock_);
        suspended_ = suspended;
    }
    schedule();
}

void NXOperationQueue::cancelAllOperations()
{
    // operations() returns a copy, so cancel() runs without the lock and its observers may enter
    // schedule().
    for (const std::shared_ptr<NXOperation>& operation : operations())
        operation->cancel();
}

void NXOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock guard(lock_);
    // Returns at once for an empty queue. With unstarted entries in a suspended queue, it waits
    // until another thread resumes it.
    emptied_.wait(guard, [this] { return entries_.empty(); });
}

void NXOperationQueue::schedule()
{
    // The operations' states are read without the queue's lock: an operation may take a lock of
    // its own there, and it may call back into the queue (through its observers) while holding it.
    struct State {
        bool finished;
        bool ready;
        int priority;
    };
    std::vector<std::pair<NXOperation*, State>> states;
    for (const std::shared_ptr<NXOperation>& operation : operations()) {
        const bool finished = operation->isFinished();
        const bool ready = !finished && (operation->isCancelled() || operation->isReady());
        states.push_back({operation.get(), {finished, ready, operation->queuePriority()}});
    }
    const auto stateOf = [&states](const Entry& entry) -> const State* {
        for (const auto& [operation, state] : states) {
            if (operation == entry.operation.get())
                return &state;
        }
        return nullptr; // added meanwhile: its own addition schedules it
    };

    std::vector<std::shared_ptr<NXOperation>> toStart;
    std::vector<Entry> finished;
    {
        std::lock_guard guard(lock_);
        // Finished operations leave the queue (and free their place).
        for (auto it = entries_.begin(); it != entries_.end();) {
            const State* state = stateOf(*it);
            if (state && state->finished) {
                // Moving the entry out keeps its operation and observers alive until the lock is
                // released.
                finished.push_back(std::move(*it));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        if (!suspended_) {
            // Finished entries are already gone, so this counts occupied places. With a limit of
            // 2, two started and one of them finished, running is 1 and one more may start.
            int running = int(std::count_if(entries_.begin(), entries_.end(),
                                            [](const Entry& entry) { return entry.started; }));
            for (;;) {
                // A negative limit means no cap; zero starts nothing.
                if (maxConcurrent_ >= 0 && running >= maxConcurrent_)
                    break;
                // The ready entry of highest priority, the earliest among equals. A cancelled
                // operation is ready at once, so that it can finish.
                Entry* next = nullptr;
                int nextPriority = 0;
                for (Entry& entry : entries_) {
                    const State* state = stateOf(entry);
                    if (entry.started || !state || !state->ready)
                        continue;
                    // The strict comparison keeps the earliest among equals: priorities 0, 4, 4
                    // start as second, third, first. Testing next first lets a negative priority
                    // be chosen too.
                    if (!next || state->priority > nextPriority) {
                        next = &entry;
                        nextPriority = state->priority;
                    }
                }
                if (!next)
                    break;
                // Set under the lock, so a schedule() running on another thread cannot pick the
                // same entry.
                next->started = true;
                toStart.push_back(next->operation);
                ++running;
            }
        }
        if (entries_.empty())
            emptied_.notify_all();
    }
    for (Entry& entry : finished) {
        for (auto& [operation, token] : entry.observers)
            operation->removeStateObserver(token);
    }
    for (const std::shared_ptr<NXOperation>& operation : toStart) {
        // A concurrent operation is started on the calling thread, where its state change may
        // re-enter schedule(). The pool's lambda holds its own shared pointer, so the operation
        // outlives a dropped queue.
        if (operation->isConcurrent())
            operation->start();
        else
            QThreadPool::globalInstance()->start([operation] { operation->start(); });
    }
}
