// platform::SerialQueue: a labelled queue that runs its blocks one at a time in FIFO order on the
// shared I/O pool, optionally through a target queue.
#pragma once

#include "core/Queue.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace platform {

class SerialQueue final : public Queue {
public:
    // `target` (may be null): the queue this one's blocks run through; it is held strongly.
    static std::shared_ptr<SerialQueue> create(const QString& label,
                                               std::shared_ptr<Queue> target = nullptr);
    // Through create only (the key is private): the queue and its count share one allocation.
    struct Key {
    private:
        friend class SerialQueue;
        Key() = default;
    };
    SerialQueue(Key, const QString& label, std::shared_ptr<Queue> target);
    ~SerialQueue() override;

    void async(Block block) override;
    void asyncFromPool(Block block) override;
    void asyncContinuation(Block block) override;
    void asyncOrRunIdle(Block block) override;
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
        Item() = default;
        // Spelled out so that compilers without parenthesised aggregate building (clang before
        // 16, which builds the fuzz targets) can place an item in the list.
        Item(Block&& b, Waiter* w)
            : block(std::move(b))
            , waiter(w)
        {
        }
        Block block;
        Waiter* waiter = nullptr; // a synchronous caller waiting for its turn
    };
    // First in, first out over a vector that holds no storage while the queue is idle (an idle
    // queue per socket is the common case).
    class Items {
    public:
        bool empty() const { return head_ == items_.size(); }
        size_t size() const { return items_.size() - head_; }
        // Built in place: a block moves once on its way into the list.
        void push_back(Block&& block, Waiter* waiter);
        Item& front() { return items_[head_]; }
        void pop_front();
        // Puts back, first in line, a block that was to run before everything listed.
        void push_front(Block&& block);
        template<class Visit>
        void forEach(Visit visit) const
        {
            for (size_t i = head_; i < items_.size(); ++i)
                visit(items_[i]);
        }

    private:
        std::vector<Item> items_;
        size_t head_ = 0;
        // Storage a queue gave back when it emptied, kept for the next queue this thread fills:
        // a hop to an idle queue then allocates nothing, and idle queues still hold none.
        static thread_local std::vector<Item> spare_;
    };

    // The drain of a queue running on this thread, and the one block handed to that same queue
    // from within it while nothing was listed (the common reply to a running block).
    struct DrainFrame;
    static thread_local DrainFrame* runningDrain_;
    // Keeps `block` in this thread's running drain of this queue, to run next, when nothing is
    // listed: no lock and no list for a block the queue hands itself (true).
    bool holdInOwnDrain(Block& block);
    // Lists the held block of `frame` first, when its turn ends before it ran.
    void listHeldFirst(DrainFrame& frame);
    // Queues the block; true when the queue was idle and the caller must now start its drain.
    bool enqueue(Block&& block);
    // With the lock held: counts an item just listed and takes the queue if it was idle (true).
    bool countListedAndTake();
    // With the lock held: takes the front item off the list.
    Item takeFront();
    // The owner gives the queue up when nothing is listed (true); otherwise it keeps it.
    bool releaseIfEmpty();
    void schedule();
    // Runs `first` (when given: a block that found the queue idle and was never queued), then
    // the queued blocks.
    void drain(Block* first = nullptr);
    // A drain from a pool thread's own handler, followed by the drains it asked to continue.
    void drainWithContinuations(Block* first = nullptr);
    // Runs now the drain of this queue that this thread's handler was asked to continue with and
    // has not begun (the queue stays taken until it runs, so a wait for it would never end).
    void runOwnPendingContinuation();
    void runInline(const Block& block);
    void finishTurn();
    bool isRunningOnThisThread() const;

    // Takes an idle queue for the caller without its lock: true when it was idle.
    bool takeIfIdle();

    std::shared_ptr<Queue> target_;
    std::mutex mutex_; // guards items_
    Items items_;
    // kOwned while someone owns the queue (runs its blocks, or is about to), plus kListed for
    // each listed item. Items are listed only while the queue is owned, so a zero state is an
    // idle queue. Listing counts in the same step that takes an idle queue over, so the owner
    // gives it up without the lock exactly when the count is zero: a block listed at that moment
    // finds the queue idle and its caller starts the drain.
    static constexpr uint64_t kOwned = 1;
    static constexpr uint64_t kListed = 2;
    std::atomic<uint64_t> state_{0};
};

} // namespace platform
