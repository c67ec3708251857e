/*
 * Keeps an operation's state, dependencies and observers behind one mutex. start(), cancel() and
 * removeDependency() make their change under the lock, release it and then call stateDidChange(),
 * which wakes waiters and calls observers. The mutex is not recursive and stateDidChange() takes
 * it, so a caller must not hold it. finished_ is never cleared, so start() runs the work at most
 * once.
 */
#include "httpclient/NXOperation.h"

#include <algorithm>

NXOperation::NXOperation() = default;

NXOperation::~NXOperation() = default;

void NXOperation::start()
{
    {
        std::lock_guard guard(lock_);
        if (finished_ || executing_)
            return;
        // Set under the same lock as the check, so two threads calling start() together cannot
        // both run main().
        executing_ = true;
    }
    stateDidChange();
    // A cancelled operation skips its work but still becomes finished below, which releases
    // dependents and waiters.
    if (!isCancelled())
        main();
    {
        std::lock_guard guard(lock_);
        executing_ = false;
        finished_ = true;
    }
    stateDidChange();
}

bool NXOperation::isExecuting() const
{
    std::lock_guard guard(lock_);
    return executing_;
}

bool NXOperation::isFinished() const
{
    std::lock_guard guard(lock_);
    return finished_;
}

bool NXOperation::isCancelled() const
{
    std::lock_guard guard(lock_);
    return cancelled_;
}

void NXOperation::cancel()
{
    {
        std::lock_guard guard(lock_);
        if (cancelled_)
            return;
        cancelled_ = true;
    }
    stateDidChange();
}

bool NXOperation::isReady() const
{
    // Goes through a copy, so no lock of this operation is held while a dependency takes its own.
    for (const std::shared_ptr<NXOperation>& dependency : dependencies()) {
        if (!dependency->isFinished())
            return false;
    }
    return true;
}

void NXOperation::addDependency(const std::shared_ptr<NXOperation>& operation)
{
    // An operation waiting for itself would never be ready.
    if (!operation || operation.get() == this)
        return;
    std::lock_guard guard(lock_);
    if (std::find(dependencies_.begin(), dependencies_.end(), operation) == dependencies_.end())
        dependencies_.push_back(operation);
}

void NXOperation::removeDependency(const std::shared_ptr<NXOperation>& operation)
{
    {
        std::lock_guard guard(lock_);
        std::erase(dependencies_, operation);
    }
    // Losing a dependency can make the operation ready, so observers are told.
    stateDidChange();
}

std::vector<std::shared_ptr<NXOperation>> NXOperation::dependencies() const
{
    std::lock_guard guard(lock_);
    return dependencies_;
}

int NXOperation::queuePriority() const
{
    std::lock_guard guard(lock_);
    return queuePriority_;
}

void NXOperation::setQueuePriority(int priority)
{
    std::lock_guard guard(lock_);
    queuePriority_ = priority;
}

void NXOperation::waitUntilFinished()
{
    // isFinished() may be overridden with a lock of its own, so it is read outside lock_; the
    // generation count makes sure no change between the read and the wait is missed.
    for (;;) {
        std::unique_lock guard(lock_);
        const uint64_t seen = generation_;
        guard.unlock();
        if (isFinished())
            return;
        guard.lock();
        // If 5 was seen and the operation finishes before this line, the count is already 6 and
        // the wait returns at once.
        stateChanged_.wait(guard, [&] { return generation_ != seen; });
    }
}

uint64_t NXOperation::addStateObserver(StateObserver observer)
{
    std::lock_guard guard(lock_);
    const uint64_t token = nextObserverToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void NXOperation::removeStateObserver(uint64_t token)
{
    std::lock_guard guard(lock_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void NXOperation::stateDidChange()
{
    std::vector<StateObserver> observers;
    {
        std::lock_guard guard(lock_);
        ++generation_;
        for (const auto& entry : observers_)
            observers.push_back(entry.second);
    }
    stateChanged_.notify_all();
    // Called from the copy without the lock, so an observer may add or remove observers. One
    // removed after the copy was made can still be called once more.
    for (const StateObserver& observer : observers)
        observer();
}
