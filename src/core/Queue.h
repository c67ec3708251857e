// platform::Queue: where the network code runs its blocks (serial queues, the global queue, the
// main queue), with labels and per-queue values that code can look up on the running queue.
#pragma once

#include "core/Block.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace asio {
class io_context;
}

namespace platform {

class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    const QString& label() const { return label_; }

    // Runs `block` later on the queue; never inside this call.
    virtual void async(Block block) = 0;
    // The same as async, for callers that run on a thread of the I/O pool and return at once (an
    // event's completion): an idle serial queue runs `block` right on that thread, saving a hop.
    virtual void asyncFromPool(Block block) { async(std::move(block)); }
    // The same as async, for a caller on a pool thread whose remaining work in its current block
    // never waits for this queue: the queue then runs after that block on the same thread, with no
    // wake-up of another. A sync on this queue later in the same block runs the handed block
    // first; a wait for it through another thread's work would still wait for ever.
    virtual void asyncContinuation(Block block) { async(std::move(block)); }
    // The same as async, except that an idle serial queue (nothing running or waiting on it,
    // and the caller not within one of its blocks) runs `block` at once on the caller's thread,
    // as that queue, sparing the hop; the order of its blocks stays the order of the calls.
    virtual void asyncOrRunIdle(Block block) { async(std::move(block)); }
    // Runs `block` on the queue and returns when it has run. A serial queue runs it on the
    // caller's thread once every block queued before it has run.
    virtual void sync(const Block& block) = 0;
    // True for queues that run several blocks at once.
    virtual bool isConcurrent() const { return false; }

    // A value stored under `key` on this queue (null removes it). Thread-safe.
    void setSpecific(const void* key, void* value);
    void* specific(const void* key) const;
    // The value under `key` of the running queue, or of the queue it targets, and so on; null when
    // no running queue holds one.
    static void* currentSpecific(const void* key);
    // The queue whose block runs on this thread; null on a thread outside every queue.
    static Queue* current();
    // The running queue's label; a null string outside every queue.
    static QString currentLabel();

    // The queue this one's blocks run through (serial queues only); null when none.
    virtual Queue* targetQueue() const { return nullptr; }

protected:
    explicit Queue(QString label);

    // Marks this queue as the running one on this thread for the scope's lifetime. (Inline: every
    // hop of a request passes through one or two.)
    class CurrentScope {
    public:
        explicit CurrentScope(Queue* queue)
            : previous_(running_)
        {
            running_ = queue;
        }
        ~CurrentScope() { running_ = previous_; }
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        Queue* previous_;
    };

private:
    // The queue whose block runs on this thread (constant-initialised: read without a wrapper call).
    static constinit thread_local Queue* running_;

    QString label_;
    // Guards the values: held for a few loads and stores only, so a flag does (a mutex would
    // add 40 bytes to every queue, one per open connection).
    class SpecificLock {
    public:
        void lock();
        void unlock() { flag_.clear(std::memory_order_release); }

    private:
        std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
    };
    mutable SpecificLock specificLock_;
    // A queue holds one value or two, if any: the first in place, the rest in a short list.
    std::pair<const void*, void*> firstSpecific_{nullptr, nullptr};
    std::vector<std::pair<const void*, void*>> moreSpecifics_;
};

// The process-wide I/O context that runs serial queues and timers; its pool of
// threads (hardware threads, at least 2) starts on first use and lives for the process.
asio::io_context& ioContext();
// The context that waits for descriptors' readiness (made together with the pool): a descriptor
// registered there has each event's handler run on the thread that received the event.
asio::io_context& reactorContext();

// Spans the handler of a readiness event on the reactor: a handler that holds its thread for
// long has the waiting taken over by another thread meanwhile.
class ReactorTurn {
public:
    ReactorTurn();
    ~ReactorTurn();
    ReactorTurn(const ReactorTurn&) = delete;
    ReactorTurn& operator=(const ReactorTurn&) = delete;
};

} // namespace platform
