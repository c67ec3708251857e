// A serial queue is a list of blocks and an owner flag kept in one word with the list's length:
// whoever sets the flag owns the queue until it finds the list empty. A pool thread drains it;
// a synchronous caller takes ownership in its turn and runs its block itself, so no pool thread
// ever waits for another queue.
#include "core/SerialQueue.h"

#include "core/SpareBlocks.h"

#include <asio/io_context.hpp>
#include <asio/defer.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <utility>

namespace platform {
namespace {

// Blocks run per pool turn before the queue yields its thread to other queues.
constexpr int kBlocksPerTurn = 64;

// Blocks queued on any serial queue and not yet run (or dropped with their queue).
std::atomic<long> pendingBlocks{0};

// Set when a block on this pool thread deferred a drain, which asio keeps in the thread's own list
// until the running handler returns: the drain that ran the block then ends its turn, so no later
// block of the turn can wait for the deferred queue while it sits behind that wait.
thread_local bool deferredDrainPending = false;

// Blocks run at once on their caller's thread (asyncOrRunIdle) around this thread's code: a queue
// asked for a continuation from within one is scheduled instead of deferred, since the caller's
// own block goes on afterwards and may wait for it.
thread_local int idleRunsOnThisThread = 0;

// Queues whose drains continue this pool thread's work once the outermost drain it runs now has
// returned (asyncContinuation). Kept here rather than in asio's private list of the thread, which
// asio may put behind its own reactor turn and hand to another thread.
struct Continuations {
    struct Entry {
        std::shared_ptr<SerialQueue> queue;
        Block first; // a block that found the queue idle, run before what the queue lists
    };
    // The first entries run where they are, while later ones are added: a block handed on is
    // not moved out first (a read's notice per request). Entries past them wait in a list that
    // may move as it grows, so those are moved out before they run.
    static constexpr size_t kInPlace = 4;

    void add(std::shared_ptr<SerialQueue> queue, Block&& block)
    {
        Entry& entry = count < kInPlace ? inPlace[count] : more.emplace_back();
        entry.queue = std::move(queue);
        entry.first = std::move(block);
        ++count;
    }
    Entry& at(size_t index) { return index < kInPlace ? inPlace[index] : more[index - kInPlace]; }
    void clear()
    {
        count = 0;
        more.clear();
    }

    Entry inPlace[kInPlace];
    std::vector<Entry> more;
    size_t count = 0;
};
thread_local Continuations* continuations = nullptr;
// The list's storage, kept across this thread's drains (a continuation per request would
// otherwise allocate it each time).
thread_local Continuations continuationStorage;

} // namespace

struct SerialQueue::Waiter {
    std::mutex mutex;
    std::condition_variable condition;
    bool granted = false;

    void grant()
    {
        std::lock_guard<std::mutex> lock(mutex);
        granted = true;
        condition.notify_one();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return granted; });
    }
};

std::shared_ptr<SerialQueue> SerialQueue::create(const QString& label,
                                                 std::shared_ptr<Queue> target)
{
    return std::allocate_shared<SerialQueue>(SpareBlockAllocator<SerialQueue>(), Key(), label,
                                             std::move(target));
}

SerialQueue::SerialQueue(Key, const QString& label, std::shared_ptr<Queue> target)
    : Queue(label)
    , target_(std::move(target))
{
}

thread_local std::vector<SerialQueue::Item> SerialQueue::Items::spare_;

struct SerialQueue::DrainFrame {
    explicit DrainFrame(SerialQueue* drained)
        : queue(drained)
        , outer(runningDrain_)
    {
        runningDrain_ = this;
    }
    ~DrainFrame() { runningDrain_ = outer; }
    DrainFrame(const DrainFrame&) = delete;
    DrainFrame& operator=(const DrainFrame&) = delete;

    // The held block, counted as listed in the queue's state while `holding`. It runs in its
    // slot (no move out); a block held while it runs goes to the other slot.
    Block& held() { return heldSlots[slot]; }

    SerialQueue* const queue;
    DrainFrame* const outer;
    Block heldSlots[2];
    unsigned slot = 0;
    bool holding = false;
};

thread_local SerialQueue::DrainFrame* SerialQueue::runningDrain_ = nullptr;

void SerialQueue::Items::push_back(Block&& block, Waiter* waiter)
{
    if (items_.capacity() == 0 && spare_.capacity() != 0)
        items_.swap(spare_);
    items_.emplace_back(std::move(block), waiter);
}

void SerialQueue::Items::push_front(Block&& block)
{
    if (head_ > 0) {
        // The slot before the front is an emptied, taken item.
        items_[--head_] = Item(std::move(block), nullptr);
        return;
    }
    if (items_.capacity() == 0 && spare_.capacity() != 0)
        items_.swap(spare_);
    items_.emplace(items_.begin(), std::move(block), nullptr);
}

void SerialQueue::Items::pop_front()
{
    // Storage this small goes to the thread's spare; larger storage is freed.
    constexpr size_t kSpareItems = 16;
    // Emptied in place (taken items are moved from already): no whole empty item is made.
    Item& taken = items_[head_];
    taken.block = nullptr;
    taken.waiter = nullptr;
    if (++head_ == items_.size()) {
        // An idle queue keeps no storage (most sockets' queues are idle most of the time).
        items_.clear();
        if (spare_.capacity() == 0 && items_.capacity() <= kSpareItems)
            spare_.swap(items_);
        else
            std::vector<Item>().swap(items_);
        head_ = 0;
    } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
        items_.erase(items_.begin(), items_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
    }
}

SerialQueue::~SerialQueue()
{
    long dropped = 0;
    items_.forEach([&dropped](const Item& item) {
        if (item.block)
            ++dropped;
    });
    pendingBlocks -= dropped;
}

bool SerialQueue::waitUntilAllIdle(std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (pendingBlocks.load() > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool SerialQueue::takeIfIdle()
{
    uint64_t idle = 0;
    return state_.compare_exchange_strong(idle, kOwned, std::memory_order_acquire);
}

bool SerialQueue::countListedAndTake()
{
    uint64_t state = state_.load(std::memory_order_relaxed);
    while (!state_.compare_exchange_weak(state, (state + kListed) | kOwned,
                                         std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    return !(state & kOwned);
}

SerialQueue::Item SerialQueue::takeFront()
{
    Item item = std::move(items_.front());
    items_.pop_front();
    state_.fetch_sub(kListed, std::memory_order_relaxed);
    return item;
}

bool SerialQueue::releaseIfEmpty()
{
    uint64_t ownedAndEmpty = kOwned;
    return state_.compare_exchange_strong(ownedAndEmpty, 0, std::memory_order_release,
                                          std::memory_order_relaxed);
}

bool SerialQueue::holdInOwnDrain(Block& block)
{
    DrainFrame* const frame = runningDrain_;
    if (!frame || frame->queue != this || frame->holding)
        return false;
    // Owned, nothing listed: the block goes before whatever is listed from now on. Counted as
    // listed, so that the queue is not given up while it waits.
    uint64_t ownedAndEmpty = kOwned;
    if (!state_.compare_exchange_strong(ownedAndEmpty, kOwned + kListed,
                                        std::memory_order_relaxed))
        return false;
    frame->held() = std::move(block);
    frame->holding = true;
    ++pendingBlocks;
    return true;
}

void SerialQueue::listHeldFirst(DrainFrame& frame)
{
    if (!frame.holding)
        return;
    frame.holding = false;
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_front(std::move(frame.held()));
}

bool SerialQueue::enqueue(Block&& block)
{
    if (holdInOwnDrain(block))
        return false; // the queue is this thread's, running
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(block), nullptr);
    ++pendingBlocks;
    return countListedAndTake();
}

void SerialQueue::async(Block block)
{
    if (!enqueue(std::move(block)))
        return;
    schedule();
}

void SerialQueue::drainWithContinuations(Block* first)
{
    if (continuations) {
        drain(first);
        return;
    }
    Continuations& frame = continuationStorage;
    continuations = &frame;
    deferredDrainPending = false;
    drain(first);
    for (size_t next = 0; next < frame.count; ++next) {
        Continuations::Entry& entry = frame.at(next);
        // Taken out, so that a sync on the queue from within this drain does not run it again.
        std::shared_ptr<SerialQueue> queue = std::move(entry.queue);
        if (!queue)
            continue; // run early, by a sync on its queue
        deferredDrainPending = false;
        if (!entry.first) {
            queue->drain();
        } else if (next < Continuations::kInPlace) {
            queue->drain(&entry.first);
            --pendingBlocks;
        } else {
            Block block = std::move(entry.first);
            queue->drain(&block);
            --pendingBlocks;
        }
    }
    frame.clear();
    deferredDrainPending = false;
    continuations = nullptr;
}

void SerialQueue::runOwnPendingContinuation()
{
    if (!continuations)
        return;
    for (size_t index = 0; index < continuations->count; ++index) {
        Continuations::Entry& entry = continuations->at(index);
        if (entry.queue.get() != this)
            continue;
        // Moved out: the drain may add entries (and move the list).
        const std::shared_ptr<SerialQueue> self = std::move(entry.queue);
        Block block = std::move(entry.first);
        // A continuation asked within this drain ends the turn of the caller's drain as well.
        const bool deferred = std::exchange(deferredDrainPending, false);
        if (block) {
            drain(&block);
            --pendingBlocks;
        } else {
            drain();
        }
        deferredDrainPending = deferred || deferredDrainPending;
        return;
    }
}

void SerialQueue::asyncFromPool(Block block)
{
    if (target_) {
        async(std::move(block));
        return;
    }
    if (takeIfIdle()) {
        // Idle: the block runs first in this drain without passing through the list.
        drainWithContinuations(&block);
        return;
    }
    if (!enqueue(std::move(block)))
        return;
    drainWithContinuations();
}

void SerialQueue::asyncContinuation(Block block)
{
    // The drain continues this thread's work once its current drain has returned, sparing the
    // wake-up of another thread.
    const bool continuesHere = !target_ && idleRunsOnThisThread == 0 && continuations;
    if (continuesHere && takeIfIdle()) {
        // Idle: the block waits in this thread's list rather than the queue's.
        ++pendingBlocks;
        continuations->add(std::static_pointer_cast<SerialQueue>(shared_from_this()),
                           std::move(block));
        deferredDrainPending = true;
        return;
    }
    if (!enqueue(std::move(block)))
        return;
    if (continuesHere) {
        continuations->add(std::static_pointer_cast<SerialQueue>(shared_from_this()), Block());
        deferredDrainPending = true;
    } else if (!target_ && idleRunsOnThisThread == 0
               && ioContext().get_executor().running_in_this_thread()) {
        // The drain continues this pool thread's work once its current handler returns, sparing
        // the wake-up of another thread; any idle thread may still take it from there on.
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        asio::defer(ioContext(), [self] {
            deferredDrainPending = false;
            self->drain();
        });
        deferredDrainPending = true;
    } else {
        schedule();
    }
}

void SerialQueue::asyncOrRunIdle(Block block)
{
    if (!target_ && takeIfIdle()) {
        ++idleRunsOnThisThread;
        {
            CurrentScope scope(this);
            block();
        }
        --idleRunsOnThisThread;
        block = nullptr;
        finishTurn();
        return;
    }
    async(std::move(block));
}

void SerialQueue::sync(const Block& block)
{
    if (isRunningOnThisThread()) {
        block();
        return;
    }
    runOwnPendingContinuation();
    if (!takeIfIdle()) {
        // Made only when the turn must be waited for (an idle queue is the common case).
        Waiter waiter;
        bool mustWait = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(Block(), &waiter);
            if (countListedAndTake()) {
                // The owner gave the queue up meanwhile: the caller's own item is all it lists.
                takeFront();
                mustWait = false;
            }
        }
        if (mustWait)
            waiter.wait();
    }
    runInline(block);
    finishTurn();
}

bool SerialQueue::isRunningOnThisThread() const
{
    for (Queue* queue = Queue::current(); queue; queue = queue->targetQueue()) {
        if (queue == this)
            return true;
    }
    return false;
}

void SerialQueue::schedule()
{
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    if (target_)
        target_->async([self] { self->drain(); });
    else
        asio::post(ioContext(), [self] { self->drainWithContinuations(); });
}

void SerialQueue::runInline(const Block& block)
{
    if (target_) {
        target_->sync([this, &block] {
            CurrentScope scope(this);
            block();
        });
        return;
    }
    CurrentScope scope(this);
    block();
}

void SerialQueue::drain(Block* first)
{
    CurrentScope scope(this);
    DrainFrame frame(this);
    int done = 0;
    if (first) {
        (*first)();
        *first = nullptr;
        ++done;
        if (deferredDrainPending) {
            if (releaseIfEmpty())
                return;
            done = kBlocksPerTurn; // the continuation goes first: schedule the rest
        }
    }
    for (; done < kBlocksPerTurn; ++done) {
        if (frame.holding) {
            // Handed to this queue by its own last block while nothing was listed: next in line.
            Block& held = frame.held();
            frame.slot ^= 1;
            frame.holding = false;
            state_.fetch_sub(kListed, std::memory_order_relaxed);
            held();
            // Counted as run once what the block held is released too.
            held = nullptr;
        } else {
            if (releaseIfEmpty())
                return;
            std::unique_lock<std::mutex> lock(mutex_);
            Item item = takeFront();
            lock.unlock();
            if (item.waiter) {
                // The synchronous caller owns the queue now and hands it on when done.
                item.waiter->grant();
                return;
            }
            item.block();
            item.block = nullptr;
        }
        --pendingBlocks;
        if (deferredDrainPending) {
            // This turn ends so that the deferred queue runs; a drain is posted only when
            // something is left.
            if (releaseIfEmpty())
                return;
            break;
        }
    }
    listHeldFirst(frame);
    schedule();
}

void SerialQueue::finishTurn()
{
    if (releaseIfEmpty())
        return;
    Waiter* next = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A synchronous caller next in line gets the queue straight from this thread: handing it
        // over through the pool could wait for ever when every pool thread waits on a hop.
        if (items_.front().waiter)
            next = takeFront().waiter;
    }
    if (next)
        next->grant();
    else
        schedule();
}

} // namespace platform
