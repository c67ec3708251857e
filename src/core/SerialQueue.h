// platform::SerialQueue: a labelled queue that runs its blocks one at a time in FIFO order on the
// shared I/O pool, optionally through a target queue.
#pragma once

#include "core/Queue.h"

#include <chrono>
#include <deque>

namespace platform {

class SerialQueue final : public Queue {
public:
    // `target` (may be null): the queue this one's blocks run through; it is held strongly.
    static std::shared_ptr<SerialQueue> create(const QString& label,
                                               std::shared_ptr<Queue> target = nullptr);
    ~SerialQueue() override;

    void async(Block block) override;
    void asyncFromPool(Block block) override;
    void asyncContinuation(Block block) override;
    // Runs `block` on the caller's thread once the queue reaches it, so a synchronous hop never
    // needs a free pool thread. Called from within a block of this same queue it runs at once.
    void sync(const Block& block) override;
    Queue* targetQueue() const override { return target_.get(); }

    // Waits until no serial queue holds a block that has not run, or `timeout` passed (false).
    // A process calls it before it ends, so that notices still queued (which keep their
    // receivers alive) run rather than being dropped with the pool.
    static bool waitUntilAllIdle(std::chrono::milliseconds timeout);

private:
    struct Waiter;
    struct Item {
        Block block;
        Waiter* waiter = nullptr; // a synchronous caller waiting for its turn
    };

    SerialQueue(const QString& label, std::shared_ptr<Queue> target);
    void schedule();
    void drain();
    void runInline(const Block& block);
    void finishTurn();
    bool isRunningOnThisThread() const;

    std::shared_ptr<Queue> target_;
    std::mutex mutex_;
    std::deque<Item> items_;
    bool running_ = false;
};

} // namespace platform
